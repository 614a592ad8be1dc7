// The index in the form it is written in, read by matching that form byte by byte: one pass,
// no parse tree, and nothing made but the entries themselves.
#include "vault/vaultplainindex.h"

#include "vault/vaultindextexts.h"

#include "core/jsoncoding.h"
#include "vault/vaultlimits.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <simdjson.h>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wm {

namespace {

// A position in the bytes that only moves forward past what it matched. Every step checks the
// end, so no byte past it is read.
class Cursor {
public:
    Cursor(const char *at, const char *end) : m_at(at), m_end(end) {}

    const char *at() const { return m_at; }
    bool atEnd() const { return m_at == m_end; }

    // The length is known where it is called, so the comparison is a few word loads.
    template <size_t size> bool literal(const char (&text)[size])
    {
        constexpr size_t length = size - 1;
        if (size_t(m_end - m_at) < length || !same<length>(m_at, text))
            return false;
        m_at += length;
        return true;
    }

    // Whether `length` bytes at `a` and `b` are the same, compared a word at a time (the last
    // word overlapping the one before it).
    template <size_t length> static bool same(const char *a, const char *b)
    {
        const auto differs = [a, b]<typename Word>(Word, size_t at) {
            return qFromUnaligned<Word>(a + at) ^ qFromUnaligned<Word>(b + at);
        };
        if constexpr (length >= 8) {
            quint64 differ = differs(quint64(), length - 8);
            for (size_t at = 0; at + 8 < length; at += 8)
                differ |= differs(quint64(), at);
            return differ == 0;
        } else if constexpr (length >= 4) {
            return (differs(quint32(), 0) | differs(quint32(), length - 4)) == 0;
        } else {
            return std::memcmp(a, b, length) == 0;
        }
    }

    // The contents of a string whose opening quote was matched, up to its closing quote, which
    // is passed. Only strings with no escape and no control character (which JSON does not
    // allow unescaped) are plain; the bytes were checked as UTF-8 beforehand.
    std::optional<std::string_view> plainString()
    {
        const char *p = m_at;
#if defined(__SSE2__)
        // Sixteen bytes at a time: the first that is a quote, a backslash or a control.
        for (; m_end - p >= 16; p += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const __m128i controls =
                _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes);
            const int stops = _mm_movemask_epi8(
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')),
                                          _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))),
                             controls));
            if (stops) {
                p += qCountTrailingZeroBits(unsigned(stops));
                return stringEndingAt(p);
            }
        }
#endif
        // Eight bytes at a time: the lowest byte that is a quote, a backslash or a control.
        constexpr quint64 ones = 0x0101010101010101u, highs = 0x8080808080808080u;
        const auto zeroBytes = [](quint64 word) { return (word - ones) & ~word & highs; };
        for (; m_end - p >= 8; p += 8) {
            const quint64 word = qFromLittleEndian<quint64>(p);
            const quint64 stops = zeroBytes(word ^ ones * '"') | zeroBytes(word ^ ones * '\\') |
                                  ((word - ones * 0x20) & ~word & highs);
            if (stops) {
                p += qCountTrailingZeroBits(stops) / 8;
                break;
            }
        }
        return stringEndingAt(p);
    }

    // The string from here to the first quote from `p` on, with no backslash or control before
    // it (none is before `p`).
    std::optional<std::string_view> stringEndingAt(const char *p)
    {
        for (; p != m_end; ++p) {
            const auto c = uchar(*p);
            if (c == '"') {
                const std::string_view text(m_at, size_t(p - m_at));
                m_at = p + 1;
                return text;
            }
            if (c == '\\' || c < 0x20)
                return std::nullopt;
        }
        return std::nullopt;
    }

    const char *end() const { return m_end; }

    // Exactly `length` bytes, then a closing quote.
    std::optional<std::string_view> stringOfLength(size_t length)
    {
        if (size_t(m_end - m_at) <= length || m_at[length] != '"')
            return std::nullopt;
        const std::string_view text(m_at, length);
        m_at += length + 1;
        return text;
    }

    // A number in JSON's grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    struct Number {
        std::string_view text;
        bool negative = false;
        bool exponent = false;
        int digits = 0;         // of the whole and fraction parts together
        int fractionDigits = 0; //
        quint64 mantissa = 0;   // those digits as an integer, when there are at most 19
    };
    std::optional<Number> number()
    {
        Number number;
        const char *p = m_at;
        const auto digits = [&p, &number, this] {
            const char *start = p;
            // Eight bytes at a time while eight are left: the digits before the first other byte.
            while (m_end - p >= 8) {
                const int count = leadingDigits(qFromLittleEndian<quint64>(p), number.mantissa);
                p += count;
                if (count < 8)
                    return int(p - start);
            }
            for (; p != m_end && *p >= '0' && *p <= '9'; ++p)
                number.mantissa = number.mantissa * 10 + quint64(*p - '0');
            return int(p - start);
        };
        number.negative = p != m_end && *p == '-';
        if (number.negative)
            ++p;
        const char *first = p;
        number.digits = digits();
        if (number.digits == 0 || (number.digits > 1 && *first == '0'))
            return std::nullopt;
        if (p != m_end && *p == '.') {
            ++p;
            number.fractionDigits = digits();
            if (number.fractionDigits == 0)
                return std::nullopt;
            number.digits += number.fractionDigits;
        }
        if (p != m_end && (*p == 'e' || *p == 'E')) {
            ++p;
            number.exponent = true;
            if (p != m_end && (*p == '+' || *p == '-'))
                ++p;
            const quint64 mantissa = number.mantissa;
            if (digits() == 0)
                return std::nullopt;
            number.mantissa = mantissa;
        }
        number.text = std::string_view(m_at, size_t(p - m_at));
        m_at = p;
        return number;
    }

private:
    // How many of the eight bytes of `word` (the first in its lowest byte) are digits before
    // any other byte; those digits are added to `mantissa` as further decimal places.
    static int leadingDigits(quint64 word, quint64 &mantissa)
    {
        constexpr quint64 ones = 0x0101010101010101u, highs = ones * 0x80;
        const quint64 values = word ^ ones * '0'; // a digit's byte becomes its value
        // The high bit of a byte whose value is 10 or more. A byte of 0x8A or more carries into
        // the next one, but is flagged itself, and only the lowest flag counts.
        const quint64 others = ((values + ones * (0x80 - 10)) | values) & highs;
        const int count = others ? qCountTrailingZeroBits(others) / 8 : 8;
        if (count == 0)
            return 0;
        static constexpr std::array<quint64, 9> powers{1,      10,      100,      1000,     10000,
                                                       100000, 1000000, 10000000, 100000000};
        // The digits moved to the top as the last of eight, zeros before them, then combined
        // in pairs, fours and eights.
        quint64 digits = count == 8 ? values : values << (8 * (8 - count));
        digits = digits * 10 + (digits >> 8);
        digits = ((digits & 0x000000FF000000FFu) * (100 + (1000000ull << 32)) +
                  ((digits >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32))) >>
                 32;
        mantissa = mantissa * powers[size_t(count)] + quint32(digits);
        return count;
    }

    const char *m_at;
    const char *m_end;
};

// Makes the names of one read. Plain ASCII names (nearly all of them) are laid one after
// another, each followed by a zero as every string's text is, in a few large blocks that their
// strings share: one allocation per block instead of one per name. Each string holds a
// reference to its block, so a block lives while any of its names does, and a string that is
// changed gets its own copy first, as any shared string does.
class NameMaker {
public:
    // `readableEnd`: where the bytes that hold `utf8` end (some after it may be read).
    QString make(std::string_view utf8, const char *readableEnd)
    {
        const auto length = qsizetype(utf8.size());
        // Room for the name and up to seven units more, which the next name writes over.
        if (m_room < length + 8) {
            if (length + 8 > blockUnits / 8) // a long name is not worth a block's space
                return QString::fromUtf8(utf8.data(), length);
            startBlock();
        }
        char16_t *at = m_block.text().data() + m_used;
        uint all = 0;
        qsizetype i = 0;
#if defined(__SSE2__)
        // Eight bytes widened at a time, as long as eight can be read.
        for (; i < length && readableEnd - (utf8.data() + i) >= 8; i += 8) {
            const __m128i bytes =
                _mm_loadl_epi64(reinterpret_cast<const __m128i *>(utf8.data() + i));
            const uint highs = uint(_mm_movemask_epi8(bytes)) & 0xFF;
            all |= length - i >= 8 ? highs : highs & ((1u << (length - i)) - 1);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(at + i),
                             _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
        }
#else
        Q_UNUSED(readableEnd);
#endif
        for (; i < length; ++i) {
            const auto c = uchar(utf8[size_t(i)]);
            all |= c & 0x80;
            at[i] = c;
        }
        if (all) // not ASCII: a string of its own, the space is used by the next name
            return QString::fromUtf8(utf8.data(), length);
        at[length] = 0;
        m_used += length + 1;
        m_room -= length + 1;
        return m_block.share(at, length);
    }

private:
    static constexpr qsizetype blockUnits = 32 * 1024;

    void startBlock()
    {
        auto [header, data] = QTypedArrayData<char16_t>::allocate(blockUnits);
        if (!header)
            throw std::bad_alloc();
        m_block.hold(QString::DataPointer(header, data, 0)); // the maker's own reference
        m_used = 0;
        m_room = blockUnits;
    }

    SharedText m_block;
    qsizetype m_used = 0;
    qsizetype m_room = 0;
};

// Sets `date` from milliseconds since 1970; false when that is no valid date.
bool dateFromMsecs(qint64 msecs, QDateTime &date)
{
    date = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
    return date.isValid();
}

// Whether a name read by Cursor::plainString (so without quote, backslash or control) is one
// that VaultDisk::safeName accepts as it stands: plain ASCII, not empty, not "." or "..", at
// most 255 bytes, without '/' or DEL, and not spaces alone (the other white space characters
// are controls). The name lies within the index's bytes after `"name":"`, so the eight bytes
// before its end can be read even when it is shorter. Eight bytes are checked at a time.
bool plainNameIsSafe(std::string_view name)
{
    const size_t length = name.size();
    if (length == 0 || length > 255 || name == "." || name == "..")
        return false;
    constexpr quint64 ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    const auto zeroBytes = [](quint64 word) { return (word - ones) & ~word & highs; };
    quint64 bad = 0, notSpace = 0;
    const auto check = [&](quint64 word) {
        bad |= (word & highs) | zeroBytes(word ^ ones * '/') | zeroBytes(word ^ ones * 0x7F);
        notSpace |= word ^ ones * ' ';
    };
    const char *end = name.data() + length;
    if (length < 8) {
        // The bytes before the name shifted out, spaces shifted in: neither bad nor telling.
        const unsigned shift = unsigned(8 - length) * 8;
        check(qFromLittleEndian<quint64>(end - 8) >> shift | (ones * ' ') << (64 - shift));
    } else {
        for (const char *at = name.data(); end - at > 8; at += 8)
            check(qFromLittleEndian<quint64>(at));
        check(qFromLittleEndian<quint64>(end - 8)); // overlaps the word before it
    }
    return bad == 0 && notSpace != 0;
}

// Reads the entries of the array, each in the form VaultEntry::toJson writes through the
// compact writer: its keys in that writer's (sorted) order, "parentID" only when there is one.
class PlainEntryReader {
public:
    // `datesByCaller`: the date of each entry is left to the caller, in msecs().
    PlainEntryReader(Cursor &cursor, bool datesByCaller)
        : m_in(cursor), m_datesByCaller(datesByCaller)
    {}

    // Reads one entry, its opening brace already matched, up to and including its closing
    // brace; false when it is in any other form or is one the index readers refuse.
    bool read(VaultEntry &entry)
    {
        if (!m_in.literal(R"("byteCount":)") || !readByteCount(entry.byteCount) ||
            !m_in.literal(R"(,"createdAt":)") || !readDate(entry.createdAt) ||
            !m_in.literal(R"(,"id":")"))
            return false;
        const std::optional<std::string_view> idText = m_in.stringOfLength(uuidLength);
        const std::optional<QUuid> id = idText ? json::uuidFromLatin1(*idText) : std::nullopt;
        if (!id || !m_in.literal(R"(,"kind":")"))
            return false;
        entry.id = *id;
        if (!readKind(entry.kind) || !m_in.literal(R"(,"name":")"))
            return false;
        const std::optional<std::string_view> name = m_in.plainString();
        if (!name)
            return false;
        m_nameIsSafe = plainNameIsSafe(*name);
        entry.name = m_names.make(*name, m_in.end());
        if (m_in.literal(R"(,"parentID":")")) {
            const std::optional<std::string_view> parentText = m_in.stringOfLength(uuidLength);
            entry.parentID = parentText ? m_texts.parentID(*parentText) : std::nullopt;
            if (!entry.parentID)
                return false;
        }
        if (!m_in.literal(R"(,"typeIdentifier":")"))
            return false;
        const std::optional<std::string_view> type = m_in.plainString();
        if (!type)
            return false;
        entry.typeIdentifier = m_texts.typeIdentifier(*type);
        return m_in.literal("}");
    }

    // Whether the name of the entry last read is known to be safe (see PlainIndexReader).
    bool nameIsSafe() const { return m_nameIsSafe; }
    qint64 msecs() const { return m_msecs; }

private:
    static constexpr size_t uuidLength = 36;

    // The kind's text and the quote after it.
    bool readKind(VaultKind &kind)
    {
        const std::optional<std::string_view> text = m_in.plainString();
        const std::optional<VaultKind> read = text ? vaultKindFromRawValue(*text) : std::nullopt;
        if (!read)
            return false;
        kind = *read;
        return true;
    }

    // An integer of at most 15 digits, so within 2^53, where every reader takes it exactly.
    bool readByteCount(qint64 &count)
    {
        const std::optional<Cursor::Number> number = m_in.number();
        if (!number || number->negative || number->fractionDigits != 0 || number->exponent ||
            number->digits > 15)
            return false;
        count = qint64(number->mantissa);
        return true;
    }

    // Seconds since the reference date, read to the nearest double as every reader does.
    bool readDate(QDateTime &date)
    {
        const std::optional<Cursor::Number> number = m_in.number();
        if (!number)
            return false;
        if (const std::optional<qint64> msecs = exactMsecs(*number))
            return takeDate(*msecs, date);
        double seconds = 0;
        if (!number->exponent && number->digits <= 15) {
            // Digits and power of ten both exact as doubles: one division rounds correctly.
            static constexpr std::array<double, 16> powers{1e0, 1e1, 1e2,  1e3,  1e4,  1e5,
                                                           1e6, 1e7, 1e8,  1e9,  1e10, 1e11,
                                                           1e12, 1e13, 1e14, 1e15};
            seconds = double(number->mantissa) / powers[size_t(number->fractionDigits)];
            if (number->negative)
                seconds = -seconds;
        } else {
            constexpr size_t longestRead = 32; // the writer's shortest form is far shorter
            if (number->text.size() > longestRead)
                return false;
            const char *end = number->text.data() + number->text.size();
            const std::from_chars_result read = std::from_chars(number->text.data(), end, seconds);
            if (read.ec != std::errc() || read.ptr != end || !std::isfinite(seconds))
                return false;
        }
        const std::optional<qint64> msecs = json::msecsFromReference(seconds);
        return msecs && takeDate(*msecs, date);
    }

    // The date read, kept for the caller or made into `date`.
    bool takeDate(qint64 msecs, QDateTime &date)
    {
        if (m_datesByCaller) {
            m_msecs = msecs;
            return true;
        }
        return dateFromMsecs(msecs, date);
    }

    // Seconds with at most three decimals (the form the writer gives whole milliseconds in),
    // within 10^11 seconds of the reference date: their milliseconds are an integer, made
    // without the division and rounding of the general path. It is the integer that path rounds
    // to: there its error stays far below half a millisecond, so rounding gives the exact value.
    static std::optional<qint64> exactMsecs(const Cursor::Number &number)
    {
        static constexpr std::array<quint64, 4> toMsecs{1000, 100, 10, 1};
        constexpr quint64 largest = 100'000'000'000'000; // 10^11 seconds in milliseconds
        if (number.exponent || number.digits > 15 || number.fractionDigits > 3)
            return std::nullopt;
        const quint64 magnitude = number.mantissa * toMsecs[size_t(number.fractionDigits)];
        if (magnitude > largest)
            return std::nullopt;
        const qint64 sinceReference = number.negative ? -qint64(magnitude) : qint64(magnitude);
        return sinceReference + json::referenceDateOffsetSeconds * 1000;
    }

    Cursor &m_in;
    NameMaker m_names;
    IndexTexts m_texts;
    bool m_nameIsSafe = false;
    bool m_datesByCaller; // then the date of the entry last read is `m_msecs`
    qint64 m_msecs = 0;
};

// The shortest entry the writer makes: {"byteCount":0,"createdAt":0,"id":"<36>","kind":"file",
// "name":"","typeIdentifier":""}. No more entries than the bytes can hold are made room for.
constexpr qsizetype shortestEntryBytes = 117;

} // namespace

struct PlainIndexReader::State {
    State(QByteArrayView bytes, qsizetype from, bool datesByCaller)
        : in(bytes.data() + from, bytes.data() + bytes.size()), reader(in, datesByCaller),
          start(bytes.data()), size(bytes.size() - from)
    {}

    Cursor in;
    PlainEntryReader reader;
    const char *start;
    qsizetype size; // from where the reading starts
    enum class At { First, After, Refused } at = At::First;
};

PlainIndexReader::PlainIndexReader(QByteArrayView bytes, bool completedByCaller)
    : m_state(std::make_unique<State>(bytes, 0, completedByCaller))
{
    if ((!completedByCaller && !isValidIndexUtf8(bytes)) ||
        !m_state->in.literal(R"({"entries":[)"))
        m_state->at = State::At::Refused;
}

PlainIndexReader::PlainIndexReader(QByteArrayView bytes, Continuing from)
    : m_state(std::make_unique<State>(bytes, from.boundary, true))
{
    m_state->at = State::At::After;
}

qsizetype PlainIndexReader::offset() const
{
    return m_state->in.at() - m_state->start;
}

qsizetype PlainIndexReader::entryBoundaryFrom(QByteArrayView bytes, qsizetype from)
{
    // An entry's last key is "typeIdentifier" and the next entry's first is "byteCount": in the
    // written form nothing else reads `"},{"byteCount":` (a string holds no quote).
    constexpr std::string_view between = R"("},{"byteCount":)";
    const std::string_view text(bytes.data(), size_t(bytes.size()));
    const size_t found = text.find(between, size_t(from));
    return found == std::string_view::npos ? -1 : qsizetype(found) + 2;
}

qint64 PlainIndexReader::msecs() const
{
    return m_state->reader.msecs();
}

bool PlainIndexReader::makeDate(VaultEntry &entry, qint64 msecs)
{
    return dateFromMsecs(msecs, entry.createdAt);
}

bool PlainIndexReader::nameIsSafe() const
{
    return m_state->reader.nameIsSafe();
}

PlainIndexReader::~PlainIndexReader() = default;

qsizetype PlainIndexReader::room() const
{
    return std::min<qsizetype>(m_state->size / shortestEntryBytes + 1,
                               VaultLimits::maximumIndexEntries + 1);
}

PlainIndexReader::Step PlainIndexReader::next()
{
    State &state = *m_state;
    Cursor &in = state.in;
    switch (state.at) {
    case State::At::Refused:
        return Step::Refused;
    case State::At::First:
        if (in.literal("{")) {
            state.at = State::At::After;
            return Step::Entry;
        }
        break;
    case State::At::After:
        if (in.literal(",{"))
            return Step::Entry;
        break;
    }
    if (in.literal("]") && in.literal(R"(,"version":1})") && in.atEnd())
        return Step::End;
    state.at = State::At::Refused;
    return Step::Refused;
}

bool PlainIndexReader::read(VaultEntry &entry)
{
    if (m_state->at == State::At::Refused || !m_state->reader.read(entry)) {
        m_state->at = State::At::Refused;
        return false;
    }
    return true;
}

bool isValidIndexUtf8(QByteArrayView bytes)
{
    return simdjson::validate_utf8(bytes.data(), size_t(bytes.size()));
}

std::optional<QList<VaultEntry>> readPlainIndex(QByteArrayView bytes)
{
    QList<VaultEntry> entries; // made before the reader, which must end first
    PlainIndexReader reader(bytes);
    entries.reserve(reader.room());
    for (;;) {
        switch (reader.next()) {
        case PlainIndexReader::Step::Entry:
            if (!reader.read(entries.emplaceBack()))
                return std::nullopt;
            break;
        case PlainIndexReader::Step::End:
            return entries;
        case PlainIndexReader::Step::Refused:
            return std::nullopt;
        }
    }
}

} // namespace wm
