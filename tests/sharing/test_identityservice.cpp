// The identity-service client: inputs refused before any request, the reply limits, the error
// codes, the form bodies and the locale header (a recording transport), and a whole login life
// against the fake identity service on 127.0.0.1.
#include "core/jsoncoding.h"
#include "core/localizedtext.h"
#include "sharing/identityservice.h"
#include "support/errorof.h"
#include "support/fakeidentityservice.h"
#include "support/testhelpers.h"
#include "transport/transporttesthelpers.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;

namespace {

// The environment applies to the whole test program, so every test here compares errors with the
// Chinese sentences.
[[maybe_unused]] ::testing::Environment *const chineseTexts =
    ::testing::AddGlobalTestEnvironment(new ChineseTextEnvironment);

// This key is long enough to pass the client's key check. The later configuration with a short key
// is refused before any request.
const QString apiKey = QStringLiteral("AIzaFakeKeyForTests_0123456789");
const QString badReply = QStringLiteral("账户服务返回了无效信息。");
const QString loginExpired = QStringLiteral("登录已失效，请重新登录。");

// The project ID also builds the Apple requestUri host. Passing std::nullopt for apple makes every
// Apple sign-in fail before any request.
AccountConfiguration configuration(std::optional<bool> apple = true)
{
    AccountConfiguration c;
    c.enabled = true;
    c.emailPasswordEnabled = true;
    c.projectID = QStringLiteral("wren-project");
    c.apiKey = apiKey;
    c.appleEnabled = apple;
    return c;
}

// This is the smallest successful login reply, and it is the recording transport's default answer.
QByteArray loginReply()
{
    return json::encode({{"localId", "uid-1"}, {"idToken", "id-1"}, {"refreshToken", "rt-1"}});
}

// Answers every request with one scripted reply and keeps what was sent.
class RecordingTransport {
public:
    QList<HttpRequest> sent;
    // The same response is copied for each request, so one script answers every call until a test
    // replaces it.
    HttpResponse next{200, {}, loginReply(), false};

    // The transport lambda captures this, so the RecordingTransport must outlive the client and
    // its tasks. The loopback endpoint only shapes the URLs, because the lambda answers every
    // request itself.
    FirebaseAccountClient client(AccountConfiguration c = configuration())
    {
        return FirebaseAccountClient(
            std::move(c),
            [this](HttpRequest request) -> QCoro::Task<HttpResponse> {
                sent.append(request);
                co_return HttpResponse(next);
            },
            FirebaseAccountClient::Endpoints::at(QUrl(QStringLiteral("http://127.0.0.1:9"))));
    }
    // This decodes the body as JSON, so it is only used for JSON requests. The token request is
    // form-encoded, and its body is read as raw bytes.
    QJsonObject lastBody() const { return json::decodeObject(*sent.last().body); }
};

// The task runs to completion, and its error message is returned. An empty string means the call
// succeeded, which is how the cases below write "sent".
template <typename T> QString failureOf(QCoro::Task<T> task)
{
    return errorOf([&] { waitForResult(std::move(task)); });
}

} // namespace

TEST(IdentityServiceClient, InputsAreCheckedBeforeAnyRequest)
{
    RecordingTransport transport;
    const auto client = transport.client();
    const QString registerRefused = QStringLiteral("请输入有效邮箱，并设置至少 12 位的密码。");
    const QString signInRefused = QStringLiteral("请输入邮箱和密码。");
    // 308 letters plus the 12-character domain make exactly 320 characters, which is accepted. The
    // case with one more letter (321 characters) is refused.
    const QString at320 = QString(320 - 12, u'a') + QStringLiteral("@example.com");
    struct Case {
        QString email;
        QString password;
        bool createAccount;
        QString error; // empty: sent
    };
    // Registration needs 12 to 4096 characters of password, while sign-in only needs a non-empty
    // one. The emoji password is repeated eleven times: it is far over twelve UTF-16 units but is
    // still refused, so the minimum counts user-perceived characters.
    const QList<Case> cases{
        {QStringLiteral("ann@example.com"), QStringLiteral("elevenchars"), true, registerRefused},
        {QStringLiteral("ann@example.com"), QStringLiteral("elevenchars"), false, {}},
        {QStringLiteral("ann@example.com"), QStringLiteral("twelve chars"), true, {}},
        // Twelve user-perceived characters in many more UTF-16 units.
        {QStringLiteral("ann@example.com"), QStringLiteral("👩‍👩‍👧").repeated(11), true,
         registerRefused},
        {QStringLiteral("ann.example.com"), QStringLiteral("password"), false, signInRefused},
        {at320, QStringLiteral("password"), false, {}},
        {u'a' + at320, QStringLiteral("password"), false, signInRefused},
        {QStringLiteral("ann@example.com"), QString(4096, u'p'), true, {}},
        {QStringLiteral("ann@example.com"), QString(4097, u'p'), true, registerRefused},
        {QStringLiteral("ann@example.com"), QString(), false, signInRefused},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.email.left(20) + u' ' + c.password.left(20)));
        const qsizetype before = transport.sent.size();
        EXPECT_EQ(failureOf(client.authenticate(c.email, c.password, c.createAccount)), c.error);
        // A refused input adds no request. An accepted one adds exactly one.
        EXPECT_EQ(transport.sent.size(), before + (c.error.isEmpty() ? 1 : 0));
    }

    // Trimmed e-mail, password as typed, method by createAccount, no request to a reset of a
    // bad address.
    waitForResult(client.authenticate(QStringLiteral("  Ann@Example.com \n"),
                                      QStringLiteral("  twelve chars  "), true));
    const HttpRequest &sent = transport.sent.last();
    // The path is chosen by createAccount: signUp for registration. The API key travels as the key
    // query item.
    EXPECT_EQ(sent.url.path(), QStringLiteral("/v1/accounts:signUp"));
    EXPECT_EQ(QUrlQuery(sent.url).queryItemValue(QStringLiteral("key")), apiKey);
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(sent.header("Cache-Control"), "no-store");
    EXPECT_EQ(sent.redirects, HttpRequest::Redirects::Refuse);
    EXPECT_EQ(sent.timeout, std::chrono::milliseconds(30'000));
    // The address is trimmed of spaces and line breaks but keeps its letter case. The password
    // keeps its surrounding spaces.
    EXPECT_EQ(transport.lastBody(), QJsonObject({{"email", "Ann@Example.com"},
                                                 {"password", "  twelve chars  "},
                                                 {"returnSecureToken", true}}));
    // None of the calls below may reach the transport. The count taken here is compared at the
    // end.
    const qsizetype before = transport.sent.size();
    EXPECT_EQ(failureOf(client.sendPasswordReset(QStringLiteral("nobody"))),
              QStringLiteral("请输入有效邮箱。"));
    AccountConfiguration off = configuration();
    off.apiKey = QStringLiteral("short");
    EXPECT_EQ(failureOf(transport.client(off).sendPasswordReset(QStringLiteral("a@b.c"))),
              QStringLiteral("邮箱登录暂未开放，请稍后重试。"));
    EXPECT_EQ(failureOf(transport.client(off).refresh(QStringLiteral("rt"))),
              QStringLiteral("邮箱登录暂未开放，请稍后重试。"));
    EXPECT_EQ(failureOf(client.refresh(QString())), QStringLiteral("请重新登录账户。"));
    // An empty refresh token and one of 16385 characters are both refused locally, with the same
    // sign-in-again sentence.
    EXPECT_EQ(failureOf(client.refresh(QString(16385, u'r'))), QStringLiteral("请重新登录账户。"));
    EXPECT_EQ(transport.sent.size(), before);
}

TEST(IdentityServiceClient, ErrorRepliesAndReplyLimits)
{
    RecordingTransport transport;
    const auto client = transport.client();
    const QString fallback = QStringLiteral("账户验证未完成，请检查邮箱和密码，或稍后重试。");
    // This builds the service's error envelope: an object with a code and a message.
    const auto message = [](const char *text) {
        return json::encode({{"error", QJsonObject{{"code", 400}, {"message", text}}}});
    };
    struct Case {
        int status;
        QByteArray body;
        QString error;
    };
    // outcomeOf prefixes the error kind. Codes are matched case-sensitively, and text after " : "
    // is ignored. A lowercase code or a bare-string error falls back to the generic sentence. A
    // reply of 131073 bytes is too large even with status 200, while 131072 bytes passes. Any 2xx
    // status, such as 204 or 299, succeeds for the reset.
    const QList<Case> cases{
        {400, message("WEAK_PASSWORD : Password should be at least 6 characters"),
         QStringLiteral("invalid: 密码不符合安全要求，请使用更长的密码。")},
        {400, message("INVALID_LOGIN_CREDENTIALS"),
         QStringLiteral("invalid: 邮箱或密码不正确，请重试或重设密码。")},
        {400, message("invalid_login_credentials"), QStringLiteral("unavailable: ") + fallback},
        {400, message("INVALID_EMAIL"), QStringLiteral("invalid: 请输入有效邮箱。")},
        {400, message("USER_DISABLED"), QStringLiteral("unavailable: 此账户已停用，请联系支持。")},
        {400, message("TOKEN_EXPIRED"), QStringLiteral("unavailable: ") + loginExpired},
        {400, message("EMAIL_EXISTS"), QStringLiteral("invalid: 这个邮箱已注册，请切换到登录。")},
        {400, message("CREDENTIAL_ALREADY_IN_USE"),
         QStringLiteral("invalid: 这个 Apple 账户已关联其他账户，本次未合并或替换任何内容。")},
        {400, message("CONFIGURATION_NOT_FOUND"),
         QStringLiteral("unavailable: 邮箱登录暂未开放，请稍后重试。")},
        {429, message("TOO_MANY_ATTEMPTS_TRY_LATER : later"),
         QStringLiteral("unavailable: 尝试次数较多，请稍后再试。")},
        {500, "<html>oops</html>", QStringLiteral("unavailable: ") + fallback},
        {400, "{\"error\":\"EMAIL_EXISTS\"}", QStringLiteral("unavailable: ") + fallback},
        {0, {}, QStringLiteral("invalid: ") + badReply},
        {200, QByteArray(131'073, ' '), QStringLiteral("invalid: ") + badReply},
        {204, QByteArray(131'072, ' '), {}},
        {299, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body.left(60).toStdString());
        transport.next = HttpResponse{c.status, {}, c.body, false};
        EXPECT_EQ(outcomeOf(client.sendPasswordReset(QStringLiteral("ann@example.com"))), c.error);
    }

    // The token endpoint takes only 200, within the same limit.
    for (const int status : {201, 400, 0}) {
        transport.next = HttpResponse{status, {}, json::encode({{"user_id", "u"}}), false};
        EXPECT_EQ(failureOf(client.refresh(QStringLiteral("rt"))), loginExpired) << status;
    }
    transport.next = HttpResponse{200, {}, QByteArray(131'073, ' '), false};
    EXPECT_EQ(failureOf(client.refresh(QStringLiteral("rt"))), loginExpired);

    // Lookup names exactly the expected user.
    const auto users = [](QJsonArray list) { return json::encode({{"users", list}}); };
    const QJsonObject one{{"localId", "uid-1"}, {"email", "a@b.c"}, {"emailVerified", true}};
    const QJsonObject other{{"localId", "uid-2"}, {"email", "a@b.c"}};
    // Two copies of the user, a different localId and an empty list are all refused, so lookup
    // succeeds only with exactly one matching user.
    for (const QByteArray &body : {users({one, one}), users({other}), users({})}) {
        transport.next = HttpResponse{200, {}, body, false};
        EXPECT_EQ(failureOf(client.lookup(QStringLiteral("uid-1"), QStringLiteral("id"))),
                  badReply);
    }
    // A top-level array fails at decoding, before the user checks, and so gives a different error.
    transport.next = HttpResponse{200, {}, "[]", false};
    EXPECT_EQ(failureOf(client.lookup(QStringLiteral("uid-1"), QStringLiteral("id"))),
              QStringLiteral("DecodingError"));
    transport.next = HttpResponse{200, {}, users({one}), false};
    const AccountEmailStatus found =
        waitForResult(client.lookup(QStringLiteral("uid-1"), QStringLiteral("id")));
    EXPECT_EQ(found.emailVerified, true);

    // A login reply with an empty id or an over-long ID token.
    for (const QByteArray &body :
         {json::encode({{"localId", ""}, {"idToken", "i"}, {"refreshToken", "r"}}),
          json::encode(
              {{"localId", "u"}, {"idToken", QString(16385, u'i')}, {"refreshToken", "r"}})}) {
        transport.next = HttpResponse{200, {}, body, false};
        EXPECT_EQ(
            failureOf(client.authenticate(QStringLiteral("a@b.c"), QStringLiteral("pw"), false)),
            badReply);
    }
}

TEST(IdentityServiceClient, FormBodiesAppleCredentialAndLocale)
{
    RecordingTransport transport;
    const auto client = transport.client();
    const QString nonce(43, u'n');

    const QString appleRefused = QStringLiteral("Apple 登录暂未开放，或本次授权已失效。");
    // A 42-character nonce is refused where 43 characters are accepted. An empty token is refused
    // too, and so is a configuration without an Apple setting. None of these sends anything.
    EXPECT_EQ(failureOf(client.signInWithApple(QStringLiteral("tok"), QString(42, u'n'), {})),
              appleRefused);
    EXPECT_EQ(failureOf(client.signInWithApple(QString(), nonce, {})), appleRefused);
    EXPECT_EQ(failureOf(transport.client(configuration(std::nullopt))
                            .signInWithApple(QStringLiteral("tok"), nonce, {})),
              appleRefused);
    EXPECT_TRUE(transport.sent.isEmpty());

    // The token's '+', ' ', '&' and '=' are percent-encoded inside postBody, with the space as
    // %20, so they cannot split the form fields.
    waitForResult(client.signInWithApple(QStringLiteral("a+b c&d=e"), nonce, {}));
    QJsonObject body = transport.lastBody();
    EXPECT_EQ(body.value("postBody").toString(),
              QStringLiteral("id_token=a%2Bb%20c%26d%3De&providerId=apple.com&nonce=") + nonce);
    EXPECT_EQ(body.value("requestUri").toString(),
              QStringLiteral("https://wren-project.firebaseapp.com/__/auth/handler"));
    EXPECT_EQ(body.value("returnSecureToken"), true);
    EXPECT_EQ(body.value("returnIdpCredential"), false);
    // An empty ID token leaves idToken out of the body. When one is given, as with "id-9" below,
    // it is sent and the Apple credential is linked to that login.
    EXPECT_FALSE(body.contains("idToken"));
    waitForResult(client.signInWithApple(QStringLiteral("tok"), nonce, QStringLiteral("id-9")));
    EXPECT_EQ(transport.lastBody().value("idToken"), QStringLiteral("id-9"));

    transport.next =
        HttpResponse{200,
                     {},
                     json::encode({{"user_id", "u"}, {"id_token", "i"}, {"refresh_token", "r2"}}),
                     false};
    const AccountRefreshed refreshed = waitForResult(client.refresh(QStringLiteral("r+1/=")));
    EXPECT_EQ(refreshed.refresh_token, QStringLiteral("r2"));
    const HttpRequest &token = transport.sent.last();
    EXPECT_EQ(token.url.path(), QStringLiteral("/v1/token"));
    // The refresh token "r+1/=" becomes "r%2B1%2F%3D" in the form body.
    EXPECT_EQ(*token.body, "grant_type=refresh_token&refresh_token=r%2B1%2F%3D");
    EXPECT_EQ(token.header("Content-Type"), "application/x-www-form-urlencoded");
    // The token request carries no locale header, unlike the account requests.
    EXPECT_FALSE(token.header("X-Firebase-Locale"));

    // Both Simplified Chinese tags map to zh-CN, and Traditional tags to zh-TW. Japanese stays ja.
    // Any other language, including a regional English, falls back to en.
    for (const auto &[language, header] : QList<QPair<QString, QByteArray>>{{"zh-Hans", "zh-CN"},
                                                                            {"zh-Hant", "zh-TW"},
                                                                            {"zh-TW", "zh-TW"},
                                                                            {"ja", "ja"},
                                                                            {"en-GB", "en"},
                                                                            {"fr", "en"}}) {
        L10n::setPreferredLanguagesOverride(QStringList{language});
        waitForResult(client.sendPasswordReset(QStringLiteral("a@b.c")));
        EXPECT_EQ(transport.sent.last().header("X-Firebase-Locale"), header)
            << qPrintable(language);
    }
    // This restores the language that the global environment set, for the tests that follow.
    L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-Hans")});
}

TEST(IdentityServiceClient, OnlyALoopbackOriginSettingIsHonoured)
{
    const QByteArray saved = qgetenv("WM_IDENTITY_ORIGIN");
    const QUrl published(QStringLiteral("https://identitytoolkit.googleapis.com"));
    // Only an exact loopback origin with a valid port and no path is honoured. localhost, a
    // trailing slash, another host, port 70000 and an empty value all fall back to the published
    // origin. The token origin follows the same choice.
    for (const auto &[setting, expected] :
         QList<QPair<QByteArray, QUrl>>{{"http://127.0.0.1:8123", QUrl("http://127.0.0.1:8123")},
                                        {"http://localhost:8123", published},
                                        {"http://127.0.0.1:8123/", published},
                                        {"https://evil.example:443", published},
                                        {"http://127.0.0.1:70000", published},
                                        {"", published}}) {
        qputenv("WM_IDENTITY_ORIGIN", setting);
        const auto endpoints = FirebaseAccountClient::Endpoints::published();
        EXPECT_EQ(endpoints.accountOrigin, expected) << setting.constData();
        EXPECT_EQ(endpoints.tokenOrigin.host() == u"127.0.0.1", expected.host() == u"127.0.0.1");
    }
    // If the variable was unset, this sets it to empty, which the last case shows maps to the
    // published origin, as before.
    qputenv("WM_IDENTITY_ORIGIN", saved);
}

TEST(IdentityServiceClient, ALoginLifeAgainstTheFakeService)
{
    FakeIdentityService service(apiKey);
    ASSERT_TRUE(service.isListening());
    // The default transport talks to the fake service over loopback, so this test exercises real
    // HTTP.
    const FirebaseAccountClient client(configuration(), FirebaseAccountClient::defaultTransport(),
                                       FirebaseAccountClient::Endpoints::at(service.origin()));

    // The padded address is trimmed before registering, so the second registration with the bare
    // address collides with it.
    const AccountLogin registered = waitForResult(client.authenticate(
        QStringLiteral(" ann@example.com "), QStringLiteral("correct horse battery"), true));
    EXPECT_EQ(failureOf(client.authenticate(QStringLiteral("ann@example.com"),
                                            QStringLiteral("correct horse battery"), true)),
              QStringLiteral("这个邮箱已注册，请切换到登录。"));
    EXPECT_EQ(waitForResult(client.lookup(registered.localId, registered.idToken)).emailVerified,
              false);

    waitForResult(client.sendVerificationEmail(registered.idToken));
    ASSERT_EQ(service.mails().size(), 1);
    EXPECT_EQ(service.mails().first().kind, QStringLiteral("VERIFY_EMAIL"));
    // Opening the mail's link marks the address.
    HttpRequest open;
    open.url = service.mails().first().link;
    // Opening the mail's link through the plain transport makes the fake service mark the address
    // as verified.
    EXPECT_EQ(waitForResult(FirebaseAccountClient::defaultTransport()(open)).status, 200);
    EXPECT_EQ(waitForResult(client.lookup(registered.localId, registered.idToken)).emailVerified,
              true);

    EXPECT_EQ(failureOf(client.authenticate(QStringLiteral("ann@example.com"),
                                            QStringLiteral("wrong password"), false)),
              QStringLiteral("邮箱或密码不正确，请重试或重设密码。"));
    const AccountLogin signedIn = waitForResult(client.authenticate(
        QStringLiteral("ann@example.com"), QStringLiteral("correct horse battery"), false));
    EXPECT_EQ(signedIn.localId, registered.localId);

    // The refresh token rotates; the old one is refused.
    service.expireIDTokens();
    EXPECT_EQ(failureOf(client.lookup(signedIn.localId, signedIn.idToken)), loginExpired);
    const AccountRefreshed refreshed = waitForResult(client.refresh(signedIn.refreshToken));
    EXPECT_EQ(refreshed.user_id, signedIn.localId);
    EXPECT_NE(refreshed.refresh_token, signedIn.refreshToken);
    EXPECT_EQ(waitForResult(client.lookup(signedIn.localId, refreshed.id_token)).localId,
              signedIn.localId);
    EXPECT_EQ(failureOf(client.refresh(signedIn.refreshToken)), loginExpired);

    // Apple credential linked to the login, then signing in with it alone.
    const QString nonce(43, u'n');
    // Passing the current ID token links the Apple credential to this login. The later sign-in
    // with no ID token then resolves to the same localId.
    waitForResult(client.signInWithApple(QStringLiteral("apple+sub"), nonce, refreshed.id_token));
    EXPECT_EQ(waitForResult(client.signInWithApple(QStringLiteral("apple+sub"), nonce, {})).localId,
              signedIn.localId);

    // Only the next sendOobCode call fails, so the reset right after it succeeds and produces a
    // password-reset mail.
    service.failNext(QStringLiteral("sendOobCode"),
                     FakeIdentityService::error(QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER")));
    EXPECT_EQ(failureOf(client.sendPasswordReset(QStringLiteral("ann@example.com"))),
              QStringLiteral("尝试次数较多，请稍后再试。"));
    waitForResult(client.sendPasswordReset(QStringLiteral("ann@example.com")));
    EXPECT_EQ(service.mails().last().kind, QStringLiteral("PASSWORD_RESET"));
}
