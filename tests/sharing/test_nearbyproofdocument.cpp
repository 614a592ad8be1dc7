// docs/sharing.md, section 7: the nearby proof's frozen labels and its worked example, checked
// against the prover and the verifier's own functions.
#include "core/base64.h"
#include "core/crypto.h"
#include "sharing/nearbysharingproof.h"
#include "support/protocoldocument.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace wm;

namespace {

// Checks that the nearby proof's labels and worked example in the sharing document match the code.
// The document is read from the path in WM_SHARING_DOC, and the test looks for literal table rows.
// test::sectionValues gives the named values of section 7. From these values the test rebuilds the
// prover identity, the challenge frame, the proof key, the proof message and the answer frame, and
// compares each with the documented hex or text.
QString nearbySharingDocument()
{
    QFile file(QStringLiteral(WM_SHARING_DOC));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(NearbyProofDocument, LabelsAndWorkedExampleAreTheCodes)
{
    const QString document = nearbySharingDocument();
    // An empty string means the file could not be read, so the path is printed.
    ASSERT_FALSE(document.isEmpty()) << WM_SHARING_DOC;
    // The whole table row must match literally, including the length column after the label.
    EXPECT_TRUE(document.contains(QStringLiteral("| Nearby proof label (HKDF info) | `%1` | 20 |")
                                      .arg(QLatin1String(NearbySharingProof::proofLabel))));
    EXPECT_TRUE(document.contains(QStringLiteral("| Nearby proof prefix | `%1` | 7 |")
                                      .arg(QLatin1String(NearbySharingProof::proofPrefix))));

    const QMap<QString, QString> values =
        test::sectionValues(document, QStringLiteral("7. Nearby identity proof"));
    // Records a failure for a missing name but still returns an empty string, so the test carries
    // on and the comparisons that follow fail too.
    const auto value = [&](const char *name) {
        EXPECT_TRUE(values.contains(QString::fromUtf8(name))) << name;
        return values.value(QString::fromUtf8(name));
    };
    const auto hex = [&](const char *name) {
        return QByteArray::fromHex(value(name).toLatin1());
    };

    SharingIdentity prover;
    prover.user.id = value("prover.userID");
    prover.user.publicKey = value("prover.publicKey");
    prover.privateKey = crypto::SecretBytes(hex("prover.privateKey (hex)"));
    // The documented public key must be the one derived from the documented private key.
    EXPECT_EQ(base64::encode(*crypto::x25519PublicKey(prover.privateKey.bytes())),
              prover.user.publicKey);
    const QByteArray verifierKey = hex("verifier.privateKey (hex)");
    const QString nonce = value("nonce");

    // The challenge the verifier sends, as a frame.
    const QByteArray challenge = value("challenge").toUtf8();
    EXPECT_EQ(NearbySharingProof::framed(challenge), hex("challenge.frame (hex)"));
    // The challenge text must carry the verifier's public key, Base64-encoded from the documented
    // private key.
    EXPECT_TRUE(challenge.contains(base64::encode(*crypto::x25519PublicKey(verifierKey)).toUtf8()));

    // Both sides arrive at the same key; the prover's answer is the documented frame.
    const QByteArray key =
        NearbySharingProof::proofKey(verifierKey, prover.user.publicKey, nonce);
    EXPECT_EQ(key, hex("proofKey (hex)"));
    EXPECT_EQ(NearbySharingProof::proofMessage(prover.user.id, nonce),
              value("proof.message").toUtf8());
    const std::optional<QByteArray> answer = NearbySharingProof::answer(prover, challenge);
    // An assert, because the answer is dereferenced below.
    ASSERT_TRUE(answer);
    EXPECT_EQ(NearbySharingProof::framed(*answer), hex("answer.frame (hex)"));
    EXPECT_TRUE(crypto::isValidHmacSha256(
        key, NearbySharingProof::proofMessage(prover.user.id, nonce), *answer));
}
