// The bytes of the index file: compact JSON with the keys of every object in alphabetical
// order, numbers and strings written as QJsonDocument writes them (older versions wrote the
// index through it, and its bytes stay the same).
#include "core/jsoncoding.h"
#include "vault/vaultstore.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace wm {

namespace {

class IndexWriter {
public:
    explicit IndexWriter(qsizetype expected) { grow(expected); }

    void raw(std::string_view text) { put(text.data(), qsizetype(text.size())); }

    void integer(qint64 value)
    {
        char *const at = room(24);
        m_used += std::to_chars(at, at + 24, value).ptr - at;
    }

    // As QJsonValue keeps a double: a whole number up to 2^53 as an integer, other finite
    // numbers in their shortest form, and anything else as null.
    void number(double value)
    {
        constexpr double largestExactInteger = 9'007'199'254'740'992.0; // 2^53
        if (!std::isfinite(value)) {
            raw("null");
        } else if (std::trunc(value) == value && std::fabs(value) <= largestExactInteger) {
            integer(qint64(value));
        } else {
            const QByteArray text = QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
            put(text.constData(), text.size());
        }
    }

    void uuid(const QUuid &id)
    {
        static constexpr char hex[] = "0123456789ABCDEF";
        char *const text = room(38);
        char *at = text;
        *at++ = '"';
        const auto put = [&at](quint64 value, int digits) {
            for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
                *at++ = hex[(value >> shift) & 0xF];
        };
        put(id.data1, 8);
        *at++ = '-';
        put(id.data2, 4);
        *at++ = '-';
        put(id.data3, 4);
        *at++ = '-';
        put(quint64(id.data4[0]) << 8 | id.data4[1], 4);
        *at++ = '-';
        for (int i = 2; i < 8; ++i)
            put(id.data4[i], 2);
        *at++ = '"';
        m_used += at - text;
    }

    // A quoted string: '"', '\' and control characters escaped (the common ones by letter,
    // the others as \u00xx), everything else as UTF-8; a surrogate without its pair as \uxxxx.
    void string(QStringView text)
    {
        static constexpr char hex[] = "0123456789abcdef";
        put("\"", 1);
        const char16_t *at = text.utf16();
        const char16_t *const end = at + text.size();
        while (at != end) {
            const char16_t *plain = at;
            while (plain != end && *plain >= 0x20 && *plain < 0x80 && *plain != u'"' &&
                   *plain != u'\\')
                ++plain;
            if (plain != at) {
                char *out = room(plain - at);
                m_used += plain - at;
                for (; at != plain; ++at)
                    *out++ = char(*at);
                continue;
            }
            const char16_t c = *at++;
            if (c < 0x80) {
                const char *letter = c == u'"'    ? "\\\""
                                     : c == u'\\' ? "\\\\"
                                     : c == 0x08  ? "\\b"
                                     : c == 0x0C  ? "\\f"
                                     : c == 0x0A  ? "\\n"
                                     : c == 0x0D  ? "\\r"
                                     : c == 0x09  ? "\\t"
                                                  : nullptr;
                if (letter) {
                    raw(letter);
                } else {
                    const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
                    put(escaped, sizeof escaped);
                }
            } else if (c < 0x800) {
                const char bytes[] = {char(0xC0 | c >> 6), char(0x80 | (c & 0x3F))};
                put(bytes, sizeof bytes);
            } else if (!QChar::isSurrogate(c)) {
                const char bytes[] = {char(0xE0 | c >> 12), char(0x80 | (c >> 6 & 0x3F)),
                                      char(0x80 | (c & 0x3F))};
                put(bytes, sizeof bytes);
            } else if (QChar::isHighSurrogate(c) && at != end && QChar::isLowSurrogate(*at)) {
                const char32_t point = QChar::surrogateToUcs4(c, *at++);
                const char bytes[] = {char(0xF0 | point >> 18), char(0x80 | (point >> 12 & 0x3F)),
                                      char(0x80 | (point >> 6 & 0x3F)),
                                      char(0x80 | (point & 0x3F))};
                put(bytes, sizeof bytes);
            } else {
                const char escaped[] = {
                    '\\', 'u', hex[c >> 12], hex[c >> 8 & 0xF], hex[c >> 4 & 0xF], hex[c & 0xF]};
                put(escaped, sizeof escaped);
            }
        }
        put("\"", 1);
    }

    QByteArray take()
    {
        m_bytes.truncate(m_used);
        return std::move(m_bytes);
    }

private:
    // Writes straight into the buffer: it grows, by half at least, only when `size` more bytes
    // do not fit.
    char *room(qsizetype size)
    {
        if (m_bytes.size() - m_used < size)
            grow(std::max(m_used + size, m_bytes.size() + m_bytes.size() / 2));
        return m_data + m_used;
    }

    void put(const char *data, qsizetype size)
    {
        std::memcpy(room(size), data, size_t(size));
        m_used += size;
    }

    void grow(qsizetype size)
    {
        // Exactly that much: resize alone would round a large buffer up to the next power of
        // two, past the size the allocator still reuses between calls.
        m_bytes.reserve(size);
        m_bytes.resize(size);
        m_data = m_bytes.data();
    }

    QByteArray m_bytes;
    char *m_data = nullptr;
    qsizetype m_used = 0;
};

} // namespace

QByteArray VaultStore::encodeIndex(const QList<VaultEntry> &entries)
{
    // About the size of an entry with a short name, so that a large index grows its buffer a
    // few times only.
    constexpr qsizetype typicalEntryBytes = 224;
    IndexWriter out(32 + entries.size() * typicalEntryBytes);
    out.raw(R"({"entries":[)");
    bool first = true;
    for (const VaultEntry &entry : entries) {
        out.raw(first ? R"({"byteCount":)" : R"(,{"byteCount":)");
        first = false;
        out.integer(entry.byteCount);
        out.raw(R"(,"createdAt":)");
        out.number(json::dateToReference(entry.createdAt));
        out.raw(R"(,"id":)");
        out.uuid(entry.id);
        out.raw(R"(,"kind":")");
        out.raw(vaultKindRawText(entry.kind));
        out.raw(R"(","name":)");
        out.string(entry.name);
        if (entry.parentID) {
            out.raw(R"(,"parentID":)");
            out.uuid(*entry.parentID);
        }
        out.raw(R"(,"typeIdentifier":)");
        out.string(entry.typeIdentifier);
        out.raw("}");
    }
    out.raw(R"(],"version":1})");
    return out.take();
}

} // namespace wm
