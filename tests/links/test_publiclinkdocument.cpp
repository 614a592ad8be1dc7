// docs/sharing.md, section "8. Public links", against the code: its frozen labels and every
// value of its worked example.
#include "core/base64.h"
#include "core/crypto.h"
#include "core/jsoncoding.h"
#include "links/model/publiclinkfiles.h"
#include "links/publiclinkcapability.h"
#include "sharing/sharingcrypto.h"
#include "support/protocoldocument.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace wm;

namespace {

// Loads the sharing document at the path given by the WM_SHARING_DOC build definition. It collects
// the name-value pairs of the public links section for each test.
class PublicLinkDocument : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile file(QStringLiteral(WM_SHARING_DOC));
        // ASSERT inside SetUp stops the test, so no test goes on to read values from an empty
        // document.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << WM_SHARING_DOC;
        document = QString::fromUtf8(file.readAll());
        values = test::sectionValues(document, QStringLiteral("8. Public links"));
    }
    // A name absent from the section fails the test but still returns an empty string, so the
    // remaining checks also run and report.
    QString value(const char *name) const
    {
        EXPECT_TRUE(values.contains(QString::fromUtf8(name))) << name;
        return values.value(QString::fromUtf8(name));
    }
    // Values marked (hex) are read as hex digits into raw bytes.
    QByteArray hex(const char *name) const { return QByteArray::fromHex(value(name).toLatin1()); }

    QString document;
    QMap<QString, QString> values;
};

TEST_F(PublicLinkDocument, FrozenLabelsAreTheCodes)
{
    const struct {
        const char *name;
        const char *label;
    } rows[] = {{"Link context label", PublicLinkCapability::contextLabel},
                {"Manifest part label", PublicLinkCapability::manifestPart},
                {"Chunk part label", PublicLinkCapability::chunkLabel},
                {"Local link record label", PublicLinkRecordCodec::label}};
    // Each label must appear as a table row holding its name, the label in backticks and its
    // length. A changed label and a stale length in the document both fail here.
    for (const auto &row : rows) {
        const QString line = QStringLiteral("| %1 | `%2` | %3 |")
                                 .arg(QString::fromUtf8(row.name), QString::fromUtf8(row.label))
                                 .arg(qstrlen(row.label));
        EXPECT_TRUE(document.contains(line)) << line.toStdString();
    }
}

TEST_F(PublicLinkDocument, WorkedExampleSealsAndOpensTheSame)
{
    PublicLinkCapability capability;
    capability.id = value("link.id");
    // The token is built from its documented bytes and then compared with the documented text,
    // which also checks the Base64 step.
    capability.token = base64::encodeUrl(hex("link.token (hex)"));
    capability.key = hex("link.key (hex)");
    EXPECT_EQ(capability.token, value("link.token"));
    EXPECT_EQ(capability.url().toString(), value("link.url"));
    EXPECT_EQ(PublicLinkCapability::parse(value("link.url")), capability);

    PublicLinkManifest manifest;
    manifest.id = capability.id;
    manifest.name = QStringLiteral("hello.txt");
    manifest.typeIdentifier = QStringLiteral("public.plain-text");
    manifest.mimeType = QStringLiteral("text/plain");
    manifest.byteCount = 5;
    manifest.chunkCount = 1;
    manifest.sha256 = SharingCrypto::sha256Hex("hello");
    // The manifest's JSON bytes must match the document byte for byte, key order and spacing
    // included.
    EXPECT_EQ(manifest.toJsonBytes(), value("manifest").toUtf8());

    const QString manifestContext =
        capability.context(QLatin1String(PublicLinkCapability::manifestPart));
    EXPECT_EQ(manifestContext, value("manifest.context"));
    // Sealing with the documented nonce makes the output fixed, so the combined box can be
    // compared with the document. Opening it must then give back the same manifest.
    const QByteArray manifestBox = crypto::aesGcmSeal(capability.key, manifest.toJsonBytes(),
                                                      manifestContext.toUtf8(),
                                                      hex("manifest.nonce (hex)"))
                                       .combined();
    EXPECT_EQ(base64::encode(manifestBox), value("encryptedManifest"));
    EXPECT_EQ(PublicLinkManifest::fromJsonBytes(
                  SharingCrypto::open(manifestBox, capability.key, manifestContext)),
              manifest);

    const QString chunkContext = capability.context(PublicLinkCapability::chunkPart(0));
    EXPECT_EQ(chunkContext, value("chunk.context"));
    const QByteArray chunkBox = crypto::aesGcmSeal(capability.key, value("chunk.plaintext").toUtf8(),
                                                   chunkContext.toUtf8(), hex("chunk.nonce (hex)"))
                                    .combined();
    EXPECT_EQ(chunkBox.toHex(), value("chunk.sealed (hex)").toLatin1());
    EXPECT_EQ(SharingCrypto::open(chunkBox, capability.key, chunkContext), "hello");
    // The X-Chunk-SHA256 value is the digest of the sealed chunk, not of its plaintext.
    EXPECT_EQ(SharingCrypto::sha256Hex(chunkBox), value("chunk.X-Chunk-SHA256"));

    // The checkpoint's fingerprint is the SHA-256 of the sealed manifest, with one chunk counted
    // for this one-chunk file.
    EXPECT_EQ(json::encode(PublicLinkCheckpoint{SharingCrypto::sha256Hex(manifestBox), 1}.toJson()),
              value("checkpoint").toUtf8());
}

} // namespace
