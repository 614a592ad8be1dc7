// The relay's answers. The first byte chooses the reader (modulo 3):
//   0: a batch answer (the body of a long poll);
//   1: one record of a batch, as JSON;
//   2: a provisioning answer: two bytes of HTTP status (big-endian), then the body.
// A batch or record that reads writes back to JSON that reads to the same value; a refusal is
// one of the documented errors and carries its sentence.
#include "core/apperror.h"
#include "core/jsoncoding.h"
#include "fuzzsupport.h"
#include "transport/relaybatch.h"
#include "transport/relayclient.h"
#include "transport/relayrecord.h"

#include <QtEndian>

namespace {

void batch(const QByteArray &bytes)
{
    try {
        const wm::RelayBatch read = wm::RelayBatch::fromJsonBytes(bytes);
        QJsonArray items;
        for (const wm::RelayRecord &record : read.items)
            items.append(record.toJson());
        const QJsonObject written{{QStringLiteral("cursor"), read.cursor},
                                  {QStringLiteral("items"), items}};
        const wm::RelayBatch again = wm::RelayBatch::fromJsonBytes(wm::json::encode(written));
        WM_FUZZ_EXPECT(again.cursor == read.cursor && again.items == read.items);
        // The reader that lets go of its bytes reads the same.
        QByteArray copy = bytes;
        const wm::RelayBatch moved = wm::RelayBatch::fromJsonBytes(std::move(copy));
        WM_FUZZ_EXPECT(moved.cursor == read.cursor && moved.items == read.items);
    } catch (const wm::json::DecodingError &) {
    }
}

void record(const QByteArray &bytes)
{
    try {
        const wm::RelayRecord read = wm::RelayRecord::fromJson(wm::json::decodeObject(bytes));
        WM_FUZZ_EXPECT(wm::RelayRecord::fromJson(read.toJson()) == read);
    } catch (const wm::json::DecodingError &) {
    }
}

void provisioning(const QByteArray &bytes)
{
    if (bytes.size() < 2)
        return;
    wm::HttpResponse response;
    response.status = qFromBigEndian<quint16>(bytes.constData());
    response.body = bytes.mid(2);
    const QString channelID = wm::fuzz::pairing().channelID;
    try {
        wm::RelayClient::checkProvisioningAnswer(response, channelID);
        // Only a success confirming this very channel is taken.
        WM_FUZZ_EXPECT(response.isSuccess());
        const QJsonObject object = wm::json::decodeObject(response.body);
        WM_FUZZ_EXPECT(object.value(QStringLiteral("id")).toString() == channelID);
    } catch (const wm::AppError &error) {
        WM_FUZZ_EXPECT(!error.description().isEmpty());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    wm::fuzz::dispatch(wm::fuzz::split(data, size), {batch, record, provisioning});
    return 0;
}
