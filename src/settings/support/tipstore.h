#pragma once

#include "core/cancellation.h"
#include "settings/support/tipbackend.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace wm {

// The voluntary tip jar's store: three consumable tips, one purchase at a time, and every tip
// transaction finished and reported once per run, whichever way it arrives (the purchase, the
// live updates or the unfinished list). State lives in memory only; a tip unlocks nothing.
class TipStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString purchasingProductID READ purchasingProductIDText NOTIFY purchasingProductIDChanged)
    Q_PROPERTY(bool hasLoaded READ hasLoaded NOTIFY hasLoadedChanged)
public:
    // Takes the store front; listens from `start()` on.
    explicit TipStore(std::shared_ptr<TipBackend> backend, QObject *parent = nullptr);
    ~TipStore() override;

    // The three tip identifiers, which are also the display order.
    static const QStringList &productIDs();
    static bool isTip(const QString &productID);

    const QList<TipProduct> &products() const { return m_products; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &purchasingProductID() const { return m_purchasingProductID; }
    QString purchasingProductIDText() const { return m_purchasingProductID.value_or(QString()); }
    const std::optional<QString> &message() const { return m_message; }
    const std::optional<QString> &error() const { return m_error; }
    bool hasLoaded() const { return m_hasLoaded; }

    // Starts the two transaction listeners; later calls do nothing.
    void start();
    // A cancelled token ends the load as cancelled: the earlier products stay.
    QCoro::Task<> loadProducts(CancellationToken token = {});
    QCoro::Task<> purchase(TipProduct product, CancellationToken token = {});

Q_SIGNALS:
    void productsChanged();
    void isLoadingChanged();
    void purchasingProductIDChanged();
    void messageChanged();
    void errorChanged();
    void hasLoadedChanged();

private:
    QCoro::Task<> handle(TipVerification verification);
    QCoro::Task<> drainUpdates();
    QCoro::Task<> listenUnfinished();

    void setProducts(QList<TipProduct> products);
    void setLoading(bool loading);
    void setPurchasing(std::optional<QString> id);
    void setMessage(std::optional<QString> text);
    void setError(std::optional<QString> text);
    void setHasLoaded(bool loaded);

    std::shared_ptr<TipBackend> m_backend;
    QList<TipProduct> m_products;
    bool m_isLoading = false;
    std::optional<QString> m_purchasingProductID;
    std::optional<QString> m_message;
    std::optional<QString> m_error;
    bool m_hasLoaded = false;
    bool m_started = false;
    bool m_draining = false;
    QList<TipVerification> m_updates;
    QSet<quint64> m_handledTransactions;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace wm
