/*
 * Tests RelayClient against FakeRelay, a local HTTPS relay that records every request, keeps
 * channel records and can be scripted with a next answer. The fixture makes a fresh pairing,
 * registers its channel and token with the relay, and builds an HttpClient that trusts the relay's
 * certificate. client() builds a new RelayClient from the current pairing on each call, so tests
 * can change pairing.relayURL between calls. The cases cover request shape, argument checks made
 * before any request is sent, long polling, how status codes map to errors, batch decoding, bad
 * addresses and the check for the official host. outcomeOf gives an empty string on success, or
 * the error's kind followed by its message.
 */
#include "core/jsoncoding.h"
#include "platform/httpclient.h"
#include "support/fakerelay.h"
#include "support/testhelpers.h"
#include "transport/relayclient.h"
#include "transporttesthelpers.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;

namespace {

class RelayClientTest : public ::testing::Test {
protected:
    RelayClientTest()
    {
        // A relay address with a path below the root: requests must still start at the root.
        QUrl relayURL = relay.rootUrl();
        relayURL.setPath(QStringLiteral("/"));
        pairing = PairingConfiguration::makeNew(QStringLiteral("Desk"), relayURL);
        relay.addChannel(pairing.channelID, pairing.relayToken);
    }

    // Reads pairing at the moment of the call, so an edit to pairing made earlier in a test takes
    // effect.
    RelayClient client() { return RelayClient(pairing, http); }
    QByteArray bearer() const { return "Bearer " + pairing.relayToken.toUtf8(); }
    QString clipsPath() const { return "/v1/channels/" + pairing.channelID + "/clips"; }

    FakeRelay relay;
    // The first list holds the relay certificate to trust. The second, the host routes, stays
    // empty.
    HttpClient http{HttpClient::Settings{{relay.certificate()}, {}}};
    PairingConfiguration pairing;
};

} // namespace

TEST_F(RelayClientTest, RequestsStartAtTheRootWithTokenAndJsonType)
{
    QUrl below = relay.rootUrl();
    // The base path /relay/base/ is dropped: every target below starts at /v1.
    below.setPath(QStringLiteral("/relay/base/"));
    pairing.relayURL = below;
    RelayClient relayClient = client();

    // Registration uses the setup key given here as its bearer. Every later request uses the
    // pairing's relay token.
    run(relayClient.registerChannel(QStringLiteral("relay-setup-key")));
    EXPECT_TRUE(run(relayClient.isChannelKnown()));
    relay.store(pairing.channelID, QStringLiteral("first"), "sealed-1");
    const RelayBatch batch = run(relayClient.fetch(0, 0));
    const QUuid clipID("{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}");
    const QByteArray packet = R"({"version":1,"sealed":"AAAA"})";
    run(relayClient.upload(packet, clipID));

    const QList<RecordedRequest> &seen = relay.requests();
    ASSERT_EQ(seen.size(), 4);
    struct Expected {
        QByteArray method;
        QString target;
        QByteArray authorization;
    };
    const Expected expected[] = {
        {"POST", "/v1/channels", "Bearer relay-setup-key"},
        {"GET", clipsPath() + "?after=9223372036854775807&wait=0", bearer()},
        {"GET", clipsPath() + "?after=0&wait=0", bearer()},
        {"PUT", clipsPath() + "/e621e1f8-c36c-495a-93fc-0c247a3e6e5f", bearer()},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].method, expected[i].method);
        EXPECT_EQ(QString::fromUtf8(seen[i].target), expected[i].target);
        EXPECT_EQ(seen[i].header("Authorization"), expected[i].authorization);
        // Every request carries the JSON content type, even GETs with an empty body.
        EXPECT_EQ(seen[i].header("Content-Type"), "application/json");
    }
    const QJsonObject registration = QJsonDocument::fromJson(seen[0].body).object();
    EXPECT_EQ(registration,
              (QJsonObject{{"id", pairing.channelID}, {"token", pairing.relayToken}}));
    EXPECT_TRUE(seen[1].body.isEmpty());
    EXPECT_EQ(seen[3].body, packet);

    ASSERT_EQ(batch.items.size(), 1);
    EXPECT_EQ(batch.items[0].body, "sealed-1");
    // The batch cursor equals the sequence of its only item.
    EXPECT_EQ(batch.cursor, batch.items[0].sequence);
    // The upload landed as a record the other side can fetch.
    ASSERT_EQ(relay.records(pairing.channelID).size(), 2);
    EXPECT_EQ(relay.records(pairing.channelID).last().body, packet);
}

TEST_F(RelayClientTest, FetchRefusesBadPositionsWithoutARequest)
{
    // A negative position, a negative wait, and a wait of 26 (one over the 25 s maximum) are all
    // refused before anything is sent.
    const std::pair<qint64, int> refused[] = {{-1, 20}, {0, -1}, {0, 26}, {-5, 0}};
    for (const auto &[after, wait] : refused) {
        SCOPED_TRACE(testing::Message() << after << "/" << wait);
        EXPECT_EQ(outcomeOf(client().fetch(after, wait)),
                  QStringLiteral("invalid: 接收位置无效。"));
    }
    EXPECT_TRUE(relay.requests().isEmpty());

    // The bounds themselves are fine (a stored record answers the 25 s poll at once).
    relay.store(pairing.channelID, QStringLiteral("r"), "x");
    EXPECT_EQ(run(client().fetch(0, 0)).items.size(), 1);
    EXPECT_EQ(run(client().fetch(0, 25)).items.size(), 1);
    EXPECT_EQ(relay.requests().last().query().queryItemValue("wait"), QStringLiteral("25"));
}

TEST_F(RelayClientTest, LongPollWaitsForTheNextPacket)
{
    const qint64 earlier = relay.store(pairing.channelID, QStringLiteral("old"), "old");
    bool done = false;
    RelayBatch batch;
    // poll keeps the coroutine alive while the continuation writes into locals captured by
    // reference.
    auto poll = client().fetch(earlier, 5).then([&](RelayBatch answer) {
        batch = std::move(answer);
        done = true;
    });
    // The upload happens only once the relay holds this poll, so the answer must come from the
    // parked poll and not from records already stored.
    ASSERT_TRUE(spinUntil([&] { return relay.waitingPolls() == 1; }));
    EXPECT_FALSE(done);

    // The phone uploads through its own client on the same channel.
    run(client().upload("from the phone", QUuid::createUuid()));
    ASSERT_TRUE(spinUntil([&] { return done; }));
    ASSERT_EQ(batch.items.size(), 1);
    EXPECT_EQ(batch.items[0].body, "from the phone");
    EXPECT_GT(batch.cursor, earlier);
}

TEST_F(RelayClientTest, StatusMapping)
{
    struct Case {
        int status;
        QString probe; // "true", "false" or the failure
        QString other; // fetch and upload
    };
    const QString stale = QStringLiteral("unavailable: 服务配对失效，请重新配对。");
    // Each status is scripted three times: probe, fetch, upload. 204 makes the probe true and the
    // upload succeed. 401 makes the probe false but is stale pairing for the others. 403 is stale
    // pairing everywhere. Other statuses give the generic message with the code in it.
    const Case cases[] = {
        {204, "true", ""},
        {401, "false", stale},
        {403, stale, stale},
        {500, "unavailable: 中转服务暂不可用（500）。", "unavailable: 中转服务暂不可用（500）。"},
        {302, "unavailable: 中转服务暂不可用（302）。", "unavailable: 中转服务暂不可用（302）。"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        ScriptedAnswer answer = ScriptedAnswer::json(c.status, R"({"cursor":0,"items":[]})");
        // A Location header rides on every answer, so 302 could be followed if the client did
        // that.
        answer.headers.append({"Location", relay.rootUrl().toEncoded() + "/elsewhere"});

        relay.server().script(answer);
        QString probe;
        try {
            probe = run(client().isChannelKnown()) ? "true" : "false";
        } catch (const AppError &error) {
            probe = "unavailable: " + error.message();
        }
        EXPECT_EQ(probe, c.probe);

        relay.server().script(answer);
        if (c.status == 204) // no body: nothing to decode
            EXPECT_THROW(run(client().fetch(0, 0)), json::DecodingError);
        else
            EXPECT_EQ(outcomeOf(client().fetch(0, 0)), c.other);
        relay.server().script(answer);
        EXPECT_EQ(outcomeOf(client().upload("p", QUuid::createUuid())), c.other);
    }
    // Redirects were never followed: one request per call.
    EXPECT_EQ(relay.requests().size(), std::size(cases) * 3);
    for (const RecordedRequest &request : relay.requests())
        EXPECT_NE(request.path(), QStringLiteral("/elsewhere"));

    // No HTTP answer at all counts as status 0.
    try {
        // checkResponse is static, so the status-0 rule can be tested without a request.
        RelayClient::checkResponse(0);
        ADD_FAILURE();
    } catch (const AppError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("中转服务暂不可用（0）。"));
    }
}

TEST_F(RelayClientTest, AnswersThatAreNotBatches)
{
    // A batch without items fails to decode, and so does one whose record body does not decode.
    relay.server().script(ScriptedAnswer::json(200, R"({"cursor":1})"));
    EXPECT_THROW(run(client().fetch(0, 0)), json::DecodingError);
    relay.server().script(
        ScriptedAnswer::json(200, R"({"cursor":1,"items":[{"sequence":1,"id":"a","body":"%%"}]})"));
    EXPECT_THROW(run(client().fetch(0, 0)), json::DecodingError);

    // Larger than any batch the protocol needs: refused from the announced length, unread.
    ScriptedAnswer huge = ScriptedAnswer::json(200, "{");
    // Only "{" is sent, but the announced length is one over maximumBatchBytes, so the answer is
    // refused before its body is read.
    huge.declaredLength = RelayClient::maximumBatchBytes + 1;
    relay.server().script(huge);
    EXPECT_EQ(outcomeOf(client().fetch(0, 0)),
              QStringLiteral("unavailable: 中转服务返回的内容过大。"));
}

// Batches are read straight from their bytes where they can be; every batch reads as the generic
// reader reads it: the same records, or a refusal.
TEST(RelayBatchReading, BytesReadAsTheGenericReaderReadsThem)
{
    const QByteArray record = R"({"sequence":4,"id":"a","body":"Zm9v/+8="})";
    // The cases are: two records, extra members with a 5.0 cursor, escapes with members in another
    // order, duplicate items keys in either order, null items, a truncated body, a missing body,
    // and trailing bytes after the object.
    const QByteArray cases[] = {
        R"({"cursor":5,"items":[)" + record + "," + record + "]}",
        R"({"items":[)" + record + R"(],"next":{"a":[null,true]},"cursor":5.0})",
        R"({"cursor":5,"items":[{"body":"Zm9v\/+8=","extra":1,"id":"\u0061","sequence":4}]})",
        R"({"cursor":5,"items":[7],"items":[)" + record + "]}",
        R"({"cursor":5,"items":[)" + record + R"(],"items":[]})",
        R"({"cursor":5,"items":null})",
        R"({"cursor":5,"items":[{"sequence":4,"id":"a","body":"Zm9v/+8"}]})",
        R"({"cursor":5,"items":[{"sequence":4,"id":"a"}]})",
        R"({"cursor":5,"items":[]}{})",
    };
    for (const QByteArray &bytes : cases) {
        SCOPED_TRACE(bytes.toStdString());
        // Turns a DecodingError into nullopt, so a refusal from both readers compares equal.
        const auto read = [](auto decode) -> std::optional<RelayBatch> {
            try {
                return decode();
            } catch (const json::DecodingError &) {
                return std::nullopt;
            }
        };
        const auto generic = read([&] { return RelayBatch::fromJson(json::decodeObject(bytes)); });
        EXPECT_EQ(read([&] { return RelayBatch::fromJsonBytes(bytes); }), generic);
        EXPECT_EQ(read([&] { return RelayBatch::fromJsonBytes(QByteArray(bytes)); }), generic);
    }
}

TEST_F(RelayClientTest, AddressProblems)
{
    // Without a relay address, fetch and registration fail as unavailable and send nothing.
    pairing.relayURL.reset();
    EXPECT_EQ(outcomeOf(client().fetch(0, 0)), QStringLiteral("unavailable: 尚未配置公网服务。"));
    EXPECT_EQ(outcomeOf(client().registerChannel("k")),
              QStringLiteral("unavailable: 尚未配置公网服务。"));
    EXPECT_TRUE(relay.requests().isEmpty());

    pairing.relayURL = relay.rootUrl();
    try {
        // A URL that cannot be parsed is refused as invalid rather than unavailable.
        client().makeRequest(QStringLiteral("http://[broken"));
        ADD_FAILURE();
    } catch (const AppError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("服务地址无效。"));
        EXPECT_TRUE(error.isInvalid());
    }
}

TEST_F(RelayClientTest, UnknownChannelProbesFalseAndRegistersWithTheSetupKey)
{
    // A new pairing whose channel the relay has never seen.
    pairing = PairingConfiguration::makeNew(QStringLiteral("Desk"), relay.rootUrl());
    EXPECT_FALSE(run(client().isChannelKnown()));
    // A wrong setup key maps to the same stale-pairing message as 401 and 403.
    EXPECT_EQ(outcomeOf(client().registerChannel(QStringLiteral("wrong key"))),
              QStringLiteral("unavailable: 服务配对失效，请重新配对。"));
    run(client().registerChannel(relay.setupToken));
    EXPECT_TRUE(run(client().isChannelKnown()));
}

TEST(RelayClientHosts, OfficialServiceCheck)
{
    // Picks whichever host the set yields first. Every case holds for either one, so the set's
    // order does not matter.
    const QString host = *RelayClient::officialHosts().begin();
    struct Case {
        std::optional<QUrl> url;
        bool official;
    };
    // Case in the host name, an explicit :443 and a bare "/" are all accepted. Another port, http,
    // a path, a query, a fragment, user info, another host or no URL are all refused.
    const Case cases[] = {
        {RelayClient::defaultServiceURL(), true},   {QUrl("https://" + host.toUpper()), true},
        {QUrl("https://" + host + ":443"), true},   {QUrl("https://" + host + "/"), true},
        {QUrl("https://" + host + ":8443"), false}, {QUrl("http://" + host), false},
        {QUrl("https://" + host + "/v1"), false},   {QUrl("https://" + host + "/?a=1"), false},
        {QUrl("https://" + host + "/#f"), false},   {QUrl("https://user@" + host), false},
        {QUrl("https://relay.example.org"), false}, {std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url ? c.url->toString().toStdString() : "absent");
        EXPECT_EQ(RelayClient::isOfficialService(c.url), c.official);
    }
    EXPECT_EQ(RelayClient::officialHosts().size(), 2);
    EXPECT_TRUE(RelayClient::defaultServiceURL().path().isEmpty());
    EXPECT_TRUE(RelayClient::officialHosts().contains(RelayClient::defaultServiceURL().host()));
}
