// The device packet's worked example in docs/protocol.md is what the companion app's developers
// test against; it is read from the document and checked against the desktop's own code.
#include "core/base64.h"
#include "core/cryptoenvelope.h"
#include "devicetestdata.h"
#include "support/protocoldocument.h"
#include "transport/deviceinboxenvelope.h"

using namespace wm;
using namespace wm::test;

namespace {

// The fixture reads the protocol document and splits out two sections: the pairing example, which
// feeds pairing(), and the device packet example, which feeds text(), utf8() and hex(); the base
// fixture's SetUp runs first.
class DeviceProtocolDocumentTest : public ChineseSentences {
protected:
    void SetUp() override
    {
        ChineseSentences::SetUp();
        document = protocolDocument();
        // An empty document means the file named by WM_PROTOCOL_DOC could not be read; the
        // assertion stops the test here, so every later lookup does not fail on its own.
        ASSERT_FALSE(document.isEmpty()) << WM_PROTOCOL_DOC;
        pairingValues = sectionValues(document, QStringLiteral("4. Worked example"));
        values = sectionValues(document, QStringLiteral("5. Device packet, version 2"));
        // The device section must hold exactly eight named values, so adding or removing one in
        // the document fails here before any value is compared.
        ASSERT_EQ(values.size(), 8) << "the device example has lost or gained a value";
    }

    // A missing name is a non-fatal failure that names the value and yields an empty string, so
    // the test goes on and can show further mismatches.
    QString text(const char *name) const
    {
        EXPECT_TRUE(values.contains(QString::fromUtf8(name))) << name;
        return values.value(QString::fromUtf8(name));
    }
    QByteArray utf8(const char *name) const { return text(name).toUtf8(); }
    QByteArray hex(const char *name) const { return QByteArray::fromHex(text(name).toLatin1()); }

    PairingConfiguration pairing() const { return examplePairing(pairingValues); }

    QString document;
    QMap<QString, QString> pairingValues;
    QMap<QString, QString> values;
};

// The document's table rows must carry the constants exactly as the code defines them, and the
// lengths the table states, 2 and 7, must match the constants.
TEST_F(DeviceProtocolDocumentTest, FrozenValuesAreTheCodesOwn)
{
    const QString rows[] = {
        QStringLiteral("| Device packet version | `%1` (JSON integer) |")
            .arg(DeviceInboxEnvelope::packetVersion),
        QStringLiteral("| Version tag of the version-2 associated data | `%1` | 2 |")
            .arg(QLatin1String(DeviceInboxEnvelope::versionTag)),
        QStringLiteral("| Suffix of the version-2 associated data | `%1` | 7 |")
            .arg(QLatin1String(DeviceInboxEnvelope::associatedDataSuffix)),
    };
    for (const QString &row : rows)
        EXPECT_TRUE(document.contains(row)) << row.toStdString();
    EXPECT_EQ(qstrlen(DeviceInboxEnvelope::versionTag), 2u);
    EXPECT_EQ(qstrlen(DeviceInboxEnvelope::associatedDataSuffix), 7u);
}

TEST_F(DeviceProtocolDocumentTest, TheDesktopOpensAndWritesTheExamplePacket)
{
    const PairingConfiguration configuration = pairing();
    const QUuid id(text("device message id"));
    const QByteArray associated = utf8("device associated data");
    // The associated data is derived from the channel id and the message id, and the example's
    // value must equal what the desktop computes from them.
    EXPECT_EQ(DeviceInboxEnvelope::associatedData(configuration.channelID, id), associated);

    // Sealing with the document's fixed nonce makes AES-GCM give the same output every time, so
    // the desktop's sealed bytes can be compared byte for byte with the example.
    const crypto::SealedBox box =
        crypto::aesGcmSeal(configuration.encryptionKey, utf8("device plaintext"), associated,
                           hex("device nonce (hex)"));
    EXPECT_EQ(base64::encode(box.combined()), text("device sealed"));
    // The packet is built from version 2, the channel id, the message id and the sealed bytes, and
    // its encoding must reproduce the documented packet.
    const EnvelopePacket packet{2, configuration.channelID, id, box.combined()};
    EXPECT_EQ(packet.encode(), utf8("device packet"));

    // A fixed clock is passed to open, and createdAt is expected to equal it.
    const QDateTime now(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    const DeviceInboxMessage message =
        DeviceInboxEnvelope::open(utf8("device packet"), configuration, now);
    EXPECT_EQ(message.toJsonBytes(), utf8("device plaintext")); // written byte for byte
    EXPECT_EQ(message.id, id);
    EXPECT_EQ(message.createdAt, now);
    ASSERT_TRUE(message.file.has_value());
    EXPECT_EQ(message.file->capability.key, hex("content key (hex)"));
    EXPECT_EQ(message.file->capability.url().toString(QUrl::FullyEncoded), text("offer link"));

    // The generic envelope opener must refuse the device packet under the same pairing, so the two
    // kinds of packet cannot be taken for each other.
    EXPECT_EQ(errorOf([&] { CryptoEnvelope::open(utf8("device packet"), configuration); }),
              "此内容不属于已配对设备。");
}

} // namespace
