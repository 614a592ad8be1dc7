#pragma once

#include "sharing/screens/sharingaccountports.h"

#include <QCoroSignal>
#include <QStringList>

namespace wm::test {

// The sharing identity as the sharing screens see it. Every model call is noted in `calls` and
// waits until the test ends it with `finish()`, after the test has set what the model would
// have left behind (profile, error).
class FakeSharingIdentity : public SharingIdentityPort {
    Q_OBJECT
public:
    std::optional<Names> names;
    bool busy = false;
    std::optional<QString> failure;
    bool recovery = false;
    bool updateRuns = true; // false: the model was busy and refused at once
    QStringList calls;

    std::optional<Names> profile() const override { return names; }
    bool isBusy() const override { return busy; }
    std::optional<QString> error() const override { return failure; }
    bool hasAccountRecovery() const override { return recovery; }

    QCoro::Task<> prepareIdentity() override
    {
        calls << QStringLiteral("prepareIdentity");
        co_await qCoro(this, &FakeSharingIdentity::finished);
    }
    QCoro::Task<bool> updateProfile(QString username, QString displayName) override
    {
        calls << QStringLiteral("updateProfile[%1][%2]").arg(username, displayName);
        co_await qCoro(this, &FakeSharingIdentity::finished);
        co_return updateRuns;
    }
    QCoro::Task<> deleteAccount() override
    {
        calls << QStringLiteral("deleteAccount");
        co_await qCoro(this, &FakeSharingIdentity::finished);
    }

    // Ends the waiting call.
    void finish() { Q_EMIT finished(); }
    void announce() { Q_EMIT changed(); }

Q_SIGNALS:
    void finished();
};

class FakeSharingLogin : public SharingLoginPort {
    Q_OBJECT
public:
    bool isLinked = false;
    std::optional<QString> address;
    int refreshes = 0;

    bool linked() const override { return isLinked; }
    std::optional<QString> email() const override { return address; }
    QCoro::Task<> refreshConfiguration() override
    {
        ++refreshes;
        co_return;
    }
    void announce() { Q_EMIT changed(); }
};

} // namespace wm::test
