/*
 * Tests provisionChannel, which creates this pairing's channel on the hosted service in exchange
 * for an identity token. FakeRelay is built with the official host names so its certificate
 * carries them. HttpClient routes each official host on port 443 to the relay's loopback port, so
 * requests sent to defaultServiceURL reach the fake. The cases check the request's shape, refusals
 * made before anything is sent, how the relay's confirmation is checked, how error codes map to
 * messages, and that redirects are never followed.
 */
#include "platform/httpclient.h"
#include "support/fakerelay.h"
#include "transport/relayclient.h"
#include "transporttesthelpers.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;

namespace {

QStringList officialHostList()
{
    const QSet<QString> &hosts = RelayClient::officialHosts();
    // QSet order is unspecified; only membership matters to the relay and the routes.
    return QStringList(hosts.begin(), hosts.end());
}

// The hosted service's names are routed to the loopback relay, whose certificate carries them.
class ProvisioningTest : public ::testing::Test {
protected:
    // Members are initialized in declaration order, and relay is declared first, so settings() can
    // read its certificate and port while http is built.
    ProvisioningTest()
        : relay(officialHostList()), http(settings()),
          pairing(PairingConfiguration::makeNew(QStringLiteral("Desk"),
                                                RelayClient::defaultServiceURL()))
    {}

    HttpClient::Settings settings()
    {
        HttpClient::Settings result{{relay.certificate()}, {}};
        for (const QString &host : officialHostList())
            result.routes.append({host, 443, QStringLiteral("127.0.0.1"), relay.server().port()});
        return result;
    }
    // Returns an empty string on success, or the error's kind and message.
    QString provision(const QString &idToken = QStringLiteral("id-token"))
    {
        return outcomeOf(RelayClient(pairing, http).provisionChannel(idToken));
    }

    FakeRelay relay;
    HttpClient http;
    PairingConfiguration pairing;
};

// %1 is filled with the HTTP status.
const QString generic = QStringLiteral("unavailable: 暂时无法开通同步服务（%1），请稍后重试。");
const QString badConfirmation = QStringLiteral("invalid: 同步服务返回了无效的连接信息。");
const QString onlyOfficial = QStringLiteral("invalid: 账户开通仅支持 Wrenmantle 官方同步服务。");

} // namespace

TEST_F(ProvisioningTest, ProvisionsTheChannelWithoutBearerToken)
{
    // Success leaves the channel on the relay with the pairing's own token.
    EXPECT_EQ(provision(QStringLiteral("eyJ.token")), QString());
    EXPECT_TRUE(relay.hasChannel(pairing.channelID));
    EXPECT_EQ(relay.tokenOf(pairing.channelID), pairing.relayToken);

    ASSERT_EQ(relay.requests().size(), 1);
    const RecordedRequest &request = relay.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v2/auth/channels");
    // The Host header names the hosted service, even though the connection is routed to loopback.
    EXPECT_EQ(request.header("Host"), RelayClient::defaultServiceURL().host().toUtf8());
    // No bearer is sent; the identity token travels only in the body.
    EXPECT_FALSE(request.header("Authorization"));
    EXPECT_EQ(request.header("Cache-Control"), "no-store");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(QJsonDocument::fromJson(request.body).object(),
              (QJsonObject{{"idToken", "eyJ.token"},
                           {"id", pairing.channelID},
                           {"token", pairing.relayToken}}));
}

TEST_F(ProvisioningTest, RefusedBeforeSendingOutsideTheHostedService)
{
    const QString host = RelayClient::defaultServiceURL().host();
    struct Case {
        const char *name;
        std::optional<QUrl> relayURL;
        QString idToken;
        QString outcome;
    };
    // 16,383 'a' plus "é" (2 UTF-8 bytes) is 16,385 bytes, one over the limit. An empty token is
    // refused too. Every local refusal uses the same official-service message.
    const Case cases[] = {
        {"self-hosted relay", relay.rootUrl(), "t", onlyOfficial},
        {"hosted name, other port", QUrl("https://" + host + ":8443"), "t", onlyOfficial},
        {"empty identity token", RelayClient::defaultServiceURL(), "", onlyOfficial},
        {"16,385 bytes", RelayClient::defaultServiceURL(), QString(16'383, 'a') + "é",
         onlyOfficial},
        {"no relay at all", std::nullopt, "t", onlyOfficial},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pairing.relayURL = c.relayURL;
        EXPECT_EQ(provision(c.idToken), c.outcome);
    }
    EXPECT_TRUE(relay.requests().isEmpty());

    pairing.relayURL = RelayClient::defaultServiceURL();
    // 16,382 + 2 is exactly 16,384 bytes, which is accepted and sent.
    EXPECT_EQ(provision(QString(16'382, 'a') + "é"), QString()); // exactly 16,384 bytes
    EXPECT_EQ(relay.requests().size(), 1);
}

TEST_F(ProvisioningTest, ConfirmationChecks)
{
    struct Case {
        const char *name;
        QByteArray body;
        bool accepted;
    };
    const QByteArray id = pairing.channelID.toUtf8();
    const QByteArray otherId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8();
    // The echoed id must match exactly, including case, and maxChannels must be a whole number: 1
    // and 3 pass, while 0, 4 and 2.5 fail. Extra members are ignored. A body of about 33,000 bytes
    // fails.
    const Case cases[] = {
        {"max 1", R"({"id":")" + id + R"(","maxChannels":1})", true},
        {"max 3, extra members", R"({"id":")" + id + R"(","maxChannels":3,"plan":"beta"})", true},
        {"max 0", R"({"id":")" + id + R"(","maxChannels":0})", false},
        {"max 4", R"({"id":")" + id + R"(","maxChannels":4})", false},
        {"max 2.5", R"({"id":")" + id + R"(","maxChannels":2.5})", false},
        {"other channel", R"({"id":")" + otherId + R"(","maxChannels":2})", false},
        {"upper-case id", R"({"id":")" + id.toUpper() + R"(","maxChannels":2})", false},
        {"missing max", R"({"id":")" + id + R"("})", false},
        {"not JSON", "ok", false},
        {"too large",
         R"({"id":")" + id + R"(","maxChannels":2,"pad":")" + QByteArray(33'000, 'p') + R"("})",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        relay.server().script(ScriptedAnswer::json(200, c.body));
        EXPECT_EQ(provision(), c.accepted ? QString() : badConfirmation);
    }
}

TEST_F(ProvisioningTest, RefusalsMapToTheirSentences)
{
    struct Case {
        const char *name;
        int status;
        QByteArray body;
        QString outcome;
    };
    const auto known = [](const char *sentence) -> QString {
        return "unavailable: " + QString::fromUtf8(sentence);
    };
    // A known code in "error" picks its message, whatever else is in the body. A numeric extra
    // member, an unknown or differently cased code, a non-object, text that is not JSON, or a body
    // of about 32,800 bytes all fall back to the generic message with the status.
    const Case cases[] = {
        {"verification", 403, R"({"error":"account_email_verification_required"})",
         known("请先在邮件中验证邮箱，再登录并连接。")},
        {"account limit", 403, R"({"error":"account_channel_limit"})",
         known("此账户的电脑连接已达上限，请继续使用已配对的设备。")},
        {"channel limit", 503, R"({"error":"channel_limit"})",
         known("当前测试名额已满，请稍后再试；附近设备仍可连接。")},
        {"provision rate", 429, R"({"error":"channel_provision_rate_limit"})",
         known("连接尝试较多，请稍后重试。")},
        {"account rate, one more text member", 429,
         R"({"error":"account_rate_limit","retry":"later"})", known("连接尝试较多，请稍后重试。")},
        {"exists", 409, R"({"error":"channel_exists"})",
         known("此设备连接已属于另一份配对，原配对未被修改。")},
        {"not configured", 501, R"({"error":"account_not_configured"})",
         known("账户连接暂未开放，请稍后重试。")},
        {"credentials", 401, R"({"error":"account_credentials_rejected"})",
         known("账户登录已失效，请重新登录后连接。")},
        {"recent login", 401, R"({"error":"account_recent_login_required"})",
         known("账户登录已失效，请重新登录后连接。")},
        {"a member that is a number", 429, R"({"error":"account_rate_limit","retryAfter":30})",
         generic.arg(429)},
        {"unknown code", 400, R"({"error":"something_else"})", generic.arg(400)},
        {"no error member", 400, R"({"message":"nope"})", generic.arg(400)},
        {"empty object", 400, "{}", generic.arg(400)},
        {"array", 400, R"(["channel_limit"])", generic.arg(400)},
        {"not JSON", 500, "Internal Server Error", generic.arg(500)},
        {"code with other case", 400, R"({"error":"Channel_Limit"})", generic.arg(400)},
        {"too large", 400,
         R"({"error":"channel_limit","pad":")" + QByteArray(32'800, 'p') + R"("})",
         generic.arg(400)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        relay.server().script(ScriptedAnswer::json(c.status, c.body));
        EXPECT_EQ(provision(), c.outcome);
    }
}

TEST_F(ProvisioningTest, RedirectIsJudgedNotFollowed)
{
    const QByteArray elsewhere = relay.rootUrl().toEncoded() + "/v1/channels";
    ScriptedAnswer withCode = ScriptedAnswer::json(302, R"({"error":"channel_limit"})");
    withCode.headers.append({"Location", elsewhere});
    relay.server().script(withCode);
    // A 302 with a known code in its body is judged by that code.
    EXPECT_EQ(provision(),
              "unavailable: " + QStringLiteral("当前测试名额已满，请稍后再试；附近设备仍可连接。"));

    ScriptedAnswer bare;
    bare.status = 302;
    bare.headers = {{"Location", elsewhere}};
    relay.server().script(bare);
    // With no body, 302 gets the generic message.
    EXPECT_EQ(provision(), generic.arg(302));

    // Both requests went to the provisioning path, so Location was never followed.
    EXPECT_EQ(relay.requests().size(), 2);
    for (const RecordedRequest &request : relay.requests())
        EXPECT_EQ(request.target, "/v2/auth/channels");
}
