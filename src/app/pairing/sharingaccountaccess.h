#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

class QWidget;

namespace wm {

// What the relay setup form needs of the sharing account: whether this device holds a signed-in
// session, the bound e-mail, whether an account operation runs, starting a fresh sign-in,
// refreshing the account configuration and the account screen for the sign-in sheet.
// `changed` is emitted after any of the values changed.
class SharingAccountAccess : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SharingAccountAccess() override = default;

    virtual bool hasFirebaseSession() const = 0;
    virtual std::optional<QString> bindingEmail() const = 0;
    // The binding says the sharing identity is linked to a login.
    virtual bool bindingLinked() const = 0;
    virtual bool isBusy() const = 0;
    // Puts the account screen into its sign-in form; nothing while an operation runs.
    virtual void startReauthentication() = 0;
    // Fetches the account configuration; its failures stay inside the account.
    virtual QCoro::Task<> refreshConfiguration() = 0;
    // The account screen shown in the sign-in sheet.
    virtual QWidget *makeAccountView(QWidget *parent) = 0;

Q_SIGNALS:
    void changed();
};

// Stands in until the sharing account exists: never signed in, never busy; its screen says
// that accounts are not available yet.
class UnavailableSharingAccount : public SharingAccountAccess {
    Q_OBJECT
public:
    using SharingAccountAccess::SharingAccountAccess;

    bool hasFirebaseSession() const override { return false; }
    std::optional<QString> bindingEmail() const override { return std::nullopt; }
    bool bindingLinked() const override { return false; }
    bool isBusy() const override { return false; }
    void startReauthentication() override {}
    QCoro::Task<> refreshConfiguration() override { co_return; }
    QWidget *makeAccountView(QWidget *parent) override;
};

} // namespace wm
