// The index file "index.json": layout, loading, validation, writing, commit and clean-up.
#include "core/fileio.h"
#include "core/jsoncoding.h"
#include "core/roomybytes.h"
#include "core/tarnerror.h"
#include "vault/vaultdisk.h"
#include "vault/vaultentryreading.h"
#include "vault/vaultlimits.h"
#include "vault/vaultstore.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QVarLengthArray>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <vector>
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
    // The index is read again after every operation: its bytes go into memory kept mapped
    // between reads on this thread (sized for the largest index read here), with room after
    // them for the parser's read-ahead, so neither reading nor parsing maps fresh memory.
    thread_local QByteArray bytes;
    const std::optional<fileio::ReadFailure> failure = fileio::readBoundedInto(
        path, VaultLimits::maximumIndexBytes, bytes, readAheadRoom);
    if (failure) {
        if (*failure == fileio::ReadFailure::IoError)
            throw VaultDisk::posixError(EIO);
        throwUnreadable();
    }
    QList<VaultEntry> entries = decodeIndex(bytes);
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
        entries.reserve(std::min<qsizetype>(fields.arraySize("entries"),
                                            VaultLimits::maximumIndexEntries + 1));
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

namespace {

char16_t lowerAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// Where two entries in one folder would share a name: the folder (none at the top level) and
// the name's case- and diacritic-insensitive key (VaultStore::nameKey). A plain ASCII name is
// kept as it is and compared with its letters lowered, which is what its key is, so the common
// case needs no new string.
struct SiblingKey {
    bool topLevel = true;
    QUuid parent;
    QString name; // ASCII, or already a key

    static SiblingKey of(const VaultEntry &entry)
    {
        const bool ascii = QtPrivate::isAscii(QStringView(entry.name));
        return {!entry.parentID, entry.parentID.value_or(QUuid()),
                ascii ? entry.name : VaultStore::nameKey(entry.name)};
    }

    bool operator==(const SiblingKey &other) const
    {
        return topLevel == other.topLevel && parent == other.parent &&
               name.size() == other.name.size() &&
               std::equal(name.cbegin(), name.cend(), other.name.cbegin(), [](QChar a, QChar b) {
                   return lowerAscii(a.unicode()) == lowerAscii(b.unicode());
               });
    }
};

size_t qHash(const SiblingKey &key, size_t seed = 0)
{
    QVarLengthArray<char16_t, 256> lowered(key.name.size());
    std::transform(key.name.cbegin(), key.name.cend(), lowered.begin(),
                   [](QChar c) { return lowerAscii(c.unicode()); });
    return qHashMulti(seed, key.topLevel, key.parent,
                      QStringView(lowered.constData(), lowered.size()));
}

// The ancestors of each folder, found once: every entry below a folder walks no further than
// that folder. A folder whose chain is broken (a missing or non-folder parent, a cycle, or more
// than the names a path may hold) is `broken`, and so is every folder below it.
class FolderDepths {
public:
    static constexpr int broken = -1;
    // Entries counted along a chain, the entry itself included.
    static constexpr int maximumChain = 64;

    FolderDepths(const QList<VaultEntry> &entries, const QHash<QUuid, qsizetype> &byID)
        : m_entries(entries), m_byID(byID), m_ancestors(size_t(entries.size()), unknown)
    {
    }

    // The index of the folder `id` names, or -1 when no folder has that id.
    qsizetype folder(const QUuid &id) const
    {
        const qsizetype index = m_byID.value(id, -1);
        return index >= 0 && m_entries.at(index).isFolder() ? index : -1;
    }

    // How many ancestors the folder at `index` has, or `broken`.
    int ancestors(qsizetype index)
    {
        m_path.clear();
        int above = 0; // the value of the entry above the last one on the path
        for (qsizetype cursor = index;;) {
            const int known = m_ancestors[size_t(cursor)];
            if (known == visiting) { // a cycle: everything on the path leads into it
                above = broken;
                break;
            }
            if (known != unknown) {
                above = known == broken ? broken : known + 1;
                break;
            }
            m_ancestors[size_t(cursor)] = visiting;
            m_path.push_back(cursor);
            const std::optional<QUuid> &parent = m_entries.at(cursor).parentID;
            if (!parent) {
                above = 0;
                break;
            }
            cursor = folder(*parent);
            if (cursor < 0) {
                above = broken;
                break;
            }
        }
        // Down the path, each folder has one ancestor more than the one above it.
        for (auto it = m_path.rbegin(); it != m_path.rend(); ++it) {
            m_ancestors[size_t(*it)] = above;
            if (above != broken)
                above = above + 1 < maximumChain ? above + 1 : broken;
        }
        return m_ancestors[size_t(index)];
    }

private:
    static constexpr int unknown = -2;
    static constexpr int visiting = -3;
    const QList<VaultEntry> &m_entries;
    const QHash<QUuid, qsizetype> &m_byID;
    std::vector<int> m_ancestors;
    std::vector<qsizetype> m_path;
};

} // namespace

void VaultStore::validateIndex(const QList<VaultEntry> &entries)
{
    if (entries.size() > VaultLimits::maximumIndexEntries)
        throw TarnError::invalid("收藏索引包含重复或过多项目。");
    QHash<QUuid, qsizetype> byID;
    byID.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i)
        byID.insert(entries.at(i).id, i);
    if (byID.size() != entries.size())
        throw TarnError::invalid("收藏索引包含重复或过多项目。");

    QSet<SiblingKey> siblingKeys;
    siblingKeys.reserve(entries.size());
    FolderDepths depths(entries, byID);
    QUuid lastParentID;
    qsizetype lastParent = depths.folder(lastParentID);
    for (const VaultEntry &entry : entries) {
        VaultDisk::safeName(entry.name);
        if (entry.byteCount < 0 || entry.byteCount > VaultLimits::maximumBytes ||
            entry.typeIdentifier.size() > VaultLimits::maximumTypeIdentifierLength ||
            !entry.createdAt.isValid())
            throw TarnError::invalid("收藏索引无效。");
        const qsizetype known = siblingKeys.size();
        siblingKeys.insert(SiblingKey::of(entry));
        if (siblingKeys.size() == known)
            throw TarnError::invalid("收藏索引无效。");

        // The chain above the entry: folders only, no cycle (the entry itself included), and
        // no more than 64 entries with the entry itself.
        if (entry.parentID) {
            // Entries of one folder mostly come one after another: their parent is looked up once.
            if (*entry.parentID != lastParentID) {
                lastParentID = *entry.parentID;
                lastParent = depths.folder(lastParentID);
            }
            const qsizetype parent = lastParent;
            const int above = parent < 0 ? FolderDepths::broken : depths.ancestors(parent);
            if (above == FolderDepths::broken || above + 2 > FolderDepths::maximumChain)
                throw TarnError::invalid("收藏文件夹结构无效。");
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
