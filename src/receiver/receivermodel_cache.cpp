// The receiver model's cache maintenance: the driver it owns, what answers the driver's
// questions from the model, the passes it starts through its port, and taking evicted clips out
// of the history.
#include "receiver/receivermodel.h"

#include "cache/cachemaintenancehost.h"
#include "transport/deviceinboxoutbox.h"

namespace wm {

namespace {

// Answers the driver from the model; lives exactly as long as the model's driver.
class ReceiverCacheHost final : public CacheMaintenanceHost {
public:
    // The host holds only a reference to the model, so the model must outlive it;
    // makeCacheMaintenance keeps both the host and the driver as members of that same model.
    explicit ReceiverCacheHost(ReceiverModel &model) : m_model(model) {}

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
    std::optional<QUuid> clipOnScreen() const override { return m_model.clipOnScreen(); }
    std::optional<QUuid> copiedID() const override { return m_model.copiedID(); }
    std::optional<qint64> ownPasteboardChangeCount() const override
    {
        return m_model.ownPasteboardChangeCount();
    }

    QSet<QUuid> deviceOutboxIDs() const override
    {
        QSet<QUuid> ids;
        // Without a configuration there is no outbox to read, so no ids are reported as queued for
        // the device.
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
        // Only candidates with local file URLs become paths; any other URL is dropped rather than
        // turned into an empty path.
        for (const ClipboardFileCandidate &candidate : m_model.pendingClipboardFiles()) {
            if (candidate.url.isLocalFile())
                paths.append(candidate.url.toLocalFile());
        }
        return paths;
    }

    QHash<QUuid, QDateTime> cacheLeases() const override
    {
        // A ledger with no lease map reports no leases, the same as an empty map.
        return m_model.ledger().cacheLeases.value_or(QHash<QUuid, QDateTime>());
    }

    std::optional<QDateTime> cacheMigrationProtectionUntil() const override
    {
        return m_model.ledger().cacheMigrationProtectionUntil;
    }

    void evictHistoryClips(const QSet<QUuid> &ids) override { m_model.evictHistoryClips(ids); }

private:
    ReceiverModel &m_model;
};

} // namespace

// The busy override and the before-apply hook are moved out of the parameters, so those fields
// must not be read from the parameters after this call.
void ReceiverModel::makeCacheMaintenance(Parameters &parameters)
{
    CacheMaintenanceDriver::Options options;
    options.busySources = cacheBusySources();
    options.cloudHistorySync = m_collaborators.cloudHistoryBusy;
    options.busyOverride = std::move(parameters.cacheBusyOverride);
    options.beforeApply = std::move(parameters.beforeCacheApply);
    // The clock goes through the model's now(), so the driver sees the same time source as the
    // rest of the model.
    options.clock = [this] { return now(); };
    options.interval = m_collaborators.timing.maintenanceInterval;
    options.debounce = m_collaborators.timing.maintenanceDelay;
    // Debounced passes go through the port like every other pass.
    options.automaticRun = [this] { runAutomaticMaintenance(); };
    // The host is built first because the driver is given a reference to it.
    m_cacheHost = std::make_unique<ReceiverCacheHost>(*this);
    m_cacheDriver = std::make_unique<CacheMaintenanceDriver>(*m_cacheHost, std::move(options));
}

QCoro::Task<> ReceiverModel::runAutomaticMaintenance()
{
    try {
        // An automatic pass neither reclaims everything nor stops at a preview; it is the ordinary
        // bounded pass.
        co_await maintainCache(false, false);
    } catch (const std::exception &) {
        // The pass reports its own failures in the cache state.
    }
}

QCoro::Task<> ReceiverModel::maintainCache(bool reclaimAll, bool previewOnly)
{
    // When no maintenance collaborator is set, every pass, manual or automatic, finishes at once.
    if (!m_collaborators.cacheMaintenance)
        co_return;
    // The shared pointer is copied so the runner stays alive across the wait even if the
    // collaborator is replaced meanwhile.
    const std::shared_ptr<CacheMaintenanceRunning> runner = m_collaborators.cacheMaintenance;
    co_await runner->maintainCache(*this, reclaimAll, previewOnly);
}

QList<QPointer<CacheBusySource>> ReceiverModel::cacheBusySources() const
{
    QList<QPointer<CacheBusySource>> sources;
    // A missing file sender is skipped; when it is present it comes before the extra busy sources.
    if (m_collaborators.fileSender)
        sources.append(QPointer<CacheBusySource>(m_collaborators.fileSender.get()));
    sources.append(m_collaborators.busySources);
    return sources;
}

void ReceiverModel::evictHistoryClips(const QSet<QUuid> &ids)
{
    // The edit works on a copy so that the model's ledger and clip list change only after
    // saveLedger succeeds.
    ReceiverLedger copy = m_ledger;
    copy.clips.removeIf([&ids](const ReceivedClip &clip) { return ids.contains(clip.id); });
    // Evicted ids build up over calls: with {a} already recorded, evicting {b} leaves {a, b}. Ids
    // that match no clip are still recorded.
    QSet<QUuid> evicted = copy.cacheEvictedIDs.value_or(QSet<QUuid>());
    evicted.unite(ids);
    copy.cacheEvictedIDs = std::move(evicted);
    // A failed write throws before anything here has changed.
    saveLedger(copy);

    m_ledger = std::move(copy);
    setClips(m_ledger.clips);
    // The signal carries every requested id, including ids that matched no clip in the history.
    Q_EMIT clipsEvicted(ids);
}

} // namespace wm
