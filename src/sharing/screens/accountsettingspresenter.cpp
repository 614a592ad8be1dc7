/*
 * Drives the account settings sheet over two ports: the identity port gives the profile, busy
 * flag, error and the update and delete operations, and the login port gives the binding, e-mail
 * and configuration refresh. The two names are copied from the profile once, edited locally, and
 * sent as typed by save, which closes the sheet on success. Deletion takes two calls,
 * requestDelete then confirmDelete, and is judged by whether a profile remains. The embedded
 * welcome panel shares this sheet's submitting flag through closures, so both disable together.
 */
#include "sharing/screens/accountsettingspresenter.h"

#include "core/localizedtext.h"
#include "sharing/screens/guestwelcomepresenter.h"
#include "sharing/screens/sharingaccountports.h"

#include <QCoroTask>

namespace wm {

AccountSettingsPresenter::AccountSettingsPresenter(SharingIdentityPort &sharing,
                                                   SharingLoginPort &login, QObject *parent)
    : QObject(parent), m_sharing(sharing), m_login(login)
{
    // Without a profile the fields stay empty, and no later step refills them if a profile
    // appears, so a sheet opened as a guest keeps blank names.
    if (const auto profile = m_sharing.profile()) {
        m_username = profile->username;
        m_displayName = profile->displayName;
    }
    // The panel reads m_submitting and writes it through setSubmitting, so its button and this
    // form share one busy state; it shows its own errors (true) and closes the sheet after a
    // creation.
    m_welcome = new GuestWelcomePresenter(
        m_sharing, {[this] { return m_submitting; }, [this](bool on) { setSubmitting(on); }},
        [this] { Q_EMIT closeRequested(); }, true, this);
    // Every getter reads through the two ports, so each port's change is relayed as this sheet's
    // single changed signal.
    connect(&m_sharing, &SharingIdentityPort::changed, this, &AccountSettingsPresenter::changed);
    connect(&m_login, &SharingLoginPort::changed, this, &AccountSettingsPresenter::changed);
}

AccountSettingsPresenter::~AccountSettingsPresenter() = default;

QString AccountSettingsPresenter::loginHeadline() const
{
    return m_login.linked() ? tr8("登录与安全") : tr8("登录或注册");
}

QString AccountSettingsPresenter::loginSubtitle() const
{
    // Without a bound e-mail the subtitle falls back to the invitation text.
    return m_login.email().value_or(tr8("在其他设备继续使用你的分享身份"));
}

bool AccountSettingsPresenter::hasProfile() const
{
    return m_sharing.profile().has_value();
}

void AccountSettingsPresenter::setUsername(const QString &text)
{
    if (text == m_username)
        return;
    m_username = text;
    Q_EMIT changed();
}

void AccountSettingsPresenter::setDisplayName(const QString &text)
{
    if (text == m_displayName)
        return;
    m_displayName = text;
    Q_EMIT changed();
}

bool AccountSettingsPresenter::formEnabled() const
{
    return !m_submitting && !m_deleting;
}

bool AccountSettingsPresenter::deleteVisible() const
{
    // Offered only to a profile that has neither account recovery nor a bound login; a linked
    // account never sees the button.
    return hasProfile() && !m_sharing.hasAccountRecovery() && !m_login.linked();
}

bool AccountSettingsPresenter::deleteEnabled() const
{
    return !m_sharing.isBusy() && !m_submitting && !m_deleting;
}

bool AccountSettingsPresenter::showsProgress() const
{
    return m_submitting || m_deleting;
}

bool AccountSettingsPresenter::saveEnabled() const
{
    // QString::trimmed() takes white space and line breaks from both ends.
    return !m_sharing.isBusy() && !m_submitting && !m_deleting && !m_username.trimmed().isEmpty() &&
           !m_displayName.trimmed().isEmpty();
}

void AccountSettingsPresenter::appeared()
{
    // Only the first appearance fetches the configuration; the flag is never reset.
    if (m_refreshed)
        return;
    m_refreshed = true;
    // Tied to the sheet: a result after it is gone reaches nobody here.
    QCoro::connect(m_login.refreshConfiguration(), this, [] {});
}

void AccountSettingsPresenter::openLogin()
{
    Q_EMIT loginRequested();
}

void AccountSettingsPresenter::setSubmitting(bool on)
{
    // The early return keeps an unchanged flag from emitting changed or making the welcome panel
    // refresh its button.
    if (on == m_submitting)
        return;
    m_submitting = on;
    Q_EMIT changed();
    m_welcome->hostChanged();
}

void AccountSettingsPresenter::save()
{
    // Repeats the save guards, so a call while busy or with a blank name does nothing.
    if (!hasProfile() || !saveEnabled())
        return;
    m_accountError.reset();
    setSubmitting(true);
    // The names as typed: the model trims and checks them itself.
    QCoro::connect(m_sharing.updateProfile(m_username, m_displayName), this,
                   [this](bool ran) { saveEnded(ran); });
}

void AccountSettingsPresenter::saveEnded(bool ran)
{
    // A false result means the model did not run the update at all; otherwise the model's error,
    // or its absence, decides success.
    if (!ran)
        m_accountError = tr8("请先等待当前传输完成。");
    else
        m_accountError = m_sharing.error();
    // The flag is cleared before closing, so a save no longer counts as running when
    // closeRequested fires.
    setSubmitting(false);
    if (!m_accountError)
        Q_EMIT closeRequested();
}

void AccountSettingsPresenter::requestDelete()
{
    if (!deleteVisible() || !deleteEnabled())
        return;
    // Only arms the confirmation; nothing is sent until confirmDelete.
    m_confirmDelete = true;
    Q_EMIT changed();
}

void AccountSettingsPresenter::cancelDelete()
{
    m_confirmDelete = false;
    Q_EMIT changed();
}

void AccountSettingsPresenter::confirmDelete()
{
    // Without a pending request this does nothing, so a stray confirm cannot delete.
    if (!m_confirmDelete)
        return;
    m_confirmDelete = false;
    m_deleting = true;
    m_accountError.reset();
    Q_EMIT changed();
    QCoro::connect(m_sharing.deleteAccount(), this, [this] { deleteEnded(); });
}

void AccountSettingsPresenter::deleteEnded()
{
    m_deleting = false;
    // Success is judged by the profile being gone, not by the error; a failure without error text
    // gets the generic retry message.
    if (!hasProfile()) {
        Q_EMIT changed();
        Q_EMIT closeRequested();
        return;
    }
    m_accountError = m_sharing.error().value_or(tr8("暂时无法删除，请稍后重试。"));
    Q_EMIT changed();
}

} // namespace wm

#include "moc_accountsettingspresenter.cpp"

// The moc output of this folder's interface header(s) with no source of their own.
#include "moc_sharingaccountports.cpp"
