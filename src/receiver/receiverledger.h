#pragma once

#include "core/receivedclip.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>

namespace wm {

struct PairingConfiguration;

// The receiver's persistent bookkeeping, "receiver-ledger.json": which pairing it belongs to,
// which clips were processed, the newest accepted clip, the relay position, the history rows,
// the favourites and the cache leases. A default-made ledger is the empty one.
struct ReceiverLedger {
    static constexpr int maximumClips = 300;
    static constexpr int maximumProcessedIDs = 3000;
    static constexpr char fileName[] = "receiver-ledger.json";
    // The largest file the reader takes, and so the largest the writer writes. Far above a full
    // history: 300 rows within their byte bounds, 3000 ids and their leases.
    static constexpr qint64 maximumFileBytes = 64 * 1024 * 1024;

    std::optional<QString> channelID;
    std::optional<QString> relayOrigin;
    QList<QUuid> processedIDs; // oldest first
    // Entries deleted through history sync (its tombstones): never taken in again from the
    // device. Kept apart from processedIDs, whose 3000 places belong to the device's clips, so
    // that any number of deletions never pushes those out. As many as the sync knows.
    QSet<QUuid> cloudDeletedIDs;
    std::optional<QDateTime> latestCreatedAt;
    std::optional<QUuid> latestID;
    qint64 relayCursor = 0;
    QList<ReceivedClip> clips; // newest first
    QSet<QUuid> savedIDs;
    std::optional<QSet<QUuid>> cacheEvictedIDs;
    std::optional<QHash<QUuid, QDateTime>> cacheLeases;
    std::optional<QDateTime> cacheMigrationProtectionUntil;

    // Forgets the progress of another channel (processed ids, latest markers, cursor) or, on the
    // same channel, the cursor of another relay; then takes the pairing's channel and relay.
    // History, favourites and cache fields never change here.
    void bind(const PairingConfiguration &configuration);

    // Writers that add entries keep the caps: the newest 300 clips, the newest 3000 ids. An id
    // is in the history at most once: inserting a clip takes out an entry of the same id first.
    void appendProcessedID(const QUuid &id);
    void insertClipAtFront(const ReceivedClip &clip);
    // At its date among the others (history order), e.g. a clip older than the newest one.
    void insertClipAtDate(const ReceivedClip &clip);
    bool listsClip(const QUuid &id) const;

    // The pairing's relay address as the ledger records it; absent without a relay.
    static std::optional<QString> originOf(const PairingConfiguration &configuration);

    // Compact JSON with its keys sorted by name (as the JSON writer orders them); optionals left
    // out when absent, "cloudDeletedIDs" when empty (sorted otherwise, so the same ledger gives
    // the same bytes; a reader that does not know the key ignores it). The leases are an object keyed by the clip id's upper-case text, each
    // valued a date number.
    QJsonObject toJson() const;
    QByteArray toJsonBytes() const;
    // Throws json::DecodingError when a required key ("processedIDs", "relayCursor", "clips",
    // "savedIDs") is missing or any value has the wrong type. Unknown keys are ignored. A clip
    // id listed more than once in "clips" keeps its first (newest) entry only.
    static ReceiverLedger fromJson(const QJsonObject &object);
    static ReceiverLedger fromJsonBytes(const QByteArray &bytes);

    // What can still be recovered from the bytes of a ledger that does not decode (truncated,
    // damaged, a key missing): the binding, the relay position, the processed ids and the latest
    // markers and the ids deleted through history sync, each where its own text is still
    // intact. The rest stays empty.
    static ReceiverLedger salvage(const QByteArray &bytes);
    // Every id written anywhere in the bytes (clips, favourites, processed ids, leases).
    static QSet<QUuid> idsMentioned(const QByteArray &bytes);
};

} // namespace wm
