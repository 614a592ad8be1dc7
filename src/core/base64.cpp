#include "core/base64.h"

#include "core/roomybytes.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace wm::base64 {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Any character outside the alphabet sets this bit, which no valid group of 24 bits reaches.
constexpr quint32 invalid = 0x8000'0000u;

// One table per position in a group of four characters, each holding the character's six bits
// already shifted into place, so a group decodes with four lookups and three ORs.
struct DecodeTables {
    std::array<quint32, 256> position[4];
};

constexpr DecodeTables makeDecodeTables()
{
    DecodeTables tables{};
    for (int p = 0; p < 4; ++p) {
        for (auto &entry : tables.position[p])
            entry = invalid;
        for (int i = 0; i < 64; ++i)
            tables.position[p][size_t(static_cast<unsigned char>(alphabet[i]))] =
                quint32(i) << (6 * (3 - p));
    }
    return tables;
}
constexpr DecodeTables decodeTables = makeDecodeTables();

// Two output characters per twelve input bits.
constexpr std::array<std::array<char, 2>, 4096> makeEncodeTable()
{
    std::array<std::array<char, 2>, 4096> table{};
    for (int i = 0; i < 4096; ++i)
        table[size_t(i)] = {alphabet[i >> 6], alphabet[i & 63]};
    return table;
}
constexpr std::array<std::array<char, 2>, 4096> encodeTable = makeEncodeTable();

inline quint32 decodeGroup(const unsigned char *in)
{
    return decodeTables.position[0][in[0]] | decodeTables.position[1][in[1]] |
           decodeTables.position[2][in[2]] | decodeTables.position[3][in[3]];
}

inline void putGroup(char *out, quint32 group)
{
    out[0] = char(group >> 16);
    out[1] = char(group >> 8);
    out[2] = char(group);
}

// The standard text with "-" and "_" in place of "+" and "/" and no padding, or the reverse.
QByteArray translated(QByteArray text, char from62, char to62, char from63, char to63)
{
    for (char &c : text) {
        if (c == from62)
            c = to62;
        else if (c == from63)
            c = to63;
    }
    return text;
}

} // namespace

void encodeInto(QByteArrayView bytes, char *out)
{
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype whole = bytes.size() / 3 * 3;
    qsizetype i = 0;
    for (; i < whole; i += 3, out += 4) {
        const quint32 group = quint32(in[i]) << 16 | quint32(in[i + 1]) << 8 | in[i + 2];
        std::memcpy(out, encodeTable[group >> 12].data(), 2);
        std::memcpy(out + 2, encodeTable[group & 0xfff].data(), 2);
    }
    const qsizetype rest = bytes.size() - whole;
    if (rest == 0)
        return;
    const quint32 group = quint32(in[i]) << 16 | (rest == 2 ? quint32(in[i + 1]) << 8 : 0u);
    out[0] = alphabet[group >> 18];
    out[1] = alphabet[(group >> 12) & 63];
    out[2] = rest == 2 ? alphabet[(group >> 6) & 63] : '=';
    out[3] = '=';
}

void PieceEncoder::add(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    if (m_carried > 0) {
        const qsizetype taken = std::min<qsizetype>(3 - m_carried, bytes.size());
        std::memcpy(m_carry + m_carried, bytes.data(), size_t(taken));
        m_carried += taken;
        bytes = bytes.sliced(taken);
        if (m_carried < 3)
            return;
        encodeInto(QByteArrayView(m_carry, 3), m_out);
        m_out += 4;
        m_carried = 0;
    }
    const qsizetype whole = bytes.size() / 3 * 3;
    encodeInto(bytes.first(whole), m_out);
    m_out += whole / 3 * 4;
    m_carried = bytes.size() - whole;
    if (m_carried > 0)
        std::memcpy(m_carry, bytes.data() + whole, size_t(m_carried));
}

char *PieceEncoder::finish()
{
    if (m_carried > 0) {
        encodeInto(QByteArrayView(m_carry, m_carried), m_out);
        m_out += 4;
        m_carried = 0;
    }
    return m_out;
}

QByteArray encodeBytes(QByteArrayView bytes)
{
    QByteArray out(encodedSize(bytes.size()), Qt::Uninitialized);
    encodeInto(bytes, out.data());
    return out;
}

std::optional<QByteArray> decodeStrictBytes(QByteArrayView text)
{
    const qsizetype length = text.size();
    if (length % 4 != 0)
        return std::nullopt;
    if (length == 0)
        return QByteArray();
    const auto *in = reinterpret_cast<const unsigned char *>(text.data());
    const qsizetype padding = in[length - 1] != '=' ? 0 : in[length - 2] == '=' ? 2 : 1;

    // Decoded bytes are often a packet or JSON, parsed in place next.
    QByteArray out = uninitializedWithRoom(length / 4 * 3 - padding);
    char *write = out.data();
    quint32 errors = 0;
    // Every group but the last is four characters of the alphabet; "=" anywhere there is
    // outside the alphabet like any other character.
    const qsizetype lastGroup = length - 4;
    qsizetype i = 0;
    for (; i + 8 <= lastGroup; i += 8, write += 6) {
        const quint32 first = decodeGroup(in + i), second = decodeGroup(in + i + 4);
        errors |= first | second;
        putGroup(write, first);
        putGroup(write + 3, second);
    }
    for (; i < lastGroup; i += 4, write += 3) {
        const quint32 group = decodeGroup(in + i);
        errors |= group;
        putGroup(write, group);
    }
    const unsigned char *last = in + lastGroup;
    if (padding == 0) {
        const quint32 group = decodeGroup(last);
        errors |= group;
        putGroup(write, group);
    } else {
        quint32 group = decodeTables.position[0][last[0]] | decodeTables.position[1][last[1]];
        if (padding == 1)
            group |= decodeTables.position[2][last[2]];
        errors |= group;
        write[0] = char(group >> 16);
        if (padding == 1)
            write[1] = char(group >> 8);
    }
    if (errors & invalid)
        return std::nullopt;
    return out;
}

QString encode(const QByteArray &bytes)
{
    return QString::fromLatin1(encodeBytes(bytes));
}

std::optional<QByteArray> decodeStrict(const QString &text)
{
    // Characters beyond Latin-1 become "?", which is outside the alphabet as they are.
    return decodeStrictBytes(text.toLatin1());
}

QString encodeUrl(const QByteArray &bytes)
{
    QByteArray text = translated(encodeBytes(bytes), '+', '-', '/', '_');
    while (text.endsWith('='))
        text.chop(1);
    return QString::fromLatin1(text);
}

std::optional<QByteArray> decodeUrl(const QString &text)
{
    if (text.size() % 4 == 1)
        return std::nullopt;
    QByteArray standard = text.toLatin1();
    if (standard.contains('+') || standard.contains('/') || standard.contains('='))
        return std::nullopt; // not part of the URL-safe alphabet
    standard = translated(std::move(standard), '-', '+', '_', '/');
    while (standard.size() % 4 != 0)
        standard.append('=');
    return decodeStrictBytes(standard);
}

} // namespace wm::base64
