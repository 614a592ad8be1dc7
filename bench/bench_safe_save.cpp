// Saving a 1 GiB export file through the safe save, and copying it as the vault's save and
// export copy do, each beside the floor of that work: a plain read-and-write copy of the same
// bytes in 1 MiB blocks with one fsync (what `dd bs=1M conv=fsync` does). Each run reports both
// figures and their ratio (goal: at most 1.1 for the safe save, 1.3 for the vault's copy).
#include "benchlimit.h"
#include "vault/vaultexportdisk.h"
#include "vault/vaultfilenode.h"
#include "vault/vaultfilesnapshot.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint64 kBytes = 1'073'741'824;

void plainCopy(const QString &from, const QString &to)
{
    const int source = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    const int target =
        ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    QByteArray block(1'048'576, Qt::Uninitialized);
    for (;;) {
        const ssize_t count = ::read(source, block.data(), size_t(block.size()));
        if (count <= 0)
            break;
        for (ssize_t written = 0; written < count;) {
            const ssize_t step = ::write(target, block.constData() + written, size_t(count - written));
            if (step <= 0)
                break;
            written += step;
        }
    }
    ::fsync(target);
    ::close(source);
    ::close(target);
}

void makeSource(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    const QByteArray block(1'048'576, 'x');
    for (qint64 written = 0; written < kBytes; written += block.size())
        file.write(block);
    // On disk before the first timed copy, so that neither copy pays for writing it back.
    file.flush();
    ::fsync(file.handle());
}

// Runs `copy` (from, to) beside the plain copy, in turn and in alternating order (see
// runBesideLimit). On a disk single copies swing by several times with the writeback of the
// ones before, and so does the median of the pairs' ratios: read the ratio of the totals there,
// and the CPU time of the process ("all_cpu_ratio"), which the disk does not move.
template <typename Copy> void runBesidePlainCopy(benchmark::State &state, double goal, Copy copy)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("export.zip");
    makeSource(source);
    wm::bench::runBesideLimit(
        state, [&] { copy(source, dir.filePath("saved.zip")); },
        [&] { plainCopy(source, dir.filePath("copied.zip")); }, false,
        [&] {
            QFile::remove(dir.filePath("saved.zip"));
            QFile::remove(dir.filePath("copied.zip"));
        });
    state.counters["goal_ratio"] = goal;
}

void BM_SafeSaveBesidePlainCopy(benchmark::State &state)
{
    runBesidePlainCopy(state, 1.1, [](const QString &from, const QString &to) {
        wm::VaultExportDisk::save(QUrl::fromLocalFile(from), QUrl::fromLocalFile(to));
    });
}
BENCHMARK(BM_SafeSaveBesidePlainCopy)->Unit(benchmark::kMillisecond)->Iterations(6);

// The copy a vault save and a single-item export copy make.
void BM_VaultCopyBesidePlainCopy(benchmark::State &state)
{
    runBesidePlainCopy(state, 1.3, [](const QString &from, const QString &to) {
        const wm::VaultFileNode node = wm::VaultFileNode::scan(QUrl::fromLocalFile(from)).first();
        wm::VaultFileSnapshot::copy(node, to);
    });
}
BENCHMARK(BM_VaultCopyBesidePlainCopy)->Unit(benchmark::kMillisecond)->Iterations(6);

} // namespace
