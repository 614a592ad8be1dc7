// The bytes of the index file: compact JSON with the keys of every object in alphabetical
// order, numbers and strings written as QJsonDocument writes them (older versions wrote the
// index through it, and its bytes stay the same).
#include "vault/vaultindexwriter.h"

#include "core/atomicfile.h"
#include "core/jsoncoding.h"
#include "vault/vaultstore.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <string_view>

namespace wm {

namespace {

// Each entry's bytes go straight to a cursor in a buffer that was given room for the longest
// bytes the entry can take, so nothing is checked or copied piece by piece.
char *putText(char *at, std::string_view text)
{
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

char *putInteger(char *at, qint64 value)
{
    return std::to_chars(at, at + 20, value).ptr;
}

// The longest a number takes: an integer of up to 20 characters, or a double in its shortest
// form, or "null".
constexpr qsizetype mostNumberBytes = 32;

// As QJsonValue keeps a double: a whole number up to 2^53 as an integer, other finite numbers
// in their shortest form, and anything else as null.
char *putNumber(char *at, double value)
{
    constexpr double largestExactInteger = 9'007'199'254'740'992.0; // 2^53
    if (!std::isfinite(value))
        return putText(at, "null");
    if (std::trunc(value) == value && std::fabs(value) <= largestExactInteger)
        return putInteger(at, qint64(value));
    const QByteArray text = QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
    return putText(at, {text.constData(), size_t(text.size())});
}

constexpr qsizetype uuidBytes = 38; // with its quotes

char *putUuid(char *at, const QUuid &id)
{
    // Every byte as its two upper-case hex digits.
    static constexpr auto pairs = [] {
        std::array<char, 512> table{};
        constexpr char hex[] = "0123456789ABCDEF";
        for (int i = 0; i < 256; ++i) {
            table[size_t(2 * i)] = hex[i >> 4];
            table[size_t(2 * i + 1)] = hex[i & 0xF];
        }
        return table;
    }();
    const auto putByte = [&at](unsigned value) {
        std::memcpy(at, &pairs[2 * (value & 0xFF)], 2);
        at += 2;
    };
    *at++ = '"';
    putByte(id.data1 >> 24);
    putByte(id.data1 >> 16);
    putByte(id.data1 >> 8);
    putByte(id.data1);
    *at++ = '-';
    putByte(id.data2 >> 8);
    putByte(id.data2);
    *at++ = '-';
    putByte(id.data3 >> 8);
    putByte(id.data3);
    *at++ = '-';
    putByte(id.data4[0]);
    putByte(id.data4[1]);
    *at++ = '-';
    for (int i = 2; i < 8; ++i)
        putByte(id.data4[i]);
    *at++ = '"';
    return at;
}

// The longest a quoted string takes: six bytes for each UTF-16 unit (an escaped control
// character or lone surrogate), and its quotes.
qsizetype mostStringBytes(QStringView text)
{
    return 6 * text.size() + 2;
}

// A quoted string: '"', '\' and control characters escaped (the common ones by letter, the
// others as \u00xx), everything else as UTF-8; a surrogate without its pair as \uxxxx.
char *putString(char *out, QStringView text)
{
    static constexpr char hex[] = "0123456789abcdef";
    *out++ = '"';
    const char16_t *at = text.utf16();
    const char16_t *const end = at + text.size();
    while (at != end) {
        const char16_t c = *at++;
        if (c >= 0x20 && c < 0x80 && c != u'"' && c != u'\\') {
            *out++ = char(c);
        } else if (c < 0x80) {
            const char *letter = c == u'"'    ? "\\\""
                                 : c == u'\\' ? "\\\\"
                                 : c == 0x08  ? "\\b"
                                 : c == 0x0C  ? "\\f"
                                 : c == 0x0A  ? "\\n"
                                 : c == 0x0D  ? "\\r"
                                 : c == 0x09  ? "\\t"
                                              : nullptr;
            if (letter) {
                out = putText(out, letter);
            } else {
                const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
                out = putText(out, {escaped, sizeof escaped});
            }
        } else if (c < 0x800) {
            *out++ = char(0xC0 | c >> 6);
            *out++ = char(0x80 | (c & 0x3F));
        } else if (!QChar::isSurrogate(c)) {
            *out++ = char(0xE0 | c >> 12);
            *out++ = char(0x80 | (c >> 6 & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c) && at != end && QChar::isLowSurrogate(*at)) {
            const char32_t point = QChar::surrogateToUcs4(c, *at++);
            *out++ = char(0xF0 | point >> 18);
            *out++ = char(0x80 | (point >> 12 & 0x3F));
            *out++ = char(0x80 | (point >> 6 & 0x3F));
            *out++ = char(0x80 | (point & 0x3F));
        } else {
            const char escaped[] = {
                '\\', 'u', hex[c >> 12], hex[c >> 8 & 0xF], hex[c >> 4 & 0xF], hex[c & 0xF]};
            out = putText(out, {escaped, sizeof escaped});
        }
    }
    *out++ = '"';
    return out;
}

class IndexWriter {
public:
    // With a sink, the buffer holds `size` bytes and goes to the sink whenever the next entry
    // does not fit (and at the end): the bytes of a large index pass through the caches to the
    // file in parts instead of being gathered in memory first.
    explicit IndexWriter(qsizetype size, std::function<void(QByteArrayView)> sink = {})
        : m_sink(std::move(sink))
    {
        grow(size);
    }

    // Room for at least `size` more bytes, at the cursor; `advance` takes what was written.
    char *room(qsizetype size)
    {
        if (m_bytes.size() - m_used < size) {
            if (m_sink)
                flush();
            if (m_bytes.size() - m_used < size)
                grow(std::max(m_used + size, m_bytes.size() + m_bytes.size() / 2));
        }
        return m_data + m_used;
    }

    void advance(char *end) { m_used = end - m_data; }

    // Hands what the buffer holds to the sink.
    void flush()
    {
        if (m_used > 0)
            m_sink(QByteArrayView(m_data, m_used));
        m_used = 0;
    }

    QByteArray take()
    {
        m_bytes.truncate(m_used);
        return std::move(m_bytes);
    }

private:
    void grow(qsizetype size)
    {
        // Exactly that much: resize alone would round a large buffer up to the next power of
        // two, past the size the allocator still reuses between calls.
        m_bytes.reserve(size);
        m_bytes.resize(size);
        m_data = m_bytes.data();
    }

    std::function<void(QByteArrayView)> m_sink;
    QByteArray m_bytes;
    char *m_data = nullptr;
    qsizetype m_used = 0;
};

void encodeEntries(const QList<VaultEntry> &entries, IndexWriter &out)
{
    // The keys, punctuation and kind of one entry, at their longest.
    constexpr qsizetype mostFixedBytes = 128;
    constexpr std::string_view opening = R"({"entries":[)";
    constexpr std::string_view closing = R"(],"version":1})";
    out.advance(putText(out.room(qsizetype(opening.size())), opening));
    bool first = true;
    for (const VaultEntry &entry : entries) {
        char *at = out.room(mostFixedBytes + 2 * mostNumberBytes + 2 * uuidBytes +
                            mostStringBytes(entry.name) + mostStringBytes(entry.typeIdentifier));
        at = putText(at, first ? R"({"byteCount":)" : R"(,{"byteCount":)");
        first = false;
        at = putInteger(at, entry.byteCount);
        at = putText(at, R"(,"createdAt":)");
        at = putNumber(at, json::dateToReference(entry.createdAt));
        at = putText(at, R"(,"id":)");
        at = putUuid(at, entry.id);
        at = putText(at, R"(,"kind":")");
        at = putText(at, vaultKindRawText(entry.kind));
        at = putText(at, R"(","name":)");
        at = putString(at, entry.name);
        if (entry.parentID) {
            at = putText(at, R"(,"parentID":)");
            at = putUuid(at, *entry.parentID);
        }
        at = putText(at, R"(,"typeIdentifier":)");
        at = putString(at, entry.typeIdentifier);
        *at++ = '}';
        out.advance(at);
    }
    out.advance(putText(out.room(qsizetype(closing.size())), closing));
}

} // namespace

QByteArray VaultStore::encodeIndex(const QList<VaultEntry> &entries)
{
    // About the size of an entry with a short name, so that a large index grows its buffer a
    // few times only.
    constexpr qsizetype typicalEntryBytes = 224;
    IndexWriter out(32 + entries.size() * typicalEntryBytes);
    encodeEntries(entries, out);
    return out.take();
}

void writeIndexFile(const QList<VaultEntry> &entries, const QString &path,
                    const std::function<void()> &beforeCommit)
{
    // Small enough to stay in the processor's cache between the encoding and the write.
    constexpr qsizetype partBytes = 256 * 1024;
    fileio::AtomicFile file(path, 0600);
    IndexWriter out(partBytes, [&file](QByteArrayView part) { file.write(part); });
    encodeEntries(entries, out);
    out.flush();
    file.startFlush();
    beforeCommit();
    file.commit();
}

} // namespace wm
