#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

// What the sharing screens read and call of the sharing identity and of the login bound to it,
// each exactly as wide as their use. The application adapts its sharing model and sharing
// account to these; tests hand in fakes. Each emits `changed` after any value it reports may
// have changed.
namespace wm {

class SharingIdentityPort : public QObject {
    Q_OBJECT
public:
    struct Names {
        QString username;
        QString displayName;
    };
    using QObject::QObject;

    // The own sharing profile; nothing while no sharing identity exists.
    virtual std::optional<Names> profile() const = 0;
    virtual bool isBusy() const = 0;
    // The sentence of the last failure.
    virtual std::optional<QString> error() const = 0;
    // The identity keeps the recovery state of a login it is bound to.
    virtual bool hasAccountRecovery() const = 0;

    // Makes and registers an identity under default names; nothing when a profile exists.
    virtual QCoro::Task<> prepareIdentity() = 0;
    // The names as typed. False when the model refused at once because it was busy (and left
    // `error` alone); otherwise the outcome is in `profile` and `error`.
    virtual QCoro::Task<bool> updateProfile(QString username, QString displayName) = 0;
    // Deletes the sharing account on the service and here; a profile left afterwards means it
    // failed.
    virtual QCoro::Task<> deleteAccount() = 0;

Q_SIGNALS:
    void changed();
};

// The sharing service's record of the login the identity is bound to.
class SharingLoginPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // A binding exists and says the identity is linked to a login.
    virtual bool linked() const = 0;
    // The bound login's e-mail address, when a binding carries one.
    virtual std::optional<QString> email() const = 0;
    // Fetches the account configuration and the binding; failures stay with the account.
    virtual QCoro::Task<> refreshConfiguration() = 0;

Q_SIGNALS:
    void changed();
};

} // namespace wm
