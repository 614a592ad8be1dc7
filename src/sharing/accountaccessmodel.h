#pragma once

#include "sharing/accountrecords.h"
#include "sharing/identityservice.h"
#include "sharing/sharingapi.h"

#include <QCoroTask>
#include <QObject>
#include <QUuid>
#include <functional>
#include <optional>

namespace wm {

class SharingModel;

// The state of the optional sharing account: the account configuration the sharing service
// publishes, the binding between the sharing identity and an identity-service account, the
// progress and outcome of account operations, and what must survive between two steps of a
// sign-in. Main thread only; every published property has a `<name>Changed` signal, announced
// when a write changes its value.
//
// Guarded operations (register, reset, resend …) refuse with "请等待当前操作完成。" while this
// model or the sharing model is busy, clear `message` and `error`, note the sharing model's
// account generation, and after every await drop a result that belongs to another account
// (a cancellation in `error`). Failures are published in `error`, never thrown.
class AccountAccessModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<AccountConfiguration> configuration READ configuration NOTIFY
                   configurationChanged)
    Q_PROPERTY(std::optional<AccountBinding> binding READ binding NOTIFY bindingChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(std::optional<QString> message READ message NOTIFY messageChanged)
    Q_PROPERTY(std::optional<QString> error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool needsRecovery READ needsRecovery NOTIFY needsRecoveryChanged)
    Q_PROPERTY(bool hasFirebaseSession READ hasFirebaseSession NOTIFY hasFirebaseSessionChanged)
    Q_PROPERTY(bool isReauthenticating READ isReauthenticating NOTIFY isReauthenticatingChanged)
    Q_PROPERTY(std::optional<QString> pendingDeletionEmail READ pendingDeletionEmail NOTIFY
                   pendingDeletionEmailChanged)
    Q_PROPERTY(std::optional<QString> verificationEmail READ verificationEmail NOTIFY
                   verificationEmailChanged)
    Q_PROPERTY(bool deletionNeedsLogin READ deletionNeedsLogin NOTIFY deletionNeedsLoginChanged)

public:
    struct Collaborators {
        std::function<SharingAPI(const QString &token)> makeAPI;
        std::function<FirebaseAccountClient(const AccountConfiguration &)> makeClient;
        std::function<std::optional<AccountDeletionIntent>()> loadDeletion;
        std::function<void(const std::optional<AccountDeletionIntent> &)> saveDeletion;
    };

    AccountAccessModel(SharingModel &sharing, Collaborators collaborators,
                       QObject *parent = nullptr);

    const std::optional<AccountConfiguration> &configuration() const { return m_configuration; }
    const std::optional<AccountBinding> &binding() const { return m_binding; }
    bool isBusy() const { return m_isBusy; }
    const std::optional<QString> &message() const { return m_message; }
    const std::optional<QString> &error() const { return m_error; }
    bool needsRecovery() const { return m_needsRecovery; }
    bool hasFirebaseSession() const { return m_hasFirebaseSession; }
    bool isReauthenticating() const { return m_isReauthenticating; }
    const std::optional<QString> &pendingDeletionEmail() const { return m_pendingDeletionEmail; }
    const std::optional<QString> &verificationEmail() const { return m_verificationEmail; }
    // The sharing service turned down the ID token of the pending deletion: it goes on only
    // after the same e-mail is given again with its password.
    bool deletionNeedsLogin() const { return m_deletionNeedsLogin; }

    // The configuration is present and valid.
    bool isAvailable() const;
    std::optional<QString> recoveryCode() const;
    // The login waiting for its e-mail to be verified.
    const std::optional<AccountLogin> &verificationLogin() const { return m_verificationLogin; }

    // "auth/config", then the binding ("account") of a registered identity. No guard; never
    // touches `message`.
    QCoro::Task<> refreshConfiguration();
    QCoro::Task<> registerAccount(QString email, QString password);
    QCoro::Task<> resetPassword(QString email);
    QCoro::Task<> resendVerification(QString email, QString password);
    void clearPendingLogin();
    void cancelVerification();

    // Sign-in and recovery (accountaccessmodel_signin.cpp). Every login ends in bindLogin: the
    // account's identity is restored with the code kept here, the code is asked for, this
    // identity is linked to the account, or nothing is switched.
    QCoro::Task<> signIn(QString email, QString password);
    QCoro::Task<> continueAfterVerification();
    QCoro::Task<> resendPendingVerification();
    QCoro::Task<> signInWithApple(QString identityToken, QString nonce);
    QCoro::Task<> recover(QString code);
    // Adds Sign in with Apple to the account of the identity on this computer, after its e-mail
    // and password confirmed it.
    QCoro::Task<> linkApple(QString identityToken, QString nonce, QString email,
                            QString password);

    // Archives the identity and its files through the sharing model; its refusal is thrown.
    void signOut();
    void startReauthentication();
    // A fresh identity-service ID token; the rotated refresh token is stored before it returns.
    // Failures go to the caller; `message` and `error` are never written.
    QCoro::Task<QString> currentIDToken();

    // Account deletion (accountaccessmodel_deletion.cpp), kept as a request that survives
    // failures and restarts: signed in, requested, confirmed by the service, cleaned up here.
    // The same e-mail continues a pending request with its stored token (the password renews
    // a token the service turned down); another e-mail is refused.
    QCoro::Task<> deleteAccount(QString email, QString password);
    QCoro::Task<> resumeDeletion();

Q_SIGNALS:
    void configurationChanged();
    void bindingChanged();
    void isBusyChanged();
    void messageChanged();
    void errorChanged();
    void needsRecoveryChanged();
    void hasFirebaseSessionChanged();
    void isReauthenticatingChanged();
    void pendingDeletionEmailChanged();
    void verificationEmailChanged();
    void deletionNeedsLoginChanged();

private:
    // A write of a published property is announced when it changes the value.
    template <typename T>
    void publish(T &field, const T &value, void (AccountAccessModel::*signal)())
    {
        if (field == value)
            return;
        field = value;
        Q_EMIT(this->*signal)();
    }
    void setBusy(bool busy) { publish(m_isBusy, busy, &AccountAccessModel::isBusyChanged); }
    void setMessage(const std::optional<QString> &text)
    {
        publish(m_message, text, &AccountAccessModel::messageChanged);
    }
    void setError(const std::optional<QString> &text)
    {
        publish(m_error, text, &AccountAccessModel::errorChanged);
    }
    void setBinding(const std::optional<AccountBinding> &binding)
    {
        publish(m_binding, binding, &AccountAccessModel::bindingChanged);
    }
    void setSession(bool session)
    {
        publish(m_hasFirebaseSession, session, &AccountAccessModel::hasFirebaseSessionChanged);
    }
    bool identityHasRefreshToken() const;

    QCoro::Task<> runGuarded(std::function<QCoro::Task<>()> body);
    void ensureCurrent() const;
    FirebaseAccountClient client() const;
    void beginVerification(const AccountLogin &login, const QString &email);
    void clearVerification();
    void profileDelivered(const std::optional<QString> &userID);
    QCoro::Task<> bindLogin(AccountLogin login);
    QCoro::Task<> linkLogin(AccountLogin login, QString projectID);
    QCoro::Task<> restoreIdentity(AccountRecoveryResponse reply, QString providerUID,
                                  QString refreshToken, QString recoveryCode);
    AccountLogin currentVerificationLogin();
    QCoro::Task<AccountLogin> refreshVerificationLogin();
    void markBound(const AccountBinding &binding);
    // POST {"idToken"} to the sharing service; the reply's bytes.
    QCoro::Task<QByteArray> postIDToken(QString path, QString idToken) const;
    QCoro::Task<> completeDeletion(AccountDeletionIntent intent);
    QCoro::Task<AccountDeletionIntent> renewDeletionToken(AccountDeletionIntent intent,
                                                          QString email, QString password);
    void setPendingDeletionEmail(const std::optional<QString> &email);
    void setDeletionNeedsLogin(bool needed)
    {
        publish(m_deletionNeedsLogin, needed, &AccountAccessModel::deletionNeedsLoginChanged);
    }

    SharingModel &m_sharing;
    Collaborators m_collaborators;

    std::optional<AccountConfiguration> m_configuration;
    std::optional<AccountBinding> m_binding;
    bool m_isBusy = false;
    std::optional<QString> m_message;
    std::optional<QString> m_error;
    bool m_needsRecovery = false;
    bool m_hasFirebaseSession = false;
    bool m_isReauthenticating = false;
    std::optional<QString> m_pendingDeletionEmail;
    std::optional<QString> m_verificationEmail;
    bool m_deletionNeedsLogin = false;

    std::optional<AccountLogin> m_verificationLogin;
    std::optional<QUuid> m_verificationGeneration;
    std::optional<AccountLogin> m_pendingLogin;
    std::optional<AccountRecoveryResponse> m_pendingRecovery;
    std::optional<QUuid> m_activeGeneration;
    std::optional<std::optional<QString>> m_deliveredProfile; // none until the first delivery
};

} // namespace wm
