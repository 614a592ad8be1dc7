#pragma once

#include "support/fakehttpsserver.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace wm::test {

// The identity service of the sharing account on 127.0.0.1 over plain HTTP, for tests and for
// trying the application (WM_IDENTITY_ORIGIN=http://127.0.0.1:N).
//
//   POST /v1/accounts:signUp             {"email","password","returnSecureToken"}
//   POST /v1/accounts:signInWithPassword the same
//   POST /v1/accounts:sendOobCode        VERIFY_EMAIL {"idToken"} / PASSWORD_RESET {"email"}
//   POST /v1/accounts:lookup             {"idToken"} → {"users":[{localId,email,emailVerified}]}
//   POST /v1/accounts:signInWithIdp      Apple credential form in "postBody"; "idToken" links
//   POST /v1/token                       form grant_type=refresh_token: rotates the refresh
//                                        token, answers {user_id,id_token,refresh_token}
//   GET  /verify?oob=<code>              the link of a verification mail: marks the address
//
// Every call needs "key" = the API key given at construction. Errors answer 400
// {"error":{"code":400,"message":"CODE : detail"}}. Each mail sent is recorded (and handed to
// the mail observer) with its loopback link. Faults are scripted per method (`failNext`, the
// token endpoint is "token").
class FakeIdentityService : public QObject {
    Q_OBJECT
public:
    struct Account {
        QString localId;
        QString email;
        QString password;
        bool verified = false;
        QString appleSubject; // the Apple identity token that signs in to this account
    };
    struct Mail {
        QString kind; // "VERIFY_EMAIL" or "PASSWORD_RESET"
        QString email;
        QUrl link; // GET marks the address verified (VERIFY_EMAIL only)
    };

    explicit FakeIdentityService(QString apiKey, quint16 port = 0, QObject *parent = nullptr);

    bool isListening() const { return m_server.isListening(); }
    QUrl origin() const { return m_server.rootUrl(); }
    const QString &apiKey() const { return m_apiKey; }

    // The next call of the method (or "token") gets this answer instead.
    void failNext(const QString &method, const ScriptedAnswer &answer);
    static ScriptedAnswer error(const QString &message, int status = 400);

    // Accounts by e-mail (lower-case), their ID tokens and refresh tokens.
    std::optional<Account> account(const QString &email) const;
    void addAccount(const Account &account);
    void setVerified(const QString &email, bool verified);
    // Removes an account with its tokens (the sharing service deleted it).
    void removeAccount(const QString &localId);
    // The account whose current ID token this is; none for an unknown or expired token.
    std::optional<Account> accountForIDToken(const QString &idToken) const;
    // Every ID token issued so far stops working (they expired).
    void expireIDTokens() { m_idTokens.clear(); }
    // A fresh ID token for an account (as a sign-in would issue).
    QString issueIDToken(const QString &localId);

    const QList<Mail> &mails() const { return m_mails; }
    void setMailObserver(std::function<void(const Mail &)> observer)
    {
        m_mailObserver = std::move(observer);
    }

    const QList<RecordedRequest> &requests() const { return m_server.requests(); }
    void clearRequests() { m_server.clearRequests(); }
    // Recorded calls of one account method ("signUp", …) or of "token".
    QList<RecordedRequest> requestsTo(const QString &method) const;

private:
    void handle(const RecordedRequest &request, const std::shared_ptr<PendingExchange> &exchange);
    ScriptedAnswer answer(const QString &method, const RecordedRequest &request);
    ScriptedAnswer login(const Account &account);
    void sendMail(const QString &kind, const Account &account);
    static QString methodOf(const RecordedRequest &request);

    FakeHttpsServer m_server;
    QString m_apiKey;
    QHash<QString, Account> m_accounts;      // by e-mail
    QHash<QString, QString> m_idTokens;      // token → localId
    QHash<QString, QString> m_refreshTokens; // token → localId
    QHash<QString, QString> m_oobCodes;      // code → e-mail
    QHash<QString, QList<ScriptedAnswer>> m_faults;
    QList<Mail> m_mails;
    std::function<void(const Mail &)> m_mailObserver;
};

} // namespace wm::test
