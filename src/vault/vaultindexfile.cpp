// The index file "index.json": layout, loading, validation, writing, commit and clean-up.
#include "core/apperror.h"
#include "core/fileio.h"
#include "core/filerecovery.h"
#include "core/jsoncoding.h"
#include "core/roomybytes.h"
#include "vault/vaultdisk.h"
#include "vault/vaultentryreading.h"
#include "vault/vaultindexwriter.h"
#include "vault/vaultlimits.h"
#include "vault/vaultstore.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace wm {

namespace {

QString indexPath(const QString &directory)
{
    return directory + QStringLiteral("/index.json");
}

[[noreturn]] void throwUnreadable()
{
    throw AppError::invalid("收藏索引不可用。");
}

constexpr char notAnEntryText[] = "vault entry is not an object";

void requireVersion(qint64 version)
{
    if (version != 1)
        throw AppError::invalid("收藏索引版本不受支持。");
}

} // namespace

void VaultStore::prepareLayout(const QString &directory)
{
    VaultDisk::prepareDirectory(directory);
    for (const char *folder : {"/Objects", "/Staging", "/Exports"})
        VaultDisk::prepareDirectory(directory + QLatin1String(folder));
}

namespace {

// Reads index entries straight from the parsed objects, in the form the index is written in:
// each field found in one pass over the keys and no text made for the kind. An entry in any
// other form (a missing key, a value of another type, a byte count not written as an integer,
// a bad id or date) is read again by readVaultEntry, which judges it as every reader does.
class IndexEntryReader {
public:
    // Fills `entry` and returns true when `object` is in the plain form.
    bool read(json::fast::Object object, VaultEntry &entry)
    {
        std::array<json::fast::Element, fieldCount> values;
        unsigned seen = 0;
        // Through the iterator, so that each value is stored once (a key_value_pair stored
        // and read back as a whole stalled every field).
        for (auto field = object.begin(); field != object.end(); ++field) {
            const int which = fieldOf(field.key());
            if (which >= 0) { // of a key given twice, the last one counts
                values[size_t(which)] = field.value();
                seen |= 1u << which;
            }
        }
        constexpr unsigned required = (1u << fieldCount) - 1 - (1u << Parent);
        if ((seen & required) != required)
            return false;
        const json::fast::Element &parent = values[Parent];
        const auto text = [&values](Field field) { return std::string_view(values[field]); };
        if (!values[Id].is_string() || !values[Name].is_string() || !values[Kind].is_string() ||
            !values[Type].is_string() ||
            values[Bytes].type() != simdjson::dom::element_type::INT64 ||
            !values[Created].is_number() ||
            (seen & 1u << Parent && !parent.is_null() && !parent.is_string()))
            return false;

        const std::optional<QUuid> id = json::uuidFromLatin1(text(Id));
        const std::optional<VaultKind> kind = vaultKindFromRawValue(text(Kind));
        const double seconds = double(values[Created]);
        const int64_t byteCount = int64_t(values[Bytes]);
        // Beyond 2^53 the field reader's rounding rule applies.
        constexpr int64_t largestExactInteger = int64_t(1) << 53;
        if (!id || !kind || !std::isfinite(seconds) || byteCount > largestExactInteger ||
            byteCount < -largestExactInteger)
            return false;
        entry.createdAt = json::dateFromReference(seconds);
        if (!entry.createdAt.isValid())
            return false;
        if (seen & 1u << Parent && parent.is_string()) {
            // Entries of one folder mostly come one after another: its id is read once.
            const std::string_view parentText(parent);
            if (parentText != m_lastParentText) {
                m_lastParent = json::uuidFromLatin1(parentText);
                m_lastParentText = parentText;
            }
            entry.parentID = m_lastParent;
            if (!entry.parentID)
                return false;
        }
        entry.id = *id;
        entry.name = utf8(text(Name));
        entry.kind = *kind;
        // Entries of one kind often come together: the text of the type before is shared.
        if (text(Type) != m_lastTypeText || m_lastType.isNull()) {
            m_lastType = utf8(text(Type));
            m_lastTypeText = text(Type);
        }
        entry.typeIdentifier = m_lastType;
        entry.byteCount = byteCount;
        return true;
    }

private:
    enum Field { Id, Parent, Name, Kind, Type, Bytes, Created, fieldCount };

    static QString utf8(std::string_view text)
    {
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }

    static int fieldOf(std::string_view key)
    {
        switch (key.size()) {
        case 2:
            return key == "id" ? Id : -1;
        case 4:
            return key == "name" ? Name : key == "kind" ? Kind : -1;
        case 8:
            return key == "parentID" ? Parent : -1;
        case 9:
            return key == "byteCount" ? Bytes : key == "createdAt" ? Created : -1;
        case 14:
            return key == "typeIdentifier" ? Type : -1;
        default:
            return -1;
        }
    }

    std::string_view m_lastParentText; // the bytes stay in place for the whole read
    std::optional<QUuid> m_lastParent;
    std::string_view m_lastTypeText;
    QString m_lastType;
};

// Reads the index through the parse tree, or the generic reader for what that parser refuses.
QList<VaultEntry> decodeParsedIndex(const QByteArray &bytes)
{
    // The index is read again at times: one parser per thread keeps its buffers between reads.
    thread_local simdjson::dom::parser parser;
    const std::optional<json::fast::Object> root = json::fast::parseObject(parser, bytes);
    if (!root) { // refused by this parser: the generic reader gives the verdict
        const json::fast::GenericFields fields(json::decodeObject(bytes));
        const qint64 version = fields.requireInteger("version");
        QList<VaultEntry> entries;
        fields.forEachObject("entries", notAnEntryText, [&entries](const auto &entry) {
            entries.append(readVaultEntry(entry));
        });
        requireVersion(version);
        return entries;
    }
    const qint64 version = json::fast::FastFields(*root).requireInteger("version");
    const json::fast::Array array = json::fast::requireArray(*root, "entries");
    QList<VaultEntry> entries;
    entries.reserve(
        std::min<qsizetype>(qsizetype(array.size()), VaultLimits::maximumIndexEntries + 1));
    IndexEntryReader reader;
    for (const json::fast::Element value : array) {
        const json::fast::Object object = json::fast::objectElement(value, notAnEntryText);
        VaultEntry &entry = entries.emplaceBack();
        if (!reader.read(object, entry))
            entry = readVaultEntry(json::fast::FastFields(object));
    }
    requireVersion(version);
    return entries;
}

char16_t lowerAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// The name of an entry among its siblings: its folder and its name key, compared and hashed
// with ASCII letters lowered. A plain ASCII name lowered is its own key, so it stands for itself;
// other names stand for their VaultStore::nameKey. The folder is the position of the parent
// folder in the index (-1: the top level); an entry whose parent is missing or no folder has a
// number of its own, as its chain is refused before any entry after it is compared.
struct SiblingKey {
    qsizetype folder;
    QStringView key;

    bool operator==(const SiblingKey &other) const
    {
        return folder == other.folder && key.size() == other.key.size() &&
               std::equal(key.begin(), key.end(), other.key.begin(), [](QChar a, QChar b) {
                   return lowerAscii(a.unicode()) == lowerAscii(b.unicode());
               });
    }
};

// The lowered name goes through the standard library's string hash, which costs a fraction of
// Qt's seeded one for names this short; the index is this computer's own file, written by the
// store, so nobody chooses its names to collide.
size_t qHash(const SiblingKey &sibling, size_t seed = 0)
{
    const auto hashLowered = [&sibling](char16_t *lowered) {
        std::transform(sibling.key.utf16(), sibling.key.utf16() + sibling.key.size(), lowered,
                       lowerAscii);
        return std::hash<std::u16string_view>()(
            std::u16string_view(lowered, size_t(sibling.key.size())));
    };
    constexpr qsizetype shortKey = 256; // every safe name that is plain ASCII
    size_t name = 0;
    if (sibling.key.size() > shortKey) {
        std::vector<char16_t> lowered(size_t(sibling.key.size()));
        name = hashLowered(lowered.data());
    } else {
        char16_t lowered[shortKey];
        name = hashLowered(lowered);
    }
    return qHashMulti(seed, sibling.folder, name);
}

// The name and fields of one entry, as every index must have them.
void checkEntry(const VaultEntry &entry)
{
    VaultDisk::checkName(entry.name);
    if (entry.byteCount < 0 || entry.byteCount > VaultLimits::maximumBytes ||
        entry.typeIdentifier.size() > VaultLimits::maximumTypeIdentifierLength ||
        !entry.createdAt.isValid())
        throw AppError::invalid("收藏索引无效。");
}

// The name an entry is compared by among its siblings: a plain ASCII name itself, another
// name its key, kept in `keys` (which must not move what it holds while the result is used).
QStringView siblingName(const VaultEntry &entry, std::vector<QString> &keys)
{
    if (isAscii(entry.name))
        return entry.name;
    keys.push_back(VaultStore::nameKey(entry.name));
    if (keys.back().isNull()) // nothing left of the name: it is compared as it is
        keys.back() = entry.name;
    return keys.back();
}

// Positions of items kept by their hashes, in a table probed from each hash onwards (open
// addressing, at most half full, small enough to stay in the processor's cache): only items
// whose hashes agree are compared, and no item is copied. A slot holds 1 + the position in its
// low bits and bits of the hash above them, so a probe reads one place in memory.
class PositionSet {
public:
    // For the positions 0 to count - 1.
    explicit PositionSet(qsizetype count)
    {
        Q_ASSERT(count < qsizetype(positionMask));
        size_t size = 16;
        while (size < size_t(count) * 2)
            size *= 2;
        m_table.resize(size);
    }

    // Adds the item at `at` with its hash, or returns false when `equalTo(other)` says the item
    // at `other`, already here with the same hash bits, equals it.
    template <typename EqualTo> bool insert(size_t hash, qsizetype at, EqualTo equalTo)
    {
        // Bits of the lower half, as Qt's hash of an id has only 32.
        const quint32 tag = quint32(hash) & ~positionMask;
        const size_t mask = m_table.size() - 1;
        for (size_t s = hash & mask;; s = (s + 1) & mask) {
            const quint32 slot = m_table[s];
            if (slot == 0) {
                m_table[s] = tag | quint32(at + 1);
                return true;
            }
            if ((slot & ~positionMask) == tag && equalTo(qsizetype(slot & positionMask) - 1))
                return false;
        }
    }

private:
    // The bits of a slot that hold 1 + a position: room for every entry an index may have.
    static constexpr quint32 positionMask = (1u << 17) - 1;
    static_assert(VaultLimits::maximumIndexEntries < positionMask);

    std::vector<quint32> m_table; // hash bits and 1 + the position of an item, or 0
};

// The ancestors of each folder, found once: every entry below a folder walks no further than
// that folder. A folder whose chain is broken (a missing or non-folder parent, a cycle, or more
// than the names a path may hold) is `broken`, and so is every folder below. `folders` gives
// the position of each folder by its id (other entries may be there too: they are never used).
class FolderChains {
public:
    FolderChains(const QList<VaultEntry> &entries, const QHash<QUuid, qsizetype> &folders)
        : m_entries(entries), m_folders(folders), m_ancestors(size_t(entries.size()), unknown)
    {}

    // Whether entries may lie in the folder `id`: it exists, and it and the folders above it,
    // with an entry below it, make no more than 64 entries, with no cycle.
    bool allowsChildren(const QUuid &id) { return allowsChildrenAt(m_folders.value(id, -1)); }
    // The same for the entry at `at` (none when negative).
    bool allowsChildrenAt(qsizetype at)
    {
        if (at < 0 || !m_entries[at].isFolder())
            return false;
        const int above = ancestors(at);
        return above != broken && above + 2 <= maximumChain;
    }

private:
    static constexpr int broken = -1;
    static constexpr int unknown = -2;
    static constexpr int visiting = -3;
    // Entries counted along a chain, the entry itself included.
    static constexpr int maximumChain = 64;

    // The position of the folder `id` names, or -1 when no folder has that id.
    qsizetype folder(const QUuid &id) const
    {
        const qsizetype at = m_folders.value(id, -1);
        return at >= 0 && m_entries[at].isFolder() ? at : -1;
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
            const std::optional<QUuid> &parent = m_entries[cursor].parentID;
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

    const QList<VaultEntry> &m_entries;
    const QHash<QUuid, qsizetype> &m_folders;
    std::vector<int> m_ancestors;
    std::vector<qsizetype> m_path;
};

} // namespace

QList<VaultEntry> VaultStore::decodeIndex(const QByteArray &bytes)
{
    return decodeParsedIndex(bytes);
}

// The rules of an index: unique ids and not too many entries first, then entry by entry in
// file order its name, its fields, its siblings and the chain of folders above it.
void VaultStore::validateIndex(const QList<VaultEntry> &entries)
{
    if (entries.size() > VaultLimits::maximumIndexEntries)
        throw AppError::invalid("收藏索引包含重复或过多项目。");
    PositionSet ids(entries.size());
    QHash<QUuid, qsizetype> folders; // by id, the position of each folder
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QUuid &id = entries[i].id;
        if (!ids.insert(qHash(id), i, [&](qsizetype other) { return entries[other].id == id; }))
            throw AppError::invalid("收藏索引包含重复或过多项目。");
        if (entries[i].isFolder())
            folders.insert(id, i);
    }

    PositionSet siblings(entries.size());
    std::vector<QString> keys; // of the names compared that are not plain ASCII: two at most
    keys.reserve(2);
    FolderChains chains(entries, folders);
    // Entries of one folder mostly come one after another: its position is looked up and its
    // chain asked about once for them.
    const QUuid *lastParent = nullptr;
    qsizetype parentAt = -1;
    bool checked = false; // whether the chain of that parent allows entries
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const VaultEntry &entry = entries[i];
        checkEntry(entry);
        if (!entry.parentID) {
            lastParent = nullptr;
            parentAt = -1;
        } else if (!lastParent || *lastParent != *entry.parentID) {
            lastParent = &*entry.parentID;
            parentAt = folders.value(*entry.parentID, -2 - i);
            checked = false;
        }
        keys.clear();
        const SiblingKey sibling{parentAt, siblingName(entry, keys)};
        // Entries with the same parent lie in the same folder (a parent that is no folder
        // refuses the first entry below it, before any later one is compared).
        const auto sameName = [&](qsizetype other) {
            if (entries[other].parentID != entry.parentID)
                return false;
            const size_t held = keys.size(); // the key of `entry` stays where it is
            const bool same = SiblingKey{parentAt, siblingName(entries[other], keys)} == sibling;
            keys.resize(held);
            return same;
        };
        if (!siblings.insert(qHash(sibling), i, sameName))
            throw AppError::invalid("收藏索引无效。");
        if (entry.parentID && !checked) {
            if (!chains.allowsChildrenAt(parentAt))
                throw AppError::invalid("收藏文件夹结构无效。");
            checked = true;
        }
    }
}

// The rules of an index for entries of which only those at `changed` (each position once) may
// break them: the rest are as a validation accepted them, or fewer (a deleted folder goes with
// every entry below it). The ids and names of the changed entries are checked against the
// others; the chains of folders are checked for every entry, which costs little with a table of
// the folders alone, so that no move can make a cycle or a chain too deep unseen.
void VaultStore::validateChanges(const QList<VaultEntry> &entries, const QList<qsizetype> &changed)
{
    if (entries.size() > VaultLimits::maximumIndexEntries)
        throw AppError::invalid("收藏索引包含重复或过多项目。");
    std::vector<bool> isChanged(size_t(entries.size()), false);
    QSet<QUuid> changedIDs;
    changedIDs.reserve(changed.size());
    QSet<QUuid> changedFolders; // the folders holding a changed entry
    bool changedAtTop = false;  // and whether the top level does
    for (const qsizetype at : changed) {
        const VaultEntry &entry = entries.at(at);
        isChanged[size_t(at)] = true;
        changedIDs.insert(entry.id);
        if (entry.parentID)
            changedFolders.insert(*entry.parentID);
        else
            changedAtTop = true;
    }
    if (changedIDs.size() != changed.size())
        throw AppError::invalid("收藏索引包含重复或过多项目。");
    QHash<QUuid, qsizetype> folders;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i].isFolder())
            folders.insert(entries[i].id, i);
        if (!isChanged[size_t(i)] && changedIDs.contains(entries[i].id))
            throw AppError::invalid("收藏索引包含重复或过多项目。");
    }
    // The position of the folder an entry lies in, as SiblingKey counts it.
    const auto folderOf = [&folders](const VaultEntry &entry, qsizetype at) {
        return entry.parentID ? folders.value(*entry.parentID, -2 - at) : qsizetype(-1);
    };

    // The changed entries in file order, then the names beside theirs.
    QList<qsizetype> inOrder = changed;
    std::sort(inOrder.begin(), inOrder.end());
    QSet<SiblingKey> changedNames;
    changedNames.reserve(changed.size());
    std::vector<QString> keys; // never moved: reserved for every changed name
    keys.reserve(size_t(changed.size()));
    for (const qsizetype at : inOrder) {
        const VaultEntry &entry = entries.at(at);
        checkEntry(entry);
        const qsizetype before = changedNames.size();
        changedNames.insert(SiblingKey{folderOf(entry, at), siblingName(entry, keys)});
        if (changedNames.size() == before)
            throw AppError::invalid("收藏索引无效。");
    }
    // One walk for the names beside the changed ones and for the chains of folders. A name
    // clash is reported before a broken chain wherever each lies, so a broken chain is only
    // noted on the way and reported at the end.
    FolderChains chains(entries, folders);
    bool chainsBroken = false;
    const QUuid *checkedFolder = nullptr;
    std::vector<QString> siblingKeys;                 // of the one sibling being compared
    const std::optional<QUuid> *lastFolder = nullptr; // of the entry before, whether it holds
    bool lastHoldsChanged = false;                    // a changed entry, and its position
    qsizetype lastFolderAt = -1;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const VaultEntry &entry = entries[i];
        if (entry.parentID && !chainsBroken &&
            !(checkedFolder && *checkedFolder == *entry.parentID)) {
            chainsBroken = !chains.allowsChildren(*entry.parentID);
            checkedFolder = &*entry.parentID;
        }
        if (isChanged[size_t(i)])
            continue;
        // Entries of one folder mostly come one after another: the set is asked once for them.
        if (!lastFolder || *lastFolder != entry.parentID) {
            lastFolder = &entry.parentID;
            lastHoldsChanged =
                entry.parentID ? changedFolders.contains(*entry.parentID) : changedAtTop;
            lastFolderAt = folderOf(entry, i);
        }
        if (lastHoldsChanged) {
            siblingKeys.clear();
            if (changedNames.contains(SiblingKey{lastFolderAt, siblingName(entry, siblingKeys)}))
                throw AppError::invalid("收藏索引无效。");
        }
    }
    if (chainsBroken)
        throw AppError::invalid("收藏文件夹结构无效。");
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
    // With room after the bytes for the parser's read-ahead, it parses them in place.
    QByteArray bytes;
    const std::optional<fileio::ReadFailure> failure =
        fileio::readBoundedInto(path, VaultLimits::maximumIndexBytes, bytes, readAheadRoom);
    if (failure) {
        if (*failure == fileio::ReadFailure::IoError)
            throw VaultDisk::posixError(EIO);
        throwUnreadable();
    }
    QList<VaultEntry> entries = decodeParsedIndex(bytes);
    validateIndex(entries);
    return entries;
}

namespace {
thread_local VaultStore::WrittenIndex *t_writtenIndex = nullptr;
} // namespace

VaultStore::WrittenIndex::WrittenIndex() : m_previous(t_writtenIndex)
{
    t_writtenIndex = this;
}

VaultStore::WrittenIndex::~WrittenIndex()
{
    t_writtenIndex = m_previous;
}

void VaultStore::writeIndex(const QList<VaultEntry> &entries, const QString &directory,
                            const std::optional<QList<qsizetype>> &changed)
{
    prepareLayout(directory);
    // The entries are validated while the disk takes their bytes; an index the validation
    // refuses is never put in place.
    writeIndexFile(entries, indexPath(directory), [&] {
        if (changed)
            validateChanges(entries, *changed);
        else
            validateIndex(entries);
    });
    if (t_writtenIndex)
        t_writtenIndex->entries = entries;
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
    fileio::removeWriteLeftovers(directory);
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
                             const QString &staging, const QString &directory, bool toChecked)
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
        std::optional<QList<qsizetype>> changed;
        if (toChecked) {
            changed.emplace();
            for (qsizetype i = 0; i < adding.size(); ++i)
                changed->append(to.size() + i);
        }
        writeIndex(to + adding, directory, changed);
    } catch (...) {
        for (const QString &object : moved)
            ::unlink(QFile::encodeName(object).constData());
        throw;
    }
}

} // namespace wm
