#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace wm::base64 {

QString encode(const QByteArray &bytes);  // standard alphabet, padded, no line breaks
// Strict: standard alphabet, correct padding, no whitespace or other characters.
std::optional<QByteArray> decodeStrict(const QString &text);

QString encodeUrl(const QByteArray &bytes);  // "-" and "_", no "=" padding
// Strict Base64url: only [A-Za-z0-9_-], no padding, length remainder 1 refused.
std::optional<QByteArray> decodeUrl(const QString &text);

}  // namespace wm::base64
