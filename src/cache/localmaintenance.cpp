/*
 * Measures how much local storage each category occupies and lists stale leftovers in the private
 * temporary folder, by reading only. Paths stay in encoded bytes and are joined with child(). Each
 * measure checks existence, rejects links through the non-following status and then recurses.
 * sizeOf sums logical sizes, and isStale demands age and ownership all the way down. storageUsage
 * combines cloudHistoryAssets, folderBytes and publicLinkSourceBytes into one LocalStorageUsage,
 * with every sum saturating at the qint64 maximum. Failed status reads and opens are thrown
 * through throwPosixError, and cancellation is checked between entries.
 */
#include "cache/localmaintenance.h"

#include "cache/cachefiledisk.h"
#include "cache/entrystatus.h"
#include "core/jsoncoding.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace wm::LocalMaintenance {

namespace {

const QList<QByteArray> &workingFolders()
{
    // The three working folders whose UUID-named entries count as leftovers, scanned after the
    // top-level cloud assets.
    static const QList<QByteArray> folders{QByteArrayLiteral("WrenmantlePhotoImports"),
                                           QByteArrayLiteral("WrenmantlePasteImports"),
                                           QByteArrayLiteral("WrenmantleExports")};
    return folders;
}

// Clamps instead of wrapping, so a huge tree reports the maximum rather than a negative total: max
// − 1 plus 2 gives max.
qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return std::numeric_limits<qint64>::max();
    return sum;
}

// Adds a slash only when one is missing, so "/tmp/" + "a" and "/tmp" + "a" both give "/tmp/a".
QByteArray child(const QByteArray &path, const QByteArray &name)
{
    QByteArray joined = path;
    if (!joined.endsWith('/'))
        joined.append('/');
    return joined.append(name);
}

// Whether anything is there, links followed (a dangling link is nothing).
bool exists(const QByteArray &path)
{
    struct stat record {};
    return ::stat(path.constData(), &record) == 0;
}

EntryStatus statusOrThrow(const QByteArray &path)
{
    // A relative path is taken from the working folder. The final link is not followed, so a link
    // is reported as a link.
    const std::optional<EntryStatus> status = statusAt(AT_FDCWD, path.constData());
    if (!status)
        throwPosixError(errno);
    return *status;
}

QList<QByteArray> listNames(const QByteArray &path, const CancellationToken &cancel)
{
    // O_NOFOLLOW makes the open fail when the path itself is a link, and that failure is thrown
    // rather than read through.
    const UniqueFd folder(
        ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isValid())
        throwPosixError(errno);
    return CacheFileDisk::directoryEntries(folder.get(), cancel);
}

qint64 sizeOf(const QByteArray &path, const CancellationToken &cancel)
{
    cancel.throwIfCancelled();
    // exists follows links, so a dangling link counts 0 here. A live link passes this test and is
    // caught just below by the non-following status.
    if (!exists(path))
        return 0;
    const EntryStatus status = statusOrThrow(path);
    if (status.isSymbolicLink())
        return 0;
    // Any non-folder (a regular file, pipe or device) counts by its reported size, never below 0.
    if (!status.isDirectory())
        return std::max<qint64>(0, status.size);
    qint64 total = 0;
    // Each child is measured again by its path. A child that disappears between listing and
    // measuring counts 0.
    for (const QByteArray &name : listNames(path, cancel))
        total = saturatingAdd(total, sizeOf(child(path, name), cancel));
    return total;
}

bool isStale(const QByteArray &path, const QDateTime &cutOff, const CancellationToken &cancel)
{
    cancel.throwIfCancelled();
    const EntryStatus status = statusOrThrow(path);
    // Only our own leftovers: a link, or anything another user put here, is never ours to count.
    if (status.isSymbolicLink() || status.owner != ::geteuid())
        return false;
    // A missing birth time falls back to the modification time. Both must be strictly before the
    // cut-off, so an item touched exactly at the cut-off stays.
    const QDateTime modified = status.modificationTime();
    const QDateTime created = status.birthTime().value_or(modified);
    if (!(created < cutOff) || !(modified < cutOff))
        return false;
    // A non-folder is stale only when it is a regular file. Pipes, sockets and devices never are.
    if (!status.isDirectory())
        return status.isRegular();
    // One fresh or foreign entry anywhere below keeps the whole folder. An empty folder that is
    // old and owned counts as stale.
    for (const QByteArray &name : listNames(path, cancel)) {
        if (!isStale(child(path, name), cutOff, cancel))
            return false;
    }
    return true;
}

} // namespace

QDateTime leftoverCutOff(const QDateTime &now, const QDateTime &runStart)
{
    // With a run started three hours ago, the day-ago moment is earlier and becomes the cut-off.
    // With a run started two days ago, the run start does.
    const QDateTime dayAgo = now.addSecs(-86'400);
    return runStart < dayAgo ? runStart : dayAgo;
}

bool isCloudAssetName(const QByteArray &name)
{
    static const QByteArray prefix = QByteArrayLiteral("Wrenmantle-cloud-");
    static const QByteArray suffix = QByteArrayLiteral(".json");
    if (!name.startsWith(prefix) || !name.endsWith(suffix))
        return false;
    // The UUID is the slice between prefix and suffix, cut by their lengths, so any extra
    // character on either side fails the check.
    return json::uuidFromName(name.mid(prefix.size(), name.size() - prefix.size() - suffix.size()))
        .has_value();
}

QStringList cloudHistoryAssets(const QString &temporaryDirectory, const QDateTime &now,
                               const QDateTime &runStart, bool cloudHistoryPassRunning,
                               const CancellationToken &cancel)
{
    cancel.throwIfCancelled();
    // encodeName gives the local 8-bit form the system calls take.
    const QByteArray base = QFile::encodeName(temporaryDirectory);
    // An empty path is what the platform gives when no safe private folder could be made.
    if (base.isEmpty() || !exists(base) || statusOrThrow(base).isSymbolicLink())
        return {};
    // One cut-off for the whole listing, so every entry is judged against the same moment.
    const QDateTime cutOff = leftoverCutOff(now, runStart);

    QStringList items;
    for (const QByteArray &name : listNames(base, cancel)) {
        cancel.throwIfCancelled();
        // While a cloud history pass runs, no top-level asset is listed, but the working folders
        // below are still scanned.
        if (cloudHistoryPassRunning || !isCloudAssetName(name))
            continue;
        const QByteArray path = child(base, name);
        // Only files qualify at the top level. An old, owned folder with a matching name passes
        // isStale but is still left out.
        if (isStale(path, cutOff, cancel) && !statusOrThrow(path).isDirectory())
            items.append(QFile::decodeName(path));
    }
    // Here a stale entry counts as one item whether it is a file or a folder, and a folder's
    // contents are not listed separately.
    for (const QByteArray &folderName : workingFolders()) {
        const QByteArray folder = child(base, folderName);
        // A missing or linked working folder is skipped rather than failing the whole listing.
        if (!exists(folder) || statusOrThrow(folder).isSymbolicLink())
            continue;
        for (const QByteArray &name : listNames(folder, cancel)) {
            cancel.throwIfCancelled();
            const QByteArray path = child(folder, name);
            // The name check comes first, so entries that are not UUID-named are never statted or
            // walked.
            if (json::uuidFromName(name) && isStale(path, cutOff, cancel))
                items.append(QFile::decodeName(path));
        }
    }
    return items;
}

qint64 byteCount(const QString &path, const CancellationToken &cancel)
{
    return sizeOf(QFile::encodeName(path), cancel);
}

qint64 folderBytes(const QString &root, const QStringList &components,
                   const CancellationToken &cancel)
{
    QByteArray path = QFile::encodeName(root);
    // The leading empty step makes the loop check the root itself before any component.
    QList<QByteArray> steps{QByteArray()};
    for (const QString &component : components)
        steps.append(QFile::encodeName(component));
    for (const QByteArray &step : steps) {
        if (!step.isEmpty())
            path = child(path, step);
        // Every prefix is checked, so a link anywhere on the way, the root included, gives 0
        // instead of measuring its target.
        if (!exists(path) || statusOrThrow(path).isSymbolicLink())
            return 0;
    }
    return sizeOf(path, cancel);
}

qint64 publicLinkSourceBytes(const QString &root, const CancellationToken &cancel)
{
    cancel.throwIfCancelled();
    const QByteArray rootPath = QFile::encodeName(root);
    const QByteArray sharing = child(rootPath, "Sharing");
    const QByteArray links = child(sharing, "PublicLinks");
    if (!exists(links))
        return 0;
    // Each of the three levels is rejected when it is a link. This comes after the existence test,
    // so a missing tree gives 0 without throwing.
    for (const QByteArray &path : {rootPath, sharing, links}) {
        if (statusOrThrow(path).isSymbolicLink())
            return 0;
    }
    qint64 total = 0;
    for (const QByteArray &name : listNames(links, cancel)) {
        cancel.throwIfCancelled();
        const QByteArray entry = child(links, name);
        // Names that are not UUIDs and linked entries are skipped. Only each entry's "source" item
        // is counted, and a missing one counts 0.
        if (!json::uuidFromName(name) || statusOrThrow(entry).isSymbolicLink())
            continue;
        total = saturatingAdd(total, sizeOf(child(entry, "source"), cancel));
    }
    return total;
}

LocalStorageUsage storageUsage(const QString &root, const QString &temporaryDirectory,
                               const QDateTime &now, const QDateTime &runStart,
                               bool cloudHistoryPassRunning, const CancellationToken &cancel)
{
    LocalStorageUsage usage;
    // Each listed leftover is measured afresh, so an item removed between listing and measuring
    // counts 0.
    for (const QString &item :
         cloudHistoryAssets(temporaryDirectory, now, runStart, cloudHistoryPassRunning, cancel))
        usage.cacheBytes = saturatingAdd(usage.cacheBytes, byteCount(item, cancel));

    const QString sharing = QStringLiteral("Sharing");
    usage.downloadedBytes =
        saturatingAdd(folderBytes(root, {sharing, QStringLiteral("Downloads")}, cancel),
                      folderBytes(root, {sharing, QStringLiteral("LinkDownloads")}, cancel));

    // Three places make up the pending total, and each gives 0 when it is missing or reached
    // through a link.
    qint64 pending = folderBytes(root, {sharing, QStringLiteral("Outgoing")}, cancel);
    pending = saturatingAdd(pending, folderBytes(root, {QStringLiteral("Outbox")}, cancel));
    pending = saturatingAdd(pending, publicLinkSourceBytes(root, cancel));
    usage.pendingUploadBytes = pending;

    usage.vaultBytes =
        folderBytes(root, {QStringLiteral("Vault"), QStringLiteral("Objects")}, cancel);
    return usage;
}

} // namespace wm::LocalMaintenance
