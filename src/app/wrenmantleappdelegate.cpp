#include "app/wrenmantleappdelegate.h"

#include "app/loginitemcontroller.h"
#include "app/mainwindowhost.h"
#include "app/mainwindowpresenter.h"
#include "app/receivercommands.h"
#include "app/shellreceiver.h"
#include "app/urldispatch.h"

#include <QApplication>
#include <QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace wm {

WrenmantleAppDelegate::WrenmantleAppDelegate(Neighbours neighbours, QObject *parent)
    : QObject(parent), m_n(std::move(neighbours))
{
    MainWindowPresenter::Neighbours window;
    window.receiver = m_n.receiver;
    window.preferences = m_n.preferences;
    window.systemAppearance = m_n.systemAppearance;
    window.capturePermission = m_n.capturePermission;
    window.publicLinks = m_n.publicLinks;
    window.loginItems = m_n.loginItems;
    m_mainPresenter = std::make_unique<MainWindowPresenter>(std::move(window));
    m_commands = std::make_unique<ReceiverCommands>(
        *m_n.receiver, *m_n.desktop, [this] { showMainWindow(); }, m_n.quit);
}

WrenmantleAppDelegate::~WrenmantleAppDelegate() = default;

void WrenmantleAppDelegate::applicationDidFinishLaunching()
{
    const QPointer<WrenmantleAppDelegate> weak(this);
    const auto showWeakly = [weak] {
        if (weak)
            weak->showMainWindow();
    };
    if (m_n.servicesProvider)
        m_servicesProvider = m_n.servicesProvider(showWeakly);
    m_n.tips->start();
    m_n.desktop->configure(showWeakly);
    QTimer::singleShot(0, this, showWeakly);
}

void WrenmantleAppDelegate::applicationDidBecomeActive()
{
    m_n.loginItems->refresh();
    m_n.capturePermission->refresh();
    m_n.receiver->requestCacheMaintenance();
    QCoro::connect(m_n.receiver->syncCloudHistory(), this, [] {});
}

void WrenmantleAppDelegate::applicationWillTerminate()
{
    if (m_mainWindow)
        m_mainPresenter->saveFrame(m_mainWindow->geometry());
    m_n.desktop->flushShelfNote();
}

bool WrenmantleAppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (!hasVisibleWindows)
        showMainWindow();
    return true;
}

void WrenmantleAppDelegate::openURLs(const QStringList &urls)
{
    const std::optional<UrlDispatch> chosen = UrlDispatch::choose(urls);
    if (!chosen)
        return;
    if (chosen->target == UrlDispatch::Target::publicLink) {
        showMainWindow();
        m_n.publicLinks->openIncoming(chosen->url);
        return;
    }
    m_n.receiver->setSection(QStringLiteral("分享"));
    showMainWindow();
    QCoro::connect(m_n.sharing->addFriend(chosen->text), this, [] {});
}

void WrenmantleAppDelegate::showMainWindow()
{
    if (!m_mainWindow) {
        m_mainWindow =
            std::make_unique<MainWindowHost>(*m_mainPresenter, *m_commands, m_n.preferences,
                                             m_n.setupGuide, m_n.content ? m_n.content() : nullptr);
    }
    MainWindowHost *window = m_mainWindow.get();
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

bool WrenmantleAppDelegate::hasVisibleWindows() const
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = widget->windowType();
        if (widget->isVisible() && !widget->isMinimized() && type != Qt::Popup &&
            type != Qt::ToolTip)
            return true;
    }
    return false;
}

void WrenmantleAppDelegate::handleForwardedArguments(const QStringList &arguments)
{
    QStringList urls;
    for (const QString &argument : arguments) {
        if (argument != QLatin1String("reopen"))
            urls.append(argument);
    }
    if (arguments.contains(QStringLiteral("reopen")))
        applicationShouldHandleReopen(hasVisibleWindows());
    if (!urls.isEmpty())
        openURLs(urls);
}

void WrenmantleAppDelegate::showNotice(const QString &sentence)
{
    m_mainPresenter->setNotice(sentence);
    Q_EMIT noticeShown(sentence);
}

} // namespace wm
