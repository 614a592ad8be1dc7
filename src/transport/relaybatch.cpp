#include "transport/relaybatch.h"

#include "core/jsoncoding.h"
#include "core/jsonfast.h"

#include <QJsonArray>

namespace wm {

namespace {

constexpr char itemsNotObjectsText[] = "\"items\": expected objects";

// The reading of a record and of a batch, through either JSON reader (see json::fast).
template <typename Fields> RelayRecord readRecord(const Fields &fields)
{
    RelayRecord record;
    record.sequence = fields.requireInteger("sequence");
    record.id = fields.requireString("id");
    record.body = fields.requireBytes("body");
    return record;
}

template <typename Fields> RelayBatch readBatch(const Fields &fields)
{
    RelayBatch batch;
    batch.cursor = fields.requireInteger("cursor");
    fields.forEachObject("items", itemsNotObjectsText,
                         [&batch](const auto &item) { batch.items.append(readRecord(item)); });
    return batch;
}

} // namespace

QJsonObject RelayBatch::toJson() const
{
    QJsonArray array;
    for (const RelayRecord &record : items)
        array.append(record.toJson());
    return QJsonObject{{QStringLiteral("cursor"), cursor}, {QStringLiteral("items"), array}};
}

RelayBatch RelayBatch::fromJson(const QJsonObject &object)
{
    return readBatch(json::fast::GenericFields(object));
}

RelayBatch RelayBatch::fromJsonBytes(const QByteArray &bytes)
{
    return fromJsonBytes(QByteArray(bytes));
}

RelayBatch RelayBatch::fromJsonBytes(QByteArray &&bytes)
{
    return json::fast::readDocumentReleasing(std::move(bytes),
                                             [](const auto &fields) { return readBatch(fields); });
}

// Beside the batch, so a record is read one way whichever reader parsed it.
RelayRecord RelayRecord::fromJson(const QJsonObject &object)
{
    return readRecord(json::fast::GenericFields(object));
}

} // namespace wm
