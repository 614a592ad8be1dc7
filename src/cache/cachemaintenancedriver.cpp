/*
 * Decides when cache maintenance runs and publishes its state: policy, plan, busy flag, status
 * sentence and error, each with a change signal emitted only on a real change.
 * startCacheMaintenance sets up a repeating timer and listens to busy sources. Every trigger goes
 * through scheduleCacheMaintenance, which debounces into one pending single-shot timer;
 * runDebounced then calls the injected automatic run or maintainCache. The host supplies
 * preferences, networking permission, revisions and the clips that must stay, which protectedIDs
 * and isHistoryFileStillProtected combine.
 */
#include "cache/cachemaintenancedriver.h"

#include "cache/cachemaintenancehost.h"
#include "core/localizedtext.h"

#include <QTimer>

namespace wm {

CacheMaintenanceDriver::CacheMaintenanceDriver(CacheMaintenanceHost &host, Options options,
                                               QObject *parent)
    : QObject(parent), m_host(host), m_options(std::move(options)),
      m_cachePolicy(CachePolicy::load(host.preferences())), m_cacheStatus(tr8("尚未检查缓存")),
      m_historyHeaders(std::make_shared<HistoryHeaderMemory>(m_options.readHistoryPayload))
{}

CacheMaintenanceDriver::~CacheMaintenanceDriver()
{
    // A run still gathering in the background stops at its next check.
    m_cancel.cancel();
}

void CacheMaintenanceDriver::setCachePolicyValue(CachePolicy value)
{
    // Each setter returns early on an equal value, so observers get a signal only for a real
    // change.
    if (value == m_cachePolicy)
        return;
    m_cachePolicy = value;
    Q_EMIT cachePolicyChanged();
}

void CacheMaintenanceDriver::setCachePlan(std::optional<CacheCleanupPlan> value)
{
    if (value == m_cachePlan)
        return;
    m_cachePlan = std::move(value);
    Q_EMIT cachePlanChanged();
}

void CacheMaintenanceDriver::setCacheMaintenanceBusy(bool value)
{
    if (value == m_cacheMaintenanceBusy)
        return;
    m_cacheMaintenanceBusy = value;
    Q_EMIT cacheMaintenanceBusyChanged();
}

void CacheMaintenanceDriver::setCacheStatus(QString value)
{
    if (value == m_cacheStatus)
        return;
    m_cacheStatus = std::move(value);
    Q_EMIT cacheStatusChanged();
}

void CacheMaintenanceDriver::setCacheError(std::optional<QString> value)
{
    if (value == m_cacheError)
        return;
    m_cacheError = std::move(value);
    Q_EMIT cacheErrorChanged();
}

QDateTime CacheMaintenanceDriver::now() const
{
    // When a clock is injected it replaces the current UTC time.
    return m_options.clock ? m_options.clock() : QDateTime::currentDateTimeUtc();
}

qint64 CacheMaintenanceDriver::revision() const
{
    // Both counters only rise, so an equal sum means neither moved.
    return m_host.cacheRevision() + m_policyRevision;
}

void CacheMaintenanceDriver::startCacheMaintenance()
{
    // A second call does nothing; the timer and the observers are set up once.
    if (m_maintenanceTimer)
        return;
    m_maintenanceTimer = new QTimer(this);
    // About a minute either way does not matter; let the system group the wake-ups.
    m_maintenanceTimer->setTimerType(Qt::CoarseTimer);
    m_maintenanceTimer->setInterval(m_options.interval);
    connect(m_maintenanceTimer, &QTimer::timeout, this,
            &CacheMaintenanceDriver::scheduleCacheMaintenance);
    m_maintenanceTimer->start();
    // Sources already destroyed are skipped; only live ones are observed.
    for (const QPointer<CacheBusySource> &source : m_options.busySources) {
        if (source)
            m_maintenanceObservers.append(
                connect(source.data(), &CacheBusySource::busyChanged, this,
                        &CacheMaintenanceDriver::scheduleCacheMaintenance));
    }
    // One run is scheduled right away instead of waiting a full interval.
    scheduleCacheMaintenance();
}

void CacheMaintenanceDriver::scheduleCacheMaintenance()
{
    // No run is scheduled while networking is disallowed, while a run is in progress, or while one
    // is already pending, so triggers within the debounce window collapse into one run.
    if (!m_host.allowsNetworking() || m_cacheMaintenanceBusy || m_pendingRun)
        return;
    m_pendingRun = new QTimer(this);
    m_pendingRun->setSingleShot(true);
    m_pendingRun->setInterval(m_options.debounce);
    connect(m_pendingRun, &QTimer::timeout, this, &CacheMaintenanceDriver::runDebounced);
    m_pendingRun->start();
}

void CacheMaintenanceDriver::runDebounced()
{
    if (m_pendingRun) {
        // deleteLater is used because this slot runs from that timer's own timeout; clearing the
        // pointer lets the next trigger schedule again.
        m_pendingRun->deleteLater();
        m_pendingRun = nullptr;
    }
    // An injected automatic run takes the place of the built-in maintainCache call.
    if (m_options.automaticRun) {
        m_options.automaticRun();
        return;
    }
    // The task keeps itself alive until it ends; its outcome is in the published state.
    maintainCache(false, false);
}

void CacheMaintenanceDriver::setCachePolicy(const CachePolicy &policy)
{
    policy.save(m_host.preferences());
    setCachePolicyValue(policy);
    // Raising the policy revision changes the sum that revision() returns, even when the host's
    // own counter stays the same.
    ++m_policyRevision;
    setCacheError(std::nullopt);
    scheduleCacheMaintenance();
}

bool CacheMaintenanceDriver::isCacheWorkBusy() const
{
    // An override decides alone; otherwise, with networking off, nothing counts as busy.
    if (m_options.busyOverride)
        return m_options.busyOverride();
    if (!m_host.allowsNetworking())
        return false;
    for (const QPointer<CacheBusySource> &source : m_options.busySources) {
        if (source && source->busy())
            return true;
    }
    if (m_options.cloudHistorySync && m_options.cloudHistorySync->busy())
        return true;
    return m_host.syncingHistory();
}

bool CacheMaintenanceDriver::isHistoryFileStillProtected(const HistoryCacheFile &file,
                                                         const QSet<QUuid> &protectedIDs,
                                                         const QDateTime &now,
                                                         const QStringList &protectedPaths) const
{
    // Any one of these keeps the file: a protected ID, an unexpired lease on its clip, an
    // unexpired migration window (which covers every file), or a protected path that overlaps its
    // folder.
    if (protectedIDs.contains(file.clipID))
        return true;
    const QHash<QUuid, QDateTime> leases = m_host.cacheLeases();
    const auto lease = leases.constFind(file.clipID);
    // A lease that ends exactly now no longer protects.
    if (lease != leases.cend() && *lease > now)
        return true;
    const std::optional<QDateTime> migration = m_host.cacheMigrationProtectionUntil();
    if (migration && *migration > now)
        return true;
    for (const QString &path : protectedPaths) {
        if (HistoryCache::pathOverlaps(path, file.folder))
            return true;
    }
    return false;
}

QSet<QUuid> CacheMaintenanceDriver::protectedIDs(qint64 changeCount) const
{
    // Saved clips and the clip on screen are protected in every case.
    QSet<QUuid> ids = m_host.savedIDs();
    if (const std::optional<QUuid> shown = m_host.clipOnScreen())
        ids.insert(*shown);
    // The copied clip counts only while the pasteboard still holds our own write of it.
    const std::optional<QUuid> copied = m_host.copiedID();
    const std::optional<qint64> own = m_host.ownPasteboardChangeCount();
    // changeCount is the pasteboard's current count; for example, an own count of 7 against a
    // current 7 keeps the copied clip, while a current 8 means another write came after it, so the
    // clip is not added.
    if (copied && own && *own == changeCount)
        ids.insert(*copied);
    return ids;
}

} // namespace wm

#include "moc_cachemaintenancedriver.cpp"
