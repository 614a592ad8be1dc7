// Snapshot and plan over 10,000 cache files: the work of one cache maintenance gathering.
#include "cache/cachefiledisk.h"
#include "cache/cacheplanner.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace wm;

namespace {

// With 100 files in each of 100 folders the snapshot holds 10,000 files, the same product
// candidatesOf reserves for.
constexpr int folderCount = 100;
constexpr int filesPerFolder = 100;

// 100 folders of 100 small files each under "cache" of a temporary folder, made once.
const QTemporaryDir &cacheFolder()
{
    // Both statics are set up on the first call only, so every benchmark in the run shares one
    // tree, written once; the QTemporaryDir deletes it when the program ends.
    static QTemporaryDir dir;
    static const bool made = [] {
        // The files sit under "cache" inside the temporary folder, which is why each benchmark
        // asks the disk layer for {"cache"} under dir.path().
        const QByteArray base = QFile::encodeName(dir.path()) + "/cache";
        ::mkdir(base.constData(), 0700);
        for (int f = 0; f < folderCount; ++f) {
            const QByteArray folder = base + "/" + QByteArray::number(f);
            ::mkdir(folder.constData(), 0700);
            for (int i = 0; i < filesPerFolder; ++i) {
                const QByteArray file = folder + "/item-" + QByteArray::number(i);
                const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                // Sizes grow with the index, from 64 bytes for item-0 to 163 for item-99: 6,400 +
                // 4,950 = 11,350 bytes per folder, 1,135,000 bytes over all 100 folders.
                const QByteArray content(64 + i, 'x');
                (void)!::write(fd, content.constData(), size_t(content.size()));
                ::close(fd);
            }
        }
        // The value is never used; it only makes the lambda run once as a static initializer.
        return true;
    }();
    (void)made;
    return dir;
}

// Flattens the two-level snapshot into one candidate per file, named "folder/file" (for example
// "3/item-7"), with the file's byte count and activity from the snapshot and false as the last
// field.
QList<CacheCandidate> candidatesOf(const CacheFileDisk::Tree &tree)
{
    QList<CacheCandidate> candidates;
    // Reserving the full 10,000 up front keeps list growth out of the measured time.
    candidates.reserve(folderCount * filesPerFolder);
    for (const auto &[folderName, folder] : tree.children) {
        for (const auto &[fileName, file] : folder.children) {
            candidates.append(CacheCandidate{QString::fromLatin1(folderName + '/' + fileName),
                                             file.bytes, file.activity, false});
        }
    }
    return candidates;
}

const CachePolicy policy{CachePolicy::minimumCapacityBytes, true, CacheRetention::sevenDays};

// Times only the disk walk: each iteration builds a fresh snapshot of all 10,000 files.
void BM_SnapshotTenThousandFiles(benchmark::State &state)
{
    const QString root = cacheFolder().path();
    for (auto _ : state) {
        auto tree = CacheFileDisk::tree({"cache"}, root);
        benchmark::DoNotOptimize(tree);
    }
}
BENCHMARK(BM_SnapshotTenThousandFiles)->Unit(benchmark::kMillisecond);

void BM_PlanTenThousandCandidates(benchmark::State &state)
{
    // The snapshot, the conversion and the clock reading happen once, before timing, so the loop
    // times planning alone and every iteration plans identical input.
    const auto tree = CacheFileDisk::tree({"cache"}, cacheFolder().path());
    const QList<CacheCandidate> candidates = candidatesOf(*tree);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (auto _ : state) {
        auto plan = CachePlanner::plan(candidates, policy, now, false);
        benchmark::DoNotOptimize(plan);
    }
}
BENCHMARK(BM_PlanTenThousandCandidates)->Unit(benchmark::kMillisecond);

// The full gathering per iteration, including candidatesOf and a fresh current time, so it costs
// at least the other two together; its last argument to plan is true, not false.
void BM_SnapshotAndPlan(benchmark::State &state)
{
    const QString root = cacheFolder().path();
    for (auto _ : state) {
        const auto tree = CacheFileDisk::tree({"cache"}, root);
        auto plan =
            CachePlanner::plan(candidatesOf(*tree), policy, QDateTime::currentDateTimeUtc(), true);
        benchmark::DoNotOptimize(plan);
    }
}
BENCHMARK(BM_SnapshotAndPlan)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
