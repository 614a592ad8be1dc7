/*
 * Answers the application's life-cycle events and requests. It owns the main window presenter, the
 * receiver commands and the main window, which it creates the first time it is shown and then
 * reuses. Requests to send to devices or run an action wait until the receiver has finished
 * loading. A URL list is reduced to one target, which opens either a public link or a friend
 * request.
 */
#include "app/wrenmantleappdelegate.h"

#include "app/autostartcontroller.h"
#include "app/mainwindowhost.h"
#include "app/mainwindowpresenter.h"
#include "app/receivercommands.h"
#include "app/sendtodevicesrequest.h"
#include "app/shellreceiver.h"
#include "app/urldispatch.h"
#include "core/localizedtext.h"
#include "desktop/desktopaction.h"

#include <QApplication>
#include <QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>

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
    window.autostartController = m_n.autostartController;
    m_mainPresenter = std::make_unique<MainWindowPresenter>(std::move(window));
    // The commands reach showMainWindow through this, and m_n.quit is passed to them unchanged.
    m_commands = std::make_unique<ReceiverCommands>(
        *m_n.receiver, *m_n.desktop, [this] { showMainWindow(); }, m_n.quit);
}

WrenmantleAppDelegate::~WrenmantleAppDelegate() = default;

void WrenmantleAppDelegate::applicationDidFinishLaunching()
{
    // Callbacks stored in the device services and the desktop tools go through a QPointer, so a
    // call made after the delegate is destroyed does nothing.
    const QPointer<WrenmantleAppDelegate> weak(this);
    const auto showWeakly = [weak] {
        if (weak)
            weak->showMainWindow();
    };
    // Without a provider, m_servicesProvider stays empty and every send-to-devices request is
    // answered with a failure.
    if (m_n.servicesProvider)
        m_servicesProvider = m_n.servicesProvider(showWeakly);
    m_n.tips->start();
    m_n.desktop->configure(showWeakly);
    QTimer::singleShot(0, this, showWeakly);
}

void WrenmantleAppDelegate::applicationDidBecomeActive()
{
    m_n.autostartController->refresh();
    m_n.capturePermission->refresh();
    m_n.receiver->requestCacheMaintenance();
    // QCoro::connect lets the sync task finish on its own; its result is ignored, and the
    // continuation is tied to this.
    QCoro::connect(m_n.receiver->syncCloudHistory(), this, [] {});
}

void WrenmantleAppDelegate::applicationWillTerminate()
{
    // The frame is saved only if the window was ever created.
    if (m_mainWindow)
        m_mainPresenter->saveFrame(m_mainWindow->geometry());
    m_n.desktop->flushShelfNote();
}

// Always returns true; it shows the window only when none is visible.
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
        m_n.publicLinks->openIncoming(chosen->text);
        return;
    }
    // For a friend code, the section is set before the window is shown.
    m_n.receiver->setSection(QStringLiteral("分享"));
    showMainWindow();
    QCoro::connect(m_n.sharing->addFriend(chosen->text), this, [] {});
}

void WrenmantleAppDelegate::showMainWindow()
{
    if (!m_mainWindow) {
        // When there is no content factory, the window is given a null content.
        m_mainWindow =
            std::make_unique<MainWindowHost>(*m_mainPresenter, *m_commands, m_n.preferences,
                                             m_n.setupGuide, m_n.content ? m_n.content() : nullptr);
        if (m_n.deviceSendSheet)
            m_mainWindow->setDeviceSendSheet(m_n.deviceSendSheet);
    }
    m_mainWindow->present();
}

bool WrenmantleAppDelegate::hasVisibleWindows() const
{
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](const QWidget *widget) {
        // A window counts only if it is visible, not minimised, and one the user could switch to.
        return widget->isVisible() && !widget->isMinimized() && isApplicationWindow(*widget);
    });
}

bool WrenmantleAppDelegate::isApplicationWindow(const QWidget &widget)
{
    // Popups, tool tips and the tray icon (an XEmbed tray draws it in a top-level widget of
    // its own) bypass the window manager: they are no window the user could switch to.
    const Qt::WindowType type = widget.windowType();
    return widget.isWindow() && type != Qt::Popup && type != Qt::ToolTip &&
           type != Qt::SplashScreen && !widget.windowFlags().testFlag(Qt::BypassWindowManagerHint);
}

void WrenmantleAppDelegate::handleForwardedArguments(const QStringList &arguments)
{
    QStringList urls;
    for (const QString &argument : arguments) {
        if (argument != QLatin1String("reopen"))
            urls.append(argument);
    }
    // "reopen" is handled before any URL, and it can appear among URLs: {"reopen", "u"} first
    // checks for visible windows, then opens "u".
    if (arguments.contains(QStringLiteral("reopen")))
        applicationShouldHandleReopen(hasVisibleWindows());
    if (!urls.isEmpty())
        openURLs(urls);
}

void WrenmantleAppDelegate::whenLoaded(std::function<void()> step)
{
    if (!m_n.receiver->loading()) {
        step();
        return;
    }
    // The connection is kept in a shared_ptr so that the lambda can disconnect itself. The step
    // therefore runs once, on the first change after loading has finished. Each call keeps a
    // connection of its own.
    auto waiting = std::make_shared<QMetaObject::Connection>();
    *waiting = connect(m_n.receiver, &ShellReceiver::changed, this,
                       [this, waiting, step = std::move(step)] {
                           if (m_n.receiver->loading())
                               return;
                           disconnect(*waiting);
                           step();
                       });
}

void WrenmantleAppDelegate::sendToDevices(
    const QStringList &arguments, std::function<void(const std::optional<QString> &)> answer)
{
    whenLoaded([this, arguments, answer = std::move(answer)] {
        const std::optional<SendToDevicesRequest> request =
            SendToDevicesRequest::fromArguments(arguments);
        // An argument list that does not parse, or a missing services provider, is answered with a
        // failure and sends nothing.
        if (!request || !m_servicesProvider) {
            answer(tr8("操作未完成"));
            return;
        }
        answer(m_servicesProvider->sendToMyDevices(*request));
    });
}

void WrenmantleAppDelegate::performAction(
    const QString &name, std::function<void(const std::optional<QString> &)> answer)
{
    // An unknown action name is answered with a failure at once, without waiting for loading to
    // finish.
    const std::optional<DesktopAction> action = DesktopActions::fromCommandName(name);
    if (!action) {
        answer(tr8("操作未完成"));
        return;
    }
    whenLoaded([this, action = *action, answer = std::move(answer)] {
        // The action runs only after loading has finished, and success is always reported with an
        // empty answer.
        m_n.desktop->perform(action);
        answer(std::nullopt);
    });
}

void WrenmantleAppDelegate::showNotice(const QString &sentence)
{
    m_mainPresenter->setNotice(sentence);
    // After the presenter has stored the notice, noticeShown is emitted so other objects can show
    // it as well.
    Q_EMIT noticeShown(sentence);
}

} // namespace wm

#include "moc_wrenmantleappdelegate.cpp"
