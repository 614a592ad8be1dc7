#include "app/accountaccessadapters.h"

#include "sharing/accountaccessmodel.h"

namespace wm {

QCoro::Task<QString> AccountIdentityTokens::currentIDToken()
{
    co_return co_await m_account.currentIDToken();
}

AccountSharingAccess::AccountSharingAccess(AccountAccessModel &account, QObject *parent)
    : SharingAccountAccess(parent), m_account(account)
{
    for (auto signal : {&AccountAccessModel::hasFirebaseSessionChanged,
                        &AccountAccessModel::bindingChanged, &AccountAccessModel::isBusyChanged})
        connect(&m_account, signal, this, &SharingAccountAccess::changed);
}

bool AccountSharingAccess::hasFirebaseSession() const
{
    return m_account.hasFirebaseSession();
}

std::optional<QString> AccountSharingAccess::bindingEmail() const
{
    return m_account.binding() ? m_account.binding()->email : std::nullopt;
}

bool AccountSharingAccess::bindingLinked() const
{
    return m_account.binding() && m_account.binding()->linked;
}

bool AccountSharingAccess::isBusy() const
{
    return m_account.isBusy();
}

void AccountSharingAccess::startReauthentication()
{
    m_account.startReauthentication();
}

QCoro::Task<> AccountSharingAccess::refreshConfiguration()
{
    co_await m_account.refreshConfiguration();
}

QWidget *AccountSharingAccess::makeAccountView(QWidget *parent)
{
    return m_placeholder.makeAccountView(parent);
}

} // namespace wm
