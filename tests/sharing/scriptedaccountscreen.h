/*
 * A scriptable AccountScreenModel: the test writes the state, and every action is appended to
 * calls as text such as "signIn e|p". The asynchronous actions all run through record. It clears
 * the error and message, lets outcome change the state for that call text, and then emits changed
 * once. FakeApple keeps the last nonce hash and the completion so the test can answer later. Two
 * builders provide an enabled e-mail configuration and a linked binding for presenter and view
 * tests.
 */
#pragma once

// The account screen's state as a test sets it, for the presenter and view tests.
#include "core/apperror.h"
#include "sharing/ui/accountaccesspresenter.h"

#include <QStringList>
#include <functional>

namespace wm::test {

// The account as a test sets it; every call is recorded and answered by `outcome`.
class ScriptedAccount : public AccountScreenModel {
public:
    // state() returns this by value. Changes made through set emit changed, while direct writes to
    // s do not, so a view only sees them on the next signal.
    State s;
    QStringList calls;
    std::function<void(const QString &call)> outcome;
    // When set, signOut records the call and then throws an Unavailable AppError with this text,
    // leaving the binding and message untouched.
    std::optional<QString> signOutRefusal;

    State state() const override { return s; }
    // Lets a test change several fields and announce them with a single changed signal.
    void set(const std::function<void(State &)> &change)
    {
        change(s);
        Q_EMIT changed();
    }

    // The order matters: the call is recorded first, the old error and message are cleared,
    // outcome may set new ones, and changed is emitted last so observers see the final state.
    QCoro::Task<> record(QString call)
    {
        calls << call;
        s.error.reset();
        s.message.reset();
        if (outcome)
            outcome(call);
        Q_EMIT changed();
        co_return;
    }
    QCoro::Task<> refreshConfiguration() override { return record("refresh"); }
    QCoro::Task<> signIn(QString e, QString p) override { return record("signIn " + e + "|" + p); }
    QCoro::Task<> registerAccount(QString e, QString p) override
    {
        return record("register " + e + "|" + p);
    }
    QCoro::Task<> resetPassword(QString e) override { return record("reset " + e); }
    QCoro::Task<> resendVerification(QString e, QString p) override
    {
        return record("resend " + e + "|" + p);
    }
    QCoro::Task<> continueAfterVerification() override { return record("verify"); }
    QCoro::Task<> resendPendingVerification() override { return record("resendPending"); }
    QCoro::Task<> recover(QString code) override { return record("recover " + code); }
    QCoro::Task<> deleteAccount(QString e, QString p) override
    {
        return record("delete " + e + "|" + p);
    }
    QCoro::Task<> resumeDeletion() override { return record("resumeDeletion"); }
    QCoro::Task<> signInWithApple(QString t, QString n) override
    {
        // Records only the length of the second argument, so a 43-character value appears as
        // "apple t|43".
        return record("apple " + t + "|" + QString::number(n.size()));
    }
    // The second argument is neither used nor recorded; only the token, address and password
    // appear in the call text.
    QCoro::Task<> linkApple(QString t, QString, QString e, QString p) override
    {
        return record("linkApple " + t + "|" + e + "|" + p);
    }
    // The synchronous actions only append to calls; they neither clear the error or message nor
    // emit changed.
    void clearPendingLogin() override { calls << "clearPendingLogin"; }
    void cancelVerification() override { calls << "cancelVerification"; }
    // Records the call before the refusal check, so a refused sign-out still shows up in calls.
    void signOut() override
    {
        calls << "signOut";
        if (signOutRefusal)
            throw AppError(AppError::Kind::Unavailable, *signOutRefusal);
        s.binding.reset();
        s.message = QStringLiteral("已退出登录。本机文件、收藏、历史和配对已保留。");
        Q_EMIT changed();
    }
    // Drops the binding like signOut does, but sets no message and emits no changed signal.
    void startReauthentication() override
    {
        calls << "startReauthentication";
        s.binding.reset();
    }
};

class FakeApple : public AppleSignInProvider {
public:
    QString lastHash;
    // Set by authorize; a test answers the sign-in by calling it. A second authorize replaces the
    // first completion.
    std::function<void(Result)> completion;
    void authorize(const QString &nonceHash, std::function<void(Result)> done) override
    {
        lastHash = nonceHash;
        completion = std::move(done);
    }
};

// An enabled configuration with e-mail and password on. The flag only switches appleEnabled.
inline AccountConfiguration emailConfiguration(bool apple = false)
{
    AccountConfiguration c;
    c.enabled = true;
    c.emailPasswordEnabled = true;
    c.projectID = QStringLiteral("wren-project");
    c.apiKey = QStringLiteral("AIzaFakeKeyForTests_0123456789");
    c.appleEnabled = apple;
    return c;
}

// A binding marked linked, with the given providers; by default there is a single password
// provider.
inline AccountBinding linkedBinding(QList<QString> providers = {QStringLiteral("password")})
{
    return {true, QStringLiteral("ann@example.com"), providers, QStringLiteral("id-ann")};
}

} // namespace wm::test
