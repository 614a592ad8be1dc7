/*
 * Talks to the identity service over HTTP. Calls under /v1/accounts: go through post, which
 * validates the configuration, sends JSON with the API key in the query and maps error replies to
 * AppErrors through errorFor; refresh posts a form to the token endpoint instead. Input is checked
 * locally first (trimmed e-mail, byte and grapheme limits, nonce form). Replies are checked for
 * size and, where a login comes back, for identifier and token sizes. The transport is injected,
 * and an environment variable can point both origins at a loopback address.
 */
#include "sharing/identityservice.h"

#include "core/apperror.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"
#include "core/unicodetext.h"
#include "platform/httpclient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrlQuery>

namespace wm {

namespace {

// The byte limits count UTF-8 bytes; only the new-password minimum counts user-perceived
// characters.
constexpr qsizetype maximumEmailBytes = 320;
constexpr qsizetype maximumPasswordBytes = 4'096;
constexpr qsizetype minimumNewPasswordCharacters = 12;
constexpr qsizetype maximumTokenBytes = 16'384;
constexpr qsizetype maximumLocalIdBytes = 128;

qsizetype utf8Size(const QString &text)
{
    return text.toUtf8().size();
}

// Only an "@" and the byte limit are checked here; everything else is left to the service.
bool acceptableEmail(const QString &trimmed)
{
    return trimmed.contains(u'@') && utf8Size(trimmed) <= maximumEmailBytes;
}

AppError badReply()
{
    return AppError::invalid("账户服务返回了无效信息。");
}

// The sentence of an error reply: the code is the message's text before its first " : ".
AppError errorFor(const QByteArray &body)
{
    QString message;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonValue error = document.object().value(QStringLiteral("error"));
    if (document.isObject() && error.isObject()) {
        const QJsonValue text = error.toObject().value(QStringLiteral("message"));
        if (text.isString())
            message = text.toString();
    }
    const QString code = message.section(QStringLiteral(" : "), 0, 0);
    // invalid marks errors the user can clear by changing the input; the rest are reported as
    // unavailable.
    struct Row {
        QStringList codes;
        const char *sentence;
        bool invalid;
    };
    static const QList<Row> rows{
        {{QStringLiteral("INVALID_EMAIL")}, "请输入有效邮箱。", true},
        {{QStringLiteral("INVALID_LOGIN_CREDENTIALS"), QStringLiteral("INVALID_PASSWORD"),
          QStringLiteral("EMAIL_NOT_FOUND")},
         "邮箱或密码不正确，请重试或重设密码。",
         true},
        {{QStringLiteral("USER_DISABLED")}, "此账户已停用，请联系支持。", false},
        {{QStringLiteral("INVALID_ID_TOKEN"), QStringLiteral("TOKEN_EXPIRED"),
          QStringLiteral("USER_NOT_FOUND")},
         "登录已失效，请重新登录。",
         false},
        {{QStringLiteral("EMAIL_EXISTS")}, "这个邮箱已注册，请切换到登录。", true},
        {{QStringLiteral("FEDERATED_USER_ID_ALREADY_LINKED"),
          QStringLiteral("CREDENTIAL_ALREADY_IN_USE")},
         "这个 Apple 账户已关联其他账户，本次未合并或替换任何内容。",
         true},
        {{QStringLiteral("OPERATION_NOT_ALLOWED"), QStringLiteral("CONFIGURATION_NOT_FOUND")},
         "邮箱登录暂未开放，请稍后重试。",
         false},
        {{QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER")}, "尝试次数较多，请稍后再试。", false},
        {{QStringLiteral("WEAK_PASSWORD")}, "密码不符合安全要求，请使用更长的密码。", true},
    };
    for (const Row &row : rows) {
        if (row.codes.contains(code))
            return row.invalid ? AppError::invalid(row.sentence)
                               : AppError::unavailable(row.sentence);
    }
    return AppError::unavailable("账户验证未完成，请检查邮箱和密码，或稍后重试。");
}

// The origin's path is replaced, and the query holds only the percent-encoded key.
QUrl endpoint(const QUrl &origin, const QString &path, const QString &apiKey)
{
    QUrl url = origin;
    url.setPath(path);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("key"), QString::fromUtf8(QUrl::toPercentEncoding(apiKey)));
    url.setQuery(query);
    return url;
}

// Every request shares these limits: one timeout for the whole exchange, a capped reply size and
// no redirects.
HttpRequest basicRequest(const QUrl &url)
{
    HttpRequest request;
    request.url = url;
    request.method = "POST";
    request.timeout = FirebaseAccountClient::requestTimeout;
    request.timeoutKind = HttpRequest::Timeout::WholeExchange;
    request.maxResponseBytes = FirebaseAccountClient::maximumReplyBytes;
    request.redirects = HttpRequest::Redirects::Refuse;
    return request;
}

// Covers both the transport's own cap flag and a body that still came back over the limit.
bool tooLarge(const HttpResponse &response)
{
    return response.bodyTooLarge || response.body.size() > FirebaseAccountClient::maximumReplyBytes;
}

QVariantMap bodyOf(std::initializer_list<std::pair<const char *, QVariant>> items)
{
    QVariantMap body;
    for (const auto &[key, value] : items)
        body.insert(QString::fromLatin1(key), value);
    return body;
}

} // namespace

FirebaseAccountClient::Endpoints FirebaseAccountClient::Endpoints::published()
{
    static const QRegularExpression loopback(
        QRegularExpression::anchoredPattern(QStringLiteral("http://127\\.0\\.0\\.1:([0-9]{1,5})")));
    const auto match = loopback.match(qEnvironmentVariable("WM_IDENTITY_ORIGIN"));
    if (match.hasMatch()) {
        const int port = match.captured(1).toInt();
        if (port >= 1 && port <= 65535)
            return at(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    }
    return {QUrl(QStringLiteral("https://identitytoolkit.googleapis.com")),
            QUrl(QStringLiteral("https://securetoken.googleapis.com")),
            QStringLiteral("firebaseapp.com")};
}

FirebaseAccountClient::Endpoints FirebaseAccountClient::Endpoints::at(const QUrl &origin)
{
    return {origin, origin, QStringLiteral("firebaseapp.com")};
}

QString FirebaseAccountClient::appleProviderID()
{
    return QStringLiteral("apple.com");
}

FirebaseAccountClient::Transport FirebaseAccountClient::defaultTransport()
{
    return [](HttpRequest request) { return HttpClient::shared().send(std::move(request)); };
}

FirebaseAccountClient::FirebaseAccountClient(AccountConfiguration configuration,
                                             Transport transport, Endpoints endpoints)
    : m_configuration(std::move(configuration)), m_transport(std::move(transport)),
      m_endpoints(std::move(endpoints))
{}

// Tries the BCP 47 name first, then the locale name with "_" turned into "-". A match of "zh-Hans"
// is sent as "zh-CN", "zh-Hant" as "zh-TW", and no match gives "en".
QString FirebaseAccountClient::localeHeader(const QLocale &locale)
{
    std::optional<QString> language = L10n::matchLanguage(locale.bcp47Name());
    if (!language)
        language = L10n::matchLanguage(locale.name().replace(u'_', u'-'));
    const QString chosen = language.value_or(QStringLiteral("en"));
    if (chosen == u"zh-Hans")
        return QStringLiteral("zh-CN");
    if (chosen == u"zh-Hant")
        return QStringLiteral("zh-TW");
    return chosen;
}

// Example: the refresh form becomes "grant_type=refresh_token&refresh_token=…", with each name and
// value percent-encoded.
QByteArray FirebaseAccountClient::formText(const QList<QPair<QString, QString>> &items)
{
    QByteArray text;
    for (const auto &[name, value] : items) {
        if (!text.isEmpty())
            text += '&';
        // Unreserved characters stay; everything else, "+" included, is percent-encoded.
        text += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return text.replace("+", "%2B");
}

QString FirebaseAccountClient::redirectAddress() const
{
    return QStringLiteral("https://") + m_configuration.projectID.value_or(QString()) + u'.' +
           m_endpoints.hostingDomain + QStringLiteral("/__/auth/handler");
}

QCoro::Task<QByteArray> FirebaseAccountClient::post(QString method, QVariantMap body) const
{
    // Throws before anything is sent. Once it passes, apiKey is present, so the dereference below
    // holds.
    m_configuration.validate();
    HttpRequest request =
        basicRequest(endpoint(m_endpoints.accountOrigin, QStringLiteral("/v1/accounts:") + method,
                              *m_configuration.apiKey));
    request.setHeader("Content-Type", "application/json");
    request.setHeader("X-Firebase-Locale", localeHeader(L10n::appLocale()).toUtf8());
    request.setHeader("Cache-Control", "no-store");
    request.body = json::encode(QJsonObject::fromVariantMap(body));

    const Transport transport = m_transport;
    const HttpResponse response = co_await transport(std::move(request));
    // Status 0 means no HTTP reply came back and is treated like an oversized one.
    if (tooLarge(response) || response.status == 0)
        throw badReply();
    if (response.isSuccess())
        co_return QByteArray(response.body);
    throw errorFor(response.body);
}

QCoro::Task<AccountLogin> FirebaseAccountClient::authenticate(QString email, QString password,
                                                              bool createAccount) const
{
    const auto refusal = [createAccount] {
        return createAccount ? AppError::invalid("请输入有效邮箱，并设置至少 12 位的密码。")
                             : AppError::invalid("请输入邮箱和密码。");
    };
    const QString trimmed = email.trimmed();
    const qsizetype passwordBytes = utf8Size(password);
    // A refused new account names the 12-character rule, while a refused sign-in only asks for
    // both fields.
    if (!acceptableEmail(trimmed) || passwordBytes < 1 || passwordBytes > maximumPasswordBytes)
        throw refusal();
    if (createAccount && unicode::graphemeCount(password) < minimumNewPasswordCharacters)
        throw refusal();

    QString method = QString::fromLatin1(createAccount ? "signUp" : "signInWithPassword");
    QVariantMap body =
        bodyOf({{"email", trimmed}, {"password", password}, {"returnSecureToken", true}});
    const QByteArray reply = co_await post(std::move(method), std::move(body));
    const AccountLogin login = AccountLogin::fromJson(json::decodeObject(reply));
    const qsizetype idBytes = utf8Size(login.localId);
    // The reply's localId must be 1 to 128 bytes and its ID token at most 16,384 bytes.
    if (idBytes < 1 || idBytes > maximumLocalIdBytes || utf8Size(login.idToken) > maximumTokenBytes)
        throw badReply();
    co_return login;
}

QCoro::Task<> FirebaseAccountClient::sendVerificationEmail(QString idToken) const
{
    QVariantMap body =
        bodyOf({{"requestType", QString::fromLatin1("VERIFY_EMAIL")}, {"idToken", idToken}});
    // The reply body is not used; only errors matter.
    co_await post(QString::fromLatin1("sendOobCode"), std::move(body));
}

QCoro::Task<> FirebaseAccountClient::sendPasswordReset(QString email) const
{
    const QString trimmed = email.trimmed();
    if (!acceptableEmail(trimmed))
        throw AppError::invalid("请输入有效邮箱。");
    QVariantMap body =
        bodyOf({{"requestType", QString::fromLatin1("PASSWORD_RESET")}, {"email", trimmed}});
    co_await post(QString::fromLatin1("sendOobCode"), std::move(body));
}

QCoro::Task<AccountEmailStatus> FirebaseAccountClient::lookup(QString localId,
                                                              QString idToken) const
{
    QVariantMap body = bodyOf({{"idToken", idToken}});
    const QByteArray reply = co_await post(QString::fromLatin1("lookup"), std::move(body));
    const AccountLookup found = AccountLookup::fromJson(json::decodeObject(reply));
    // The reply must list exactly one user, with the expected localId and an e-mail within the
    // byte limit.
    if (found.users.size() != 1 || found.users.first().localId != localId ||
        utf8Size(found.users.first().email) > maximumEmailBytes)
        throw badReply();
    co_return AccountEmailStatus(found.users.first());
}

QCoro::Task<AccountLogin>
FirebaseAccountClient::signInWithApple(QString identityToken, QString nonce,
                                       std::optional<QString> idToken) const
{
    static const QRegularExpression nonceForm(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{43}")));
    const qsizetype tokenBytes = utf8Size(identityToken);
    // Apple sign-in must be enabled, the token 1 to 16,384 bytes long, and the nonce exactly 43
    // Base64url characters.
    if (!m_configuration.appleEnabled.value_or(false) || tokenBytes < 1 ||
        tokenBytes > maximumTokenBytes || !nonceForm.match(nonce).hasMatch())
        throw AppError::unavailable("Apple 登录暂未开放，或本次授权已失效。");
    // The project id is checked by validate() in post() before it reaches a host name.
    m_configuration.validate();

    // The Apple token, provider id and nonce travel as a form-encoded string inside the JSON
    // postBody.
    QVariantMap body{
        {QStringLiteral("postBody"),
         QString::fromUtf8(formText({{QStringLiteral("id_token"), identityToken},
                                     {QStringLiteral("providerId"), appleProviderID()},
                                     {QStringLiteral("nonce"), nonce}}))},
        {QStringLiteral("requestUri"), redirectAddress()},
        {QStringLiteral("returnSecureToken"), true},
        {QStringLiteral("returnIdpCredential"), false},
    };
    // An ID token, when given, is sent with the Apple credential; linkApple passes the e-mail
    // login's token here.
    if (idToken)
        body.insert(QStringLiteral("idToken"), *idToken);
    const QByteArray reply = co_await post(QStringLiteral("signInWithIdp"), std::move(body));
    co_return AccountLogin::fromJson(json::decodeObject(reply));
}

QCoro::Task<AccountRefreshed> FirebaseAccountClient::refresh(QString refreshToken) const
{
    m_configuration.validate();
    const qsizetype bytes = utf8Size(refreshToken);
    if (bytes < 1 || bytes > maximumTokenBytes)
        throw AppError::invalid("请重新登录账户。");
    HttpRequest request = basicRequest(
        endpoint(m_endpoints.tokenOrigin, QStringLiteral("/v1/token"), *m_configuration.apiKey));
    request.setHeader("Content-Type", "application/x-www-form-urlencoded");
    request.setHeader("Cache-Control", "no-store");
    request.body = formText({{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                             {QStringLiteral("refresh_token"), refreshToken}});

    const Transport transport = m_transport;
    const HttpResponse response = co_await transport(std::move(request));
    // Only status 200 is accepted. Any other status, or an oversized body, is reported as an
    // expired login.
    if (response.status != 200 || tooLarge(response))
        throw AppError::unavailable("登录已失效，请重新登录。");
    co_return AccountRefreshed::fromJson(json::decodeObject(response.body));
}

} // namespace wm
