// Preparing and uploading a 256 MiB public link through the public-link model, against the
// link requests answered in-process. Beside it, in the same run, its limit: the passes the
// model cannot avoid, run raw over a memory buffer of the same bytes: SHA-256 of the file twice
// (the manifest's digest at creation, the snapshot check before the upload), AES-256-GCM
// sealing of every chunk and SHA-256 of every sealed chunk (its digest header). The counter
// "ratio" (model ÷ limit) is the figure to watch; the goal is at most 1.3.
#include "benchlimit.h"
#include "core/crypto.h"
#include "inprocesslinkservice.h"
#include "links/model/publiclinkmodel.h"
#include "sharing/sharingidentitystore.h"
#include "sharing/sharingmodel.h"
#include "support/fakesecretstore.h"
#include "support/fakesharingservice.h"
#include "support/testhelpers.h"

#include <QFile>
#include <QTemporaryDir>

using namespace wm;
using namespace wm::test;

namespace {

constexpr qint64 fileBytes = 256LL * 1024 * 1024;
constexpr qint64 chunk = SharingCrypto::chunkSize;

void BM_CreateLinkBesideRawPasses(benchmark::State &state)
{
    QTemporaryDir dir;
    FakeSharingService identities; // registers the account once; links never reach it
    auto links = std::make_shared<bench::InProcessLinkService>();
    bool inProcess = false;
    FakeSecretStore secrets;
    SharingIdentityStore store{secrets};
    SharingModel::Collaborators c;
    c.loadIdentity = [&] { return store.load(); };
    c.saveIdentity = [&](const SharingIdentity &identity) { store.save(identity); };
    c.removeIdentity = [&] { store.remove(); };
    c.makeAPI = [&](const QString &token) {
        return inProcess ? bench::InProcessLinkService::client(links, token)
                         : SharingAPI(token, identities.origin(), SharingAPI::defaultTransport());
    };
    SharingModel sharing(dir.filePath("Sharing"), c);
    waitForResult(sharing.prepareIdentity(), 600'000);
    inProcess = true;
    PublicLinkModel model(sharing, dir.filePath("Sharing"), [&](const QString &token) {
        return bench::InProcessLinkService::client(links, token);
    });

    QByteArray bytes;
    for (qint64 i = 0; i < fileBytes / chunk; ++i)
        bytes += crypto::randomBytes(chunk);
    const QString source = dir.filePath("big.bin");
    {
        QFile file(source);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
    const QByteArray key = crypto::randomBytes(32);

    bench::runBesideLimit(
        state,
        [&] {
            waitForResult(model.createLink(source), 600'000);
            if (model.error() || model.links().size() != 1 || !model.links()[0].ready) {
                state.SkipWithError(model.error().value_or("no ready link").toStdString().c_str());
                return;
            }
            state.PauseTiming();
            waitForResult(model.revoke(model.links()[0]), 600'000);
            state.ResumeTiming();
        },
        [&] {
            benchmark::DoNotOptimize(crypto::sha256(bytes));
            benchmark::DoNotOptimize(crypto::sha256(bytes));
            for (qint64 offset = 0; offset < fileBytes; offset += chunk) {
                const QByteArray sealed =
                    SharingCrypto::seal(bytes.mid(offset, chunk), key, QStringLiteral("c"));
                benchmark::DoNotOptimize(SharingCrypto::sha256Hex(sealed));
            }
        });
}

} // namespace

BENCHMARK(BM_CreateLinkBesideRawPasses)->Unit(benchmark::kMillisecond)->Iterations(1);
