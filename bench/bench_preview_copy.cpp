// A working copy of a large file (descriptor opened without following links, bounded read,
// exclusive 0600 target, verification) beside a plain read-and-write copy of the same bytes,
// which is the disk's limit. Both run in every iteration; "ratio" is working copy / plain copy.
// The size is WM_BENCH_COPY_BYTES (bytes; default 1 GiB) or --copy-bytes=N.
#include "benchcopy.h"
#include "preview/clipactionfile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

qint64 g_bytes = 1'073'741'824;

struct Fixture {
    QTemporaryDir dir;
    QString source;
    Fixture() : source(dir.path() + QStringLiteral("/source.bin"))
    {
        wm::bench::writeSource(source, g_bytes);
    }
};

Fixture &fixture()
{
    static Fixture instance;
    return instance;
}

void BM_WorkingCopy(benchmark::State &state)
{
    Fixture &f = fixture();
    const QString root = f.dir.path() + QStringLiteral("/WrenmantlePreviewActions");
    wm::bench::compareWithPlainCopy(
        state, f.source, f.dir.path() + QStringLiteral("/plain.bin"), g_bytes, [&] {
            const wm::ClipActionFile copy = wm::ClipActionFile::makeCopy(f.source, root);
            return std::function<void()>([copy] { copy.discard(); });
        });
}
BENCHMARK(BM_WorkingCopy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    g_bytes = wm::bench::copyBytes(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
