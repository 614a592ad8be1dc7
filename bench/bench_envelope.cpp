// Sealing and opening a clip packet whose payload carries 8 MiB, beside raw AES-256-GCM of the
// same 8 MiB. The packet's extra cost is the JSON and the two Base64 passes (item data inside
// the payload JSON, box inside the packet JSON); the ratio of the two is what to watch.
#include "benchlimit.h"
#include "core/base64.h"
#include "core/cryptoenvelope.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <simdjson.h>

using namespace wm;

namespace {

constexpr qsizetype contentBytes = ClipboardPayload::maximumTotalBytes; // 8 MiB

QByteArray content()
{
    static const QByteArray bytes = [] {
        QByteArray b(contentBytes, Qt::Uninitialized);
        QRandomGenerator generator(7);
        generator.fillRange(reinterpret_cast<quint32 *>(b.data()), contentBytes / 4);
        return b;
    }();
    return bytes;
}

const PairingConfiguration &pairing()
{
    static const PairingConfiguration configuration =
        PairingConfiguration::makeNew(QStringLiteral("Mac"), std::nullopt);
    return configuration;
}

const ClipboardPayload &payload()
{
    static const ClipboardPayload p = [] {
        ClipboardPayload result;
        result.id = QUuid::createUuid();
        result.createdAt = QDateTime::currentDateTimeUtc();
        result.sourceDevice = QStringLiteral("iPhone");
        result.items = {{ClipboardKind::File, QStringLiteral("archive.bin"),
                         QStringLiteral("public.data"), content()}};
        return result;
    }();
    return p;
}

// The passes no packet can do without, each with the project's own code: for sealing, the
// Base64 of the item data, one AES-256-GCM pass over the payload JSON and the Base64 of the box;
// for opening, the Base64 of the box, the AES-256-GCM pass, one JSON scan of the payload and
// the Base64 of the item data.
struct Passes {
    QByteArray associated = CryptoEnvelope::associatedData(pairing().channelID, payload().id);
    QByteArray payloadJson = payload().toJsonBytes();
    QByteArray itemText = base64::encodeBytes(content());
    QByteArray box = crypto::aesGcmSeal(pairing().encryptionKey, payloadJson, associated).combined();
    QByteArray boxText = base64::encodeBytes(box);

    void seal() const
    {
        benchmark::DoNotOptimize(base64::encodeBytes(content()));
        crypto::aesGcmSealInPieces(pairing().encryptionKey, payloadJson, associated,
                                   [](QByteArrayView piece) { benchmark::DoNotOptimize(piece); });
        benchmark::DoNotOptimize(base64::encodeBytes(box));
    }
    void open() const
    {
        benchmark::DoNotOptimize(base64::decodeStrictBytes(boxText));
        benchmark::DoNotOptimize(
            crypto::aesGcmOpenCombined(pairing().encryptionKey, box, associated));
        simdjson::dom::parser parser;
        benchmark::DoNotOptimize(parser.parse(payloadJson.constData(), size_t(payloadJson.size())));
        benchmark::DoNotOptimize(base64::decodeStrictBytes(itemText));
    }
};

const Passes &passes()
{
    static const Passes p;
    return p;
}

void BM_SealPacket(benchmark::State &state)
{
    bench::runBesideLimit(
        state, [] { benchmark::DoNotOptimize(CryptoEnvelope::seal(payload(), pairing())); },
        [] { passes().seal(); });
    state.SetBytesProcessed(state.iterations() * contentBytes);
}

void BM_OpenPacket(benchmark::State &state)
{
    const QByteArray packet = CryptoEnvelope::seal(payload(), pairing());
    state.counters["packet_bytes"] = double(packet.size());
    bench::runBesideLimit(
        state, [&packet] { benchmark::DoNotOptimize(CryptoEnvelope::open(packet, pairing())); },
        [] { passes().open(); });
    // Resident memory at the peak of opening, the packet counted in, as a multiple of it.
    // Measured after the timing: a fork leaves this process's pages to fault again on writes.
    const double added = bench::peakResidentBytesAddedBy(
        [&packet] { return CryptoEnvelope::open(packet, pairing()).id == payload().id; });
    state.counters["peak_per_packet"] = (added + double(packet.size())) / double(packet.size());
    state.SetBytesProcessed(state.iterations() * contentBytes);
}

void BM_RawAesGcmSeal(benchmark::State &state)
{
    const QByteArray associated = CryptoEnvelope::associatedData(pairing().channelID, payload().id);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            crypto::aesGcmSeal(pairing().encryptionKey, content(), associated).combined());
    state.SetBytesProcessed(state.iterations() * contentBytes);
}

void BM_RawAesGcmOpen(benchmark::State &state)
{
    const QByteArray associated = CryptoEnvelope::associatedData(pairing().channelID, payload().id);
    const crypto::SealedBox box =
        crypto::aesGcmSeal(pairing().encryptionKey, content(), associated);
    for (auto _ : state)
        benchmark::DoNotOptimize(crypto::aesGcmOpen(pairing().encryptionKey, box, associated));
    state.SetBytesProcessed(state.iterations() * contentBytes);
}

} // namespace

BENCHMARK(BM_SealPacket)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenPacket)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawAesGcmSeal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawAesGcmOpen)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
