#pragma once

#include "cache/cachecandidate.h"
#include "cache/cachefiledisk.h"
#include "core/cancellation.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <optional>

namespace wm {

// One history clip folder ("Received/<ID>" of the application folder) as a cache unit.
struct HistoryCacheFile {
    QUuid clipID;
    QString folder; // absolute path of the folder
    CacheCandidate candidate;
    CacheFileDisk::Tree tree; // the snapshot a removal deletes exactly
};

// Turns the history clip folders into cache candidates and deletes planned ones against their
// snapshots. Folders with links or special files inside (or another user's entries) and names
// that are not clip ids are never offered, nor a folder whose "payload.json" names another clip.
// A folder whose "payload.json" is missing, too large, unreadable or undecodable is offered by its own latest activity once that is more than a
// day old and no lease names the clip; until then it is skipped, never failing the scan.
class Pasteboard;

// What scans learnt of each clip folder's payload header, kept for the next scan: a payload file
// whose snapshot is unchanged (same device, inode, size, mode and modification time) is not read
// again, so a pass over an unchanged history reads no payload. A changed, replaced or new file is
// read as before. Holds only the folders the last scan saw. One scan at a time may use it.
class HistoryHeaderMemory {
public:
    using Reader = std::function<std::optional<QByteArray>(
        const QString &root, const CacheFileDisk::Components &components, qint64 limit,
        const CancellationToken &cancel)>;

    // `readPayload` reads every payload file a scan needs (CacheFileDisk::readSmallFile unless
    // given).
    explicit HistoryHeaderMemory(Reader readPayload = {});

    struct Header {
        QUuid id;
        QDateTime createdAt;
    };

private:
    friend class HistoryCache;
    struct Known {
        CacheFileDisk::Identity file;
        std::optional<Header> header; // nothing: the bytes were not a readable header
    };

    Reader m_readPayload;
    QHash<QByteArray, Known> m_known; // by folder name
};

class HistoryCache {
public:
    HistoryCache() = delete;

    static constexpr qint64 payloadLimitBytes = 16'777'216;

    // `protectedIDs`: clips that must stay; `leases`: clip id → the moment until which it counts
    // as in use; `protectedPaths`: files that must not be touched now (absolute local paths).
    // `memory`: the headers of earlier scans (none: every payload is read). Result in ascending
    // order of folder name; throws on a failure to list or snapshot, nothing partial.
    static QList<HistoryCacheFile> scan(const QString &root, const QSet<QUuid> &protectedIDs,
                                           const QHash<QUuid, QDateTime> &leases,
                                           const QStringList &protectedPaths, const QDateTime &now,
                                           const std::optional<QDateTime> &migrationProtectionUntil,
                                           const CancellationToken &cancel = {},
                                           HistoryHeaderMemory *memory = nullptr);

    // The snapshot's bytes once the folder is deleted; 0, deleting nothing, when the file does not
    // name a clip folder of "Received" under `root`.
    static qint64 remove(const HistoryCacheFile &file, const QString &root,
                         const CancellationToken &cancel = {});

    // The local paths of the file URLs on the pasteboard ("text/uri-list"), in their order;
    // lines that are comments, no URL or not a file URL are skipped.
    static QStringList currentPasteboardFileURLs(const Pasteboard &pasteboard);

    // True when a protected path is the folder, lies inside it, or holds it.
    static bool pathOverlaps(const QString &protectedPath, const QString &folder);
};

} // namespace wm
