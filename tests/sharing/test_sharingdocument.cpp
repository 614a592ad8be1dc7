// docs/sharing.md against the code: its frozen labels and every value of its worked example.
#include "core/base64.h"
#include "core/crypto.h"
#include "core/jsoncoding.h"
#include "core/jsonfast.h"
#include "sharing/accountrecovery.h"
#include "sharing/sharingcrypto.h"
#include "sharing/sharinglabels.h"
#include "sharing/sharingrecords.h"
#include "sharing/sharingtransfer.h"
#include "support/protocoldocument.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace wm;

namespace {

// Reads the document at the path given by WM_SHARING_DOC; an unreadable file gives an empty
// string, which SetUp turns into a failure.
QString sharingDocument()
{
    QFile file(QStringLiteral(WM_SHARING_DOC));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class SharingDocument : public ::testing::Test {
protected:
    void SetUp() override
    {
        document = sharingDocument();
        ASSERT_FALSE(document.isEmpty()) << WM_SHARING_DOC;
        // sectionValues collects the named values of the worked-example section, keyed by the
        // names the document gives them.
        values = test::sectionValues(document, QStringLiteral("5. Worked example"));
    }
    // A name missing from the section fails the test but still returns an empty string, so the
    // test goes on and reports every other mismatch.
    QString value(const char *name) const
    {
        const QString key = QString::fromUtf8(name);
        EXPECT_TRUE(values.contains(key)) << name;
        return values.value(key);
    }
    // Reads a value written in hexadecimal as raw bytes.
    QByteArray hex(const char *name) const { return QByteArray::fromHex(value(name).toLatin1()); }

    QString document;
    QMap<QString, QString> values;
};

} // namespace

TEST_F(SharingDocument, FrozenLabelsAreTheCodes)
{
    const struct {
        const char *name;
        const char *label;
    } rows[] = {{"Pair key label (HKDF info)", SharingLabels::pairKey},
                {"Chunk context label", SharingLabels::chunk},
                {"Manifest context label", SharingLabels::manifest},
                {"Recovery context label", SharingLabels::recovery},
                {"Local-links key label (HKDF info)", SharingLabels::localLinks}};
    // Each label must appear as a table row holding its name, the label in backticks and the
    // label's length in bytes. A change to either the code or the document breaks the test.
    for (const auto &row : rows) {
        const QString line = QStringLiteral("| %1 | `%2` | %3 |")
                                 .arg(QString::fromUtf8(row.name), QString::fromUtf8(row.label))
                                 .arg(qstrlen(row.label));
        EXPECT_TRUE(document.contains(line)) << line.toStdString();
    }
}

TEST_F(SharingDocument, WorkedExampleOpensAndSealsTheSame)
{
    // Identities and the pair key, from both ends.
    const QByteArray alice = hex("alice.privateKey (hex)");
    const QByteArray bob = hex("bob.privateKey (hex)");
    EXPECT_EQ(base64::encode(*crypto::x25519PublicKey(alice)), value("alice.publicKey"));
    EXPECT_EQ(base64::encode(*crypto::x25519PublicKey(bob)), value("bob.publicKey"));
    const QString messageID = value("messageID");
    // The document's shared secret is checked on its own, before pairKey runs it through HKDF with
    // the message id as salt text.
    EXPECT_EQ(crypto::x25519SharedSecret(alice, *base64::decodeStrict(value("bob.publicKey")))
                  ->bytes()
                  .toHex(),
              value("sharedSecret (hex)").toLatin1());
    const QByteArray pairKey = SharingCrypto::pairKey(alice, value("bob.publicKey"), messageID);
    EXPECT_EQ(pairKey.toHex(), value("pairKey (hex)").toLatin1());
    // Bob must reach the same key from his private key and Alice's public key.
    EXPECT_EQ(SharingCrypto::pairKey(bob, value("alice.publicKey"), messageID), pairKey);

    // The manifest.
    const QString manifestContext = QLatin1String(SharingLabels::manifest) + messageID;
    EXPECT_EQ(value("manifest.context"), manifestContext);
    const QByteArray manifestBox = *base64::decodeStrict(value("encryptedManifest"));
    const QByteArray manifest = SharingCrypto::open(manifestBox, pairKey, manifestContext);
    EXPECT_EQ(manifest, value("manifest").toUtf8());
    EXPECT_EQ(ShareManifest::fromJson(json::decodeObject(manifest)),
              (ShareManifest{"photo.jpg", 5, "public.jpeg"}));
    // Sealing again with the document's nonce must rebuild the box byte for byte, so the box is
    // fixed by key, plaintext, context and nonce.
    EXPECT_EQ(
        crypto::aesGcmSeal(pairKey, manifest, manifestContext.toUtf8(), hex("manifest.nonce (hex)"))
            .combined(),
        manifestBox);

    // The chunk.
    const QString chunkContext = SharingUploadChunk::context(messageID, 0);
    EXPECT_EQ(value("chunk.context"), chunkContext);
    const QByteArray chunkBox = hex("chunk.sealed (hex)");
    EXPECT_EQ(SharingCrypto::open(chunkBox, pairKey, chunkContext),
              value("chunk.plaintext").toUtf8());
    EXPECT_EQ(crypto::aesGcmSeal(pairKey, value("chunk.plaintext").toUtf8(), chunkContext.toUtf8(),
                                 hex("chunk.nonce (hex)"))
                  .combined(),
              chunkBox);
    // The chunk hash is taken over the sealed box, not the plaintext.
    EXPECT_EQ(SharingCrypto::sha256Hex(chunkBox), value("chunk.X-Chunk-SHA256"));

    // The recovery vault.
    const QString code = value("recoveryCode");
    EXPECT_EQ(AccountRecovery::parseCode(code), hex("recovery.key (hex)"));
    const QString context =
        AccountRecovery::context(value("projectID"), value("providerUID"), value("identityID"));
    EXPECT_EQ(context, value("recovery.context"));
    // The recovery context holds the provider UID with its slash written as \/.
    EXPECT_TRUE(context.contains(QStringLiteral("uid\\/42")));
    // The stored vault is the Base64 of the envelope's JSON text.
    EXPECT_EQ(base64::encode(value("vault.envelope").toUtf8()), value("encryptedVault"));
    const SharingIdentity opened = AccountRecovery::open(
        {value("identityID"), value("encryptedVault"), QStringLiteral("a@example.com"), {}}, code,
        value("projectID"), value("providerUID"));
    EXPECT_EQ(opened.user.id, value("identityID"));
    EXPECT_EQ(opened.user.publicKey, value("alice.publicKey"));
    EXPECT_EQ(opened.privateKey.bytes(), alice);
    EXPECT_TRUE(opened.registered);
    SharingIdentity plain = opened;
    plain.accountRecovery.reset();
    // With its account-recovery part removed, the opened identity must serialise to exactly the
    // document's vault plaintext. Sealing that under the recovery key, context and nonce must give
    // the envelope's ciphertext field.
    EXPECT_EQ(plain.toJsonBytes(), value("vault.plaintext").toUtf8());
    const QByteArray ciphertext =
        json::fast::GenericFields(json::decodeObject(value("vault.envelope").toUtf8()))
            .requireBytes("ciphertext");
    EXPECT_EQ(crypto::aesGcmSeal(hex("recovery.key (hex)"), plain.toJsonBytes(), context.toUtf8(),
                                 hex("vault.nonce (hex)"))
                  .combined(),
              ciphertext);
}
