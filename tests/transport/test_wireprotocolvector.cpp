// The worked examples of the local-network exchange, discovery and the relay in
// docs/protocol.md, read from the document and checked against the desktop's own code.
#include "core/cryptoenvelope.h"
#include "platform/httpclient.h"
#include "support/protocoldocument.h"
#include "transport/deviceinboxsender.h"
#include "transport/localframing.h"
#include "transport/relaybatch.h"
#include "transport/relayclient.h"

#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;

namespace {

// Each test loads the protocol document and section 4's worked example in SetUp. The example's
// packet and pairing values feed every comparison below.
class WireProtocolDocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        document = protocolDocument();
        // A fatal failure in SetUp skips the test body, so no lookup ever runs on an empty
        // document or packet.
        ASSERT_FALSE(document.isEmpty()) << WM_PROTOCOL_DOC;
        example = sectionValues(document, QStringLiteral("4. Worked example"));
        packet = example.value(QStringLiteral("packet")).toUtf8();
        ASSERT_FALSE(packet.isEmpty());
    }

    // When a key is missing, this records a non-fatal failure naming it and returns an empty
    // string, so the comparison that follows also fails and the test keeps running.
    static QString value(const QMap<QString, QString> &values, const char *name)
    {
        EXPECT_TRUE(values.contains(QString::fromUtf8(name))) << name;
        return values.value(QString::fromUtf8(name));
    }

    // "METHOD /path?query" of a request the relay client builds.
    static QString line(const HttpRequest &request)
    {
        // Scheme and host are stripped so the line matches the document whatever relay address the
        // pairing holds. FullyEncoded keeps percent-escapes as they are sent.
        return QString::fromLatin1(request.method) + u' ' +
               request.url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority |
                                    QUrl::FullyEncoded);
    }

    QString document;
    QMap<QString, QString> example;
    QByteArray packet;
};

} // namespace

TEST_F(WireProtocolDocumentTest, LocalNetworkFrames)
{
    const auto values = sectionValues(document, QStringLiteral("6. Local-network delivery"));
    // The count catches a key added to the section, which the lookups below would never notice.
    ASSERT_EQ(values.size(), 5) << "the framing example has lost or gained a value";
    EXPECT_EQ(value(values, "frame header (hex)"),
              LocalFraming::header(quint32(packet.size())).toHex());
    // The frame size is the header size plus the packet length.
    EXPECT_EQ(value(values, "frame size").toLongLong(), LocalFraming::headerSize + packet.size());
    EXPECT_EQ(value(values, "largest frame header (hex)"),
              LocalFraming::header(quint32(LocalFraming::maximumPacketSize)).toHex());
    // Only the bytes of the refused headers (empty and one past the maximum) are compared here,
    // not the refusal itself.
    EXPECT_EQ(value(values, "refused frame header, empty (hex)"), LocalFraming::header(0).toHex());
    EXPECT_EQ(value(values, "refused frame header, too long (hex)"),
              LocalFraming::header(quint32(LocalFraming::maximumPacketSize + 1)).toHex());
    // The accepted receipt is computed with the flag true and with the pairing built from the
    // example's values.
    EXPECT_EQ(CryptoEnvelope::receipt(packet, true, examplePairing(example)).toHex(),
              value(example, "accepted receipt (hex)"));
}

TEST_F(WireProtocolDocumentTest, DiscoveryNames)
{
    const auto values = sectionValues(document, QStringLiteral("7. Discovery"));
    ASSERT_EQ(values.size(), 3);
    const PairingConfiguration pairing = examplePairing(example);
    EXPECT_EQ(value(values, "service type"), QLatin1String(LocalFraming::serviceType));
    EXPECT_EQ(value(values, "desktop instance name"), pairing.serviceName);
    // The companion's instance name is the desktop's name with the mobile suffix appended.
    EXPECT_EQ(value(values, "companion instance name"),
              pairing.serviceName + QLatin1String(DeviceInboxSender::mobileSuffix));
}

TEST_F(WireProtocolDocumentTest, RelayRequestsAndBatch)
{
    const auto values = sectionValues(document, QStringLiteral("8. Relay"));
    ASSERT_EQ(values.size(), 7) << "the relay example has lost or gained a value";
    const PairingConfiguration pairing = examplePairing(example);
    HttpClient http;
    const RelayClient client(pairing, http);
    const QUuid clipID(example.value(QStringLiteral("clipID")));

    // The upload path is built here by hand; the request line and both headers the client produces
    // for it must match the document.
    const HttpRequest upload =
        client.makeRequest(QStringLiteral("/v1/channels/") + pairing.channelID +
                               QStringLiteral("/clips/") + clipID.toString(QUuid::WithoutBraces),
                           "PUT", packet);
    EXPECT_EQ(value(values, "upload"), line(upload));
    EXPECT_EQ(value(values, "authorization").toUtf8(), upload.header("Authorization"));
    EXPECT_EQ(value(values, "content type").toUtf8(), upload.header("Content-Type"));
    const QString clips = QStringLiteral("/v1/channels/") + pairing.channelID + "/clips";
    // The poll reads from position 0 with the default wait, and the probe reads from probePosition
    // with a wait of 0.
    EXPECT_EQ(value(values, "poll"),
              line(client.makeRequest(
                  clips + "?after=0&wait=" + QString::number(RelayClient::defaultWait))));
    EXPECT_EQ(value(values, "probe"),
              line(client.makeRequest(
                  clips + "?after=" + QString::number(RelayClient::probePosition) + "&wait=0")));

    const RelayBatch batch = RelayBatch::fromJsonBytes(value(values, "batch").toUtf8());
    ASSERT_EQ(batch.items.size(), 1);
    EXPECT_EQ(batch.items.first().body, packet);
    // The document's id must equal the clip ID in lowercase without braces.
    EXPECT_EQ(batch.items.first().id, clipID.toString(QUuid::WithoutBraces).toLower());
    EXPECT_EQ(CryptoEnvelope::open(batch.items.first().body, pairing).id, clipID);
    // The next position is the larger of the cursor and the last item's sequence. For example,
    // cursor 5 with last sequence 7 gives 7.
    EXPECT_EQ(value(values, "next after").toLongLong(),
              std::max(batch.cursor, batch.items.last().sequence));
}
