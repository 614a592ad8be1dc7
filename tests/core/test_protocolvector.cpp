// The worked example of docs/protocol.md is what the companion app's developers test against:
// this test reads it from the document itself and checks it against the desktop's code, so the
// document and the code cannot drift apart.
#include "core/appidentity.h"
#include "core/base64.h"
#include "core/cryptoenvelope.h"
#include "core/pairingconfiguration.h"
#include "pairingtestdata.h"
#include "support/protocoldocument.h"

using namespace wm;
using namespace wm::test;

namespace {

class ProtocolDocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        document = protocolDocument();
        ASSERT_FALSE(document.isEmpty()) << WM_PROTOCOL_DOC;
        // Up to the next section: the device packet has an example of its own.
        values = sectionValues(document, QStringLiteral("4. Worked example"));
        ASSERT_EQ(values.size(), 18) << "the worked example has lost or gained a value";
    }

    QByteArray hex(const char *name) const { return QByteArray::fromHex(text(name).toLatin1()); }
    QByteArray utf8(const char *name) const { return text(name).toUtf8(); }
    QString text(const char *name) const
    {
        const QString key = QString::fromUtf8(name);
        EXPECT_TRUE(values.contains(key)) << name;
        return values.value(key);
    }

    PairingConfiguration pairing() const { return examplePairing(values); }

    QString document;
    QMap<QString, QString> values;
};

TEST_F(ProtocolDocumentTest, FrozenValuesAreTheCodesOwn)
{
    const QString rows[] = {
        QStringLiteral("| `AppIdentifierPrefix` | `%1` |").arg(QLatin1String(AppIdentifierPrefix)),
        QStringLiteral("| Version tag of the version-1 associated data | `%1` | 2 |")
            .arg(QLatin1String(CryptoEnvelope::versionTag)),
        QStringLiteral("| Receipt key label (HKDF info) | `%1` | 21 |")
            .arg(QLatin1String(CryptoEnvelope::receiptKeyLabel)),
        QStringLiteral("| Largest packet | 16,777,216 bytes"),
    };
    for (const QString &row : rows)
        EXPECT_TRUE(document.contains(row)) << row.toStdString();
    EXPECT_EQ(CryptoEnvelope::associatedDataSeparator, '|');
    EXPECT_EQ(qstrlen(CryptoEnvelope::receiptKeyLabel), 21u);
    EXPECT_EQ(CryptoEnvelope::maximumPacketSize, 16'777'216);
}

TEST_F(ProtocolDocumentTest, PairingLinkOfTheExample)
{
    const PairingConfiguration configuration = pairing();
    EXPECT_EQ(configuration.toJsonBytes(), utf8("pairing JSON"));
    EXPECT_EQ(configuration.pairingURL(), text("pairing link"));
    expectSameFields(PairingConfiguration::fromPairingURL(text("pairing link")), configuration);
}

TEST_F(ProtocolDocumentTest, TheDesktopOpensTheExamplePacket)
{
    const QByteArray associated = utf8("associated data");
    EXPECT_EQ(CryptoEnvelope::associatedData(text("channelID"), QUuid(text("clipID"))), associated);

    // The box is AES-256-GCM with the documented nonce, key and associated data.
    const crypto::SealedBox box = crypto::aesGcmSeal(hex("encryptionKey (hex)"), utf8("plaintext"),
                                                     associated, hex("nonce (hex)"));
    EXPECT_EQ(base64::encode(box.combined()), text("sealed"));

    const ClipboardPayload payload = CryptoEnvelope::open(utf8("packet"), pairing());
    EXPECT_EQ(payload, ClipboardPayload::fromJsonBytes(utf8("plaintext")));
    EXPECT_EQ(payload.id, QUuid(text("clipID")));
    EXPECT_EQ(payload.createdAt, QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));
    ASSERT_EQ(payload.items.size(), 1);
    EXPECT_EQ(payload.items.first().data, utf8("item text"));
}

TEST_F(ProtocolDocumentTest, TheDesktopMakesTheExampleReceipts)
{
    const PairingConfiguration configuration = pairing();
    const QByteArray packet = utf8("packet");
    EXPECT_EQ(crypto::sha256(packet), hex("packet SHA-256 (hex)"));
    EXPECT_EQ(CryptoEnvelope::receiptKey(configuration).bytes(), hex("receipt key (hex)"));
    EXPECT_EQ(CryptoEnvelope::receipt(packet, true, configuration), hex("accepted receipt (hex)"));
    EXPECT_EQ(CryptoEnvelope::receipt(packet, false, configuration), hex("refused receipt (hex)"));
    EXPECT_TRUE(
        CryptoEnvelope::isValidReceipt(hex("accepted receipt (hex)"), packet, configuration));
    EXPECT_FALSE(
        CryptoEnvelope::isValidReceipt(hex("refused receipt (hex)"), packet, configuration));
}

} // namespace
