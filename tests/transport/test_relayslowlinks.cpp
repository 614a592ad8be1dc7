// The relay over slow and stalled links: a limit on silence, not on the whole exchange.
#include "core/cryptoenvelope.h"
#include "core/pairingtestdata.h"
#include "core/typeidentifiers.h"
#include "platform/httpclient.h"
#include "support/fakerelay.h"
#include "transport/relayclient.h"
#include "transporttesthelpers.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;
using namespace std::chrono_literals;

namespace {

[[maybe_unused]] ::testing::Environment *const chineseTexts =
    ::testing::AddGlobalTestEnvironment(new ChineseTextEnvironment);

class RelaySlowLinkTest : public ::testing::Test {
protected:
    RelaySlowLinkTest()
    {
        pairing = PairingConfiguration::makeNew(QStringLiteral("Desk"), relay.rootUrl());
        relay.addChannel(pairing.channelID, pairing.relayToken);
    }

    // The largest clip there is: 8 MiB of item data, about 15 MB as a packet.
    ClipboardPayload largestClip() const
    {
        QByteArray data(ClipboardPayload::maximumTotalBytes, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(data.data()),
                                              data.size() / 4);
        ClipboardPayload payload = samplePayload();
        payload.items = {ClipboardItem{ClipboardKind::File, QStringLiteral("large.bin"),
                                       QStringLiteral("public.data"), data}};
        return payload;
    }

    static QByteArray batchOf(const QByteArray &packet)
    {
        const QJsonObject record{
            {"sequence", 7}, {"id", "large"}, {"body", QString::fromLatin1(packet.toBase64())}};
        return QJsonDocument(QJsonObject{{"cursor", 7}, {"items", QJsonArray{record}}})
            .toJson(QJsonDocument::Compact);
    }

    FakeRelay relay;
    HttpClient http{HttpClient::Settings{{relay.certificate()}, {}}};
    PairingConfiguration pairing;
};

} // namespace

// About 20 MB at about 400 KB/s takes about 50 s, longer than the 35 s limit, and still arrives:
// bytes keep moving the whole time.
TEST_F(RelaySlowLinkTest, ALargeBatchOverASlowLinkArrives)
{
    const ClipboardPayload clip = largestClip();
    const QByteArray packet = CryptoEnvelope::seal(clip, pairing);
    const QByteArray body = batchOf(packet);
    ASSERT_GT(body.size(), 19'500'000); // about 20 MB
    ScriptedAnswer slow = ScriptedAnswer::json(200, body);
    slow.chunkBytes = 40'000;
    slow.chunkIntervalMs = 100;
    relay.server().script(slow);

    QElapsedTimer elapsed;
    elapsed.start();
    const RelayBatch batch = run(RelayClient(pairing, http).fetch(0, 20), 180'000);
    const qint64 seconds = elapsed.elapsed() / 1000;
    ASSERT_EQ(batch.items.size(), 1);
    EXPECT_EQ(batch.cursor, 7);
    EXPECT_EQ(CryptoEnvelope::open(batch.items.first().body, pairing), clip);
    EXPECT_GT(seconds, 35) << "the transfer was not slower than the limit; nothing was shown";
    RecordProperty("seconds", int(seconds));
}

// A relay that falls silent part-way: the call ends with the time-out text once no byte has
// moved for the limit (shortened here; the test is about that limit only).
TEST_F(RelaySlowLinkTest, ARelayThatStallsTimesOut)
{
    ScriptedAnswer stalled = ScriptedAnswer::json(200, R"({"cursor":1,"items":[)");
    stalled.declaredLength = 5000; // the rest never comes
    relay.server().script(stalled);
    EXPECT_EQ(outcomeOf(RelayClient(pairing, http, 1s).fetch(0, 20)),
              QStringLiteral("http: 请求超时。"));
}

// Uploads count too: a 15 MB packet that crawls to the relay at about 330 KB/s, longer than the
// 35 s limit, arrives. (At the real limit: what the network stack holds in its buffers drains
// unseen, and only a limit longer than that drain says anything.)
TEST_F(RelaySlowLinkTest, ASlowUploadIsNotCutShort)
{
    const QByteArray packet = CryptoEnvelope::seal(largestClip(), pairing);
    ASSERT_GT(packet.size(), 14'000'000);
    relay.server().throttleRequests(33'000, 100);
    QElapsedTimer elapsed;
    elapsed.start();
    run(RelayClient(pairing, http).upload(packet, QUuid::createUuid()), 180'000);
    const qint64 seconds = elapsed.elapsed() / 1000;
    ASSERT_EQ(relay.records(pairing.channelID).size(), 1);
    EXPECT_EQ(relay.records(pairing.channelID).first().body, packet);
    EXPECT_GT(seconds, 35) << "the upload was not slower than the limit; nothing was shown";
    RecordProperty("seconds", int(seconds));
}
