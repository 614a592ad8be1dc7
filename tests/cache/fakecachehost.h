/*
 * A CacheMaintenanceHost in which each query returns a public field. A test arranges the model's
 * state by assigning fields, then reads what the driver did from `evictions` and `revision`. Two
 * switches make deviceOutboxIDs or evictHistoryClips throw AppError::unavailable, which drives the
 * driver's failure paths. `prefs` is a reference, so the Preferences passed in must outlive the
 * host.
 */
#pragma once

#include "cache/cachemaintenancehost.h"
#include "core/apperror.h"
#include "platform/preferences.h"
#include "support/fakebusysource.h"
#include "support/fakepasteboard.h"

#include <QList>

namespace wm::test {

// The model side of cache maintenance, as plain fields a test sets.
class FakeCacheHost : public CacheMaintenanceHost {
public:
    FakeCacheHost(QString root, QString temporary, Preferences &preferences)
        : root(std::move(root)), temporary(std::move(temporary)), prefs(preferences)
    {}

    QString storageDirectory() const override { return root; }
    QString cacheTemporaryDirectory() const override { return temporary; }
    QDateTime cacheSessionStarted() const override { return sessionStarted; }
    bool allowsNetworking() const override { return networking; }
    Pasteboard &pasteboard() const override { return board; }
    Preferences &preferences() const override { return prefs; }
    qint64 cacheRevision() const override { return revision; }
    bool cacheLedgerReadable() const override { return ledgerReadable; }
    bool cacheProtectionBlocked() const override { return protectionBlocked; }
    bool syncingHistory() const override { return syncing; }
    QSet<QUuid> savedIDs() const override { return saved; }
    std::optional<QUuid> clipOnScreen() const override { return shown; }
    std::optional<QUuid> copiedID() const override { return copied; }
    std::optional<qint64> ownPasteboardChangeCount() const override { return ownChangeCount; }
    QSet<QUuid> deviceOutboxIDs() const override
    {
        // When set, reading the outbox throws; the driver tests expect this to be reported as the
        // cache error, with files kept.
        if (outboxFails)
            throw AppError::unavailable("操作未完成");
        return outbox;
    }
    QStringList pendingClipboardFilePaths() const override { return pending; }
    QHash<QUuid, QDateTime> cacheLeases() const override { return leases; }
    std::optional<QDateTime> cacheMigrationProtectionUntil() const override { return migration; }
    void evictHistoryClips(const QSet<QUuid> &ids) override
    {
        if (evictionFails)
            throw AppError::unavailable("操作未完成");
        // A failing eviction changes neither the revision nor the list. A successful one raises
        // the revision first and then records the ids.
        ++revision; // a ledger write
        evictions.append(ids);
    }

    QString root;
    QString temporary;
    Preferences &prefs;
    QDateTime sessionStarted = QDateTime::currentDateTimeUtc().addSecs(60);
    bool networking = true;
    // It is mutable because pasteboard() is const yet hands out a non-const reference.
    mutable FakePasteboard board;
    qint64 revision = 0;
    bool ledgerReadable = true;
    bool protectionBlocked = false;
    bool syncing = false;
    QSet<QUuid> saved;
    std::optional<QUuid> shown;
    std::optional<QUuid> copied;
    // Tests compare this with the board's changeCount(): equal means the clip copied by the model
    // is still on the pasteboard.
    std::optional<qint64> ownChangeCount;
    QSet<QUuid> outbox;
    bool outboxFails = false;
    QStringList pending;
    QHash<QUuid, QDateTime> leases;
    std::optional<QDateTime> migration;
    bool evictionFails = false;
    QList<QSet<QUuid>> evictions;
};

} // namespace wm::test
