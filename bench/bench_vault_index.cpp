// Loading the vault index at its largest (100,000 entries): read, decode and validate, beside
// a bare parse of the same JSON with the same parser, to see what decoding and validation add.
#include "benchlimit.h"
#include "vault/vaultstore.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <simdjson.h>

namespace {

QList<wm::VaultEntry> makeEntries(int count)
{
    QList<wm::VaultEntry> entries;
    entries.reserve(count);
    const QDateTime created = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    std::optional<QUuid> folder;
    for (int i = 0; i < count; ++i) {
        // One folder per 100 entries, each nested in the previous up to 8 deep.
        const bool isFolder = i % 100 == 0;
        wm::VaultEntry entry{QUuid::createUuid(),
                             isFolder && (i / 100) % 8 == 0 ? std::nullopt : folder,
                             QStringLiteral("Item %1.txt").arg(i),
                             isFolder ? wm::VaultKind::Folder : wm::VaultKind::Text,
                             isFolder ? "public.folder" : "public.plain-text",
                             isFolder ? 0 : i,
                             created};
        entries.append(entry);
        if (isFolder)
            folder = entry.id;
    }
    return entries;
}

struct Fixture {
    QTemporaryDir dir;
    QByteArray bytes;
    Fixture()
    {
        bytes = wm::VaultStore::encodeIndex(makeEntries(100'000));
        QFile file(dir.path() + "/index.json");
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
};

Fixture &fixture()
{
    static Fixture instance;
    return instance;
}

// A bare parse of the index with the parser the index is read with, kept between reads as the
// store keeps it: the limit.
void bareParse(const QByteArray &bytes)
{
    thread_local simdjson::dom::parser parser;
    benchmark::DoNotOptimize(parser.parse(bytes.constData(), size_t(bytes.size())));
}

// The same with a parser made for the one read (as the first read on a thread is), whose
// buffers are mapped afresh.
void bareParseFreshParser(const QByteArray &bytes)
{
    simdjson::dom::parser parser;
    benchmark::DoNotOptimize(parser.parse(bytes.constData(), size_t(bytes.size())));
}

void BM_LoadAndValidateIndex(benchmark::State &state)
{
    Fixture &f = fixture();
    wm::bench::runBesideLimit(
        state,
        [&f] {
            const QList<wm::VaultEntry> entries = wm::VaultStore::loadIndex(f.dir.path());
            benchmark::DoNotOptimize(entries.size());
        },
        [&f] { bareParse(f.bytes); });
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_LoadAndValidateIndex)->Unit(benchmark::kMillisecond);

void runParse(benchmark::State &state, void (*parse)(const QByteArray &))
{
    Fixture &f = fixture();
    for (auto _ : state)
        parse(f.bytes);
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}

void BM_BareParse(benchmark::State &state)
{
    runParse(state, bareParse);
}
BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond);

void BM_BareParseFreshParser(benchmark::State &state)
{
    runParse(state, bareParseFreshParser);
}
BENCHMARK(BM_BareParseFreshParser)->Unit(benchmark::kMillisecond);

// The generic parser that read the index before, for comparison.
void BM_ParseJsonOnly(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        const QJsonDocument document = QJsonDocument::fromJson(f.bytes);
        benchmark::DoNotOptimize(document.isObject());
    }
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_ParseJsonOnly)->Unit(benchmark::kMillisecond);

// Decoding the entries from bytes in memory, without validation.
void BM_DecodeOnly(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(wm::VaultStore::decodeIndex(f.bytes).size());
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond);

void BM_ValidateOnly(benchmark::State &state)
{
    const QList<wm::VaultEntry> entries = wm::VaultStore::decodeIndex(fixture().bytes);
    for (auto _ : state)
        wm::VaultStore::validateIndex(entries);
}
BENCHMARK(BM_ValidateOnly)->Unit(benchmark::kMillisecond);

} // namespace

