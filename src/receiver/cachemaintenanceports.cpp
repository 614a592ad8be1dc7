#include "receiver/cachemaintenanceports.h"

#include "cache/cachemaintenancedriver.h"
#include "cache/cachemaintenancehost.h"
#include "receiver/receivermodel.h"
#include "transport/deviceinboxoutbox.h"

namespace wm {

// Answers the driver from the model. A child of the model, and the driver a child of this, so
// both end with the model.
class ReceiverCacheHost final : public QObject, public CacheMaintenanceHost {
public:
    static constexpr char objectNameText[] = "wm-receiver-cache-maintenance";

    ReceiverCacheHost(ReceiverModel &model, const ReceiverCacheMaintenance::Options &options)
        : QObject(&model), m_model(model)
    {
        setObjectName(QString::fromLatin1(objectNameText));
        CacheMaintenanceDriver::Options driverOptions;
        driverOptions.busySources = model.cacheBusySources();
        driverOptions.cloudHistorySync = options.cloudHistorySync;
        driverOptions.busyOverride = model.cacheBusyOverride();
        driverOptions.beforeApply = model.beforeCacheApply();
        driverOptions.clock = [this] { return m_model.now(); };
        m_driver = new CacheMaintenanceDriver(*this, std::move(driverOptions), this);
        mirror();
    }

    ~ReceiverCacheHost() override
    {
        // The driver's last signals must not reach the half-destroyed host.
        delete m_driver;
    }

    CacheMaintenanceDriver &driver() const { return *m_driver; }
    ReceiverModel &model() const { return m_model; }

    QString storageDirectory() const override { return m_model.storageDirectory(); }
    QString cacheTemporaryDirectory() const override { return m_model.cacheTemporaryDirectory(); }
    QDateTime cacheSessionStarted() const override { return m_model.cacheSessionStarted(); }
    bool allowsNetworking() const override { return m_model.allowsNetworking(); }
    Pasteboard &pasteboard() const override { return m_model.pasteboard(); }
    Preferences &preferences() const override { return m_model.preferences(); }

    qint64 cacheRevision() const override { return m_model.cacheRevision(); }
    bool cacheLedgerReadable() const override { return m_model.cacheLedgerReadable(); }
    bool cacheProtectionBlocked() const override { return m_model.cacheProtectionBlocked(); }
    bool syncingHistory() const override { return m_model.syncingHistory(); }

    QSet<QUuid> savedIDs() const override { return m_model.savedIDs(); }
    std::optional<QUuid> selectedID() const override { return m_model.selectedID(); }
    std::optional<QUuid> copiedID() const override { return m_model.copiedID(); }
    std::optional<qint64> ownPasteboardChangeCount() const override
    {
        return m_model.ownPasteboardChangeCount();
    }

    QSet<QUuid> deviceOutboxIDs() const override
    {
        QSet<QUuid> ids;
        if (!m_model.configuration())
            return ids;
        // The same queue the model's inbox sender keeps under the application folder.
        const DeviceInboxOutbox outbox(*m_model.configuration(), m_model.storageDirectory());
        for (const DeviceInboxOutbox::Entry &entry : outbox.entries())
            ids.insert(entry.id);
        return ids;
    }

    QStringList pendingClipboardFilePaths() const override
    {
        QStringList paths;
        for (const ClipboardFileCandidate &candidate : m_model.pendingClipboardFiles()) {
            if (candidate.url.isLocalFile())
                paths.append(candidate.url.toLocalFile());
        }
        return paths;
    }

    QHash<QUuid, QDateTime> cacheLeases() const override
    {
        return m_model.ledger().cacheLeases.value_or(QHash<QUuid, QDateTime>());
    }

    std::optional<QDateTime> cacheMigrationProtectionUntil() const override
    {
        return m_model.ledger().cacheMigrationProtectionUntil;
    }

    void evictHistoryClips(const QSet<QUuid> &ids) override { m_model.evictHistoryClips(ids); }

private:
    // The model publishes what the driver publishes, from now on.
    void mirror()
    {
        ReceiverModel *model = &m_model;
        CacheMaintenanceDriver *driver = m_driver;
        connect(driver, &CacheMaintenanceDriver::cachePolicyChanged, model,
                [model, driver] { model->setCachePolicyValue(driver->cachePolicy()); });
        connect(driver, &CacheMaintenanceDriver::cachePlanChanged, model,
                [model, driver] { model->setCachePlan(driver->cachePlan()); });
        connect(
            driver, &CacheMaintenanceDriver::cacheMaintenanceBusyChanged, model,
            [model, driver] { model->setCacheMaintenanceBusy(driver->cacheMaintenanceBusy()); });
        connect(driver, &CacheMaintenanceDriver::cacheStatusChanged, model,
                [model, driver] { model->setCacheStatus(driver->cacheStatus()); });
        connect(driver, &CacheMaintenanceDriver::cacheErrorChanged, model,
                [model, driver] { model->setCacheError(driver->cacheError()); });
        model->setCachePolicyValue(driver->cachePolicy());
        model->setCachePlan(driver->cachePlan());
        model->setCacheMaintenanceBusy(driver->cacheMaintenanceBusy());
        model->setCacheStatus(driver->cacheStatus());
        model->setCacheError(driver->cacheError());
    }

    ReceiverModel &m_model;
    CacheMaintenanceDriver *m_driver = nullptr;
};

CacheMaintenanceDriver &ReceiverCacheMaintenance::driver(ReceiverModel &model)
{
    if (!m_host || &m_host->model() != &model)
        m_host = new ReceiverCacheHost(model, m_options);
    return m_host->driver();
}

CacheMaintenanceDriver *ReceiverCacheMaintenance::driver() const
{
    return m_host ? &m_host->driver() : nullptr;
}

CacheMaintenanceDriver *ReceiverCacheMaintenance::driverOf(const ReceiverModel &model)
{
    const auto *host = dynamic_cast<const ReceiverCacheHost *>(model.findChild<QObject *>(
        QString::fromLatin1(ReceiverCacheHost::objectNameText), Qt::FindDirectChildrenOnly));
    return host ? &host->driver() : nullptr;
}

QCoro::Task<> ReceiverCacheMaintenance::maintainCache(ReceiverModel &model, bool reclaimAll,
                                                      bool previewOnly)
{
    // A named task: the driver keeps itself alive only through its parent, the model.
    QCoro::Task<> run = driver(model).maintainCache(reclaimAll, previewOnly);
    co_await std::move(run);
}

} // namespace wm
