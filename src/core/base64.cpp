#include "core/base64.h"

#include <array>

namespace wm::base64 {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<qint8, 128> makeTable()
{
    std::array<qint8, 128> table{};
    for (auto &entry : table)
        entry = -1;
    for (int i = 0; i < 64; ++i)
        table[size_t(alphabet[i])] = qint8(i);
    return table;
}
constexpr std::array<qint8, 128> decodeTable = makeTable();

} // namespace

QString encode(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

std::optional<QByteArray> decodeStrict(const QString &text)
{
    const qsizetype length = text.size();
    if (length % 4 != 0)
        return std::nullopt;
    qsizetype padding = 0;
    if (length > 0 && text.at(length - 1) == u'=')
        padding = (length > 1 && text.at(length - 2) == u'=') ? 2 : 1;

    QByteArray out;
    out.reserve(length / 4 * 3);
    quint32 group = 0;
    int count = 0;
    for (qsizetype i = 0; i < length - padding; ++i) {
        const char16_t c = text.at(i).unicode();
        const int value = c < 128 ? decodeTable[c] : -1;
        if (value < 0) // any other character, "=" inside the text included
            return std::nullopt;
        group = (group << 6) | quint32(value);
        if (++count == 4) {
            out.append(char(group >> 16));
            out.append(char(group >> 8));
            out.append(char(group));
            group = 0;
            count = 0;
        }
    }
    if (count == 2) {
        out.append(char(group >> 4));
    } else if (count == 3) {
        out.append(char(group >> 10));
        out.append(char(group >> 2));
    }
    return out;
}

QString encodeUrl(const QByteArray &bytes)
{
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

std::optional<QByteArray> decodeUrl(const QString &text)
{
    if (text.size() % 4 == 1)
        return std::nullopt;
    QString standard = text;
    for (QChar &c : standard) {
        if (c == u'+' || c == u'/' || c == u'=')
            return std::nullopt; // not part of the URL-safe alphabet
        if (c == u'-')
            c = u'+';
        else if (c == u'_')
            c = u'/';
    }
    while (standard.size() % 4 != 0)
        standard.append(u'=');
    return decodeStrict(standard);
}

} // namespace wm::base64
