// Public links. The first byte chooses (modulo 5):
//   0: a link's address as pasted or opened (UTF-8);
//   1: the service's record of a link (JSON);
//   2: the owner's own record of a link (JSON, kept on disk);
//   3: a manifest's JSON, checked against a link of its own id, size and chunk count;
//   4: a manifest plaintext, sealed properly under a link's key first, read as the downloader
//      reads it.
// An address that reads is the link its own address reads to; records and manifests write back to
// JSON that reads to the same value; refusals carry their sentences.
#include "core/apperror.h"
#include "core/cryptoerror.h"
#include "core/jsoncoding.h"
#include "fuzzsupport.h"
#include "links/publiclinkcapability.h"
#include "links/publiclinkmanifest.h"
#include "links/publiclinkrecords.h"
#include "sharing/sharingcrypto.h"

namespace {

void address(const QByteArray &text)
{
    const wm::PublicLinkCapability link = wm::PublicLinkCapability::parse(QString::fromUtf8(text));
    WM_FUZZ_EXPECT(link.key.size() == 32);
    WM_FUZZ_EXPECT(wm::PublicLinkCapability::parse(link.url()) == link);
    WM_FUZZ_EXPECT(wm::PublicLinkCapability::parse(link.url().toString()) == link);
    WM_FUZZ_EXPECT(wm::PublicLinkCapability::fromJson(link.toJson()) == link);
}

template <typename Record> void record(const QByteArray &bytes)
{
    const Record read = Record::fromJson(wm::json::decodeObject(bytes));
    WM_FUZZ_EXPECT(Record::fromJson(read.toJson()) == read);
}

void manifest(const QByteArray &bytes)
{
    const wm::PublicLinkManifest read = wm::PublicLinkManifest::fromJsonBytes(bytes);
    WM_FUZZ_EXPECT(wm::PublicLinkManifest::fromJsonBytes(read.toJsonBytes()) == read);
    read.validate(read.id, read.byteCount, read.chunkCount);
    WM_FUZZ_EXPECT(read.byteCount <= 1'073'741'824 && read.sha256.size() == 64);
}

const wm::PublicLinkCapability &capability()
{
    static const wm::PublicLinkCapability link = wm::PublicLinkCapability::generate();
    return link;
}

void sealedManifest(const QByteArray &plaintext)
{
    const QString context = capability().context(QLatin1String(wm::PublicLinkCapability::manifestPart));
    const QByteArray box = wm::SharingCrypto::seal(plaintext, capability().key, context);
    manifest(wm::SharingCrypto::open(box, capability().key, context));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const wm::fuzz::Input input = wm::fuzz::split(data, size);
    wm::fuzz::allowingRefusals([&input] {
        wm::fuzz::dispatch(input, {address, record<wm::PublicLinkRemote>,
                                   record<wm::LocalPublicLink>, manifest, sealedManifest});
    });
    return 0;
}
