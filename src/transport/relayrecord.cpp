#include "transport/relayrecord.h"

#include "core/base64.h"
#include "core/jsoncoding.h"

namespace wm {

QJsonObject RelayRecord::toJson() const
{
    return QJsonObject{{QStringLiteral("sequence"), sequence},
                       {QStringLiteral("id"), id},
                       {QStringLiteral("body"), base64::encode(body)}};
}

RelayRecord RelayRecord::fromJson(const QJsonObject &object)
{
    RelayRecord record;
    record.sequence = json::requireInteger(object, QStringLiteral("sequence"));
    record.id = json::requireString(object, QStringLiteral("id"));
    record.body = json::requireBytes(object, QStringLiteral("body"));
    return record;
}

} // namespace wm
