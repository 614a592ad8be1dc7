// Saving a 1 GiB export file through the safe save, beside the floor of that work: a plain
// read-and-write copy of the same bytes in 1 MiB blocks with one fsync. Each run reports both
// figures and their ratio (goal: at most 1.1).
#include "vault/vaultexportdisk.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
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

void BM_SafeSaveBesidePlainCopy(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("export.zip");
    {
        QFile file(source);
        file.open(QIODevice::WriteOnly);
        const QByteArray block(1'048'576, 'x');
        for (qint64 written = 0; written < kBytes; written += block.size())
            file.write(block);
    }
    double saveSeconds = 0;
    double copySeconds = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        wm::VaultExportDisk::save(QUrl::fromLocalFile(source),
                                  QUrl::fromLocalFile(dir.filePath("saved.zip")));
        const Clock::time_point middle = Clock::now();
        plainCopy(source, dir.filePath("copied.zip"));
        const Clock::time_point end = Clock::now();
        saveSeconds += std::chrono::duration<double>(middle - start).count();
        copySeconds += std::chrono::duration<double>(end - middle).count();
        QFile::remove(dir.filePath("copied.zip"));
    }
    state.counters["save_ms"] = 1000 * saveSeconds / state.iterations();
    state.counters["plain_copy_ms"] = 1000 * copySeconds / state.iterations();
    state.counters["ratio"] = saveSeconds / copySeconds;
    state.counters["goal_ratio"] = 1.1;
}
BENCHMARK(BM_SafeSaveBesidePlainCopy)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
