#include "transport/relaybatch.h"

#include "core/jsoncoding.h"

#include <QJsonArray>

namespace wm {

QJsonObject RelayBatch::toJson() const
{
    QJsonArray array;
    for (const RelayRecord &record : items)
        array.append(record.toJson());
    return QJsonObject{{QStringLiteral("cursor"), cursor}, {QStringLiteral("items"), array}};
}

RelayBatch RelayBatch::fromJson(const QJsonObject &object)
{
    RelayBatch batch;
    batch.cursor = json::requireInteger(object, QStringLiteral("cursor"));
    const QJsonArray array = json::requireArray(object, QStringLiteral("items"));
    batch.items.reserve(array.size());
    for (const QJsonValue &value : array) {
        if (!value.isObject())
            throw json::DecodingError(QStringLiteral("\"items\": expected objects"));
        batch.items.append(RelayRecord::fromJson(value.toObject()));
    }
    return batch;
}

RelayBatch RelayBatch::fromJsonBytes(const QByteArray &bytes)
{
    return fromJson(json::decodeObject(bytes));
}

} // namespace wm
