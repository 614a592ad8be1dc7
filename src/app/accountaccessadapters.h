#pragma once

#include "app/pairing/sharingaccountaccess.h"
#include "platform/sharemenu.h"
#include "receiver/receiverports.h"

namespace wm {

class AccountAccessModel;
class Pasteboard;
class SharingModel;

// The receiver's source of identity-service ID tokens: the sharing account's model, which
// refreshes on every call.
class AccountIdentityTokens : public IdentityTokenSource {
public:
    explicit AccountIdentityTokens(AccountAccessModel &account) : m_account(account) {}
    QCoro::Task<QString> currentIDToken() override;

private:
    AccountAccessModel &m_account;
};

// What the relay setup form reads of the sharing account, over the account's model; its sign-in
// sheet is the account screen "账户与安全", which copies to `clipboard` and shares through the
// application's share menu.
class AccountSharingAccess : public SharingAccountAccess {
    Q_OBJECT
public:
    AccountSharingAccess(AccountAccessModel &account, SharingModel &sharing, Pasteboard &clipboard,
                         platform::ShareMenuOpener shareMenu, QObject *parent = nullptr);

    bool hasFirebaseSession() const override;
    std::optional<QString> bindingEmail() const override;
    bool bindingLinked() const override;
    bool isBusy() const override;
    void startReauthentication() override;
    QCoro::Task<> refreshConfiguration() override;
    QWidget *makeAccountView(QWidget *parent) override;

private:
    AccountAccessModel &m_account;
    SharingModel &m_sharing;
    Pasteboard &m_clipboard;
    platform::ShareMenuOpener m_shareMenu;
};

} // namespace wm
