// Exporting a large set of files as a stored ZIP (the vault's streaming writer: identity checks,
// CRC-32, headers) beside a plain read-and-write copy of the same bytes, which is the disk's
// limit. The total size is WM_BENCH_ZIP_BYTES (bytes; default 1 GiB) or --zip-bytes=N.
#include "vault/vaultarchive.h"
#include "vault/vaultfilesnapshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>

namespace {

// Read by the fixture only when it is first built, so main must set it before any benchmark runs.
// With the default of 1023 MiB, the fixture writes 16 files: fifteen of 64 MiB and one of 63 MiB.
qint64 g_totalBytes = 1'073'741'824 - 1'048'576; // stays under the archive limit with headers
constexpr qint64 kFileBytes = 64 * 1'048'576;

struct Fixture {
    QTemporaryDir dir;
    QList<wm::VaultArchiveEntry> entries;
    Fixture()
    {
        // One 1 MiB pattern is built once and reused for every file and every write.
        QByteArray block(1'048'576, Qt::Uninitialized);
        for (qsizetype i = 0; i < block.size(); ++i)
            block[i] = char((i * 131) & 0xff);
        int index = 0;
        for (qint64 left = g_totalBytes; left > 0; left -= kFileBytes, ++index) {
            const QString path = dir.path() + QStringLiteral("/src%1.bin").arg(index);
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            // Each file gets min(left, kFileBytes) bytes in 1 MiB writes, and the last write is
            // trimmed when that size isn't a whole number of MiB.
            for (qint64 written = 0; written < std::min(left, kFileBytes); written += block.size())
                file.write(block.constData(),
                           std::min<qint64>(block.size(), std::min(left, kFileBytes) - written));
            file.close();
            entries.append(
                wm::VaultArchiveEntry{{QStringLiteral("file%1.bin").arg(index)},
                                      wm::VaultFileNode::scan(QUrl::fromLocalFile(path)).first()});
        }
    }
};

Fixture &fixture()
{
    // Built on first use, before the timed loop, so writing the files is never timed and both
    // benchmarks read the same files.
    static Fixture instance;
    return instance;
}

void BM_ExportZip(benchmark::State &state)
{
    Fixture &f = fixture();
    const QString out = f.dir.path() + "/export.zip";
    for (auto _ : state) {
        // Each iteration starts with no output file, so it writes a fresh archive rather than
        // adding to an old one.
        QFile::remove(out);
        wm::VaultArchive::write(f.entries, out, {});
    }
    // Only the payload bytes are counted, not the ZIP headers.
    state.SetBytesProcessed(state.iterations() * g_totalBytes);
    QFile::remove(out);
}
BENCHMARK(BM_ExportZip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PlainCopy(benchmark::State &state)
{
    Fixture &f = fixture();
    const QString out = f.dir.path() + "/copy.bin";
    QByteArray buffer(1'048'576, Qt::Uninitialized);
    for (auto _ : state) {
        QFile::remove(out);
        // All entries are joined end to end into one file, so the copy moves the same bytes as the
        // archive's payload.
        wm::VaultFileHandle target = wm::VaultFileSnapshot::createDestination(out);
        for (const wm::VaultArchiveEntry &entry : f.entries) {
            wm::VaultFileHandle source = wm::VaultFileSnapshot::openSource(*entry.source);
            for (qint64 got = source.readInto(buffer.data(), buffer.size()); got > 0;
                 got = source.readInto(buffer.data(), buffer.size()))
                target.writeAll(buffer.constData(), got);
        }
        // Flushing inside the loop counts the write to disk in each timed iteration.
        target.synchronize();
    }
    state.SetBytesProcessed(state.iterations() * g_totalBytes);
    QFile::remove(out);
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The command line is read after the environment, so --zip-bytes wins; text that doesn't parse
    // gives 0, and then no files are made.
    if (const QByteArray env = qgetenv("WM_BENCH_ZIP_BYTES"); !env.isEmpty())
        g_totalBytes = env.toLongLong();
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--zip-bytes=", 12) == 0)
            g_totalBytes = QByteArray(argv[i] + 12).toLongLong();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
