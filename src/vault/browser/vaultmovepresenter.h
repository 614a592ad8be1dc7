#pragma once

#include "vault/browser/vaultmovedestinations.h"

#include <QObject>
#include <QSet>
#include <QUuid>
#include <optional>

namespace wm {

class VaultStore;

// The move sheet without its widgets: where the given entries can go, following the store's
// entries while it is open. A pick hands the destination on and closes; it changes nothing.
class VaultMovePresenter : public QObject {
    Q_OBJECT
public:
    VaultMovePresenter(VaultStore &store, QSet<QUuid> ids, QObject *parent = nullptr);

    const QSet<QUuid> &ids() const { return m_ids; }
    // The top level first, then the offered folders in their order.
    const QList<VaultMoveDestination> &destinations() const { return m_destinations; }
    // The list is off while the store is busy; "取消" is not.
    bool listEnabled() const;

    void choose(std::optional<QUuid> destination);
    void cancel();

Q_SIGNALS:
    void changed();
    void picked(std::optional<QUuid> destination);
    void dismissed();

private:
    void recompute();

    VaultStore &m_store;
    QSet<QUuid> m_ids;
    QList<VaultMoveDestination> m_destinations;
};

} // namespace wm
