// 1 GiB of a shared file through the sending and receiving crypto: every 4 MiB chunk sealed by
// SharingUploadChunk::sealedChunk (which also writes its cache file, flushed to disk) and opened
// again with SharingCrypto::open. Beside it, in the same iteration and on the same disk, the
// physical limit: raw AES-256-GCM sealing of the same bytes, a write of the same sealed bytes
// with fsync, and raw AES-256-GCM opening. The counter "ratio" (sharing ÷ limit) is the figure
// to watch; the goal is at most 1.2.
#include "core/crypto.h"
#include "core/fileio.h"
#include "sharing/sharingcrypto.h"
#include "sharing/sharingtransfer.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>

using namespace wm;

namespace {

constexpr qint64 fileBytes = SharingCrypto::maxFileSize;
const QString messageID = QStringLiteral("6f1c2a3b-4d5e-4f60-8172-93a4b5c6d7e8");

QByteArray chunkPlaintext()
{
    QByteArray bytes(SharingCrypto::chunkSize, Qt::Uninitialized);
    QRandomGenerator generator(11);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return bytes;
}

double seconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// Sealed chunk with its cache file, then opened, for every chunk of the file.
double sharingPass(const QString &folder, const QByteArray &plain, const QByteArray &key)
{
    const QString source = QDir(folder).filePath(QStringLiteral("source"));
    const auto start = std::chrono::steady_clock::now();
    for (qint64 index = 0; index < SharingCrypto::chunkCount(fileBytes); ++index) {
        const QByteArray sealed =
            SharingUploadChunk::sealedChunk(plain, key, messageID, index, source);
        benchmark::DoNotOptimize(
            SharingCrypto::open(sealed, key, SharingUploadChunk::context(messageID, index)));
    }
    return seconds(std::chrono::steady_clock::now() - start);
}

// Raw AES-256-GCM seal, a write with fsync of the sealed bytes, raw open.
double limitPass(const QString &folder, const QByteArray &plain, const QByteArray &key)
{
    const auto start = std::chrono::steady_clock::now();
    for (qint64 index = 0; index < SharingCrypto::chunkCount(fileBytes); ++index) {
        const QByteArray associated = SharingUploadChunk::context(messageID, index).toUtf8();
        const crypto::SealedBox box = crypto::aesGcmSeal(key, plain, associated);
        const QByteArray combined = box.combined();
        const QByteArray path =
            QFile::encodeName(QDir(folder).filePath(QStringLiteral("raw-%1").arg(index)));
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::write(fd, combined.constData(), combined.size()) != combined.size() ||
            ::fsync(fd) != 0)
            std::abort();
        ::close(fd);
        benchmark::DoNotOptimize(crypto::aesGcmOpen(key, box, associated));
    }
    return seconds(std::chrono::steady_clock::now() - start);
}

void BM_SealedChunksBesideRawGcmAndFsync(benchmark::State &state)
{
    const QByteArray plain = chunkPlaintext();
    const QByteArray key = crypto::randomBytes(32);
    double sharing = 0;
    double limit = 0;
    for (auto _ : state) {
        QTemporaryDir sharingFolder(QDir::currentPath() + QStringLiteral("/bench-sharing-XXXXXX"));
        QTemporaryDir limitFolder(QDir::currentPath() + QStringLiteral("/bench-limit-XXXXXX"));
        const double limitSeconds = limitPass(limitFolder.path(), plain, key);
        const double sharingSeconds = sharingPass(sharingFolder.path(), plain, key);
        state.SetIterationTime(sharingSeconds);
        sharing += sharingSeconds;
        limit += limitSeconds;
    }
    state.SetBytesProcessed(state.iterations() * fileBytes);
    state.counters["sharing_s"] = sharing / double(state.iterations());
    state.counters["limit_s"] = limit / double(state.iterations());
    state.counters["ratio"] = sharing / limit;
}
BENCHMARK(BM_SealedChunksBesideRawGcmAndFsync)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
