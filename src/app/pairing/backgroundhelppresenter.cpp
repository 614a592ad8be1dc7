#include "app/pairing/backgroundhelppresenter.h"

#include "app/pairing/loginitemaccess.h"
#include "core/localizedtext.h"

namespace wm {

BackgroundHelpPresenter::BackgroundHelpPresenter(LoginItemAccess &loginItem, QObject *parent)
    : QObject(parent), m_loginItem(loginItem)
{
    connect(&m_loginItem, &LoginItemAccess::changed, this, &BackgroundHelpPresenter::changed);
}

bool BackgroundHelpPresenter::visible() const
{
    return m_loginItem.shouldSuggest();
}
QString BackgroundHelpPresenter::title() const
{
    return tr8("登录后，让 Wrenmantle 随时待命");
}

QString BackgroundHelpPresenter::description() const
{
    if (const auto error = m_loginItem.error())
        return *error;
    if (m_loginItem.isAwaitingApproval())
        return tr8("等待你在系统设置中允许，尚未开启自动启动。");
    return tr8("关闭窗口后仍在菜单栏运行；退出或休眠会暂停连接。自动发送需单独开启。");
}

QString BackgroundHelpPresenter::mainTitle() const
{
    return m_loginItem.isAwaitingApproval() ? tr8("前往系统设置") : tr8("开启登录时启动");
}

bool BackgroundHelpPresenter::mainEnabled() const
{
    return !m_loginItem.busy();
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
    m_showHelp = show;
    Q_EMIT changed();
}

void BackgroundHelpPresenter::main()
{
    if (m_loginItem.isAwaitingApproval())
        m_loginItem.openSystemSettings();
    else if (!m_loginItem.busy())
        m_loginItem.setEnabled(true);
}

void BackgroundHelpPresenter::decline()
{
    m_loginItem.dismissSuggestion();
}

} // namespace wm

#include "moc_backgroundhelppresenter.cpp"
