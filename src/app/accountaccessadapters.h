#pragma once

#include "app/pairing/sharingaccountaccess.h"
#include "receiver/receiverports.h"

namespace wm {

class AccountAccessModel;

// The receiver's source of identity-service ID tokens: the sharing account's model, which
// refreshes on every call.
class AccountIdentityTokens : public IdentityTokenSource {
public:
    explicit AccountIdentityTokens(AccountAccessModel &account) : m_account(account) {}
    QCoro::Task<QString> currentIDToken() override;

private:
    AccountAccessModel &m_account;
};

// What the relay setup form reads of the sharing account, over the account's model. Until the
// account screen exists the sign-in sheet shows the placeholder view.
class AccountSharingAccess : public SharingAccountAccess {
    Q_OBJECT
public:
    explicit AccountSharingAccess(AccountAccessModel &account, QObject *parent = nullptr);

    bool hasFirebaseSession() const override;
    std::optional<QString> bindingEmail() const override;
    bool bindingLinked() const override;
    bool isBusy() const override;
    void startReauthentication() override;
    QCoro::Task<> refreshConfiguration() override;
    QWidget *makeAccountView(QWidget *parent) override;

private:
    AccountAccessModel &m_account;
    UnavailableSharingAccount m_placeholder;
};

} // namespace wm
