#include "cache/historycache.h"

#include "core/jsoncoding.h"
#include "core/jsonfast.h"
#include "core/pasteboard.h"

#include <QDir>
#include <QUrl>
#include <array>
#include <string_view>

namespace wm {

namespace {

const QByteArray receivedName = QByteArrayLiteral("Received");
constexpr qint64 unreadableQuietSeconds = 86'400;

using Header = HistoryHeaderMemory::Header;

std::optional<Header> decodeHeader(const QByteArray &data)
{
    // Only the id and the date are wanted: they are read straight from the bytes and the items
    // (a picture's Base64 is nearly all of the file) only passed over, so a run over a history
    // of pictures does not build every picture's text. What that reading does not accept is
    // judged by the field readers.
    namespace direct = json::fast::direct;
    Header header;
    const auto fields = [&header](direct::Object object) {
        static constexpr std::array<std::string_view, 2> keys{"id", "createdAt"};
        return direct::readFields(object, keys, [&header](std::size_t i, direct::Value value) {
            return i == 0 ? direct::read(value, header.id) : direct::read(value, header.createdAt);
        });
    };
    if (direct::readDocument(data, fields))
        return header;
    try {
        return json::fast::readDocument(data, [](const auto &fields) {
            return Header{fields.requireUuid("id"), fields.requireDate("createdAt")};
        });
    } catch (const json::DecodingError &) {
        return std::nullopt;
    }
}

bool isProtected(const QUuid &clipID, const QString &folder, const QSet<QUuid> &protectedIDs,
                 const QHash<QUuid, QDateTime> &leases, const QStringList &protectedPaths,
                 const QDateTime &now, const std::optional<QDateTime> &migrationProtectionUntil)
{
    for (const QString &path : protectedPaths) {
        if (HistoryCache::pathOverlaps(path, folder))
            return true;
    }
    if (protectedIDs.contains(clipID))
        return true;
    const auto lease = leases.constFind(clipID);
    if (lease != leases.cend() && *lease > now)
        return true;
    return migrationProtectionUntil && *migrationProtectionUntil > now;
}

} // namespace

HistoryHeaderMemory::HistoryHeaderMemory(Reader readPayload)
    : m_readPayload(readPayload ? std::move(readPayload) : Reader(&CacheFileDisk::readSmallFile))
{}

QStringList HistoryCache::currentPasteboardFileURLs(const Pasteboard &pasteboard)
{
    QStringList paths;
    const QByteArray list = pasteboard.data(QStringLiteral("text/uri-list"));
    for (const QByteArray &rawLine : list.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
        if (url.isValid() && url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

bool HistoryCache::pathOverlaps(const QString &protectedPath, const QString &folder)
{
    const QString a = QDir::cleanPath(protectedPath);
    const QString b = QDir::cleanPath(folder);
    return a == b || a.startsWith(b + QLatin1Char('/')) || b.startsWith(a + QLatin1Char('/'));
}

QList<HistoryCacheFile> HistoryCache::scan(
    const QString &root, const QSet<QUuid> &protectedIDs, const QHash<QUuid, QDateTime> &leases,
    const QStringList &protectedPaths, const QDateTime &now,
    const std::optional<QDateTime> &migrationProtectionUntil, const CancellationToken &cancel,
    HistoryHeaderMemory *memory)
{
    static const QByteArray payloadName = QByteArrayLiteral("payload.json");
    QList<HistoryCacheFile> files;
    QHash<QByteArray, HistoryHeaderMemory::Known> known; // what the memory holds afterwards
    const QString receivedPath = QDir::cleanPath(root + QLatin1Char('/') + receivedName);
    for (const QByteArray &name :
         CacheFileDisk::contentsOfDirectory(root, {receivedName}, cancel)) {
        const std::optional<QUuid> clipID = json::uuidFromName(name);
        if (!clipID)
            continue;
        std::optional<CacheFileDisk::Tree> tree =
            CacheFileDisk::tree({receivedName, name}, root, cancel);
        if (!tree || tree->blocked)
            continue;
        std::optional<Header> header;
        // The payload file as this snapshot saw it; unchanged since a scan read it, its header
        // is taken from the memory.
        const auto payloadEntry = tree->children.find(payloadName);
        const bool payloadSnapshotted = payloadEntry != tree->children.end() &&
                                        payloadEntry->second.identity.isRegular();
        const HistoryHeaderMemory::Known *remembered = nullptr;
        if (memory && payloadSnapshotted) {
            const auto it = memory->m_known.constFind(name);
            if (it != memory->m_known.cend() && it->file == payloadEntry->second.identity)
                remembered = &*it;
        }
        if (remembered) {
            header = remembered->header;
            known.insert(name, *remembered);
        } else {
            // One bad header (too large, unreadable, malformed) costs that folder only, never
            // the whole run.
            try {
                const CacheFileDisk::Components payloadPath{receivedName, name, payloadName};
                const std::optional<QByteArray> payload =
                    memory ? memory->m_readPayload(root, payloadPath, payloadLimitBytes, cancel)
                           : CacheFileDisk::readSmallFile(root, payloadPath, payloadLimitBytes,
                                                          cancel);
                if (payload) {
                    header = decodeHeader(*payload);
                    // Kept under the snapshot's identity: should the file have changed between
                    // the snapshot and the read, the next snapshot differs and reads it again.
                    if (payloadSnapshotted)
                        known.insert(name, {payloadEntry->second.identity, header});
                }
            } catch (const CancellationError &) {
                throw;
            } catch (...) {
            }
        }
        if (header && header->id != *clipID)
            continue; // another clip's header: not ours to judge
        QDateTime createdAt;
        if (header && header->createdAt.isValid()) {
            createdAt = header->createdAt;
        } else {
            // Without a readable header only the folder itself tells its age. It is offered
            // once nothing has touched it for a whole day (no save in progress) and no lease
            // names it; its last use is then its latest activity.
            if (leases.contains(*clipID) ||
                !(tree->activity < now.addSecs(-unreadableQuietSeconds)))
                continue;
            createdAt = tree->activity;
        }

        const QString folder = receivedPath + QLatin1Char('/') + QString::fromLatin1(name);
        QDateTime lastUse = createdAt;
        const auto lease = leases.constFind(*clipID);
        if (lease != leases.cend() && lease->isValid()) {
            const QDateTime leaseStart = lease->addSecs(-86'400);
            if (leaseStart > lastUse)
                lastUse = leaseStart;
        }
        CacheCandidate candidate{QStringLiteral("history:") + json::uuidText(*clipID), tree->bytes,
                                 lastUse,
                                 isProtected(*clipID, folder, protectedIDs, leases, protectedPaths,
                                             now, migrationProtectionUntil)};
        files.append(HistoryCacheFile{*clipID, folder, std::move(candidate), std::move(*tree)});
    }
    if (memory)
        memory->m_known = std::move(known);
    return files;
}

qint64 HistoryCache::remove(const HistoryCacheFile &file, const QString &root,
                               const CancellationToken &cancel)
{
    const QString folder = QDir::cleanPath(file.folder);
    const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return 0;
    const QString parent = folder.left(slash);
    const QString name = folder.mid(slash + 1);
    if (parent != QDir::cleanPath(root + QLatin1Char('/') + receivedName))
        return 0;
    const std::optional<QUuid> named = json::uuidFromName(name.toLatin1());
    if (!named || *named != file.clipID)
        return 0;
    CacheFileDisk::removeTree({receivedName, name.toLatin1()}, root, file.tree, cancel);
    return file.tree.bytes;
}

} // namespace wm
