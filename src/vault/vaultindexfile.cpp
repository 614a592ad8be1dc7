// The index file "index.json": layout, loading, validation, writing, commit and clean-up.
#include "core/fileio.h"
#include "core/jsoncoding.h"
#include "core/tarnerror.h"
#include "vault/vaultdisk.h"
#include "vault/vaultentryreading.h"
#include "vault/vaultlimits.h"
#include "vault/vaultstore.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <cerrno>
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

namespace wm {

namespace {

QString indexPath(const QString &directory)
{
    return directory + QStringLiteral("/index.json");
}

[[noreturn]] void throwUnreadable()
{
    throw TarnError::invalid("收藏索引不可用。");
}

} // namespace

void VaultStore::prepareLayout(const QString &directory)
{
    VaultDisk::prepareDirectory(directory);
    for (const char *folder : {"/Objects", "/Staging", "/Exports"})
        VaultDisk::prepareDirectory(directory + QLatin1String(folder));
}

QList<VaultEntry> VaultStore::loadIndex(const QString &directory, bool *fileExists)
{
    if (fileExists)
        *fileExists = false;
    const QString path = indexPath(directory);
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        if (errno == ENOENT)
            return {}; // a vault that was never written
        throw VaultDisk::posixError();
    }
    if (fileExists)
        *fileExists = true;
    // Anything but a regular file, a link included (dangling or not), is not an index we trust.
    if (!S_ISREG(info.st_mode) || info.st_size > VaultLimits::maximumIndexBytes)
        throwUnreadable();
    const fileio::BoundedRead read = fileio::readBounded(path, VaultLimits::maximumIndexBytes);
    if (!read.ok()) {
        if (read.failure == fileio::ReadFailure::IoError)
            throw VaultDisk::posixError(EIO);
        throwUnreadable();
    }
    QList<VaultEntry> entries = decodeIndex(*read.data);
    validateIndex(entries);
    return entries;
}

QList<VaultEntry> VaultStore::decodeIndex(const QByteArray &bytes)
{
    // The index is read again after every operation: one parser per thread keeps its buffers
    // mapped between reads (they stay sized for the largest index read on that thread).
    thread_local simdjson::dom::parser parser;
    return json::fast::readDocument(parser, bytes, [](const auto &fields) {
        const qint64 version = fields.requireInteger("version");
        QList<VaultEntry> entries;
        fields.forEachObject("entries", "vault entry is not an object",
                             [&entries](const auto &entry) {
                                 entries.append(readVaultEntry(entry));
                             });
        if (version != 1)
            throw TarnError::invalid("收藏索引版本不受支持。");
        return entries;
    });
}

QByteArray VaultStore::encodeIndex(const QList<VaultEntry> &entries)
{
    QJsonArray array;
    for (const VaultEntry &entry : entries)
        array.append(entry.toJson());
    QJsonObject object;
    object.insert(QStringLiteral("version"), 1);
    object.insert(QStringLiteral("entries"), array);
    return json::encode(object);
}

void VaultStore::validateIndex(const QList<VaultEntry> &entries)
{
    if (entries.size() > VaultLimits::maximumIndexEntries)
        throw TarnError::invalid("收藏索引包含重复或过多项目。");
    QHash<QUuid, const VaultEntry *> byID;
    byID.reserve(entries.size());
    for (const VaultEntry &entry : entries)
        byID.insert(entry.id, &entry);
    if (byID.size() != entries.size())
        throw TarnError::invalid("收藏索引包含重复或过多项目。");

    QSet<QString> siblingKeys;
    siblingKeys.reserve(entries.size());
    QSet<QUuid> visited;
    for (const VaultEntry &entry : entries) {
        VaultDisk::safeName(entry.name);
        if (entry.byteCount < 0 || entry.byteCount > VaultLimits::maximumBytes ||
            entry.typeIdentifier.size() > VaultLimits::maximumTypeIdentifierLength ||
            !entry.createdAt.isValid())
            throw TarnError::invalid("收藏索引无效。");
        const QString key =
            (entry.parentID ? json::uuidText(*entry.parentID) : QStringLiteral("root")) +
            QLatin1Char('/') + nameKey(entry.name);
        if (siblingKeys.contains(key))
            throw TarnError::invalid("收藏索引无效。");
        siblingKeys.insert(key);

        visited.clear();
        visited.insert(entry.id);
        std::optional<QUuid> cursor = entry.parentID;
        while (cursor) {
            if (visited.contains(*cursor))
                throw TarnError::invalid("收藏文件夹结构无效。");
            visited.insert(*cursor);
            const VaultEntry *folder = byID.value(*cursor);
            if (!folder || !folder->isFolder() || visited.size() > 64)
                throw TarnError::invalid("收藏文件夹结构无效。");
            cursor = folder->parentID;
        }
    }
}

void VaultStore::writeIndex(const QList<VaultEntry> &entries, const QString &directory)
{
    prepareLayout(directory);
    validateIndex(entries);
    fileio::writeAtomically(indexPath(directory), encodeIndex(entries), 0600);
}

void VaultStore::removeLeftovers(const QList<VaultEntry> &entries, const QString &directory)
{
    QSet<QString> referenced;
    for (const VaultEntry &entry : entries)
        if (!entry.isFolder())
            referenced.insert(json::uuidText(entry.id));
    const QString objects = directory + QStringLiteral("/Objects");
    for (const QString &name : VaultDisk::listFolder(objects))
        if (json::uuidFromText(name) && !referenced.contains(name))
            VaultDisk::removeItemIgnoringErrors(objects + QLatin1Char('/') + name);
    removeStagingLeftovers(directory);
}

void VaultStore::removeStagingLeftovers(const QString &directory)
{
    const QString staging = directory + QStringLiteral("/Staging");
    for (const QString &name : VaultDisk::listFolder(staging))
        if (json::uuidFromText(name))
            VaultDisk::removeItemIgnoringErrors(staging + QLatin1Char('/') + name);
}

void VaultStore::removeWriteLeftovers(const QString &directory)
{
    for (const QByteArray &name : VaultDisk::listFolderBytes(directory)) {
        if (!name.startsWith(".wm-write-"))
            continue;
        const QByteArray path = QFile::encodeName(directory) + '/' + name;
        struct stat info {};
        if (::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == ::geteuid())
            ::unlink(path.constData());
    }
}

VaultStore::Recovery VaultStore::moveUnlistedObjectsAside(const QString &directory,
                                                          const QDateTime &now)
{
    const QString objects = directory + QStringLiteral("/Objects");
    QStringList unlisted;
    for (const QString &name : VaultDisk::listFolder(objects))
        if (json::uuidFromText(name))
            unlisted.append(name);
    if (unlisted.isEmpty())
        return {};

    const QString stamp = now.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString folderName = QStringLiteral("Recovered-") + stamp;
    for (int n = 2; QFileInfo::exists(directory + QLatin1Char('/') + folderName) ||
                    QFileInfo(directory + QLatin1Char('/') + folderName).isSymLink();
         ++n)
        folderName = QStringLiteral("Recovered-%1-%2").arg(stamp).arg(n);
    const QString folder = directory + QLatin1Char('/') + folderName;
    VaultDisk::prepareDirectory(folder);
    for (const QString &name : unlisted)
        VaultDisk::moveWithoutReplacing(objects + QLatin1Char('/') + name,
                                        folder + QLatin1Char('/') + name);
    return Recovery{folderName, int(unlisted.size())};
}

void VaultStore::commitIndex(const QList<VaultEntry> &adding, const QList<VaultEntry> &to,
                             const QString &staging, const QString &directory)
{
    QStringList moved;
    try {
        for (const VaultEntry &entry : adding) {
            if (entry.isFolder())
                continue;
            const QString name = json::uuidText(entry.id);
            const QString target = objectPath(directory, entry.id);
            VaultDisk::moveWithoutReplacing(staging + QLatin1Char('/') + name, target);
            moved.append(target);
        }
        writeIndex(to + adding, directory);
    } catch (...) {
        for (const QString &object : moved)
            ::unlink(QFile::encodeName(object).constData());
        throw;
    }
}

} // namespace wm
