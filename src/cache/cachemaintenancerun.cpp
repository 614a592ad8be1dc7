// One cache maintenance run: gate, snapshot of what must stay, gathering in the background,
// planning, the re-checks before anything goes, history eviction, removal and the report.
#include "cache/cachebytecount.h"
#include "cache/cachemaintenancedriver.h"
#include "cache/cachemaintenancehost.h"
#include "cache/cacheplanner.h"
#include "cache/ownedcacheinventory.h"
#include "core/async.h"
#include "core/errordescription.h"
#include "core/localizedtext.h"
#include "core/pasteboard.h"

namespace wm {

namespace {

// Runs `step` and hands back what it threw, if anything.
std::exception_ptr failureOf(const std::function<void()> &step)
{
    try {
        step();
    } catch (...) {
        // Returned rather than rethrown, so the caller can first check whether the driver still
        // exists before it acts on the failure.
        return std::current_exception();
    }
    return nullptr;
}

} // namespace

QCoro::Task<std::optional<QStringList>>
CacheMaintenanceDriver::readPasteboardFiles(Pasteboard &pasteboard)
{
    const QString uriList = QStringLiteral("text/uri-list");
    const PasteboardContent content =
        co_await PasteboardRead(pasteboard, [uriList](const QStringList &offered) {
            // Asks only for the URI list, and only when the clipboard offers it; otherwise it asks
            // for no type at all.
            return offered.contains(uriList) ? QStringList{uriList} : QStringList{};
        });
    // Any outcome other than a full read gives no list. Callers treat that as not knowing which
    // files are in use, and stop.
    if (content.outcome != PasteboardContent::Outcome::Read)
        co_return std::nullopt;
    co_return HistoryCache::currentPasteboardFileURLs(ReadPasteboard(pasteboard, content));
}

void CacheMaintenanceDriver::reportFailure(const QString &description)
{
    // Only the error is set; the status keeps whatever the run last showed.
    setCacheError(
        LocalizedText(QStringLiteral("缓存整理未完成：{{0}}"), {description}).resolved());
}

QCoro::Task<> CacheMaintenanceDriver::maintainCache(bool reclaimAll, bool previewOnly)
{
    // An overlapping call leaves status and error untouched.
    if (m_cacheMaintenanceBusy)
        co_return;
    if (isCacheWorkBusy()) {
        setCacheStatus(tr8("传输或同步完成后继续整理"));
        co_return;
    }
    if (!m_host.cacheLedgerReadable() || m_host.cacheProtectionBlocked()) {
        setCacheStatus(tr8("使用记录暂不可用，已暂停自动清理"));
        co_return;
    }
    // Set before the first suspension, so a call that arrives while this run is awaiting stops at
    // the busy check above.
    setCacheMaintenanceBusy(true);
    QPointer<CacheMaintenanceDriver> self(this);
    co_await runPassedGate(reclaimAll, previewOnly);
    // If the driver was destroyed during the run, there is no flag left to clear.
    if (self)
        setCacheMaintenanceBusy(false);
}

QCoro::Task<> CacheMaintenanceDriver::runPassedGate(bool reclaimAll, bool previewOnly)
{
    QPointer<CacheMaintenanceDriver> self(this);
    // One timestamp serves the scan, the planning, the re-checks and the removal, so age decisions
    // agree throughout.
    const QDateTime time = now();

    // What must stay, read now on this thread; the gathering gets copies.
    const QString root = m_host.storageDirectory();
    const QString temporaryDirectory = m_host.cacheTemporaryDirectory();
    const QDateTime runStart = m_host.cacheSessionStarted();
    // Taken before the first await, so a change made during the clipboard read or the gathering
    // shows up in the re-check before removal.
    const qint64 revisionAtStart = revision();
    Pasteboard &pasteboard = m_host.pasteboard();
    const qint64 changeCount = pasteboard.changeCount();
    const std::optional<QStringList> filesOnClipboard = co_await readPasteboardFiles(pasteboard);
    if (!self)
        co_return;
    const QString inUse = tr8("内容正在使用，稍后重新检查");
    // Files the clipboard may list cannot be told: nothing is removed this time.
    if (!filesOnClipboard) {
        setCacheStatus(inUse);
        co_return;
    }
    const QStringList pasteboardFiles = *filesOnClipboard;

    QSet<QUuid> keptIDs = protectedIDs(changeCount);
    // A failed outbox read only narrows this scan. The second read before removal throws again and
    // ends the run, so nothing is removed under a failed read.
    try {
        keptIDs.unite(m_host.deviceOutboxIDs());
    } catch (...) {
        // Read again, and then reported, before anything is removed.
    }
    const QHash<QUuid, QDateTime> leases = m_host.cacheLeases();
    const std::optional<QDateTime> migration = m_host.cacheMigrationProtectionUntil();
    const QStringList protectedPaths = pasteboardFiles + m_host.pendingClipboardFilePaths();

    // The work is a named lambda and the task a named variable: GCC 12 destroys lambda
    // temporaries inside a co_await expression twice.
    auto gather = [=, cancel = m_cancel, headers = m_historyHeaders] {
        Gathered result;
        // The lambda holds copies of every value it uses, plus its own token and header memory, so
        // it stays usable if the driver is destroyed while it runs.
        result.history = HistoryCache::scan(root, keptIDs, leases, protectedPaths, time,
                                               migration, cancel, headers.get());
        result.owned = LocalMaintenance::ownedCacheFiles(root, temporaryDirectory, time, runStart,
                                                         protectedPaths, false, cancel);
        return result;
    };
    Gathered gathered;
    std::exception_ptr failure;
    try {
        // Cancellation and scan errors both arrive in the catch, and are reported only if the
        // driver is still alive.
        QCoro::Task<Gathered> gathering = runInBackground(std::move(gather));
        gathered = co_await std::move(gathering);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        reportFailure(errorDescription(failure));
        co_return;
    }

    // Both sources feed one plan, so their candidate ids must not collide; the planner rejects
    // duplicates as an invalid list.
    QList<CacheCandidate> candidates;
    for (const HistoryCacheFile &file : gathered.history)
        candidates.append(file.candidate);
    for (const LocalCacheFile &file : gathered.owned)
        candidates.append(file.candidate);
    CacheCleanupPlan plan;
    try {
        plan = CachePlanner::plan(candidates, m_cachePolicy, time, reclaimAll);
    } catch (...) {
        reportFailure(errorDescription(std::current_exception()));
        co_return;
    }
    // Published before any removal, so a preview and a real run show the same plan.
    setCachePlan(plan);

    if (previewOnly) {
        setCacheError(std::nullopt);
        co_return;
    }
    if (m_options.beforeApply) {
        // A copy: the hook may end the driver, and the stored function with it.
        const std::function<void()> beforeApply = m_options.beforeApply;
        const std::exception_ptr hookFailure = failureOf(beforeApply);
        // A run whose driver is gone removes nothing.
        if (!self)
            co_return;
        if (hookFailure) {
            reportFailure(errorDescription(hookFailure));
            co_return;
        }
    }

    // Anything that changed while gathering may have made a planned entry precious again.
    if (revision() != revisionAtStart || !m_host.cacheLedgerReadable() ||
        m_host.cacheProtectionBlocked() || pasteboard.changeCount() != changeCount ||
        isCacheWorkBusy()) {
        // For example, if the revision rose because a clip was copied mid-run, the run ends here
        // with nothing evicted or removed.
        setCacheStatus(inUse);
        co_return;
    }

    // `plan.removeIDs` holds candidate ids, while eviction takes clip ids, so both are collected
    // per planned folder.
    QList<HistoryCacheFile> planned;
    QSet<QUuid> plannedIDs;
    for (const HistoryCacheFile &file : gathered.history) {
        if (plan.removeIDs.contains(file.candidate.id)) {
            planned.append(file);
            plannedIDs.insert(file.clipID);
        }
    }

    QSet<QUuid> freshIDs = protectedIDs(changeCount);
    // Starts from the first snapshot's paths, so a file protected at either read stays protected.
    QStringList freshPaths = protectedPaths;
    try {
        // Unlike the first read, a failure here ends the run before anything goes.
        freshIDs.unite(m_host.deviceOutboxIDs());
    } catch (...) {
        reportFailure(errorDescription(std::current_exception()));
        co_return;
    }
    const std::optional<QStringList> filesStillOnClipboard =
        co_await readPasteboardFiles(pasteboard);
    if (!self)
        co_return;
    if (!filesStillOnClipboard || pasteboard.changeCount() != changeCount) {
        setCacheStatus(inUse);
        co_return;
    }
    freshPaths += *filesStillOnClipboard;
    freshPaths += m_host.pendingClipboardFilePaths();
    // A single planned folder that became protected stops the whole run, the owned caches
    // included.
    for (const HistoryCacheFile &file : planned) {
        if (isHistoryFileStillProtected(file, freshIDs, time, freshPaths)) {
            setCacheStatus(inUse);
            co_return;
        }
    }

    // Clips leave the history before their folders are deleted, so the model never lists a removed
    // folder. A failed eviction leaves the ledger as it was and stops before any file is touched.
    if (!plannedIDs.isEmpty()) {
        const std::exception_ptr evictionFailure =
            failureOf([this, &plannedIDs] { m_host.evictHistoryClips(plannedIDs); });
        // Whoever heard of the eviction may have ended the driver; its run removes nothing then.
        if (!self)
            co_return;
        if (evictionFailure) {
            reportFailure(errorDescription(evictionFailure));
            co_return;
        }
    }

    qint64 removedBytes = 0;
    QSet<QString> removedIDs;
    try {
        for (const HistoryCacheFile &file : planned) {
            m_cancel.throwIfCancelled();
            // Work that started meanwhile, or a new copy, ends the history part quietly.
            if (m_host.cacheProtectionBlocked() || isCacheWorkBusy() ||
                pasteboard.changeCount() != changeCount)
                break;
            // Only a removal that freed bytes counts, so an entry that returns 0 stays in
            // `remaining` and in the next plan.
            const qint64 bytes = HistoryCache::remove(file, root, m_cancel);
            if (bytes >= 1) {
                removedBytes = addCacheBytes(removedBytes, bytes);
                removedIDs.insert(file.candidate.id);
            }
        }
        // Runs even when the history loop broke early. It uses the fresh paths, so clipboard files
        // listed at either read are kept.
        const CacheRemovalResult owned = LocalMaintenance::removeOwnedCaches(
            plan.removeIDs, root, temporaryDirectory, time, runStart, freshPaths, false, m_cancel);
        removedBytes = addCacheBytes(removedBytes, owned.removedBytes);
        removedIDs.unite(owned.removedIDs);

        // Replanned without `reclaimAll`, so the published plan shows what the policy alone would
        // still remove. A failure here is reported even though files were already removed.
        QList<CacheCandidate> remaining;
        for (const CacheCandidate &candidate : std::as_const(candidates)) {
            if (!removedIDs.contains(candidate.id))
                remaining.append(candidate);
        }
        setCachePlan(CachePlanner::plan(remaining, m_cachePolicy, time, false));
    } catch (...) {
        reportFailure(errorDescription(std::current_exception()));
        co_return;
    }

    // Leftover excess wins over the amount freed: a run that freed 1 GiB but is still above
    // capacity reports the over-limit message.
    if (m_cachePlan && m_cachePlan->excessBytes >= 1)
        setCacheStatus(tr8("仍高于上限；收藏、正在使用及待发送内容已保留"));
    else if (removedBytes < 1)
        setCacheStatus(tr8("暂无可回收缓存"));
    else
        setCacheStatus(LocalizedText(QStringLiteral("已清理 {{0}}，仅影响这台 Mac"),
                                       {formatCacheByteCount(removedBytes)})
                           .resolved());
    // Cleared only on this path and the preview path. Every earlier exit keeps the previous error,
    // or reports a new one.
    setCacheError(std::nullopt);
}

} // namespace wm
