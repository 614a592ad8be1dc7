/*
 * Drives HttpClient against a local fake HTTPS server that records each request it gets and
 * answers from a queue of scripted answers, or from a handler. Each test queues its answers, sends
 * through a client that trusts the fake server's certificate, and then checks both the returned
 * response and what the server recorded. The cases cover passing on method, headers and body, the
 * response size cap, redirect following, transport failures turned into HttpError, certificate
 * checks and host routes, and that no connection thread outlives the application object. Sends are
 * awaited with run(), and failures are read as text with outcomeOf().
 */
#include "platform/httpclient.h"
#include "support/fakehttpsserver.h"
#include "transporttesthelpers.h"

#include <QProcess>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;

namespace {

// Registered during static initialization so that the environment is set up before any test in
// this binary runs; the pointer is kept only to force the call.
[[maybe_unused]] ::testing::Environment *const chineseTexts =
    ::testing::AddGlobalTestEnvironment(new ChineseTextEnvironment);

class HttpClientTest : public ::testing::Test {
protected:
    FakeHttpsServer server;
    // The client trusts the fake server's certificate and has no host routes; it is built from
    // server, so server must stay declared above it.
    HttpClient client{HttpClient::Settings{{server.certificate()}, {}}};

    HttpRequest get(const QString &path)
    {
        HttpRequest request;
        request.url = server.rootUrl().resolved(QUrl(path));
        return request;
    }
    // The request is taken by value and moved into the client; run waits for the returned task.
    HttpResponse send(HttpRequest request) { return run(client.send(std::move(request))); }
};

// Builds an answer with no body, carrying only the given status and a Location header.
ScriptedAnswer redirect(int status, const QByteArray &location)
{
    ScriptedAnswer answer;
    answer.status = status;
    answer.headers = {{"Location", location}};
    return answer;
}

} // namespace

TEST_F(HttpClientTest, SendsMethodHeadersAndBodyAndReturnsAnyStatus)
{
    // A 418 answer checks that any status comes back as a response and not as an error.
    server.script(ScriptedAnswer::json(418, R"({"teapot":true})"));
    HttpRequest request = get("/a/b?x=1");
    request.method = "PUT";
    // The length 14 keeps the embedded zero byte: "packet " is 7 bytes, the NUL is 1 and " bytes"
    // is 6; without the length, the literal would end at the NUL.
    request.body = QByteArray("packet \x00 bytes", 14);
    request.setHeader("Authorization", "Bearer t");
    request.setHeader("Content-Type", "application/json");
    const HttpResponse response = send(request);

    EXPECT_EQ(response.status, 418);
    EXPECT_EQ(response.body, R"({"teapot":true})");
    // The lookup uses a lower-case name, so header names must match regardless of case.
    EXPECT_EQ(response.header("content-type"), "application/json");
    ASSERT_EQ(server.requests().size(), 1);
    const RecordedRequest &seen = server.requests().first();
    EXPECT_EQ(seen.method, "PUT");
    EXPECT_EQ(seen.target, "/a/b?x=1");
    EXPECT_EQ(seen.body, request.body);
    EXPECT_EQ(seen.header("Authorization"), "Bearer t");
}

TEST_F(HttpClientTest, BodyCapKeepsStatusAndDropsTheBody)
{
    struct Case {
        const char *name;
        qint64 bodySize;
        std::optional<qint64> declared;
        bool omitLength;
        bool tooLarge;
    };
    // With a cap of 1000 bytes, exactly 1000 passes and 1001 is too large; a declared length of
    // 5000 alone trips the cap although only 10 bytes exist; without a length, a body streamed to
    // 50 000 bytes is cut off; each too-large case still returns status 400 with an empty body.
    const Case cases[] = {
        {"at the cap", 1000, std::nullopt, false, false},
        {"one over", 1001, std::nullopt, false, true},
        {"announced over, never sent", 10, 5000, false, true},
        {"no length, at the cap", 1000, std::nullopt, true, false},
        {"no length, streamed over", 50'000, std::nullopt, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedAnswer answer = ScriptedAnswer::json(400, QByteArray(c.bodySize, 'x'));
        answer.declaredLength = c.declared;
        answer.omitLength = c.omitLength;
        server.script(answer);
        HttpRequest request = get("/capped");
        request.maxResponseBytes = 1000;
        // The time-out bounds the wait in the case whose declared 5000 bytes never arrive; that
        // case still expects a status, so the cap must act on the declared length.
        request.timeout = std::chrono::milliseconds(5000);
        const HttpResponse response = send(request);
        EXPECT_EQ(response.status, 400);
        EXPECT_EQ(response.bodyTooLarge, c.tooLarge);
        EXPECT_EQ(response.body.size(), c.tooLarge ? 0 : c.bodySize);
    }
}

TEST_F(HttpClientTest, RedirectIsTheFinalAnswerUnlessFollowingIsAsked)
{
    server.script(redirect(302, "/elsewhere"));
    HttpRequest request = get("/start");
    request.setHeader("Authorization", "Bearer secret");
    const HttpResponse response = send(request);
    // Without a redirect setting the 302 itself is the result, and only one answer was queued.
    EXPECT_EQ(response.status, 302);
    ASSERT_EQ(server.requests().size(), 1); // "/elsewhere" never asked for
}

TEST_F(HttpClientTest, FollowedRedirectsNeverCarryCredentials)
{
    struct Case {
        int status;
        QByteArray method;
        QByteArray expectedMethod;
        bool keepsBody;
    };
    // 307 and 308 keep the method and the body; 302 and 303 turn a POST or PUT into a GET with no
    // body; in every case Authorization and Cookie are dropped on the hop, while other headers
    // such as X-Kept go on.
    const Case cases[] = {
        {307, "PUT", "PUT", true},
        {308, "POST", "POST", true},
        {302, "POST", "GET", false},
        {303, "PUT", "GET", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        // The previous case's recordings are cleared, so index 1 below is this case's followed
        // request.
        server.clearRequests();
        server.script(redirect(c.status, "/next?hop=1"));
        // Answers are used in order: the redirect for the first request, then 200 for the followed
        // one.
        server.script(ScriptedAnswer::json(200, "{}"));
        HttpRequest request = get("/start");
        request.method = c.method;
        request.body = "payload";
        request.redirects = HttpRequest::Redirects::FollowWithoutCredentials;
        request.setHeader("Authorization", "Bearer secret");
        request.setHeader("Cookie", "session=1");
        request.setHeader("X-Kept", "yes");
        EXPECT_EQ(send(request).status, 200);

        ASSERT_EQ(server.requests().size(), 2);
        const RecordedRequest &second = server.requests().at(1);
        EXPECT_EQ(second.target, "/next?hop=1");
        EXPECT_EQ(second.method, c.expectedMethod);
        EXPECT_EQ(second.body, c.keepsBody ? QByteArray("payload") : QByteArray());
        EXPECT_FALSE(second.header("Authorization"));
        EXPECT_FALSE(second.header("Cookie"));
        EXPECT_EQ(second.header("X-Kept"), "yes");
    }
}

TEST_F(HttpClientTest, FollowingStopsAtDowngradesAndLoops)
{
    // A redirect from https to plain http is not followed: the 301 comes back and only the first
    // request is recorded.
    server.script(redirect(301, "http://127.0.0.1:1/plain"));
    HttpRequest request = get("/start");
    request.redirects = HttpRequest::Redirects::FollowWithoutCredentials;
    EXPECT_EQ(send(request).status, 301);
    EXPECT_EQ(server.requests().size(), 1);

    server.clearRequests();
    // Queues maximumRedirects + 2 redirects, more than the client will follow; with a limit of 5,
    // for example, six requests are recorded, the first plus five followed, and the last 307 is
    // returned.
    for (int i = 0; i <= HttpClient::maximumRedirects + 1; ++i)
        server.script(redirect(307, "/again"));
    EXPECT_EQ(send(request).status, 307);
    EXPECT_EQ(server.requests().size(), HttpClient::maximumRedirects + 1);
}

TEST_F(HttpClientTest, FailuresWithoutAnAnswerAreHttpErrors)
{
    // Time-out: the server keeps the request open and silent.
    ScriptedAnswer silent;
    // The connection stays open with no answer, so only the 300 ms request time-out can end the
    // call.
    silent.neverAnswer = true;
    server.script(silent);
    HttpRequest slow = get("/slow");
    slow.timeout = std::chrono::milliseconds(300);
    EXPECT_EQ(outcomeOf(client.send(slow)), QStringLiteral("http: 请求超时。"));

    // The server drops every connection without answering (Qt itself tries a dropped request
    // again a few times before it gives up).
    server.setHandler(
        [](const RecordedRequest &, const std::shared_ptr<PendingExchange> &exchange) {
            ScriptedAnswer drop;
            drop.dropConnection = true;
            exchange->answer(drop);
        });
    // The exception is caught directly because its kind, ConnectionLost, is checked and not only
    // its message.
    try {
        send(get("/drop"));
        ADD_FAILURE() << "no error";
    } catch (const HttpError &error) {
        EXPECT_EQ(error.kind(), HttpError::Kind::ConnectionLost);
    }

    // Nobody listens.
    QTcpServer closed;
    // Port 0 gets a free port from the system; closing the listener leaves nothing on it, so the
    // connection is refused.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    HttpRequest refused;
    refused.url = QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(port));
    EXPECT_EQ(outcomeOf(client.send(refused)), QStringLiteral("http: 无法连接到服务器。"));
}

TEST_F(HttpClientTest, UntrustedCertificateIsRefused)
{
    // A client built with no settings trusts only the system roots, so it rejects the fake
    // server's certificate during the handshake and no request reaches the server.
    HttpClient stranger; // system trust only
    EXPECT_EQ(outcomeOf(stranger.send(get("/"))),
              QStringLiteral("http: 无法与服务器建立安全连接。"));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(HttpClientRoutes, ServiceHostNameIsRoutedToLoopbackAndCheckedByName)
{
    // The server's certificate carries sync.example.test; the route sends that host's port 443 to
    // the server's loopback port, while the request keeps the name for the Host header and for the
    // certificate check.
    FakeHttpsServer server({QStringLiteral("sync.example.test")});
    HttpClient client(HttpClient::Settings{
        {server.certificate()},
        {{QStringLiteral("sync.example.test"), 443, QStringLiteral("127.0.0.1"), server.port()}}});
    server.script(ScriptedAnswer::json(200, "{}"));
    HttpRequest request;
    request.url = QUrl(QStringLiteral("https://sync.example.test/v2/x"));
    // The route also applies to sendEphemeral.
    const HttpResponse response = run(client.sendEphemeral(request));
    EXPECT_EQ(response.status, 200);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().header("Host"), "sync.example.test");

    // A name the certificate does not carry fails the TLS check even when routed.
    HttpClient wrongName(HttpClient::Settings{
        {server.certificate()},
        {{QStringLiteral("other.example.test"), 443, QStringLiteral("127.0.0.1"), server.port()}}});
    // The route exists for other.example.test, but the certificate does not name it, so the
    // handshake fails with the secure-connection error.
    request.url = QUrl(QStringLiteral("https://other.example.test/v2/x"));
    EXPECT_EQ(outcomeOf(wrongName.send(request)),
              QStringLiteral("http: 无法与服务器建立安全连接。"));
}

// A connection manager runs its HTTP work on a thread with an event loop of its own, which hands
// its events to the application object: none may still run while that object is taken down
// (the program ended on SIGSEGV now and then when one did). The probe ends its application
// object with the shared client's connection idle, waiting for an answer, held by a private
// manager, or its thread waiting for the application's thread to rewind a body to send again.
TEST(HttpClientAtExit, NoConnectionThreadOutlivesTheApplicationObject)
{
    // Each mode runs the probe as its own process, because an application object can be taken down
    // only once per process.
    for (const QString &mode : {QStringLiteral("idle"), QStringLiteral("waiting"),
                                QStringLiteral("ephemeral"), QStringLiteral("resend")}) {
        SCOPED_TRACE(mode.toStdString());
        // The probe's path comes from WM_BUILD_DIR; if the probe cannot start, waitForFinished
        // returns false and the assertion below fails.
        QProcess probe;
        probe.start(qEnvironmentVariable("WM_BUILD_DIR") +
                        QStringLiteral("/tests/transport/wrenmantle-http-exit-probe"),
                    {mode});
        // A probe that hangs on exit fails here instead of blocking the suite.
        ASSERT_TRUE(probe.waitForFinished(120'000));
        const QByteArray said = probe.readAllStandardOutput();
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().constData();
        // The output must end with the probe's last line, end; a crash or early exit leaves it
        // out.
        EXPECT_TRUE(said.endsWith("end\n")) << said.constData();
        // Any output mentioning a QNetworkAccess thread fails the mode, even when the exit was
        // otherwise clean.
        EXPECT_FALSE(said.contains("thread QNetworkAccess")) << said.constData();
    }
}
