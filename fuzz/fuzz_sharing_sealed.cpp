// What sharing opens or reads from other people. The first byte chooses (modulo 8):
//   0: a manifest box as the service hands it out, opened with a fixed pair key;
//   1: a manifest plaintext, sealed properly first, so the manifest reader sees arbitrary input;
//   2: a chunk box, opened into a buffer of its plaintext's size;
//   3: a recovery vault text as the service returns it, with the right code;
//   4: a recovery vault holding an arbitrary identity text, sealed properly under the code;
//   5: a recovery code as typed;
//   6: nearby proof frames as a peer sends them: the second byte gives the size of the pieces
//      they arrive in; a complete challenge frame is then answered;
//   7: a friend-code link (UTF-8).
// What opens or reads is checked beyond "no crash": a manifest or user writes back to JSON that
// reads to the same value; a vault opens to the identity sealed into it; frames read the same
// whatever pieces they arrive in; refusals carry their sentences.
#include "core/apperror.h"
#include "core/base64.h"
#include "core/cryptoerror.h"
#include "core/jsoncoding.h"
#include "fuzzsupport.h"
#include "sharing/accountrecovery.h"
#include "sharing/nearbyproofexchange.h"
#include "sharing/nearbysharingproof.h"
#include "sharing/sharingcrypto.h"
#include "sharing/sharingidentity.h"
#include "sharing/sharinglabels.h"
#include "sharing/sharingmodel.h"
#include "sharing/sharingrecords.h"

#include <QBuffer>

namespace {

// The values of the worked example in docs/sharing.md, so its boxes open.
const QString messageID = QStringLiteral("6f1c2a3b-4d5e-4f60-8172-93a4b5c6d7e8");
const QString projectID = QStringLiteral("demo-project");
const QString providerUID = QStringLiteral("uid/42");
const QString recoveryCode = QStringLiteral("QEFCQ0RFRkdISUpLTE1OT1BRUlNUVVZXWFlaW1xdXl8");

const QByteArray &pairKey()
{
    static const QByteArray key = QByteArray::fromHex(
        "9c9eccfd0fe1604501685349e10c07aff8aea68929aca04eade572d1067ae7bb");
    return key;
}

QString manifestContext()
{
    return QLatin1String(wm::SharingLabels::manifest) + messageID;
}

void manifest(const QByteArray &box)
{
    const wm::ShareManifest read = wm::ShareManifest::fromJson(
        wm::json::decodeObject(wm::SharingCrypto::open(box, pairKey(), manifestContext())));
    WM_FUZZ_EXPECT(wm::ShareManifest::fromJson(read.toJson()) == read);
}

// Opening in place gives what opening gives, and refuses what it refuses.
void chunk(const QByteArray &box)
{
    const QString context = QLatin1String(wm::SharingLabels::chunk) + messageID + u"/0";
    std::optional<QByteArray> opened;
    try {
        opened = wm::SharingCrypto::open(box, pairKey(), context);
    } catch (const wm::CryptoError &) {
    }
    QByteArray plaintext(std::max<qsizetype>(box.size() - 28, 0), '\0');
    bool openedInPlace = true;
    try {
        wm::SharingCrypto::openInto(box, pairKey(), context, plaintext.data());
    } catch (const wm::CryptoError &) {
        openedInPlace = false;
    }
    WM_FUZZ_EXPECT(opened.has_value() == openedInPlace);
    WM_FUZZ_EXPECT(!opened || *opened == plaintext);
}

const wm::SharingIdentity &identity()
{
    // Alice's, from the vault plaintext of the worked example.
    static const wm::SharingIdentity alice = wm::SharingIdentity::fromJsonBytes(
        R"({"privateKey":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=","registered":true,)"
        R"("token":"TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT","user":{"displayName":"Alice",)"
        R"("id":"0f8e3c1a-5b7d-4e2f-9a6c-1d3b5f7e9a0c","publicKey":)"
        R"("j0DFrbaPJWJK5bIU6nZ6bslNgp09e14a0bpvPiE4KF8=","username":"alice"}})");
    return alice;
}

wm::AccountRecoveryResponse reply(const QString &vault)
{
    wm::AccountRecoveryResponse response;
    response.identityID = identity().user.id;
    response.encryptedVault = vault;
    response.email = QStringLiteral("someone@example.com");
    response.providers = {QStringLiteral("password")};
    return response;
}

void vault(const QString &text)
{
    const wm::SharingIdentity opened =
        wm::AccountRecovery::open(reply(text), recoveryCode, projectID, providerUID);
    WM_FUZZ_EXPECT(opened.user.id.compare(identity().user.id, Qt::CaseInsensitive) == 0);
}

void sealedVault(const QByteArray &plaintext)
{
    const QByteArray key = wm::AccountRecovery::parseCode(recoveryCode);
    const QString id = identity().user.id;
    const QByteArray box = wm::SharingCrypto::seal(
        plaintext, key, wm::AccountRecovery::context(projectID, providerUID, id));
    const QJsonObject envelope{{QStringLiteral("version"), 1},
                               {QStringLiteral("identityID"), id},
                               {QStringLiteral("ciphertext"), wm::base64::encode(box)}};
    vault(wm::base64::encode(wm::json::encode(envelope)));
}

void code(const QByteArray &typed)
{
    const QByteArray key = wm::AccountRecovery::parseCode(QString::fromUtf8(typed));
    WM_FUZZ_EXPECT(key.size() == 32);
    WM_FUZZ_EXPECT(wm::base64::encodeUrl(key) == QString::fromUtf8(typed));
}

wm::NearbyFrameReader::State readFrame(const QByteArray &bytes, qsizetype piece,
                                       wm::NearbyFrameReader &reader, qint64 *consumed)
{
    QByteArray arrived;
    QBuffer device(&arrived);
    device.open(QIODevice::ReadOnly);
    for (qsizetype at = 0; at < bytes.size() && reader.state() ==
                                                    wm::NearbyFrameReader::State::Reading;
         at += piece) {
        const qint64 position = device.pos();
        arrived.append(bytes.mid(at, piece));
        device.seek(position);
        reader.readFrom(device);
    }
    *consumed = device.pos();
    return reader.state();
}

void frames(const QByteArray &input)
{
    if (input.isEmpty())
        return;
    const qsizetype piece = 1 + quint8(input[0]) % 64;
    const QByteArray bytes = input.mid(1);
    wm::NearbyFrameReader whole;
    wm::NearbyFrameReader pieces;
    qint64 wholeRead = 0;
    qint64 piecesRead = 0;
    const auto state = readFrame(bytes, bytes.size() + 1, whole, &wholeRead);
    WM_FUZZ_EXPECT(readFrame(bytes, piece, pieces, &piecesRead) == state);
    WM_FUZZ_EXPECT(pieces.payload() == whole.payload() && piecesRead == wholeRead);
    if (state != wm::NearbyFrameReader::State::Complete)
        return;
    WM_FUZZ_EXPECT(whole.payload() == bytes.mid(4, whole.payload().size()));
    WM_FUZZ_EXPECT(wholeRead == 4 + whole.payload().size()); // never a byte past the frame
    const std::optional<QByteArray> answer = wm::NearbySharingProof::answer(identity(), whole.payload());
    WM_FUZZ_EXPECT(!answer || answer->size() == 32);
}

void friendCode(const QByteArray &text)
{
    const wm::SharingUser user = wm::SharingModel::readFriendCode(QString::fromUtf8(text));
    WM_FUZZ_EXPECT(wm::SharingModel::readFriendCode(wm::SharingModel::friendCodeOf(user)) == user);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const wm::fuzz::Input input = wm::fuzz::split(data, size);
    wm::fuzz::allowingRefusals([&input] {
        wm::fuzz::dispatch(
            input, {manifest,
                    [](const QByteArray &rest) {
                        manifest(wm::SharingCrypto::seal(rest, pairKey(), manifestContext()));
                    },
                    chunk, [](const QByteArray &rest) { vault(QString::fromUtf8(rest)); },
                    sealedVault, code, frames, friendCode});
    });
    return 0;
}
