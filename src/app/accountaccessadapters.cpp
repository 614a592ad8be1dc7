/*
 * Adapts the sharing account's model to two interfaces: a token source that forwards each ID-token
 * request to the model, and the relay setup form's view of the account. The access object forwards
 * each query and action to the model and re-emits its session, binding and busy signals as one
 * changed signal. makeAccountView builds the account screen from a model adapter, a clipboard
 * writer and the share menu, then hands the adapter to the view.
 */
#include "app/accountaccessadapters.h"

#include "core/pasteboard.h"
#include "sharing/accountaccessmodel.h"
#include "sharing/ui/accountaccessview.h"

namespace wm {

QCoro::Task<QString> AccountIdentityTokens::currentIDToken()
{
    co_return co_await m_account.currentIDToken();
}

AccountSharingAccess::AccountSharingAccess(AccountAccessModel &account, SharingModel &sharing,
                                           Pasteboard &clipboard,
                                           platform::ShareMenuOpener shareMenu, QObject *parent)
    : SharingAccountAccess(parent), m_account(account), m_sharing(sharing),
      m_clipboard(clipboard), m_shareMenu(std::move(shareMenu))
{
    // Any of the three model signals fires the single changed signal, so listeners re-read every
    // value rather than the one that moved.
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
    // No binding gives no email; with a binding, its own optional email is returned as it stands.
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
    AccountAccessPresenter::Collaborators collaborators;
    // Created without a parent because the view does not exist yet; it is parented to the view
    // below.
    auto *model = new AccountScreenModelAdapter(m_account, m_sharing);
    collaborators.model = model;
    Pasteboard *clipboard = &m_clipboard;
    // Captures the pasteboard itself, not this object, so the writer needs only the pasteboard to
    // outlive the view.
    collaborators.writeClipboard = [clipboard](const PasteboardBundle &bundle) {
        return clipboard->write(bundle);
    };
    collaborators.share = m_shareMenu;
    collaborators.appleSignInEnabled = appleSignInEnabledInBuild();
    QWidget *view = makeAccountAccessView(std::move(collaborators), parent);
    // From here the adapter is deleted together with the view.
    model->setParent(view);
    return view;
}

} // namespace wm

#include "moc_accountaccessadapters.cpp"
