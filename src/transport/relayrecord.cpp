/*
 * Turns a relay record into a JSON object, with the packet body carried as Base64 text.
 */
#include "transport/relayrecord.h"

#include "core/base64.h"

namespace wm {

QJsonObject RelayRecord::toJson() const
{
    return QJsonObject{{QStringLiteral("sequence"), sequence},
                       {QStringLiteral("id"), id},
                       {QStringLiteral("body"), base64::encode(body)}};
}

} // namespace wm
