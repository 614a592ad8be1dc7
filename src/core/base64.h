#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace wm::base64 {

QString encode(const QByteArray &bytes);  // standard alphabet, padded, no line breaks
// Strict: standard alphabet, correct padding, no whitespace or other characters.
std::optional<QByteArray> decodeStrict(const QString &text);

QString encodeUrl(const QByteArray &bytes);  // "-" and "_", no "=" padding
// Strict Base64url: only [A-Za-z0-9_-], no padding, length remainder 1 refused.
std::optional<QByteArray> decodeUrl(const QString &text);

// The same codec on bytes, for large data: no UTF-16 text on the way.
constexpr qsizetype encodedSize(qsizetype byteCount) { return (byteCount + 2) / 3 * 4; }
// Writes the padded standard form of `bytes` to `out` (encodedSize(bytes.size()) characters).
void encodeInto(QByteArrayView bytes, char *out);
QByteArray encodeBytes(QByteArrayView bytes);
// Base64 of bytes that arrive in pieces, written to `out` as they come; the whole is the padded
// standard form of all pieces joined.
class PieceEncoder {
public:
    explicit PieceEncoder(char *out) : m_out(out) {}
    void add(QByteArrayView bytes);
    char *finish(); // writes what is left and returns the end of the text

private:
    char *m_out;
    char m_carry[3] = {};
    qsizetype m_carried = 0;
};
// The strict standard form, as decodeStrict.
std::optional<QByteArray> decodeStrictBytes(QByteArrayView text);

}  // namespace wm::base64
