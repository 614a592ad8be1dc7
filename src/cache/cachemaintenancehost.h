#pragma once

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace wm {

class Pasteboard;
class Preferences;

// What cache maintenance needs from the model that owns the clip history and its ledger. All
// calls are made on that model's thread.
class CacheMaintenanceHost {
public:
    virtual ~CacheMaintenanceHost() = default;

    // ---- places and settings ----
    virtual QString storageDirectory() const = 0;        // the application folder
    virtual QString cacheTemporaryDirectory() const = 0; // our private temporary folder
    virtual QDateTime cacheSessionStarted() const = 0;   // when the model was made
    virtual bool allowsNetworking() const = 0;
    virtual Pasteboard &pasteboard() const = 0;
    virtual Preferences &preferences() const = 0; // where the cache policy is stored

    // ---- what a run must notice ----
    // Rises with every change that can alter a protection: ledger writes, the selected or copied
    // clip, the recording switch, the pending clipboard files.
    virtual qint64 cacheRevision() const = 0;
    // The ledger was read (or made) and written at start-up.
    virtual bool cacheLedgerReadable() const = 0;
    // The last ledger write failed.
    virtual bool cacheProtectionBlocked() const = 0;
    // An iCloud history pass of the model itself runs.
    virtual bool syncingHistory() const = 0;

    // ---- protections ----
    virtual QSet<QUuid> savedIDs() const = 0;
    // The clip the screens show.
    virtual std::optional<QUuid> clipOnScreen() const = 0;
    virtual std::optional<QUuid> copiedID() const = 0;
    // The change count of the model's own last pasteboard write.
    virtual std::optional<qint64> ownPasteboardChangeCount() const = 0;
    // The message ids queued in the device outbox of the current pairing (limits 128 MiB and
    // 100,000 receipts); empty without a pairing. Throws when the outbox cannot be read.
    virtual QSet<QUuid> deviceOutboxIDs() const = 0;
    // Files found on the pasteboard that wait for a manual import (absolute paths).
    virtual QStringList pendingClipboardFilePaths() const = 0;
    // The ledger's leases (clip id → end of lease); empty when it keeps none.
    virtual QHash<QUuid, QDateTime> cacheLeases() const = 0;
    virtual std::optional<QDateTime> cacheMigrationProtectionUntil() const = 0;

    // ---- history eviction ----
    // Takes the clips out of the history: on a copy of the ledger remove them from the clips and
    // add them to the evicted ids, write it (throwing the write's failure with nothing changed),
    // then adopt it: publish the clips, drop the ids from the history selection, move a selection
    // that was among them to the first visible clip (or none) and prune the history selection.
    virtual void evictHistoryClips(const QSet<QUuid> &ids) = 0;
};

} // namespace wm
