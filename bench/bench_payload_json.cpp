// JSON coding of a payload at the 8 MiB limit, beside plain Base64 of the same bytes: the JSON
// form is dominated by the Base64 of the item data, so the two should stay close. The Base64
// benchmarks at the end go through the text (UTF-16) forms of the codec.
#include "benchlimit.h"
#include "core/base64.h"
#include "core/clipboardpayload.h"

#include <QRandomGenerator>
#include <QTimeZone>
#include <benchmark/benchmark.h>

using namespace wm;

namespace {

constexpr qsizetype itemCount = 8;
constexpr qsizetype itemBytes = ClipboardPayload::maximumTotalBytes / itemCount;

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

const ClipboardPayload &fullPayload()
{
    static const ClipboardPayload payload = [] {
        ClipboardPayload p;
        p.id = QUuid::createUuid();
        p.createdAt = QDateTime(QDate(2026, 3, 15), QTime(9, 30), QTimeZone::utc());
        p.sourceDevice = QStringLiteral("iPhone");
        for (qsizetype i = 0; i < itemCount; ++i) {
            p.items.append({ClipboardKind::File, QStringLiteral("part-%1.bin").arg(i),
                            QStringLiteral("public.data"), randomBytes(itemBytes)});
        }
        return p;
    }();
    return payload;
}

// The same bytes as the payload's items, in one piece.
const QByteArray &allItemBytes()
{
    static const QByteArray bytes = [] {
        QByteArray all;
        for (const ClipboardItem &item : fullPayload().items)
            all += item.data;
        return all;
    }();
    return bytes;
}

// Each figure beside the byte codec's Base64 pass over the same item bytes, in the same run.
void BM_PayloadJsonEncode(benchmark::State &state)
{
    const ClipboardPayload &payload = fullPayload();
    bench::runBesideLimit(
        state, [&payload] { benchmark::DoNotOptimize(payload.toJsonBytes()); },
        [] { benchmark::DoNotOptimize(base64::encodeBytes(allItemBytes())); });
    state.SetBytesProcessed(state.iterations() * ClipboardPayload::maximumTotalBytes);
}

void BM_PayloadJsonDecode(benchmark::State &state)
{
    const QByteArray json = fullPayload().toJsonBytes();
    const QByteArray itemText = base64::encodeBytes(allItemBytes());
    bench::runBesideLimit(
        state, [&json] { benchmark::DoNotOptimize(ClipboardPayload::fromJsonBytes(json)); },
        [&itemText] { benchmark::DoNotOptimize(base64::decodeStrictBytes(itemText)); });
    state.SetBytesProcessed(state.iterations() * ClipboardPayload::maximumTotalBytes);
    state.counters["json_bytes"] = double(json.size());
}

void BM_Base64Encode(benchmark::State &state)
{
    const QByteArray &bytes = allItemBytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(base64::encode(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_Base64Decode(benchmark::State &state)
{
    const QString text = base64::encode(allItemBytes());
    for (auto _ : state)
        benchmark::DoNotOptimize(base64::decodeStrict(text));
    state.SetBytesProcessed(state.iterations() * allItemBytes().size());
}

} // namespace

BENCHMARK(BM_PayloadJsonEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PayloadJsonDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64Decode)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
