#pragma once

#include "platform/httprequest.h"
#include "sharing/accountrecords.h"

#include <QCoroTask>
#include <QLocale>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <optional>

namespace wm {

// The one client of the outside identity service that holds the sharing account's logins
// (e-mail and password, or an Apple credential). Each operation is one POST: inputs the service
// would refuse are refused first, the reply is limited to 131,072 bytes and checked, and the
// service's error codes become this application's sentences. A small value, copied freely; it
// keeps no state between calls.
//
// Account endpoint: <accountOrigin>/v1/accounts:<method>?key=<apiKey>, JSON body, headers
// "Content-Type: application/json", "X-Firebase-Locale" (localeHeader) and "Cache-Control:
// no-store". Token endpoint: <tokenOrigin>/v1/token?key=<apiKey>, form body, no locale header,
// only status 200 accepted. Every request: 30 s for the whole exchange, no redirects.
class FirebaseAccountClient {
public:
    using Transport = std::function<QCoro::Task<HttpResponse>(HttpRequest)>;

    static constexpr qint64 maximumReplyBytes = 131'072;
    static constexpr std::chrono::milliseconds requestTimeout{30'000};

    // Where the identity service lives. The defaults are its published hosts.
    struct Endpoints {
        QUrl accountOrigin;
        QUrl tokenOrigin;
        QString hostingDomain; // follows the project id in the Apple redirect address

        // The published hosts. For trying the application against the fake identity service,
        // WM_IDENTITY_ORIGIN is honoured (for both endpoints) only when it is exactly
        // "http://127.0.0.1:<port>"; any other value is ignored.
        static Endpoints published();
        // Both endpoints on one origin (the fake service in tests).
        static Endpoints at(const QUrl &origin);
    };

    // The identity service's provider identifier for Sign in with Apple.
    static QString appleProviderID();
    // HttpClient::shared().
    static Transport defaultTransport();

    explicit FirebaseAccountClient(AccountConfiguration configuration,
                                   Transport transport = defaultTransport(),
                                   Endpoints endpoints = Endpoints::published());

    const AccountConfiguration &configuration() const { return m_configuration; }

    // Registers ("signUp", createAccount) or signs in ("signInWithPassword"). The e-mail is
    // trimmed and needs "@" and ≤ 320 UTF-8 bytes; the password (as typed) 1–4,096 UTF-8 bytes
    // and, to register, at least 12 user-perceived characters.
    QCoro::Task<AccountLogin> authenticate(QString email, QString password,
                                           bool createAccount) const;
    QCoro::Task<> sendVerificationEmail(QString idToken) const;
    QCoro::Task<> sendPasswordReset(QString email) const;
    // Exactly one user, the given one, else AppError::invalid "账户服务返回了无效信息。".
    QCoro::Task<AccountEmailStatus> lookup(QString localId, QString idToken) const;
    // "signInWithIdp" with the Apple credential; `idToken` links it to that login.
    QCoro::Task<AccountLogin> signInWithApple(QString identityToken, QString nonce,
                                              std::optional<QString> idToken) const;
    // The refresh-token grant: a new ID token and refresh token.
    QCoro::Task<AccountRefreshed> refresh(QString refreshToken) const;

    // The body of an account-endpoint call (text or Boolean values), answered with the reply
    // body of a 2xx answer.
    QCoro::Task<QByteArray> post(QString method, QVariantMap body) const;

    // "zh-CN" for Simplified Chinese, "zh-TW" for Traditional, otherwise the supported language
    // ("en", "ja"); "en" when none matches.
    static QString localeHeader(const QLocale &locale);
    // Items as a URL query text, each "+" then written "%2B".
    static QByteArray formText(const QList<QPair<QString, QString>> &items);
    // "https://<projectID>.<hostingDomain>/__/auth/handler".
    QString redirectAddress() const;

private:
    AccountConfiguration m_configuration;
    Transport m_transport;
    Endpoints m_endpoints;
};

} // namespace wm
