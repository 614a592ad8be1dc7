#include "cloudhistory/historyfolderdisk.h"

#include "cloudhistory/historyfolderformat.h"
#include "cloudhistory/newfile.h"
#include "core/apperror.h"
#include "core/fileio.h"
#include "core/filerecovery.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <algorithm>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace wm::HistoryFolderDisk {

namespace fmt = HistoryFolderFormat;

namespace {

constexpr qint64 maximumAssetBytes = 25'165'824;
// A record file changed less than this long ago is read again by the next listing.
constexpr qint64 settleNs = 100'000'000;

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

CloudError folderError(const QString &root, int error)
{
    return CloudError(CloudErrorCode::internalError,
                      LocalizedText(QStringLiteral("无法访问同步文件夹“{{0}}”（{{1}}）。"),
                                      {QDir::toNativeSeparators(root), qt_error_string(error)})
                          .resolved());
}

// A file of the folder that cannot be used; the user may remove it.
CloudError badFile(const QString &relativePath)
{
    return CloudError(
        CloudErrorCode::internalError,
        LocalizedText(QStringLiteral("同步文件夹中的“{{0}}”无法读取，可以移除这个文件。"),
                        {relativePath})
            .resolved());
}

CloudError writeError(const QString &relativePath, int error)
{
    return CloudError(CloudErrorCode::internalError,
                      LocalizedText(QStringLiteral("无法写入同步文件夹中的“{{0}}”（{{1}}）。"),
                                      {relativePath, qt_error_string(error)})
                          .resolved());
}

CloudError conflict(const QString &relativePath, std::optional<CloudRecord> stored)
{
    return CloudError(
        CloudErrorCode::serverRecordChanged,
        LocalizedText(QStringLiteral("同步文件夹中的“{{0}}”已被另一台电脑更改。"), {relativePath})
            .resolved(),
        std::move(stored));
}

void requireRoot(const QString &root)
{
    struct stat info {};
    if (root.isEmpty())
        throw folderError(root, ENOENT);
    if (::stat(native(root).constData(), &info) != 0)
        throw folderError(root, errno);
    if (!S_ISDIR(info.st_mode))
        throw folderError(root, ENOTDIR);
}

// The zone folder: a real folder directly in the root, never a link.
QString zonePath(const QString &root, const QString &zone)
{
    requireRoot(root);
    if (!fmt::isRecordName(zone))
        throw folderError(root, EINVAL);
    const QString path = QDir(root).filePath(zone);
    struct stat info {};
    if (::lstat(native(path).constData(), &info) != 0) {
        if (errno == ENOENT)
            throw CloudError(
                CloudErrorCode::zoneNotFound,
                LocalizedText(QStringLiteral("同步文件夹中没有“{{0}}”。"), {zone}).resolved());
        throw folderError(path, errno);
    }
    if (!S_ISDIR(info.st_mode))
        throw badFile(zone);
    return path;
}

// Writes a new file under a temporary name and moves it into place only when nothing has that
// name yet. False when something has.
bool createWithoutReplacing(const QString &path, const QByteArray &bytes, const QString &shownName)
{
    QByteArray temporary = native(QFileInfo(path).path()) + "/.wm-create-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        throw writeError(shownName, errno);
    int error = 0;
    if (::fchmod(fd, 0600) != 0)
        error = errno;
    const int written = newfile::writeAndClose(fd, bytes, /*flushToDisk=*/true);
    if (error == 0)
        error = written;
    bool created = false;
    if (error == 0) {
        const QByteArray target = native(path);
        if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, target.constData(),
                        RENAME_NOREPLACE) == 0) {
            return true;
        } else if (errno == EINVAL || errno == ENOSYS) {
            // A file system without the no-replace rename: a hard link never replaces either.
            if (::link(temporary.constData(), target.constData()) == 0)
                created = true;
            else if (errno != EEXIST)
                error = errno;
        } else if (errno != EEXIST) {
            error = errno;
        }
    }
    ::unlink(temporary.constData());
    if (error != 0)
        throw writeError(shownName, error);
    return created;
}

// The record file of `recordName`: nothing when there is none (or something that is not a
// regular file, which is not followed); a CloudError naming the file when it cannot be read.
std::optional<CloudRecord> readRecord(const QString &zonePath, const QString &zone,
                                      const QString &recordName)
{
    const QString fileName = fmt::recordFileName(recordName);
    const QString shown = zone + QLatin1Char('/') + fileName;
    const fileio::BoundedRead read =
        fileio::readBounded(QDir(zonePath).filePath(fileName), fmt::maximumRecordBytes);
    if (!read.ok()) {
        switch (read.failure) {
        case fileio::ReadFailure::Missing:
        case fileio::ReadFailure::SymbolicLink:
        case fileio::ReadFailure::NotRegular:
            return std::nullopt;
        case fileio::ReadFailure::TooLarge:
        case fileio::ReadFailure::IoError:
            throw badFile(shown);
        }
    }
    try {
        return fmt::decodeRecord(*read.data, recordName, zone, zonePath);
    } catch (const json::DecodingError &) {
        throw badFile(shown);
    }
}

// The record file as a listing sees it: what the cache holds when the file is still the one
// read then, otherwise read now (and kept when it could be read). Links and anything that is
// not a regular file are left to readRecord, never kept.
std::optional<CloudRecord> listedRecord(const QString &zonePath, const QString &zone,
                                        const QString &recordName,
                                        FolderCloudDatabase::ZoneCache &cache)
{
    struct stat info {};
    const QByteArray file = native(QDir(zonePath).filePath(fmt::recordFileName(recordName)));
    if (::lstat(file.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return readRecord(zonePath, zone, recordName);
    const FolderCloudDatabase::ZoneCache::FileStamp stamp{
        qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
        qint64(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec, quint64(info.st_ino)};
    {
        QMutexLocker lock(&cache.mutex);
        const auto known = cache.records.constFind(recordName);
        if (known != cache.records.cend() && known->stamp == stamp)
            return known->record;
    }
    // Read after the stamp was taken: a change in between gives a newer stamp next time. A file
    // changed a moment ago is not kept: the file system's clock is coarse, and a second write
    // within the same tick would leave the stamp as it is.
    std::optional<CloudRecord> record = readRecord(zonePath, zone, recordName);
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const bool settled =
        stamp.changedNs < qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec - settleNs;
    QMutexLocker lock(&cache.mutex);
    if (record && settled)
        cache.records.insert(recordName, {stamp, *record});
    else
        cache.records.remove(recordName);
    return record;
}

CloudRecord withKeys(const CloudRecord &record, const QStringList &keys)
{
    CloudRecord partial = record;
    partial.fields.clear();
    for (const QString &key : keys) {
        if (const CloudValue *value = record.value(key))
            partial.fields.insert(key, *value);
    }
    return partial;
}

QStringList sortedRecordNames(const QString &zonePath)
{
    DIR *folder = ::opendir(native(zonePath).constData());
    if (!folder)
        throw folderError(zonePath, errno);
    QStringList names;
    errno = 0;
    while (const dirent *entry = ::readdir(folder)) {
        if (const std::optional<QString> name =
                fmt::recordNameOfFile(QFile::decodeName(entry->d_name)))
            names.append(*name);
    }
    const int error = errno;
    ::closedir(folder);
    if (error != 0)
        throw folderError(zonePath, error);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

CloudAccountStatus status(const QString &root)
{
    if (root.isEmpty())
        return CloudAccountStatus::NoAccount;
    struct stat info {};
    if (::stat(native(root).constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        ::access(native(root).constData(), R_OK | W_OK | X_OK) != 0)
        return CloudAccountStatus::TemporarilyUnavailable;
    return CloudAccountStatus::Available;
}

QString accountID(const QString &root)
{
    requireRoot(root);
    const QString path = QDir(root).filePath(QLatin1String(fmt::accountFileName));
    const QString shown = QLatin1String(fmt::accountFileName);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const fileio::BoundedRead read = fileio::readBounded(path, fmt::maximumAccountBytes);
        if (read.ok()) {
            try {
                return fmt::decodeAccount(*read.data);
            } catch (const json::DecodingError &) {
                throw badFile(shown);
            }
        }
        if (read.failure != fileio::ReadFailure::Missing)
            throw badFile(shown);
        const QString made = json::uuidText(QUuid::createUuid());
        if (createWithoutReplacing(path, fmt::encodeAccount(made), shown))
            return made;
        // Another computer made it first: theirs counts.
    }
    throw badFile(shown);
}

void makeZone(const QString &root, const QString &zone)
{
    try {
        zonePath(root, zone);
        return;
    } catch (const CloudError &error) {
        if (error.code() != CloudErrorCode::zoneNotFound)
            throw;
    }
    const QString path = QDir(root).filePath(zone);
    if (::mkdir(native(path).constData(), 0700) != 0 && errno != EEXIST)
        throw writeError(zone, errno);
    zonePath(root, zone); // what is there now must be a real folder
}

void removeWriteLeftovers(const QString &root, const QString &zone)
{
    fileio::removeWriteLeftovers(root, leftoverAgeSeconds);
    fileio::removeWriteLeftovers(zonePath(root, zone), leftoverAgeSeconds);
}

CloudZoneChanges listPage(const QString &root, const QString &zone,
                          const std::optional<QString> &token, const QStringList &desiredKeys,
                          int limit, FolderCloudDatabase::ZoneCache &cache)
{
    const QString path = zonePath(root, zone);
    QStringList names;
    {
        QMutexLocker lock(&cache.mutex);
        // A listing from the start reads the folder; its later pages reuse what it read. The
        // records of files no longer there (or of another folder) are forgotten then.
        if (!token || cache.zonePath != path) {
            cache.names = sortedRecordNames(path);
            if (cache.zonePath != path)
                cache.records.clear();
            cache.zonePath = path;
            for (auto it = cache.records.begin(); it != cache.records.end();) {
                if (std::binary_search(cache.names.cbegin(), cache.names.cend(), it.key()))
                    ++it;
                else
                    it = cache.records.erase(it);
            }
        }
        names = cache.names;
    }
    CloudZoneChanges page;
    auto it = token ? std::upper_bound(names.cbegin(), names.cend(), *token) : names.cbegin();
    page.changeToken = token.value_or(QString());
    for (; it != names.cend() && page.results.size() < limit; ++it) {
        CloudRecordResult result;
        result.recordID = {zone, *it};
        page.changeToken = *it;
        try {
            const std::optional<CloudRecord> record = listedRecord(path, zone, *it, cache);
            if (!record)
                continue; // gone meanwhile, or not a regular file
            result.record = withKeys(*record, desiredKeys);
        } catch (const CloudError &error) {
            result.error = std::make_shared<CloudError>(error);
        }
        page.results.append(result);
    }
    page.moreComing = it != names.cend();
    return page;
}

CloudRecord fetch(const QString &root, const CloudRecordID &id)
{
    const QString path = zonePath(root, id.zoneName);
    const std::optional<CloudRecord> record = fmt::isRecordName(id.recordName)
                                                  ? readRecord(path, id.zoneName, id.recordName)
                                                  : std::nullopt;
    if (!record)
        throw CloudError(
            CloudErrorCode::unknownItem,
            LocalizedText(QStringLiteral("同步文件夹中没有“{{0}}”。"),
                            {id.zoneName + QLatin1Char('/') + fmt::recordFileName(id.recordName)})
                .resolved());
    return *record;
}

CloudRecord save(const QString &root, CloudRecord record)
{
    const QString zone = record.recordID.zoneName;
    const QString path = zonePath(root, zone);
    const QString name = record.recordID.recordName;
    const QString shown = zone + QLatin1Char('/') + fmt::recordFileName(name);
    if (!fmt::isRecordName(name))
        throw writeError(shown, EINVAL);
    const QString recordPath = QDir(path).filePath(fmt::recordFileName(name));

    std::optional<CloudRecord> current;
    bool unreadable = false;
    try {
        current = readRecord(path, zone, name);
    } catch (const CloudError &) {
        unreadable = true;
    }
    const bool creating = record.changeTag.isEmpty();
    if (creating && (current || unreadable))
        throw conflict(shown, current);
    if (!creating && !current && !unreadable)
        throw CloudError(
            CloudErrorCode::unknownItem,
            LocalizedText(QStringLiteral("同步文件夹中没有“{{0}}”。"), {shown}).resolved());
    if (!creating && (unreadable || current->changeTag != record.changeTag))
        throw conflict(shown, current);

    // The assets go first, each under a new name: a reader never sees a record without them.
    QStringList written;
    const auto removeWritten = [&] {
        for (const QString &file : written)
            ::unlink(native(QDir(path).filePath(file)).constData());
    };
    try {
        for (auto field = record.fields.begin(); field != record.fields.end(); ++field) {
            CloudAsset *asset = std::get_if<CloudAsset>(&field.value());
            if (!asset)
                continue;
            const QFileInfo source(asset->filePath);
            if (source.path() == path && fmt::isBareName(source.fileName()))
                continue; // already in the zone folder
            const fileio::BoundedRead bytes =
                fileio::readBounded(asset->filePath, maximumAssetBytes);
            if (!bytes.ok())
                throw CloudError(
                    CloudErrorCode::internalError,
                    LocalizedText(QStringLiteral("无法读取文件“{{0}}”。"), {source.fileName()})
                        .resolved());
            const QString assetName = fmt::newAssetName(name);
            try {
                fileio::writeAtomically(QDir(path).filePath(assetName), *bytes.data, 0600);
            } catch (const AppError &error) {
                throw CloudError(CloudErrorCode::internalError, error.message());
            }
            written.append(assetName);
            asset->filePath = QDir(path).filePath(assetName);
        }
        record.changeTag = json::uuidText(QUuid::createUuid());
        const QByteArray encoded = fmt::encodeRecord(record);
        if (creating) {
            if (!createWithoutReplacing(recordPath, encoded, shown)) {
                std::optional<CloudRecord> stored;
                try {
                    stored = readRecord(path, zone, name);
                } catch (const CloudError &) {
                    // made meanwhile, but not readable: the conflict carries nothing
                }
                throw conflict(shown, stored);
            }
        } else {
            try {
                fileio::writeAtomically(recordPath, encoded, 0600);
            } catch (const AppError &error) {
                throw CloudError(CloudErrorCode::internalError, error.message());
            }
        }
    } catch (...) {
        removeWritten();
        throw;
    }

    // The replaced record's own assets that the new one no longer names (a tombstone's former
    // content) leave the shared folder.
    if (current) {
        QSet<QString> kept;
        for (const CloudValue &value : record.fields) {
            if (const CloudAsset *asset = std::get_if<CloudAsset>(&value))
                kept.insert(QFileInfo(asset->filePath).fileName());
        }
        for (const CloudValue &value : current->fields) {
            const CloudAsset *asset = std::get_if<CloudAsset>(&value);
            if (!asset)
                continue;
            const QString file = QFileInfo(asset->filePath).fileName();
            if (!kept.contains(file) && fmt::isAssetOf(file, name))
                ::unlink(native(QDir(path).filePath(file)).constData());
        }
    }
    return record;
}

} // namespace wm::HistoryFolderDisk
