#pragma once

#include "cache/cachebusysource.h"

#include <QPointer>

namespace wm {

class VaultStore;

// The vault as a busy flag for cache maintenance: busy while the store runs an operation, so
// that no cleanup removes files a save, move or export may still be reading.
class VaultBusySource : public CacheBusySource {
    Q_OBJECT
public:
    explicit VaultBusySource(VaultStore &vault, QObject *parent = nullptr);

    bool busy() const override;

private:
    QPointer<VaultStore> m_vault;
};

} // namespace wm
