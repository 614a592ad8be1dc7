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

// The batch read straight from the bytes, each body decoded from where it stands (see
// json::fast::direct); nullopt for any other document.
std::optional<RelayBatch> readDirect(const QByteArray &bytes)
{
    RelayBatch direct;
    if (json::fast::direct::readDocument(bytes, [&direct](json::fast::direct::Object object) {
            using json::fast::direct::read;
            static constexpr std::array<std::string_view, 2> batchKeys{"cursor", "items"};
            static constexpr std::array<std::string_view, 3> recordKeys{"sequence", "id", "body"};
            const auto readRecord = [&direct](json::fast::direct::Object recordObject) {
                RelayRecord record;
                if (!json::fast::direct::readFields(
                        recordObject, recordKeys, [&record](std::size_t i, auto value) {
                            return i == 0   ? read(value, record.sequence)
                                   : i == 1 ? read(value, record.id)
                                            : read(value, record.body);
                        }))
                    return false;
                direct.items.append(std::move(record));
                return true;
            };
            return json::fast::direct::readFields(
                object, batchKeys, [&](std::size_t i, auto value) {
                    if (i == 0)
                        return read(value, direct.cursor);
                    direct.items.clear(); // of a repeated key, the last counts
                    return json::fast::direct::readObjects(value, readRecord);
                });
        }))
        return direct;
    return std::nullopt;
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
    // Any document not read straight from the bytes (every faulty one among them) goes to the
    // reader that gives the verdict.
    if (std::optional<RelayBatch> batch = readDirect(bytes))
        return std::move(*batch);
    return json::fast::readDocumentReleasing(std::move(bytes),
                                             [](const auto &fields) { return readBatch(fields); });
}

// Beside the batch, so a record is read one way whichever reader parsed it.
RelayRecord RelayRecord::fromJson(const QJsonObject &object)
{
    return readRecord(json::fast::GenericFields(object));
}

} // namespace wm
