// Downloading a 256 MiB public link through the public-link model's download engine, from the
// link requests answered in-process. Beside it, in the same run, its limit: raw AES-256-GCM
// opening of the same sealed chunks, one SHA-256 pass over the file, and a plain write with one
// fdatasync per 4 MiB. The counter "ratio" (model ÷ limit) is the figure to watch; the goal is
// at most 1.3.
#include "benchlimit.h"
#include "core/base64.h"
#include "core/localizedtext.h"
#include "linkbench.h"
#include "sharing/sharingfiletransfer.h"
#include "support/testhelpers.h"

#include <QFile>
#include <fcntl.h>
#include <unistd.h>

using namespace wm;
using namespace wm::test;
using bench::LinkBench;

namespace {

void BM_DownloadBesideRawPasses(benchmark::State &state)
{
    LinkBench b;
    PublicLinkModel &model = *b.model;

    // The link as its owner would have published it.
    PublicLinkCapability capability = PublicLinkCapability::generate();
    QList<QByteArray> boxes;
    crypto::Sha256Stream digest;
    for (qint64 index = 0; index < LinkBench::chunkCount; ++index) {
        const QByteArray plain = b.fileChunk(index);
        digest.update(plain);
        boxes.append(SharingCrypto::seal(plain, capability.key,
                                         capability.context(PublicLinkCapability::chunkPart(index))));
        b.links->serve(capability.id, index, boxes.last());
    }
    PublicLinkManifest manifest;
    manifest.id = capability.id;
    manifest.name = QStringLiteral("big.bin");
    manifest.typeIdentifier = QStringLiteral("public.data");
    manifest.mimeType = QStringLiteral("application/octet-stream");
    manifest.byteCount = LinkBench::fileBytes;
    manifest.chunkCount = LinkBench::chunkCount;
    manifest.sha256 = QString::fromLatin1(digest.finish().toHex());
    PublicLinkRemote remote;
    remote.id = capability.id;
    remote.encryptedManifest = base64::encode(SharingCrypto::seal(
        manifest.toJsonBytes(), capability.key,
        capability.context(QLatin1String(PublicLinkCapability::manifestPart))));
    remote.byteCount = manifest.byteCount;
    remote.chunkCount = manifest.chunkCount;
    remote.status = QStringLiteral("ready");
    b.links->links.insert(capability.id, remote);

    const QString floorFile = b.dir.filePath("floor.bin");
    bench::runBesideLimit(
        state,
        [&] {
            waitForResult(model.download(capability), 600'000);
            if (model.error() || model.status() != tr8("下载完成")) {
                state.SkipWithError(model.error().value_or("not finished").toStdString().c_str());
                return;
            }
            state.PauseTiming();
            SharingFiles::removeTree(model.downloadFolder(capability.id));
            state.ResumeTiming();
        },
        [&] {
            const int fd = ::open(QFile::encodeName(floorFile).constData(),
                                  O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            crypto::Sha256Stream whole;
            for (qint64 index = 0; index < qint64(boxes.size()); ++index) {
                const QByteArray plain = SharingCrypto::open(
                    boxes[index], capability.key,
                    capability.context(PublicLinkCapability::chunkPart(index)));
                whole.update(plain);
                benchmark::DoNotOptimize(::write(fd, plain.constData(), size_t(plain.size())));
                ::fdatasync(fd);
            }
            benchmark::DoNotOptimize(whole.finish());
            ::close(fd);
        });
}

} // namespace

BENCHMARK(BM_DownloadBesideRawPasses)->Unit(benchmark::kMillisecond)->Iterations(1);
