// Loading the vault index at its largest (100,000 entries): read, decode and validate, beside
// a bare parse of the same JSON with the same parser, to see what decoding and validation add
// (goal: at most 3 on one processor). And an operation of the store on that index (a rename,
// which writes the whole index), beside writing the same bytes with write and fsync (goal: at
// most 2).
#include "benchlimit.h"
#include "vault/vaultstore.h"

#include <QCoroTask>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <simdjson.h>
#include <unistd.h>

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
    // The store keeps the entries it loads: each run's entries are freed after the pair, outside
    // both timings, as the parser keeps its buffers.
    QList<wm::VaultEntry> entries;
    wm::bench::runBesideLimit(
        state,
        [&f, &entries] {
            entries = wm::VaultStore::loadIndex(f.dir.path());
            benchmark::DoNotOptimize(entries.size());
        },
        [&f] { bareParse(f.bytes); }, true, [&entries] { entries = {}; });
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

// A rename through the store: the change on a worker, the index encoded and written to a
// temporary file, validated while the disk takes it, flushed and renamed over the old one, and
// the entries published.
void BM_RenameBesideWriteAndFsync(benchmark::State &state)
{
    QTemporaryDir dir;
    {
        QFile file(dir.path() + "/index.json");
        file.open(QIODevice::WriteOnly);
        file.write(fixture().bytes);
    }
    wm::VaultStore store(dir.path());
    if (store.error() || store.entries().size() != 100'000) {
        state.SkipWithError("the store did not load the index");
        return;
    }
    const QUuid renamed = store.entries().at(1).id;
    const QByteArray limitPath = QFile::encodeName(dir.path() + "/written.json");
    int round = 0;
    wm::bench::runBesideLimit(
        state,
        [&] { QCoro::waitFor(store.rename(renamed, QStringLiteral("Renamed %1").arg(++round))); },
        [&] {
            const QByteArray &bytes = fixture().bytes; // the size of the renamed index
            const int fd =
                ::open(limitPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            benchmark::DoNotOptimize(::write(fd, bytes.constData(), size_t(bytes.size())));
            ::fsync(fd);
            ::close(fd);
        },
        false);
    if (store.error() || store.entries().at(1).name != QStringLiteral("Renamed %1").arg(round))
        state.SkipWithError("the rename did not land");
}
BENCHMARK(BM_RenameBesideWriteAndFsync)->Unit(benchmark::kMillisecond);

// The encoding before the direct writer, through QJsonDocument, for comparison.
void BM_EncodeThroughJsonDocument(benchmark::State &state)
{
    const QList<wm::VaultEntry> entries = wm::VaultStore::decodeIndex(fixture().bytes);
    for (auto _ : state) {
        QJsonArray array;
        for (const wm::VaultEntry &entry : entries)
            array.append(entry.toJson());
        QJsonObject object;
        object.insert(QStringLiteral("version"), 1);
        object.insert(QStringLiteral("entries"), array);
        benchmark::DoNotOptimize(QJsonDocument(object).toJson(QJsonDocument::Compact).size());
    }
}
BENCHMARK(BM_EncodeThroughJsonDocument)->Unit(benchmark::kMillisecond);

void BM_EncodeOnly(benchmark::State &state)
{
    const QList<wm::VaultEntry> entries = wm::VaultStore::decodeIndex(fixture().bytes);
    for (auto _ : state)
        benchmark::DoNotOptimize(wm::VaultStore::encodeIndex(entries).size());
}
BENCHMARK(BM_EncodeOnly)->Unit(benchmark::kMillisecond);

} // namespace

