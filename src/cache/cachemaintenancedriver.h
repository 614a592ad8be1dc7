#pragma once

#include "cache/cachebusysource.h"
#include "cache/cachecleanupplan.h"
#include "cache/cachepolicy.h"
#include "cache/historycache.h"
#include "core/cancellation.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace wm {

class CacheMaintenanceHost;

// Decides when the local caches are cleaned and runs the cleanup: gathers the history folders
// and the owned caches with what must stay, plans under the cache policy, publishes the plan
// and, unless it only previews, removes the planned entries after checking once more that
// nothing changed. Owned by the model that owns the history (the host); runs on its thread.
//
// It is the one place that schedules runs (the repeating timer, the busy-source subscriptions,
// the debounce), holds the cache policy and publishes the cache state; its owner asks it to
// schedule and reads that state from it.
//
// Published state (getter, setter, `<name>Changed` when the value changes): cachePolicy,
// cachePlan, cacheMaintenanceBusy, cacheStatus, cacheError.
class CacheMaintenanceDriver : public QObject {
    Q_OBJECT
public:
    struct Options {
        // Watched and asked by the busy check, in its order: the device file send queue, the
        // sharing model, the public-link model, the vault store. Each change requests a run.
        QList<QPointer<CacheBusySource>> busySources;
        // Asked by the busy check after those, not watched: the shared iCloud history sync.
        QPointer<CacheBusySource> cloudHistorySync;
        // When set, replaces the busy check (tests); the application gives none.
        std::function<bool()> busyOverride;
        // When set, runs after planning and before anything is removed; may throw.
        std::function<void()> beforeApply;
        std::function<QDateTime()> clock; // null: the current time
        // Reads the history payload files a run needs (tests count them); null: from the disk.
        HistoryHeaderMemory::Reader readHistoryPayload;
        // What a debounced request starts; null: a run with both flags false. An owner that runs
        // its passes through its own port routes them here.
        std::function<void()> automaticRun;
        std::chrono::milliseconds interval{900'000};
        std::chrono::milliseconds debounce{2'000};
    };

    // Loads the policy from the host's preferences; starts nothing.
    CacheMaintenanceDriver(CacheMaintenanceHost &host, Options options, QObject *parent = nullptr);
    ~CacheMaintenanceDriver() override;

    const CachePolicy &cachePolicy() const { return m_cachePolicy; }
    void setCachePolicyValue(CachePolicy value);
    const std::optional<CacheCleanupPlan> &cachePlan() const { return m_cachePlan; }
    bool cacheMaintenanceBusy() const { return m_cacheMaintenanceBusy; }
    const QString &cacheStatus() const { return m_cacheStatus; }
    const std::optional<QString> &cacheError() const { return m_cacheError; }
    void setCacheError(std::optional<QString> value);

    // The repeating timer (coarse: a minute either way does not matter), the busy-source
    // subscriptions, then a first request.
    void startCacheMaintenance();
    // A run after the debounce delay, unless networking is off, a run is busy or one waits.
    void scheduleCacheMaintenance();
    void requestCacheMaintenance() { scheduleCacheMaintenance(); }
    // True while a debounced run has been asked for and has not started yet.
    bool hasPendingRun() const { return m_pendingRun != nullptr; }

    // Saves the policy (throws the capacity message, storing nothing), publishes it, clears the
    // error and requests a run.
    void setCachePolicy(const CachePolicy &policy);

    // One run. `reclaimAll` plans every unprotected entry; `previewOnly` publishes the plan and
    // removes nothing. Returns at once while another run is busy.
    QCoro::Task<> maintainCache(bool reclaimAll, bool previewOnly);

    bool isCacheWorkBusy() const;
    // Whether a planned history folder became protected since the scan.
    bool isHistoryFileStillProtected(const HistoryCacheFile &file,
                                     const QSet<QUuid> &protectedIDs, const QDateTime &now,
                                     const QStringList &protectedPaths) const;

Q_SIGNALS:
    void cachePolicyChanged();
    void cachePlanChanged();
    void cacheMaintenanceBusyChanged();
    void cacheStatusChanged();
    void cacheErrorChanged();

private:
    // Only a run changes these (test fixtures reach them through
    // CacheMaintenanceDriverTestAccess in tests/support).
    friend class CacheMaintenanceDriverTestAccess;
    void setCachePlan(std::optional<CacheCleanupPlan> value);
    void setCacheMaintenanceBusy(bool value);
    void setCacheStatus(QString value);

    struct Gathered {
        QList<HistoryCacheFile> history;
        QList<LocalCacheFile> owned;
    };

    QDateTime now() const;
    qint64 revision() const;
    QSet<QUuid> protectedIDs(qint64 changeCount) const;
    void runDebounced();
    // The part of a run after the gate.
    QCoro::Task<> runPassedGate(bool reclaimAll, bool previewOnly);
    void reportFailure(const QString &description);
    // The local files the clipboard lists, read without holding up this thread; none when the
    // clipboard could not be read or changed meanwhile.
    static QCoro::Task<std::optional<QStringList>> readPasteboardFiles(Pasteboard &pasteboard);

    CacheMaintenanceHost &m_host;
    Options m_options;

    CachePolicy m_cachePolicy;
    std::optional<CacheCleanupPlan> m_cachePlan;
    bool m_cacheMaintenanceBusy = false;
    QString m_cacheStatus;
    std::optional<QString> m_cacheError;

    QTimer *m_maintenanceTimer = nullptr;
    QTimer *m_pendingRun = nullptr; // the debounced run that has not started yet
    QList<QMetaObject::Connection> m_maintenanceObservers;
    qint64 m_policyRevision = 0; // policy changes count as protection changes too
    CancellationToken m_cancel;  // cancels the gathering of a run when the driver goes
    // The history headers the last run read; shared with its gathering, which may outlive the
    // driver. Runs never overlap, so one scan at a time uses it.
    std::shared_ptr<HistoryHeaderMemory> m_historyHeaders;
};

} // namespace wm
