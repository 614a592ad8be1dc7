// The index file "index.json": layout, loading, validation, writing, commit and clean-up.
#include "core/fileio.h"
#include "core/filerecovery.h"
#include "core/jsoncoding.h"
#include "core/processors.h"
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
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <thread>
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

// Reads the index in any other form: through the parse tree, or the generic reader for what
// that parser refuses.
QList<VaultEntry> decodeParsedIndex(const QByteArray &bytes)
{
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

} // namespace

QList<VaultEntry> VaultStore::decodeIndex(const QByteArray &bytes)
{
    // The index as this program writes it is read without a parse tree.
    if (std::optional<QList<VaultEntry>> plain = readPlainIndex(bytes))
        return std::move(*plain);
    return decodeParsedIndex(bytes);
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

// The two halves of the full product of `a` and `b`, folded together.
quint64 folded(quint64 a, quint64 b)
{
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return quint64(product) ^ quint64(product >> 64);
}

// Hashes of ids and of sibling keys, seeded from the process's random hash seed: the index
// comes from outside, and without the seed nobody can make its keys collide on purpose.
class KeyHashes {
public:
    KeyHashes()
    {
        const size_t seed = QHashSeed::globalSeed();
        for (size_t i = 0; i < m_seeds.size(); ++i)
            m_seeds[i] = mixed(seed + (i + 1) * 0x9e3779b97f4a7c15u) | 1;
    }

    size_t id(const QUuid &id) const
    {
        quint64 halves[2];
        static_assert(sizeof(QUuid) == sizeof halves);
        std::memcpy(halves, &id, sizeof halves);
        return folded(folded(halves[0] ^ m_seeds[0], halves[1] ^ m_seeds[1]) ^ m_seeds[2],
                      m_seeds[3]);
    }

    // The key of a name among its siblings, of the folder whose id hash is `folder` (`top()`
    // for the top level). `lower`: the text is plain ASCII to be compared with its letters
    // lowered; else the text is a key already (VaultStore::nameKey), compared as it is.
    size_t sibling(size_t folder, QStringView text, bool lower) const
    {
        const auto *at = reinterpret_cast<const char16_t *>(text.utf16());
        const qsizetype length = text.size();
        quint64 hash = folder;
        qsizetype i = 0;
        for (; length - i >= 4; i += 4) // four characters a word
            hash = folded(hash ^ loweredIf(lower, qFromUnaligned<quint64>(at + i)), m_seeds[1]);
        quint64 last = 0;
        for (qsizetype k = 0; i + k < length; ++k)
            last |= quint64(at[i + k]) << (16 * k);
        hash = folded(hash ^ loweredIf(lower, last), m_seeds[1]);
        return folded(hash ^ quint64(length), m_seeds[0]);
    }

    size_t top() const { return m_seeds[2]; }

private:
    // Four ASCII characters with 'A'–'Z' lowered, all at once: each is below 0x80, so adding
    // to it carries into nobody else's bits.
    static quint64 loweredIf(bool lower, quint64 word)
    {
        constexpr quint64 ones = 0x0001000100010001u, highs = ones * 0x80;
        if (!lower)
            return word;
        const quint64 upper = (word + ones * (0x80 - 'A')) & ~(word + ones * (0x80 - 'Z' - 1)) &
                              highs;
        return word | upper >> 2;
    }

    std::array<quint64, 4> m_seeds{};
};

// Positions of entries in a table with open addressing: no allocation per entry, and the
// entries themselves are the keys. Each slot keeps the upper half of its key's hash beside the
// position, so a probe reads an entry only when the hashes agree.
class PositionTable {
public:
    // Room for `count` positions.
    void prepare(qsizetype count)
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

    // Asks for the slot of a hash to be brought into the cache, so the lookups of consecutive
    // entries do not each wait for memory in turn.
    void prefetch(size_t hash) const
    {
        const quint64 *slot = &m_slots[hash & m_mask];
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

// What the reading of an index proved about its entries, so checking them need not again.
struct DecodedFacts {
    // By position, nonzero when the entry's name is plain ASCII that VaultDisk::safeName
    // accepts as it stands; null when nothing is known.
    const quint8 *safeNames = nullptr;
};

// The rules of an index, checked entry by entry as the entries come: unique ids, safe names,
// fields within their limits, no two siblings with the same name key, and (once every id is
// known) a chain of folders above each entry. The verdict is the one of a check of the whole
// list in file order: a repeated id (or too many entries) before anything else, then the first
// entry that breaks a rule, its name before its fields, its siblings and its chain.
class IndexCheck {
public:
    // The entries lie at `entries` and do not move while they are checked; at most `room`.
    IndexCheck(const VaultEntry *entries, qsizetype room, const DecodedFacts &facts)
        : m_entries(entries), m_room(room), m_facts(facts)
    {}

    // Checks the entries from `from` up to `to`, all before `from` checked already. Stops at a
    // repeated id, after which every verdict is the same.
    void check(qsizetype from, qsizetype to)
    {
        prepare();
        constexpr qsizetype batch = 16;
        std::array<size_t, batch> idHashes, siblingHashes;
        for (qsizetype start = from; start < to && !m_repeatedID; start += batch) {
            const qsizetype count = std::min(batch, to - start);
            const bool judging = m_firstBroken < 0;
            // The hashes of a batch first, their slots asked for, then the lookups.
            for (qsizetype k = 0; k < count; ++k) {
                const VaultEntry &entry = m_entries[start + k];
                idHashes[size_t(k)] = m_hashes.id(entry.id);
                m_byID.prefetch(idHashes[size_t(k)]);
                if (judging) {
                    siblingHashes[size_t(k)] = siblingHash(start + k);
                    m_siblings.prefetch(siblingHashes[size_t(k)]);
                }
            }
            for (qsizetype k = 0; k < count; ++k) {
                const qsizetype position = start + k;
                const VaultEntry &entry = m_entries[position];
                if (m_byID.find(idHashes[size_t(k)], [&](qsizetype at) {
                        return m_entries[at].id == entry.id;
                    }) >= 0) {
                    m_repeatedID = true;
                    return;
                }
                m_byID.add(position);
                if (m_firstBroken < 0)
                    judge(position, siblingHashes[size_t(k)]);
            }
        }
    }

    // After all `count` entries were checked: throws the verdict, if any.
    void finish(qsizetype count)
    {
        prepare();
        if (m_repeatedID || count > VaultLimits::maximumIndexEntries)
            throw TarnError::invalid("收藏索引包含重复或过多项目。");
        // The chains above the entries before the first one found broken, one run of entries
        // of the same folder at a time.
        FolderChains chains(*this, count);
        for (const Run &run : m_runs) {
            if (m_firstBroken >= 0 && run.start >= m_firstBroken)
                break;
            if (!chains.allowsChildren(run.parentID))
                throw TarnError::invalid("收藏文件夹结构无效。");
        }
        if (m_brokenName)
            std::rethrow_exception(m_brokenName);
        if (m_firstBroken >= 0)
            throw TarnError::invalid("收藏索引无效。");
    }

private:
    // The first entries of runs of entries in the same folder.
    struct Run {
        qsizetype start;
        QUuid parentID;
    };

    // The tables are made by the thread that checks, on first use.
    void prepare()
    {
        if (m_prepared)
            return;
        m_byID.prepare(m_room);
        m_siblings.prepare(m_room);
        m_prepared = true;
    }

    // Whether the name at `position` is plain ASCII.
    bool isAsciiName(qsizetype position) const
    {
        return (m_facts.safeNames && m_facts.safeNames[position]) ||
               QtPrivate::isAscii(QStringView(m_entries[position].name));
    }

    // A plain ASCII name stands for itself and is compared and hashed with its letters
    // lowered, which is what its key is, so the common case makes no string; other names have
    // their key made and kept.
    size_t siblingHash(qsizetype position)
    {
        const VaultEntry &entry = m_entries[position];
        size_t folder = m_hashes.top();
        if (entry.parentID) {
            // Entries of one folder mostly come one after another: their folder is hashed once.
            if (!m_hashedParent || *m_hashedParent != *entry.parentID) {
                m_hashedParent = entry.parentID;
                m_hashedParentHash = m_hashes.id(*entry.parentID);
            }
            folder = m_hashedParentHash;
        }
        if (isAsciiName(position))
            return m_hashes.sibling(folder, entry.name, true);
        if (m_keys.empty())
            m_keys.resize(size_t(m_room));
        QString &key = m_keys[size_t(position)];
        key = VaultStore::nameKey(entry.name);
        if (key.isNull()) { // nothing left of the name: it is compared as it is
            key = entry.name;
            for (QChar &c : key)
                c = QChar(lowerAscii(c.unicode()));
        }
        return m_hashes.sibling(folder, key, false);
    }

    QStringView keyOf(qsizetype position) const
    {
        return m_keys.empty() || m_keys[size_t(position)].isNull()
                   ? QStringView(m_entries[position].name)
                   : QStringView(m_keys[size_t(position)]);
    }

    // The rules of one entry but its chain, the entries before it all keeping them.
    void judge(qsizetype position, size_t siblingHash)
    {
        const VaultEntry &entry = m_entries[position];
        if (!m_facts.safeNames || !m_facts.safeNames[position]) {
            try {
                VaultDisk::safeName(entry.name);
            } catch (const TarnError &) {
                m_brokenName = std::current_exception();
                m_firstBroken = position;
                return;
            }
        }
        if (entry.byteCount < 0 || entry.byteCount > VaultLimits::maximumBytes ||
            entry.typeIdentifier.size() > VaultLimits::maximumTypeIdentifierLength ||
            !entry.createdAt.isValid()) {
            m_firstBroken = position;
            return;
        }
        const QStringView key = keyOf(position);
        const qsizetype clash = m_siblings.find(siblingHash, [&](qsizetype at) {
            const QStringView otherKey = keyOf(at);
            return m_entries[at].parentID == entry.parentID && otherKey.size() == key.size() &&
                   std::equal(key.begin(), key.end(), otherKey.begin(), [](QChar a, QChar b) {
                       return lowerAscii(a.unicode()) == lowerAscii(b.unicode());
                   });
        });
        if (clash >= 0) {
            m_firstBroken = position;
            return;
        }
        m_siblings.add(position);
        if (entry.parentID && (m_runs.empty() || m_runs.back().parentID != *entry.parentID))
            m_runs.push_back(Run{position, *entry.parentID});
    }

    // The ancestors of each folder, found once: every entry below a folder walks no further
    // than that folder. A folder whose chain is broken (a missing or non-folder parent, a
    // cycle, or more than the names a path may hold) is `broken`, and so is every folder below.
    class FolderChains {
    public:
        FolderChains(IndexCheck &check, qsizetype count)
            : m_check(check), m_ancestors(size_t(count), unknown)
        {}

        // Whether entries may lie in the folder `id`: it exists, and it and the folders above
        // it, with an entry below it, make no more than 64 entries, with no cycle.
        bool allowsChildren(const QUuid &id)
        {
            const qsizetype parent = folder(id);
            if (parent < 0)
                return false;
            const int above = ancestors(parent);
            return above != broken && above + 2 <= maximumChain;
        }

    private:
        static constexpr int broken = -1;
        static constexpr int unknown = -2;
        static constexpr int visiting = -3;
        // Entries counted along a chain, the entry itself included.
        static constexpr int maximumChain = 64;

        // The position of the folder `id` names, or -1 when no folder has that id.
        qsizetype folder(const QUuid &id)
        {
            const VaultEntry *entries = m_check.m_entries;
            const qsizetype at = m_check.m_byID.find(
                m_check.m_hashes.id(id), [&](qsizetype other) { return entries[other].id == id; });
            return at >= 0 && entries[at].isFolder() ? at : -1;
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
                const std::optional<QUuid> &parent = m_check.m_entries[cursor].parentID;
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

        IndexCheck &m_check;
        std::vector<int> m_ancestors;
        std::vector<qsizetype> m_path;
    };

    const VaultEntry *m_entries;
    qsizetype m_room;
    DecodedFacts m_facts;
    KeyHashes m_hashes;
    PositionTable m_byID;
    PositionTable m_siblings;
    std::vector<QString> m_keys; // by position, for names that are not plain ASCII
    std::vector<Run> m_runs;
    std::optional<QUuid> m_hashedParent;
    size_t m_hashedParentHash = 0;
    bool m_prepared = false;
    bool m_repeatedID = false;
    qsizetype m_firstBroken = -1; // the first entry found to break a rule but its chain's
    std::exception_ptr m_brokenName; // what its name broke, if that was it
};

void checkIndex(const VaultEntry *entries, qsizetype count, const DecodedFacts &facts)
{
    if (count > VaultLimits::maximumIndexEntries)
        throw TarnError::invalid("收藏索引包含重复或过多项目。");
    IndexCheck check(entries, count, facts);
    check.check(0, count);
    check.finish(count);
}

// Starts `run` on a thread of its own; false when no thread can be had now.
bool startThread(std::thread &thread, std::function<void()> run)
{
    try {
        thread = std::thread(std::move(run));
    } catch (const std::system_error &) {
        return false;
    }
    return true;
}

// Finishes and checks the entries of a read on a second thread while the reading goes on,
// first checking that the bytes are valid UTF-8: the reader publishes how many entries it read,
// and the thread runs `work` on the entries up to there; with nothing to check, it does a piece
// of `idle` work while there is some (which returns whether there was), then sleeps until a
// good many more entries are read. The entries never move while it runs, and it is stopped
// before they go (at the latest when this goes out of scope). Kept apart from what the reading
// writes (see SegmentReaders).
class alignas(64) CheckingThread {
public:
    using Work = std::function<void(qsizetype from, qsizetype to)>;
    CheckingThread(Work work, std::function<bool()> idle, QByteArrayView bytes)
        : m_work(std::move(work)), m_idle(std::move(idle)), m_bytes(bytes)
    {}
    CheckingThread(const CheckingThread &) = delete;
    CheckingThread &operator=(const CheckingThread &) = delete;
    ~CheckingThread() { abandon(); }

    // Whether a thread of its own is worth it for an index of up to `room` entries.
    static bool worthIt(qsizetype room)
    {
        // Below this many entries, a thread costs about what it saves.
        constexpr qsizetype smallestShared = 4096;
        return room >= smallestShared && usableProcessors() >= 2;
    }
    // False when no thread could be had: then all the work stays with the caller.
    bool start() { return startThread(m_thread, [this] { run(); }); }
    bool running() const { return m_thread.joinable(); }

    // The entries before `count` are complete.
    void publish(qsizetype count)
    {
        m_published.store(count); // ordered with the load below, as the thread's are
        if (count >= m_wanted.load())
            m_published.notify_one();
    }

    // No entries after the first `count`: waits for the thread to have checked them, then
    // throws what it threw. Returns whether the bytes were valid UTF-8.
    bool finish(qsizetype count)
    {
        m_published.store(count | ended);
        m_published.notify_one();
        m_thread.join();
        if (m_error)
            std::rethrow_exception(m_error);
        return m_validUtf8;
    }

    // Stops the thread, whatever it checked.
    void abandon()
    {
        if (!m_thread.joinable())
            return;
        m_abandoned.store(true);
        m_published.fetch_or(ended);
        m_published.notify_one();
        m_thread.join();
    }

private:
    static constexpr qsizetype ended = qsizetype(1) << 62;

    void run()
    {
        // Entries checked before sleeping again, and the most checked between two looks at
        // whether the read was abandoned.
        constexpr qsizetype wakeStep = 4096, longestStep = 4096;
        try {
            m_validUtf8 = isValidIndexUtf8(m_bytes);
            qsizetype done = 0;
            for (;;) {
                const qsizetype published = m_published.load(std::memory_order_acquire);
                if (m_abandoned.load(std::memory_order_relaxed))
                    return;
                const qsizetype upTo = std::min(published & ~ended, done + longestStep);
                if (upTo > done) {
                    m_work(done, upTo);
                    done = upTo;
                    continue;
                }
                if (published & ended)
                    return;
                if (m_idle && m_idle())
                    continue;
                m_wanted.store(done + wakeStep);
                if (m_published.load() == published)
                    m_published.wait(published, std::memory_order_acquire);
            }
        } catch (...) {
            m_error = std::current_exception();
        }
    }

    Work m_work;
    std::function<bool()> m_idle;
    QByteArrayView m_bytes;
    std::thread m_thread;
    std::atomic<qsizetype> m_published{0}; // complete entries, with `ended` once no more come
    std::atomic<qsizetype> m_wanted{0};    // the count the thread waits for
    std::atomic<bool> m_abandoned{false};
    bool m_validUtf8 = false;
    std::exception_ptr m_error;
};

// What a read records of each entry beside it: whether the read found its name safe, and its
// date in milliseconds.
struct ReadFacts {
    std::vector<quint8> safeNames;
    std::vector<qint64> msecs;

    void resize(qsizetype size)
    {
        safeNames.resize(size_t(size));
        msecs.resize(size_t(size));
    }
    void record(qsizetype at, const PlainIndexReader &reader)
    {
        if (size_t(at) == safeNames.size())
            resize(std::max<qsizetype>(at * 2, 64));
        safeNames[size_t(at)] = reader.nameIsSafe();
        msecs[size_t(at)] = reader.msecs();
    }
};

// Reads the segments of an index from the last one back, on a thread of its own with three
// processors or more and on any thread that calls readFromBack (the checking thread does when it
// has nothing to check), and with four processors or more from the middle on, on a further
// thread, while the caller reads from the start on, until they meet: each claims a segment
// before reading it, so the quicker ones read more. A segment runs from a place that may be an
// entry boundary to the next one (the last to the end of the bytes); what was read of it counts
// only once the caller's reading stops exactly at its start. Kept apart from what other threads
// write (on lines of their own), so that neither makes the other wait for its writes.
class alignas(64) SegmentReaders {
public:
    // `boundaries`: increasing places that may be entry boundaries, the starts of the segments.
    SegmentReaders(QByteArrayView bytes, std::vector<qsizetype> boundaries)
        : m_bytes(bytes), m_boundaries(std::move(boundaries)), m_segments(m_boundaries.size()),
          m_nextFromBack(qsizetype(m_segments.size()) - 1)
    {}
    SegmentReaders(const SegmentReaders &) = delete;
    SegmentReaders &operator=(const SegmentReaders &) = delete;
    ~SegmentReaders() { abandon(); }

    // Starts the threads of its own that the processors allow, if they can be had.
    void start()
    {
        constexpr int processorsForBack = 3, processorsForMiddle = 4, segmentsForMiddle = 4;
        const int processors = usableProcessors();
        if (processors >= processorsForBack)
            startThread(m_threads[0], [this] { run(0, [this] { return readFromBack(); }); });
        const size_t count = m_segments.size();
        if (count >= segmentsForMiddle && processors >= processorsForMiddle) {
            startThread(m_threads[1], [this, next = count / 2]() mutable {
                run(1, [this, &next] { return next < m_segments.size() && claimAndRead(next++); });
            });
        }
    }

    const std::vector<qsizetype> &boundaries() const { return m_boundaries; }

    // For the caller, at the start of `segment`: whether it reads that segment. Once it does
    // not, the rest is for the others.
    bool claim(size_t segment) { return take(segment); }

    // Reads the next segment from the back, if it is still to be read; false when none is left
    // for the back (or the reading failed).
    bool readFromBack()
    {
        if (m_backEnded.load(std::memory_order_relaxed) ||
            m_abandoned.load(std::memory_order_relaxed))
            return false;
        const qsizetype segment = m_nextFromBack.fetch_sub(1);
        if (segment < 0 || !claimAndRead(size_t(segment))) {
            m_backEnded.store(true, std::memory_order_relaxed);
            return false;
        }
        return true;
    }

    // Waits for the threads of its own to stop and for every segment from `first` on that is
    // being read, then throws what a thread of its own threw. Returns whether the segments from
    // `first` on were each read to their end as written.
    bool finish(size_t first)
    {
        stopThreads();
        for (const std::exception_ptr &error : m_errors)
            if (error)
                std::rethrow_exception(error);
        bool complete = true;
        for (size_t segment = first; segment < m_segments.size(); ++segment) {
            std::atomic<State> &state = m_segments[segment].state;
            for (State now = state.load(); now == State::Reading; now = state.load())
                state.wait(now);
            complete &= state.load(std::memory_order_acquire) == State::Read;
        }
        return complete;
    }

    // Stops the reading, whatever was read.
    void abandon()
    {
        m_abandoned.store(true, std::memory_order_relaxed);
        stopThreads();
    }

    // The entries of a segment, their dates made, and whether each name was found safe.
    QList<VaultEntry> &entries(size_t segment) { return m_segments[segment].entries; }
    const std::vector<quint8> &safeNames(size_t segment) const
    {
        return m_segments[segment].safeNames;
    }

private:
    enum class State : quint8 { Unclaimed, Reading, Read, Failed, Caller };
    struct alignas(64) Segment {
        std::atomic<State> state{State::Unclaimed};
        QList<VaultEntry> entries;
        std::vector<quint8> safeNames;
    };

    bool take(size_t segment, State as = State::Caller)
    {
        State unclaimed = State::Unclaimed;
        return m_segments[segment].state.compare_exchange_strong(unclaimed, as);
    }

    void stopThreads()
    {
        for (std::thread &thread : m_threads)
            if (thread.joinable())
                thread.join();
    }

    // Thread `thread` reads while `step` reads a segment.
    void run(size_t thread, const std::function<bool()> &step)
    {
        try {
            while (!m_abandoned.load(std::memory_order_relaxed) && step()) {
            }
        } catch (...) {
            m_errors[thread] = std::current_exception();
        }
    }

    // Claims `segment` and reads it; false when it was claimed already or its reading failed.
    // Whatever happens, a segment claimed here ends read or failed.
    bool claimAndRead(size_t segment)
    {
        if (!take(segment, State::Reading))
            return false;
        std::atomic<State> &state = m_segments[segment].state;
        bool read = false;
        try {
            read = readClaimed(segment);
        } catch (...) {
            state.store(State::Failed);
            state.notify_all();
            throw;
        }
        state.store(read ? State::Read : State::Failed, std::memory_order_release);
        state.notify_all();
        return read;
    }

    // Reads a segment claimed into lists of its own, with a reader of its own; whether it ended
    // as written, exactly where the next begins.
    bool readClaimed(size_t segment)
    {
        constexpr qsizetype abandonCheckStep = 64;
        Segment &into = m_segments[segment];
        const bool last = segment + 1 == m_segments.size();
        const qsizetype end = last ? m_bytes.size() : m_boundaries[segment + 1];
        QList<VaultEntry> entries;
        std::vector<quint8> safeNames;
        {
            // Settles the references of the texts it shared before any entry can go.
            PlainIndexReader reader(m_bytes.first(end),
                                    PlainIndexReader::Continuing{m_boundaries[segment]});
            entries.reserve(reader.room());
            safeNames.reserve(size_t(reader.room()));
            for (qsizetype count = 1;; ++count) {
                if (count % abandonCheckStep == 0 && m_abandoned.load(std::memory_order_relaxed))
                    return false;
                switch (reader.next()) {
                case PlainIndexReader::Step::Entry: {
                    VaultEntry &entry = entries.emplaceBack();
                    if (!reader.read(entry) || !PlainIndexReader::makeDate(entry, reader.msecs()))
                        return false;
                    safeNames.push_back(reader.nameIsSafe());
                    if (!last && reader.offset() == end)
                        break;
                    continue;
                }
                case PlainIndexReader::Step::End:
                    if (!last)
                        return false;
                    break;
                case PlainIndexReader::Step::Refused:
                    return false;
                }
                break;
            }
        }
        into.entries = std::move(entries);
        into.safeNames = std::move(safeNames);
        return true;
    }

    QByteArrayView m_bytes;
    std::vector<qsizetype> m_boundaries;
    std::vector<Segment> m_segments;
    std::atomic<bool> m_abandoned{false};
    std::atomic<qsizetype> m_nextFromBack; // the next segment to read from the back
    std::atomic<bool> m_backEnded{false};  // none is left for the back
    std::array<std::thread, 2> m_threads;
    std::array<std::exception_ptr, 2> m_errors;
};

// The places where a read of `bytes` may be cut for other threads: the first place that may be
// an entry boundary after each of a number of even cuts, about one per 256 KiB.
std::vector<qsizetype> segmentBoundaries(QByteArrayView bytes)
{
    constexpr qsizetype segmentBytes = 256 << 10, mostSegments = 64;
    const qsizetype segments = std::clamp<qsizetype>(bytes.size() / segmentBytes, 2, mostSegments);
    std::vector<qsizetype> boundaries;
    for (qsizetype i = 1; i < segments; ++i) {
        const qsizetype cut = bytes.size() * i / segments;
        const qsizetype at = PlainIndexReader::entryBoundaryFrom(bytes, cut);
        if (at < 0)
            break;
        if (boundaries.empty() || at > boundaries.back())
            boundaries.push_back(at);
    }
    return boundaries;
}

// Reads the index as this program writes it, without a parse tree, into `entries` (empty), and
// checks it as VaultStore::validateIndex does, knowing what the read proved. A large index is
// checked on a second thread that follows the reading, making the entries' dates as it goes,
// while others read it from the end back and from the middle on (see SegmentReaders). False
// when the bytes are in another form, after which what was read means nothing (and lives on
// until the readers are gone).
bool readAndCheckWrittenForm(const QByteArray &bytes, QList<VaultEntry> &entries)
{
    ReadFacts facts;
    PlainIndexReader reader(bytes, true); // ends before the entries it read
    const qsizetype room = reader.room();
    entries.reserve(room); // the entries never move while there is room
    facts.resize(room);
    VaultEntry *const read = entries.data();
    std::optional<SegmentReaders> helpers; // stopped before the facts go
    // What the checking writes, on lines of its own (see SegmentReaders).
    struct alignas(64) Checking {
        IndexCheck check;
        bool badDate = false;
    } checking{IndexCheck(read, room, DecodedFacts{facts.safeNames.data()})};
    // Entries from here on were dated by the segment readers (set before they are published).
    std::atomic<qsizetype> datedFrom = std::numeric_limits<qsizetype>::max();
    // Dates are made by whichever thread checks, entry by entry before their check.
    const auto finishAndCheck = [&](qsizetype from, qsizetype to) {
        bool badDate = false;
        const qsizetype undated = std::min(to, datedFrom.load(std::memory_order_relaxed));
        for (qsizetype i = from; i < undated; ++i)
            badDate |= !PlainIndexReader::makeDate(read[i], facts.msecs[size_t(i)]);
        checking.badDate |= badDate;
        if (!checking.badDate)
            checking.check.check(from, to);
    };
    // With a checking thread, others read segments from the end back and from the middle on,
    // the checking thread among them when it has nothing to check.
    const bool shared = CheckingThread::worthIt(room);
    if (shared) {
        std::vector<qsizetype> boundaries = segmentBoundaries(bytes);
        if (!boundaries.empty())
            helpers.emplace(bytes, std::move(boundaries));
    }
    std::function<bool()> idle;
    if (helpers)
        idle = [&helpers] { return helpers->readFromBack(); };
    CheckingThread thread(finishAndCheck, std::move(idle), bytes);
    const bool utf8Checked = shared && thread.start();
    if (!utf8Checked) {
        helpers.reset(); // nobody would read from the back
        if (!isValidIndexUtf8(bytes))
            return false;
    }
    constexpr qsizetype noBoundary = std::numeric_limits<qsizetype>::max();
    qsizetype nextBoundary = noBoundary;
    size_t nextSegment = 0;
    if (helpers) {
        helpers->start();
        nextBoundary = helpers->boundaries().front();
    }
    qsizetype count = 0;
    // Appends the segments the others read from `first` on, which they dated.
    const auto appendSegments = [&](size_t first) {
        datedFrom = count;
        const size_t segments = helpers->boundaries().size();
        qsizetype total = count;
        for (size_t segment = first; segment < segments; ++segment)
            total += helpers->entries(segment).size();
        if (total > room) { // too many: the entries move
            thread.abandon();
            facts.resize(std::max(total, qsizetype(facts.safeNames.size())));
        }
        // Each published as soon as it is in place, so that checking them goes on meanwhile.
        for (size_t segment = first; segment < segments; ++segment) {
            const std::vector<quint8> &safeNames = helpers->safeNames(segment);
            std::copy(safeNames.begin(), safeNames.end(), facts.safeNames.begin() + count);
            count += qsizetype(safeNames.size());
            entries.append(std::move(helpers->entries(segment)));
            if (thread.running())
                thread.publish(count);
        }
    };
    // Entries between two publications: few enough that the thread keeps up closely.
    constexpr qsizetype publishStep = 64;
    for (bool reading = true; reading;) {
        switch (reader.next()) {
        case PlainIndexReader::Step::Entry:
            if (count == room) // more than an index may have: the rest is read alone
                thread.abandon();
            if (!reader.read(entries.emplaceBack()))
                return false;
            facts.record(count++, reader);
            if (count % publishStep == 0 && thread.running())
                thread.publish(count);
            if (reader.offset() < nextBoundary)
                continue;
            if (reader.offset() > nextBoundary) { // no boundary: the rest is read alone
                helpers->abandon();
                nextBoundary = noBoundary;
                continue;
            }
            if (helpers->claim(nextSegment)) { // this segment is read here
                ++nextSegment;
                nextBoundary = nextSegment < helpers->boundaries().size()
                                   ? helpers->boundaries()[nextSegment]
                                   : noBoundary;
                continue;
            }
            // The boundary is a real one: the segments the others read are the rest.
            if (!helpers->finish(nextSegment))
                return false;
            appendSegments(nextSegment);
            reading = false;
            continue;
        case PlainIndexReader::Step::End:
            reading = false;
            continue;
        case PlainIndexReader::Step::Refused:
            return false;
        }
    }
    if (thread.running()) {
        if (!thread.finish(count) || checking.badDate)
            return false;
    } else {
        if (utf8Checked && !isValidIndexUtf8(bytes))
            return false;
        if (count > room) { // the entries moved: refused for their number, once dated
            for (qsizetype i = 0; i < std::min(count, datedFrom.load()); ++i)
                if (!PlainIndexReader::makeDate(entries[i], facts.msecs[size_t(i)]))
                    return false;
            checkIndex(entries.constData(), count, DecodedFacts{facts.safeNames.data()});
            return true;
        }
        finishAndCheck(0, count);
        if (checking.badDate)
            return false;
    }
    checking.check.finish(count);
    return true;
}

} // namespace

void VaultStore::validateIndex(const QList<VaultEntry> &entries)
{
    checkIndex(entries.constData(), entries.size(), DecodedFacts{});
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
    QList<VaultEntry> entries;
    if (readAndCheckWrittenForm(bytes, entries))
        return entries;
    entries = decodeParsedIndex(bytes);
    validateIndex(entries);
    return entries;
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
