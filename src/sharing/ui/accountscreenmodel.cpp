/*
 * Adapts the application's account model and sharing model to the account screen's interface. The
 * constructor wires every signal whose name ends in "Changed" on either model to the single
 * `changed` relay, so a reader re-reads one snapshot instead of watching each property. state()
 * copies the account model's values into a State and adds the profile id and busy flag of the
 * sharing model. Each operation passes its arguments by move to the account-model method of the
 * same name and returns that method's task or result unchanged.
 */
#include "sharing/ui/accountscreenmodel.h"

#include "sharing/accountaccessmodel.h"
#include "sharing/sharingmodel.h"

#include <QMetaMethod>

namespace wm {

AccountScreenModelAdapter::AccountScreenModelAdapter(AccountAccessModel &account,
                                                     SharingModel &sharing, QObject *parent)
    : AccountScreenModel(parent), m_account(account), m_sharing(sharing)
{
    // Looks up this object's own `changed()` as a QMetaMethod, because the meta-method form of
    // connect is the one that accepts signals found at run time without their signatures being
    // written here.
    const QMetaMethod relay = metaObject()->method(metaObject()->indexOfSignal("changed()"));
    // Every `<name>Changed` signal of both models.
    for (QObject *source : {static_cast<QObject *>(&account), static_cast<QObject *>(&sharing)}) {
        const QMetaObject *meta = source->metaObject();
        // Starting at methodOffset covers only the methods the model's most-derived class
        // declares, so QObject's own objectNameChanged is never relayed.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            // `changed()` takes no arguments, so it can follow a `...Changed` signal with any
            // parameters; each match gets one connection, and a model change emits `changed` once
            // per signal fired.
            if (method.methodType() == QMetaMethod::Signal &&
                method.name().endsWith(QByteArrayLiteral("Changed")))
                connect(source, method, this, relay);
        }
    }
}

AccountScreenModel::State AccountScreenModelAdapter::state() const
{
    State s;
    s.configuration = m_account.configuration();
    s.binding = m_account.binding();
    s.isBusy = m_account.isBusy();
    s.message = m_account.message();
    s.error = m_account.error();
    s.needsRecovery = m_account.needsRecovery();
    s.hasFirebaseSession = m_account.hasFirebaseSession();
    s.pendingDeletionEmail = m_account.pendingDeletionEmail();
    s.verificationEmail = m_account.verificationEmail();
    s.deletionNeedsLogin = m_account.deletionNeedsLogin();
    s.isAvailable = m_account.isAvailable();
    s.recoveryCode = m_account.recoveryCode();
    // With no sharing profile, profileID stays an empty optional instead of an empty string.
    if (m_sharing.profile())
        s.profileID = m_sharing.profile()->id;
    s.sharingBusy = m_sharing.isBusy();
    return s;
}

QCoro::Task<> AccountScreenModelAdapter::refreshConfiguration()
{
    // The account model's own task is returned, so awaiting it awaits the real operation; the
    // adapter adds no step before or after.
    return m_account.refreshConfiguration();
}
QCoro::Task<> AccountScreenModelAdapter::signIn(QString email, QString password)
{
    return m_account.signIn(std::move(email), std::move(password));
}
QCoro::Task<> AccountScreenModelAdapter::registerAccount(QString email, QString password)
{
    return m_account.registerAccount(std::move(email), std::move(password));
}
QCoro::Task<> AccountScreenModelAdapter::resetPassword(QString email)
{
    return m_account.resetPassword(std::move(email));
}
QCoro::Task<> AccountScreenModelAdapter::resendVerification(QString email, QString password)
{
    return m_account.resendVerification(std::move(email), std::move(password));
}
QCoro::Task<> AccountScreenModelAdapter::continueAfterVerification()
{
    return m_account.continueAfterVerification();
}
QCoro::Task<> AccountScreenModelAdapter::resendPendingVerification()
{
    return m_account.resendPendingVerification();
}
QCoro::Task<> AccountScreenModelAdapter::recover(QString code)
{
    return m_account.recover(std::move(code));
}
QCoro::Task<> AccountScreenModelAdapter::deleteAccount(QString email, QString password)
{
    return m_account.deleteAccount(std::move(email), std::move(password));
}
QCoro::Task<> AccountScreenModelAdapter::resumeDeletion()
{
    return m_account.resumeDeletion();
}
QCoro::Task<> AccountScreenModelAdapter::signInWithApple(QString identityToken, QString nonce)
{
    return m_account.signInWithApple(std::move(identityToken), std::move(nonce));
}
QCoro::Task<> AccountScreenModelAdapter::linkApple(QString identityToken, QString nonce,
                                                   QString email, QString password)
{
    return m_account.linkApple(std::move(identityToken), std::move(nonce), std::move(email),
                               std::move(password));
}
// The four plain calls act at once; whatever signOut throws reaches the caller untouched.
void AccountScreenModelAdapter::clearPendingLogin()
{
    m_account.clearPendingLogin();
}
void AccountScreenModelAdapter::cancelVerification()
{
    m_account.cancelVerification();
}
void AccountScreenModelAdapter::signOut()
{
    m_account.signOut();
}
void AccountScreenModelAdapter::startReauthentication()
{
    m_account.startReauthentication();
}

} // namespace wm

#include "moc_accountscreenmodel.cpp"
