// The sharing client against the fake sharing service on 127.0.0.1: how requests are built and
// sent, which addresses are refused before anything leaves, and what every kind of reply becomes.
#include "core/hostedservice.h"
#include "platform/httpclient.h"
#include "sharing/sharingapi.h"
#include "sharing/sharingapierror.h"
#include "sharing/sharingcrypto.h"
#include "sharing/sharingidentity.h"
#include "support/fakesharingservice.h"
#include "transport/transporttesthelpers.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;

namespace {

// Registers the environment with gtest, which takes ownership; the pointer exists only so the
// registration runs at static initialisation.
[[maybe_unused]] ::testing::Environment *const chineseTexts =
    ::testing::AddGlobalTestEnvironment(new ChineseTextEnvironment);

// Builds a scripted answer with status, body and optional headers for the fake service.
ScriptedAnswer reply(int status, const QByteArray &body,
                     const QList<QPair<QByteArray, QByteArray>> &headers = {})
{
    ScriptedAnswer answer;
    answer.status = status;
    answer.body = body;
    answer.headers = headers;
    return answer;
}

class SharingAPITest : public ::testing::Test {
protected:
    FakeSharingService service;
    // Counts calls into the transport closure, so a test can show that a refused request never
    // reached it.
    int transportCalls = 0;

    void SetUp() override
    {
        // Echo: any method on "echo…" answers 200 with the request body.
        for (const QByteArray method : {"GET", "POST", "PUT", "PATCH", "DELETE", "post"})
            service.route(
                method, QStringLiteral("echo.*"), false,
                [](const FakeSharingService::Call &call) { return reply(200, call.request.body); });
    }

    // Every request goes through HttpClient::shared(), wrapped so that each call increments
    // transportCalls.
    SharingAPI api(const QUrl &origin, const QString &token = QStringLiteral("tok-1"))
    {
        return SharingAPI(token, origin, [this](HttpRequest request) {
            ++transportCalls;
            return HttpClient::shared().send(std::move(request));
        });
    }
    SharingAPI api() { return api(service.origin()); }

    // The error a request ends with, as "status code message" (or a AppError's outcome).
    QString refusal(QCoro::Task<QByteArray> task)
    {
        try {
            run(std::move(task));
            return QStringLiteral("no error");
        } catch (const SharingAPIError &error) {
            return QStringLiteral("%1 %2 %3")
                .arg(error.status())
                .arg(error.code(), error.message());
        } catch (const AppError &error) {
            return error.message();
        }
    }
};

} // namespace

TEST_F(SharingAPITest, RequestGoesUnderV2OnTheOriginWithTokenAndNoStore)
{
    QUrl origin = service.origin();
    // The path on the origin is dropped: the request goes to /v2/ on the origin's host and port,
    // with its query string intact.
    origin.setPath(QStringLiteral("/base/ignored"));
    run(api(origin).request("GET", QStringLiteral("echo/messages?inboxBefore=5&outboxBefore=1")));
    ASSERT_EQ(service.requests().size(), 1);
    const RecordedRequest &sent = service.requests().first();
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.target, "/v2/echo/messages?inboxBefore=5&outboxBefore=1");
    EXPECT_EQ(sent.header("Authorization"), "Bearer tok-1");
    EXPECT_EQ(sent.header("Cache-Control"), "no-store");
    // A GET with no body sends neither a Content-Type nor any body bytes.
    EXPECT_FALSE(sent.header("Content-Type"));
    EXPECT_TRUE(sent.body.isEmpty());

    // Built, not sent: idle limit of 90 s, 16 MiB reply cap, no redirects, and an empty token
    // still gives "Bearer " with nothing after the space.
    const HttpRequest built = api(origin, QString()).buildRequest("GET", QStringLiteral("me"));
    EXPECT_EQ(built.header("Authorization"), "Bearer ");
    EXPECT_EQ(built.timeout, std::chrono::milliseconds(90'000));
    EXPECT_EQ(built.timeoutKind, HttpRequest::Timeout::Inactivity);
    // 16 × 1024 × 1024 = 16,777,216 bytes.
    EXPECT_EQ(built.maxResponseBytes, 16 * 1024 * 1024);
    EXPECT_EQ(built.redirects, HttpRequest::Redirects::Refuse);
}

TEST_F(SharingAPITest, BodiesAndContentTypes)
{
    // The explicit length of 7 keeps the two leading bytes, the first of which is zero and would
    // end a C string.
    const QByteArray chunk("\x00\x01chunk", 7);
    const QString digest = SharingCrypto::sha256Hex(chunk);
    // POST, PUT and PATCH with no body send "{}" as JSON; a given body is sent as is; a chunk wins
    // over a body, goes as octet-stream and carries the checksum header.
    const struct {
        QByteArray method;
        std::optional<QByteArray> body;
        std::optional<QByteArray> chunk;
        std::optional<QString> checksum;
        QByteArray sentBody;
        std::optional<QByteArray> contentType;
    } cases[] = {
        {"POST", {}, {}, {}, "{}", "application/json"},
        {"PUT", {}, {}, {}, "{}", "application/json"},
        {"PATCH", {}, {}, {}, "{}", "application/json"},
        {"post", {}, {}, {}, "", std::nullopt}, // only the exact method names get "{}"
        {"GET", {}, {}, {}, "", std::nullopt},
        {"DELETE", {}, {}, {}, "", std::nullopt},
        {"PATCH", QByteArray(R"({"a":1})"), {}, {}, R"({"a":1})", "application/json"},
        {"PUT", QByteArray(R"({"a":1})"), chunk, digest, chunk, "application/octet-stream"},
    };
    for (const auto &c : cases) {
        service.clearRequests();
        // Because of the echo route the reply equals the bytes that were sent.
        const QByteArray reply =
            run(api().request(c.method, QStringLiteral("echo"), c.body, c.chunk, c.checksum));
        ASSERT_EQ(service.requests().size(), 1) << c.method.constData();
        const RecordedRequest &sent = service.requests().first();
        EXPECT_EQ(sent.method, c.method);
        EXPECT_EQ(sent.body, c.sentBody) << c.method.constData();
        EXPECT_EQ(reply, c.sentBody);
        EXPECT_EQ(sent.header("Content-Type"), c.contentType) << c.method.constData();
        // The checksum header appears only when a checksum was passed.
        EXPECT_EQ(sent.header("X-Chunk-SHA256"),
                  c.checksum ? std::optional<QByteArray>(c.checksum->toUtf8()) : std::nullopt);
    }

    // send(): the body as compact JSON.
    service.clearRequests();
    // send() serialises the object as compact JSON with no spaces.
    run(api().send("PATCH", QStringLiteral("echo"), QJsonObject{{"displayName", "Ann"}}));
    EXPECT_EQ(service.requests().first().body, R"({"displayName":"Ann"})");
}

TEST_F(SharingAPITest, BadAddressesAreRefusedBeforeAnythingIsSent)
{
    const QUrl loopback = service.origin();
    QUrl localhost = loopback;
    localhost.setHost(QStringLiteral("localhost"));
    QUrl otherLoopback = loopback;
    otherLoopback.setHost(QStringLiteral("127.0.0.2"));
    const struct {
        QUrl origin;
        QString path;
    } cases[] = {
        {localhost, QStringLiteral("echo")},     // plain HTTP only on exactly "127.0.0.1"
        {otherLoopback, QStringLiteral("echo")}, //
        {QUrl(QStringLiteral("http://example.com")), QStringLiteral("echo")},
        {loopback, QStringLiteral("messages/../me")},
        {loopback, QStringLiteral("messages/%2e%2E/me")},
        {loopback, QStringLiteral("messages/.%2e")},
        {loopback, QStringLiteral("messages/./x")},
        {loopback, QStringLiteral("..")},
        {loopback, QStringLiteral("echo with space")},
        {loopback, QStringLiteral("echo/%zz")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(refusal(api(c.origin).request("DELETE", c.path)),
                  QStringLiteral("分享服务地址无效。"))
            << c.origin.toString().toStdString() << " " << c.path.toStdString();
    }
    // No transport call and no recorded request, so every refusal happened before sending.
    EXPECT_EQ(transportCalls, 0);
    EXPECT_TRUE(service.requests().isEmpty());

    // Dots inside a segment are ordinary characters.
    run(api().request("GET", QStringLiteral("echo/..me/a.b")));
    EXPECT_EQ(service.requests().size(), 1);
}

TEST_F(SharingAPITest, RepliesBecomeBodiesOrOneSentence)
{
    const QByteArray data("chunk bytes");
    const QByteArray lower = SharingCrypto::sha256Hex(data).toLatin1();
    const QString generic500 = QStringLiteral("分享暂时未完成（500），可稍后继续。");
    const struct {
        ScriptedAnswer answer;
        QString outcome; // "ok:<body>" or the refusal
    } cases[] = {
        {ScriptedAnswer::bare(204), "ok:"},
        {reply(200, data, {{"X-Chunk-SHA256", lower}}), "ok:chunk bytes"},
        {reply(200, data, {{"x-chunk-sha256", lower.toUpper()}}), "下载校验未通过，请重新下载。"},
        {reply(200, data, {{"X-Chunk-SHA256", SharingCrypto::sha256Hex("other").toLatin1()}}),
         "下载校验未通过，请重新下载。"},
        {reply(200, data), "ok:chunk bytes"},
        {ScriptedAnswer::json(500, R"({"error":17})"), QStringLiteral("500  ") + generic500},
        {reply(500, "<html>oops</html>"), QStringLiteral("500  ") + generic500},
        {ScriptedAnswer::json(500, R"(["error"])"), QStringLiteral("500  ") + generic500},
        {ScriptedAnswer::json(429, R"({"error":"quota_exceeded"})"),
         "429 quota_exceeded 待领取文件已达到容量上限，请先清理已完成的分享。"},
        {ScriptedAnswer::json(429, "{}"), "429  操作太频繁或暂存额度已满，请稍后重试。"},
        {ScriptedAnswer::json(404, R"({"error":"message_not_found"})"),
         "404 message_not_found 未找到用户或文件，文件也可能已过期。"},
        {ScriptedAnswer::json(413, R"({"error":"storage_limit"})"),
         "413 storage_limit 云端暂存空间已满，请清理已领取内容或稍后再试。"},
        {ScriptedAnswer::json(413, R"({"error":"Storage_Limit"})"),
         "413 Storage_Limit 文件超过限制；单文件最多 1 GB。"},
        {ScriptedAnswer::json(401, R"({"error":"unauthorized"})"),
         "401 unauthorized 分享身份未获授权，请稍后重试。"},
        {ScriptedAnswer::json(404, ""), "404  分享服务尚未开通或内容已过期。"},
        {reply(302, "", {{"Location", "http://127.0.0.1:1/v2/x"}}),
         "302  分享暂时未完成（302），可稍后继续。"},
    };
    for (const auto &c : cases) {
        // Each case scripts its answer before the request that receives it.
        service.script(c.answer);
        QString outcome;
        try {
            outcome = "ok:" + QString::fromUtf8(run(api().request("GET", QStringLiteral("x"))));
        } catch (const SharingAPIError &error) {
            outcome =
                QStringLiteral("%1 %2 %3").arg(error.status()).arg(error.code(), error.message());
        } catch (const AppError &error) {
            outcome = error.message();
        }
        EXPECT_EQ(outcome, c.outcome) << c.answer.status;
    }
}

TEST_F(SharingAPITest, EveryCodeOfTheTableWinsOverTheStatus)
{
    const struct {
        std::initializer_list<const char *> codes;
        const char *message;
    } rows[] = {
        {{"account_not_configured"}, "邮箱登录暂未开放，请稍后重试。"},
        {{"account_credentials_rejected", "account_recent_login_required"},
         "登录验证已失效，请重新输入邮箱和密码。"},
        {{"account_email_verification_required"}, "请先打开验证邮件确认邮箱，再回来登录。"},
        {{"account_already_linked"}, "此邮箱已绑定另一份分享身份，本次未合并或覆盖任何内容。"},
        {{"identity_already_linked", "account_recovery_already_exists"},
         "当前身份已绑定账户，请使用原账户和恢复码登录。"},
        {{"last_login_method"}, "不能移除最后一种登录方式。"},
        {{"account_service_unavailable"}, "账户服务暂时无法连接，请稍后重试。"},
        {{"account_not_linked"}, "此邮箱尚未关联分享身份。"},
        {{"account_login_required_for_deletion"}, "请先重新登录账户，再删除。"},
        {{"account_deletion_in_progress"}, "此账户正在删除，暂时不能绑定或恢复。"},
        {{"account_deletion_unconfirmed"},
         "账户删除结果暂时未能确认，凭证已保留，可稍后重试；若仍失败，请先重新登录。"},
        {{"download_quota_exceeded"}, "此分享的下载额度暂已用完，请稍后再试或联系发送者。"},
        {{"username_taken", "username_exists"}, "这个用户名已被使用，请换一个。"},
        {{"not_friends", "friendship_required"}, "需要对方确认好友请求后才能发送。"},
        {{"blocked"}, "暂时无法向这个用户发送请求。"},
        {{"storage_limit", "global_quota_exceeded", "sharing_storage_limit"},
         "云端暂存空间已满，请清理已领取内容或稍后再试。"},
        {{"quota_exceeded", "identity_quota_exceeded", "pending_quota_exceeded"},
         "待领取文件已达到容量上限，请先清理已完成的分享。"},
        {{"not_found", "user_not_found", "message_not_found"},
         "未找到用户或文件，文件也可能已过期。"},
    };
    int codes = 0;
    for (const auto &row : rows) {
        for (const char *code : row.codes) {
            // Each code gives its row's message under every status tried, so the code decides, not
            // the status.
            for (const int status : {401, 404, 413, 429, 503}) {
                EXPECT_EQ(SharingAPIError::messageFor(status, QString::fromUtf8(code)),
                          QString::fromUtf8(row.message))
                    << code << " " << status;
            }
            ++codes;
        }
    }
    // 28 is the number of codes across the rows (1+2+1+1+2+1+1+1+1+1+1+1+2+2+1+3+3+3), so a row
    // dropped or shortened fails here.
    EXPECT_EQ(codes, 28);
    // One code through the wire as well.
    service.script(FakeSharingService::error(400, QStringLiteral("blocked")));
    EXPECT_EQ(refusal(api().request("POST", QStringLiteral("friends"))),
              QStringLiteral("400 blocked 暂时无法向这个用户发送请求。"));
}

TEST_F(SharingAPITest, FailuresWithoutAFittingAnswer)
{
    // A reply over 16 MiB is refused, success or not.
    for (const int status : {200, 500}) {
        // One byte over the cap is refused even on a 500, so the size check comes before the
        // status is read.
        service.script(reply(status, QByteArray(16 * 1024 * 1024 + 1, 'x')));
        EXPECT_EQ(refusal(api().request("GET", QStringLiteral("big"))),
                  QStringLiteral("分享服务返回的内容过大。"));
    }
    // Exactly 16 MiB is fine.
    service.script(reply(200, QByteArray(16 * 1024 * 1024, 'x')));
    // The cap is inclusive: a body of exactly 16,777,216 bytes is returned in full.
    EXPECT_EQ(run(api().request("GET", QStringLiteral("big"))).size(), 16 * 1024 * 1024);

    // The transport's own error passes unchanged.
    ScriptedAnswer drop;
    drop.dropConnection = true;
    service.route("GET", QStringLiteral("drop"), false, [drop](const auto &) { return drop; });
    // A dropped connection surfaces as the transport's HttpError of kind ConnectionLost, not
    // turned into a sharing error.
    try {
        run(api().request("GET", QStringLiteral("drop")));
        ADD_FAILURE() << "no error";
    } catch (const HttpError &error) {
        EXPECT_EQ(error.kind(), HttpError::Kind::ConnectionLost);
    }

    // An answer that is not HTTP.
    SharingAPI notHttp(QStringLiteral("t"), service.origin(),
                       [](HttpRequest) -> QCoro::Task<HttpResponse> { co_return HttpResponse{}; });
    EXPECT_EQ(outcomeOf(notHttp.request("GET", QStringLiteral("me"))),
              QStringLiteral("unavailable: 分享服务暂时无法连接。"));
}

TEST_F(SharingAPITest, GetDecodesTheRecordAndPassesDecodingErrorsOn)
{
    const SharingUser ann{"0f8e3c1a-5b7d-4e2f-9a6c-1d3b5f7e9a0c", "ann", "Ann",
                          "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="};
    service.addUser(ann, QStringLiteral("tok-ann"));
    // get() decodes the JSON of "me" into a SharingUser equal to the one registered with this
    // token; an unregistered token gives 401 unauthorized.
    EXPECT_EQ(run(api(service.origin(), QStringLiteral("tok-ann")).get<SharingUser>("me")), ann);
    EXPECT_EQ(refusal(api(service.origin(), QStringLiteral("nobody")).request("GET", "me")),
              QStringLiteral("401 unauthorized 分享身份未获授权，请稍后重试。"));

    service.script(ScriptedAnswer::bare(204));
    // A 204 has no body to decode, and the DecodingError passes through unwrapped.
    EXPECT_THROW(run(api().get<SharingUser>(QStringLiteral("me"))), json::DecodingError);
}

// The 90 s of a request count from the last byte moved: a body trickling in for longer than the
// limit is not cut, a silent peer is.
TEST(SharingIdleLimit, ABodyStillMovingIsNotCutAndASilentPeerIs)
{
    QTcpServer server;
    // Port 0 lets the system pick a free port, read back through serverPort().
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    // 8 bytes at one per 400 ms take about 3.2 s in all, longer than the 2 s limit, while no gap
    // comes near it.
    static constexpr int trickled = 8;
    bool silent = false;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        QTcpSocket *socket = server.nextPendingConnection();
        // silent is read when each connection arrives, so setting it before the second send makes
        // only that connection silent.
        if (silent)
            return; // reads the request and never answers
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(trickled) +
                      "\r\nConnection: close\r\n\r\n");
        // The timer is parented to the socket and goes away with it; the counter is shared so the
        // lambda's copies all see one count.
        auto *timer = new QTimer(socket);
        auto sent = std::make_shared<int>(0);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, sent] {
            socket->write("x");
            if (++*sent == trickled) {
                timer->stop();
                // Closing after the last byte ends the reply, which matches Content-Length.
                socket->disconnectFromHost();
            }
        });
        timer->start(400);
    });

    // A local client, not the shared one, so this test's requests stay apart from others.
    HttpClient client;
    HttpRequest request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()));
    request.timeout = std::chrono::milliseconds(2'000); // well below 8 × 400 ms in total
    request.timeoutKind = HttpRequest::Timeout::Inactivity;
    EXPECT_EQ(run(client.send(request)).body, QByteArray(trickled, 'x'));

    silent = true;
    EXPECT_EQ(outcomeOf(client.send(request)), QStringLiteral("http: 请求超时。"));
}

// The developer path: the fake service as its own program, reached through WM_SHARING_ORIGIN by
// the client the application makes (makeSharingAPI). Only an exact loopback origin counts.
TEST(FakeServicesProgram, TheApplicationsClientReachesItThroughTheDeveloperOrigin)
{
    const QString hosted = HostedService::origin().toString();
    const QString ignored[] = {"http://localhost:8787",      "https://127.0.0.1:8787",
                               "http://127.0.0.1:8787/",     "http://127.0.0.1:8787/v2",
                               "http://127.0.0.1",           "http://127.0.0.1:0",
                               "http://127.0.0.1:65536",     "http://127.0.0.1:8787\n",
                               "http://user@127.0.0.1:8787", "http://example.com:8787"};
    for (const QString &value : ignored) {
        qputenv("WM_SHARING_ORIGIN", value.toUtf8());
        EXPECT_EQ(SharingAPI::defaultOrigin().toString(), hosted) << value.toStdString();
    }

    QProcess program;
    // WM_BUILD_DIR locates the built program, and port 0 has it pick a free port.
    program.start(qEnvironmentVariable("WM_BUILD_DIR") +
                      QStringLiteral("/tests/support/wrenmantle-fake-services"),
                  {QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(program.waitForStarted(30'000));
    QByteArray line;
    // Reads until the first newline arrives or 30 s pass with no output.
    while (!line.contains('\n') && program.waitForReadyRead(30'000))
        line += program.readAllStandardOutput();
    ASSERT_TRUE(line.startsWith("WM_SHARING_ORIGIN=http://127.0.0.1:")) << line.toStdString();
    line = line.left(line.indexOf('\n')); // the program goes on with the identity service's origin
    // The value after the first '=' is the origin the program listens on.
    const QByteArray origin = line.mid(line.indexOf('=') + 1).trimmed();
    qputenv("WM_SHARING_ORIGIN", origin);
    EXPECT_EQ(SharingAPI::defaultOrigin(), QUrl(QString::fromUtf8(origin)));

    const SharingIdentity identity = SharingIdentity::generate("dev", "Dev");
    const SharingAPI api = makeSharingAPI(identity.token);
    // Registers the identity by PUT identities, then "me" under its token returns the same user;
    // an unknown token is refused.
    run(api.send("PUT", QStringLiteral("identities"), identity.user.toJson()));
    EXPECT_EQ(run(api.get<SharingUser>(QStringLiteral("me"))), identity.user);
    EXPECT_EQ(outcomeOf(makeSharingAPI(QStringLiteral("other")).request("GET", "me")),
              QStringLiteral("other: 分享身份未获授权，请稍后重试。"));

    // The variable is process-wide, so unsetting it keeps it from reaching later tests and shows
    // the hosted origin back in force.
    qunsetenv("WM_SHARING_ORIGIN");
    EXPECT_EQ(SharingAPI::defaultOrigin().toString(), hosted);
    program.kill();
    program.waitForFinished(30'000);
}
