// A request to the external-open store (pruning and counting 31 kept entries, receipt, working
// copy) for a large file beside a plain read-and-write copy of the same bytes, which is the
// disk's limit. Both run in every iteration, in alternating order; "ratio" is store request /
// plain copy. The size is WM_BENCH_COPY_BYTES (bytes; default 1 GiB) or --copy-bytes=N.
#include "benchcopy.h"
#include "preview/clipexternalopenstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>

namespace {

qint64 g_bytes = 1'073'741'824;

struct Fixture {
    QTemporaryDir dir;
    QString source;
    QString root;
    Fixture()
        : source(dir.path() + QStringLiteral("/source.bin")),
          root(dir.path() + QStringLiteral("/ExternalOpen"))
    {
        wm::bench::writeSource(source, g_bytes);
        // 31 kept entries of one small file each, made today for a running application.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < 31; ++i) {
            const QString folder = root + QLatin1Char('/') +
                                   QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            QDir().mkpath(folder + QStringLiteral("/Files"));
            QFile copy(folder + QStringLiteral("/Files/kept.txt"));
            copy.open(QIODevice::WriteOnly);
            copy.write("kept");
            QFile receipt(folder + QStringLiteral("/receipt.json"));
            receipt.open(QIODevice::WriteOnly);
            receipt.write(wm::ClipExternalOpenStore::Receipt{
                QStringLiteral("viewer.desktop"),
                wm::ClipExternalOpenStore::secondsSinceReferenceDate(now),
                QStringLiteral("kept.txt")}
                              .toJson());
        }
    }
};

Fixture &fixture()
{
    static Fixture instance;
    return instance;
}

void BM_PrepareCopy(benchmark::State &state)
{
    Fixture &f = fixture();
    const wm::ClipExternalOpenStore store(f.root, 2 * g_bytes, 32);
    wm::bench::compareWithPlainCopy(
        state, f.source, f.dir.path() + QStringLiteral("/plain.bin"), g_bytes, [&] {
            const wm::ClipActionFile copy = store.prepareCopyNow(
                f.source, QStringLiteral("viewer.desktop"), {QStringLiteral("viewer.desktop")},
                QDateTime::currentDateTimeUtc());
            return std::function<void()>([copy] { copy.discard(); }); // back to 31 entries
        });
}
BENCHMARK(BM_PrepareCopy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    g_bytes = wm::bench::copyBytes(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
