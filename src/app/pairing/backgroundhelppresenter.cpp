/*
 * Turns the AutostartAccess state into the banner's texts and enabled state, and forwards its
 * `changed` signal as its own, so a view listens only here. Button actions go back to the same
 * access object; the help flag is the one piece of state kept here.
 */
#include "app/pairing/backgroundhelppresenter.h"

#include "app/pairing/autostartaccess.h"
#include "core/localizedtext.h"

namespace wm {

BackgroundHelpPresenter::BackgroundHelpPresenter(AutostartAccess &autostart, QObject *parent)
    : QObject(parent), m_autostart(autostart)
{
    connect(&m_autostart, &AutostartAccess::changed, this, &BackgroundHelpPresenter::changed);
}

bool BackgroundHelpPresenter::visible() const
{
    return m_autostart.shouldSuggest();
}
QString BackgroundHelpPresenter::title() const
{
    return tr8("登录后，让 Wrenmantle 随时待命");
}

QString BackgroundHelpPresenter::description() const
{
    // An error outranks the awaiting-approval note, which in turn outranks the default
    // explanation.
    if (const auto error = m_autostart.error())
        return *error;
    if (m_autostart.isAwaitingApproval())
        return tr8("等待你在系统设置中允许，尚未开启自动启动。");
    return tr8("关闭窗口后仍在菜单栏运行；退出或休眠会暂停连接。自动发送需单独开启。");
}

QString BackgroundHelpPresenter::mainTitle() const
{
    return m_autostart.isAwaitingApproval() ? tr8("前往系统设置") : tr8("开启登录时启动");
}

bool BackgroundHelpPresenter::mainEnabled() const
{
    return !m_autostart.busy();
}
QString BackgroundHelpPresenter::declineTitle() const
{
    return tr8("暂不开启");
}
QString BackgroundHelpPresenter::helpLabel() const
{
    return tr8("后台运行说明");
}

void BackgroundHelpPresenter::setShowBackgroundHelp(bool show)
{
    // Emits only on a real change, so repeated help clicks cause no extra refreshes.
    if (show == m_showHelp)
        return;
    m_showHelp = show;
    Q_EMIT changed();
}

void BackgroundHelpPresenter::main()
{
    // While approval is pending the user is sent to system settings instead of enabling again;
    // otherwise nothing happens while a change is already running, the same case in which
    // mainEnabled disables the button.
    if (m_autostart.isAwaitingApproval())
        m_autostart.openSystemSettings();
    else if (!m_autostart.busy())
        m_autostart.setEnabled(true);
}

void BackgroundHelpPresenter::decline()
{
    m_autostart.dismissSuggestion();
}

} // namespace wm

#include "moc_backgroundhelppresenter.cpp"
