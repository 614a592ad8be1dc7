#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The outer shape of a pairing link, "wrenmantle://pair?data=<Base64url>", apart from the JSON
// it carries (PairingConfiguration reads and writes that).
namespace wm::pairinglink {

inline constexpr char prefix[] = "wrenmantle://pair?data=";

QString makeLink(const QByteArray &data);

// The decoded bytes of the first "data" query item, or nullopt when the text (trimmed of white
// space at both ends) is not a pairing link: another scheme or host (letter case counts), no
// "data" item or one without a value, a value that is not strict Base64url, or 8,192 decoded
// bytes or more.
std::optional<QByteArray> linkData(const QString &text);

} // namespace wm::pairinglink
