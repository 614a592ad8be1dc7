/*
 * Declares the interface through which the account screen reads a single State snapshot and starts
 * account operations, and its production implementation over the account and sharing models. A
 * reader calls state() again whenever `changed` fires and rebuilds from the whole snapshot. The
 * asynchronous operations return QCoro tasks for the caller to await, while the four void calls
 * act immediately. The adapter holds both models by reference, so they must outlive it.
 */
#pragma once

#include "sharing/accountrecords.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

namespace wm {

class AccountAccessModel;
class SharingModel;

// What the account screen reads of the sharing account and of the sharing model, and the calls
// it makes. `changed` follows every published change of either model. The production form is
// AccountScreenModelAdapter; tests give the presenter a state of their choosing.
class AccountScreenModel : public QObject {
    Q_OBJECT
public:
    // A plain value snapshot: each optional is empty when the model reports nothing, and each flag
    // defaults to false, so a default State is idle, unavailable and without a binding.
    struct State {
        std::optional<AccountConfiguration> configuration;
        std::optional<AccountBinding> binding;
        bool isBusy = false;
        std::optional<QString> message;
        std::optional<QString> error;
        bool needsRecovery = false;
        bool hasFirebaseSession = false;
        std::optional<QString> pendingDeletionEmail;
        std::optional<QString> verificationEmail;
        bool deletionNeedsLogin = false;
        bool isAvailable = false;
        std::optional<QString> recoveryCode;
        std::optional<QString> profileID; // the sharing profile's user id
        bool sharingBusy = false;
    };

    using QObject::QObject;
    ~AccountScreenModel() override = default;

    // Returns a fresh copy each time, so a State held from earlier does not follow later changes.
    virtual State state() const = 0;

    // The tasks carry no value; each completes when its operation does.
    virtual QCoro::Task<> refreshConfiguration() = 0;
    virtual QCoro::Task<> signIn(QString email, QString password) = 0;
    virtual QCoro::Task<> registerAccount(QString email, QString password) = 0;
    virtual QCoro::Task<> resetPassword(QString email) = 0;
    virtual QCoro::Task<> resendVerification(QString email, QString password) = 0;
    virtual QCoro::Task<> continueAfterVerification() = 0;
    virtual QCoro::Task<> resendPendingVerification() = 0;
    virtual QCoro::Task<> recover(QString code) = 0;
    virtual QCoro::Task<> deleteAccount(QString email, QString password) = 0;
    virtual QCoro::Task<> resumeDeletion() = 0;
    virtual QCoro::Task<> signInWithApple(QString identityToken, QString nonce) = 0;
    virtual QCoro::Task<> linkApple(QString identityToken, QString nonce, QString email,
                                    QString password) = 0;
    virtual void clearPendingLogin() = 0;
    virtual void cancelVerification() = 0;
    // Throws the refusal.
    virtual void signOut() = 0;
    virtual void startReauthentication() = 0;

Q_SIGNALS:
    // Can fire several times for one operation, once per changed property, so a handler should
    // tolerate repeats and re-read state() each time.
    void changed();
};

// The account screen over the application's account model and sharing model.
class AccountScreenModelAdapter : public AccountScreenModel {
    Q_OBJECT
public:
    AccountScreenModelAdapter(AccountAccessModel &account, SharingModel &sharing,
                              QObject *parent = nullptr);

    State state() const override;
    QCoro::Task<> refreshConfiguration() override;
    QCoro::Task<> signIn(QString email, QString password) override;
    QCoro::Task<> registerAccount(QString email, QString password) override;
    QCoro::Task<> resetPassword(QString email) override;
    QCoro::Task<> resendVerification(QString email, QString password) override;
    QCoro::Task<> continueAfterVerification() override;
    QCoro::Task<> resendPendingVerification() override;
    QCoro::Task<> recover(QString code) override;
    QCoro::Task<> deleteAccount(QString email, QString password) override;
    QCoro::Task<> resumeDeletion() override;
    QCoro::Task<> signInWithApple(QString identityToken, QString nonce) override;
    QCoro::Task<> linkApple(QString identityToken, QString nonce, QString email,
                            QString password) override;
    void clearPendingLogin() override;
    void cancelVerification() override;
    void signOut() override;
    void startReauthentication() override;

private:
    // Neither model is owned, and which models are read cannot change after construction.
    AccountAccessModel &m_account;
    SharingModel &m_sharing;
};

} // namespace wm
