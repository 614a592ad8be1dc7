// The index file "index.json": layout, loading, validation, writing, commit and clean-up.
#include "core/fileio.h"
#include "core/jsoncoding.h"
#include "core/roomybytes.h"
#include "core/tarnerror.h"
#include "vault/vaultdisk.h"
#include "vault/vaultentryreading.h"
#include "vault/vaultindextexts.h"
#include "vault/vaultlimits.h"
#include "vault/vaultplainindex.h"
#include "vault/vaultstore.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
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
    throw TarnError::invalid("收藏索引不可用。");
}

constexpr char notAnEntryText[] = "vault entry is not an object";

void requireVersion(qint64 version)
{
    if (version != 1)
        throw TarnError::invalid("收藏索引版本不受支持。");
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
    const std::optional<fileio::ReadFailure> failure =
        fileio::readBoundedInto(path, VaultLimits::maximumIndexBytes, bytes, readAheadRoom);
    if (failure) {
        if (*failure == fileio::ReadFailure::IoError)
            throw VaultDisk::posixError(EIO);
        throwUnreadable();
    }
    QList<VaultEntry> entries = decodeIndex(bytes);
    validateIndex(entries);
    return entries;
}

namespace {

// Reads index entries straight from the parsed objects, in the form the index is written in:
// each field found in one pass over the keys, no text made for the kind, and one string shared
// by every entry of the same type identifier. An entry in any other form (a missing key, a
// value of another type, a byte count not written as an integer, a bad id or date) is read
// again by readVaultEntry, which judges it as every reader does.
class IndexEntryReader {
public:
    // Fills `entry` and returns true when `object` is in the plain form.
    bool read(json::fast::Object object, VaultEntry &entry)
    {
        std::array<json::fast::Element, fieldCount> values;
        unsigned seen = 0;
        for (const simdjson::dom::key_value_pair field : object) {
            const int which = fieldOf(field.key);
            if (which >= 0) { // of a key given twice, the last one counts
                values[size_t(which)] = field.value;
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
            entry.parentID = m_texts.parentID(std::string_view(parent));
            if (!entry.parentID)
                return false;
        }
        entry.id = *id;
        const std::string_view name = text(Name);
        entry.name = QString::fromUtf8(name.data(), qsizetype(name.size()));
        entry.kind = *kind;
        entry.typeIdentifier = m_texts.typeIdentifier(text(Type));
        entry.byteCount = byteCount;
        return true;
    }

private:
    enum Field { Id, Parent, Name, Kind, Type, Bytes, Created, fieldCount };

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

    IndexTexts m_texts;
};

} // namespace

QList<VaultEntry> VaultStore::decodeIndex(const QByteArray &bytes)
{
    // The index as this program writes it is read without a parse tree.
    if (std::optional<QList<VaultEntry>> plain = readPlainIndex(bytes))
        return std::move(*plain);
    // The index is read again after every operation: one parser per thread keeps its buffers
    // mapped between reads (they stay sized for the largest index read on that thread).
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

// Spreads the bits of a hash over all of its bits.
size_t mixed(size_t hash)
{
    hash = (hash ^ hash >> 33) * 0xff51afd7ed558ccdu;
    hash = (hash ^ hash >> 33) * 0xc4ceb9fe1a85ec53u;
    return hash ^ hash >> 33;
}

// Positions of entries in a table with open addressing: no allocation per entry, and the
// entries themselves are the keys. Each slot keeps the upper half of its key's hash beside the
// position, so a probe reads an entry only when the hashes agree.
class PositionTable {
public:
    explicit PositionTable(qsizetype count)
    {
        size_t size = 16;
        while (size < size_t(count) * 2)
            size *= 2;
        m_mask = size - 1;
        m_slots.assign(size, 0);
    }

    // The position with this hash for which `same(position)` is true; else -1, after which
    // `add(position)` puts a new position there.
    template <typename Same> qsizetype find(size_t hash, Same same)
    {
        const quint64 tag = quint64(hash >> 32) << 32;
        for (m_at = hash & m_mask;; m_at = (m_at + 1) & m_mask) {
            const quint64 held = m_slots[m_at];
            if (held == 0) {
                m_tag = tag;
                return -1;
            }
            if ((held & ~quint64(0xFFFFFFFF)) == tag && same(qsizetype(quint32(held) - 1)))
                return qsizetype(quint32(held) - 1);
        }
    }
    void add(qsizetype position) { m_slots[m_at] = m_tag | quint32(position + 1); }

    // Asks for the slot of an entry a few positions after `position` to be brought into the
    // cache, so the lookups of consecutive entries do not each wait for memory in turn.
    void prefetchAhead(const std::vector<size_t> &hashes, qsizetype position) const
    {
        constexpr size_t ahead = 16;
        if (size_t(position) + ahead >= hashes.size())
            return;
        const quint64 *slot = &m_slots[hashes[size_t(position) + ahead] & m_mask];
#if defined(__x86_64__)
        // GCC drops __builtin_prefetch here as having no effect; the instruction stays.
        asm volatile("prefetcht0 %0" : : "m"(*slot));
#else
        __builtin_prefetch(slot);
#endif
    }

private:
    size_t m_mask = 0;
    std::vector<quint64> m_slots; // hash tag above, position + 1 below; 0 is empty
    size_t m_at = 0;
    quint64 m_tag = 0;
};

// The entries by id.
class IDTable {
public:
    explicit IDTable(const QList<VaultEntry> &entries)
        : m_entries(entries), m_table(entries.size()), m_seed(QHashSeed::globalSeed())
    {
        m_hashes.reserve(size_t(entries.size()));
        for (const VaultEntry &entry : entries)
            m_hashes.push_back(hashOf(entry.id));
    }

    // Adds the entry at `position`; false when an entry with its id is there already.
    bool insert(qsizetype position)
    {
        m_table.prefetchAhead(m_hashes, position);
        const QUuid &id = m_entries.at(position).id;
        if (m_table.find(m_hashes[size_t(position)], SameID{m_entries, id}) >= 0)
            return false;
        m_table.add(position);
        return true;
    }

    // The position of the entry with `id`, or -1.
    qsizetype find(const QUuid &id) { return m_table.find(hashOf(id), SameID{m_entries, id}); }

private:
    // Whether the entry at a position has the id.
    struct SameID {
        const QList<VaultEntry> &entries;
        const QUuid &id;
        bool operator()(qsizetype at) const { return entries.at(at).id == id; }
    };

    size_t hashOf(const QUuid &id) const { return mixed(qHash(id, m_seed)); }

    const QList<VaultEntry> &m_entries;
    PositionTable m_table;
    size_t m_seed;
    std::vector<size_t> m_hashes; // by position
};

// Where two entries in one folder would share a name: the folder (none at the top level) and
// the name's case- and diacritic-insensitive key (VaultStore::nameKey). A plain ASCII name
// stands for itself and is compared and hashed with its letters lowered, which is what its key
// is, so the common case makes no string; other names have their key made and kept.
class SiblingTable {
public:
    explicit SiblingTable(const QList<VaultEntry> &entries)
        : m_entries(entries), m_table(entries.size())
    {
        const size_t seed = QHashSeed::globalSeed();
        m_hashes.reserve(size_t(entries.size()));
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const VaultEntry &entry = entries.at(i);
            if (!QtPrivate::isAscii(QStringView(entry.name))) {
                if (m_keys.empty())
                    m_keys.resize(size_t(entries.size()));
                m_keys[size_t(i)] = VaultStore::nameKey(entry.name);
            }
            size_t hash = entry.parentID ? qHash(*entry.parentID, seed) : ~seed;
            for (const QChar c : keyOf(i)) // FNV-1a over the lowered characters
                hash = (hash ^ lowerAscii(c.unicode())) * 0x100000001b3u;
            m_hashes.push_back(mixed(hash));
        }
    }

    // Adds the entry at `position`; false when one of its siblings has the same name key.
    bool insert(qsizetype position)
    {
        m_table.prefetchAhead(m_hashes, position);
        const VaultEntry &entry = m_entries.at(position);
        const QStringView key = keyOf(position);
        const qsizetype clash = m_table.find(m_hashes[size_t(position)], [&](qsizetype at) {
            const QStringView otherKey = keyOf(at);
            return m_entries.at(at).parentID == entry.parentID && otherKey.size() == key.size() &&
                   std::equal(key.begin(), key.end(), otherKey.begin(), [](QChar a, QChar b) {
                       return lowerAscii(a.unicode()) == lowerAscii(b.unicode());
                   });
        });
        if (clash >= 0)
            return false;
        m_table.add(position);
        return true;
    }

private:
    QStringView keyOf(qsizetype position) const
    {
        const QString &name = m_entries.at(position).name;
        return m_keys.empty() || m_keys[size_t(position)].isNull() ? QStringView(name)
                                                                   : m_keys[size_t(position)];
    }

    const QList<VaultEntry> &m_entries;
    PositionTable m_table;
    std::vector<QString> m_keys;  // by position, for names that are not plain ASCII
    std::vector<size_t> m_hashes; // by position
};

// The ancestors of each folder, found once: every entry below a folder walks no further than
// that folder. A folder whose chain is broken (a missing or non-folder parent, a cycle, or more
// than the names a path may hold) is `broken`, and so is every folder below it.
class FolderDepths {
public:
    static constexpr int broken = -1;
    // Entries counted along a chain, the entry itself included.
    static constexpr int maximumChain = 64;

    FolderDepths(const QList<VaultEntry> &entries, IDTable &byID)
        : m_entries(entries), m_byID(byID), m_ancestors(size_t(entries.size()), unknown)
    {}

    // The index of the folder `id` names, or -1 when no folder has that id.
    qsizetype folder(const QUuid &id)
    {
        const qsizetype index = m_byID.find(id);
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
    IDTable &m_byID;
    std::vector<int> m_ancestors;
    std::vector<qsizetype> m_path;
};

} // namespace

void VaultStore::validateIndex(const QList<VaultEntry> &entries)
{
    if (entries.size() > VaultLimits::maximumIndexEntries)
        throw TarnError::invalid("收藏索引包含重复或过多项目。");
    IDTable byID(entries);
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (!byID.insert(i))
            throw TarnError::invalid("收藏索引包含重复或过多项目。");

    SiblingTable siblings(entries);
    FolderDepths depths(entries, byID);
    QUuid lastParentID;
    qsizetype lastParent = depths.folder(lastParentID);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const VaultEntry &entry = entries.at(i);
        VaultDisk::safeName(entry.name);
        if (entry.byteCount < 0 || entry.byteCount > VaultLimits::maximumBytes ||
            entry.typeIdentifier.size() > VaultLimits::maximumTypeIdentifierLength ||
            !entry.createdAt.isValid())
            throw TarnError::invalid("收藏索引无效。");
        if (!siblings.insert(i))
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
