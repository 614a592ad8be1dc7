// Preparing and uploading a 256 MiB public link through the public-link model, against the
// link requests answered in-process. Beside it, in the same run, its limit: the passes the
// model cannot avoid, run raw over a memory buffer of the same bytes: SHA-256 of the file twice
// (the manifest's digest at creation, the snapshot check before the upload), AES-256-GCM
// sealing of every chunk and SHA-256 of every sealed chunk (its digest header). The counter
// "ratio" (model ÷ limit) is the figure to watch; the goal is at most 1.3.
//
// Measured on two processors (medians of 7 single runs): 0.98 quiet and 0.99 with both
// processors busy with other work, single runs 0.79 to 1.32. The wall ratio moves from run to run,
// more so under load (other series gave medians 1.07 quiet and 0.86 to 1.25 loaded, single runs
// up to 1.61): the model copies the file on one thread while it hashes the copy on another, and
// how a busy scheduler shares the two processors between those threads, the load and the
// single-threaded limit decides the wall time. "all_cpu_ratio", the CPU time of all threads over
// the limit's, is steadier: 1.06 to 1.25. What the model spends above the limit is the passes
// the limit does not make: the snapshot copy of the file (read and written through the page
// cache), its read-back for the digest, the read of every chunk from the snapshot, the first
// digest read from the file, and every sealed chunk written to its cache file.
//
// The model also writes every sealed chunk to its cache file before the chunk is sent (so that
// a retry sends the very same bytes); the file is flushed to disk only when a refused request
// leaves it behind. "disk_ms" times what flushing every one would cost, on the same volume
// between the runs and outside both timings (4 MiB written and flushed 64 times), and
// "ratio_with_disk" puts the model beside the limit plus it.
#include "benchlimit.h"
#include "linkbench.h"
#include "sharing/sharingidentitystore.h"
#include "support/fakesecretstore.h"
#include "support/fakesharingservice.h"
#include "support/testhelpers.h"

#include <QFile>
#include <fcntl.h>
#include <unistd.h>

using namespace wm;
using namespace wm::test;
using bench::LinkBench;

namespace {

void BM_CreateLinkBesideRawPasses(benchmark::State &state)
{
    FakeSharingService identities; // registers the account once; links never reach it
    FakeSecretStore secrets;
    SharingIdentityStore store{secrets};
    SharingModel::Collaborators c;
    c.loadIdentity = [&] { return store.load(); };
    c.saveIdentity = [&](const SharingIdentity &identity) { store.save(identity); };
    c.removeIdentity = [&] { store.remove(); };
    LinkBench b(c, [&](const QString &token) {
        return SharingAPI(token, identities.origin(), SharingAPI::defaultTransport());
    });
    waitForResult(b.sharing->prepareIdentity(), 600'000);
    b.registering = false;
    PublicLinkModel &model = *b.model;

    QByteArray bytes;
    for (qint64 i = 0; i < LinkBench::chunkCount; ++i)
        bytes += b.fileChunk(i);
    const QString source = b.dir.filePath("big.bin");
    {
        QFile file(source);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
    const QByteArray key = crypto::randomBytes(32);

    double diskSeconds = 0;
    const QByteArray diskFile = QFile::encodeName(b.dir.filePath("disk.bin"));
    bench::runBesideLimit(
        state,
        [&] {
            waitForResult(model.createLink(source), 600'000);
            if (model.error() || model.links().size() != 1 || !model.links()[0].ready)
                state.SkipWithError(model.error().value_or("no ready link").toStdString().c_str());
        },
        [&] {
            benchmark::DoNotOptimize(crypto::sha256(bytes));
            benchmark::DoNotOptimize(crypto::sha256(bytes));
            for (qint64 offset = 0; offset < LinkBench::fileBytes; offset += LinkBench::chunk) {
                // The chunk where it lies in the buffer, not a copy of it.
                const QByteArray sealed = SharingCrypto::seal(
                    QByteArray::fromRawData(bytes.constData() + offset, LinkBench::chunk), key,
                    QStringLiteral("c"));
                benchmark::DoNotOptimize(SharingCrypto::sha256Hex(sealed));
            }
        },
        true,
        [&] {
            if (!model.links().isEmpty())
                waitForResult(model.revoke(model.links()[0]), 600'000);
            // The same bytes written and flushed chunk by chunk on the same volume.
            const auto start = std::chrono::steady_clock::now();
            for (qint64 offset = 0; offset < LinkBench::fileBytes; offset += LinkBench::chunk) {
                const int fd =
                    ::open(diskFile.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                benchmark::DoNotOptimize(
                    ::write(fd, bytes.constData() + offset, size_t(LinkBench::chunk)));
                ::fsync(fd);
                ::close(fd);
            }
            diskSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                               .count();
        });
    const double runs = double(state.iterations());
    const double workMs = state.counters["ratio"] * state.counters["limit_ms"];
    state.counters["disk_ms"] = diskSeconds / runs * 1000.0;
    state.counters["ratio_with_disk"] =
        workMs / (state.counters["limit_ms"] + state.counters["disk_ms"]);
}

} // namespace

BENCHMARK(BM_CreateLinkBesideRawPasses)->Unit(benchmark::kMillisecond)->Iterations(1);
