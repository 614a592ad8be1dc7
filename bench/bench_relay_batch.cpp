// Reading a relay batch of 64 MiB (the largest the relay client accepts) beside the one pass it
// cannot avoid: the strict Base64 decode of the same record bodies. Beside the time, the peak
// memory of reading it (resident memory, the batch text counted in), as bytes and as a multiple
// of the batch.
#include "core/base64.h"
#include "core/jsoncoding.h"
#include "benchlimit.h"
#include "transport/relaybatch.h"

#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <simdjson.h>

using namespace wm;

namespace {

constexpr qsizetype batchLimit = 64 * 1024 * 1024;
constexpr int recordCount = 4;
// Four records whose Base64 bodies fill the batch to just under the limit.
constexpr qsizetype bodyBytes = (batchLimit / recordCount - 256) / 4 * 3;

struct Batch {
    QList<QByteArray> bodyTexts; // the Base64 of each body
    QByteArray text;             // the batch JSON
};

const Batch &batch()
{
    static const Batch b = [] {
        Batch result;
        QRandomGenerator generator(23);
        QByteArray text;
        text.reserve(batchLimit + qsizetype(simdjson::SIMDJSON_PADDING));
        text += "{\"cursor\":40,\"items\":[";
        for (int i = 0; i < recordCount; ++i) {
            QByteArray body(bodyBytes, Qt::Uninitialized);
            generator.fillRange(reinterpret_cast<quint32 *>(body.data()), bodyBytes / 4);
            result.bodyTexts.append(base64::encodeBytes(body));
            if (i > 0)
                text += ',';
            text += "{\"sequence\":" + QByteArray::number(37 + i) + ",\"id\":\"clip-" +
                    QByteArray::number(i) + "\",\"body\":\"" + result.bodyTexts.last() + "\"}";
        }
        text += "]}";
        result.text = text;
        return result;
    }();
    return b;
}

// Bytes of resident memory at the peak of reading the batch, the batch text included.
double peakBytesOfReading()
{
    const qsizetype textBytes = batch().text.size();
    const double added = bench::peakResidentBytesAddedBy([] {
        QByteArray text = batch().text; // the only reference once the shared one is dropped
        const_cast<Batch &>(batch()).text = QByteArray();
        return RelayBatch::fromJsonBytes(std::move(text)).items.size() == recordCount;
    });
    return added < 0 ? added : added + double(textBytes);
}

// The same with the generic reader that read batches before, for comparison.
double peakBytesOfGenericReading()
{
    const qsizetype textBytes = batch().text.size();
    const double added = bench::peakResidentBytesAddedBy([] {
        return RelayBatch::fromJson(json::decodeObject(batch().text)).items.size() == recordCount;
    });
    return added < 0 ? added : added + double(textBytes);
}

// The limit: the strict Base64 decode of the four bodies, nothing else.
void decodeBodiesAlone()
{
    for (const QByteArray &body : batch().bodyTexts)
        benchmark::DoNotOptimize(base64::decodeStrictBytes(body));
}

void BM_ReadRelayBatch(benchmark::State &state)
{
    const QByteArray &text = batch().text;
    bench::runBesideLimit(
        state, [&text] { benchmark::DoNotOptimize(RelayBatch::fromJsonBytes(text)); },
        decodeBodiesAlone);
    // After the timing: a fork leaves this process's pages to fault again on writes.
    const double peak = peakBytesOfReading();
    state.SetBytesProcessed(state.iterations() * text.size());
    state.counters["batch_bytes"] = double(text.size());
    state.counters["peak_bytes"] = peak;
    state.counters["peak_per_batch"] = peak / double(text.size());
    state.counters["generic_reader_peak_per_batch"] = peakBytesOfGenericReading() / double(text.size());
}

} // namespace

BENCHMARK(BM_ReadRelayBatch)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
