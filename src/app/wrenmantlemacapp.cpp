/*
 * Builds the menu-bar shell of the application: it creates the shared instances, hands their
 * services to a WrenmantleAppDelegate, and sets up the menu-bar extra with its presenter. Signal
 * connections route application state changes, quitting and arguments forwarded by a later launch
 * to the delegate. Notices raised by the shared instances go to both the delegate and the menu-bar
 * extra. The delegate's launch step, and any URLs this launch carried, run only once the event
 * loop has started.
 */
#include "app/wrenmantlemacapp.h"

#include "app/menubarextra.h"
#include "app/receivermenupresenter.h"
#include "app/receivermodelshell.h"
#include "app/sharedinstances.h"
#include "app/singleinstance.h"
#include "app/wrenmantleappdelegate.h"

#include <QApplication>
#include <QTimer>

namespace wm {

WrenmantleMacApp::WrenmantleMacApp(SingleInstance &instance, QStringList launchArguments,
                                   QObject *parent)
    : QObject(parent),
      m_shared(std::make_unique<SharedInstances>(QCoreApplication::applicationFilePath()))
{
    // The process keeps running with no window open and lives in the menu bar, in step with
    // applicationShouldTerminateAfterLastWindowClosed returning false.
    QApplication::setQuitOnLastWindowClosed(false);

    WrenmantleAppDelegate::Neighbours n;
    n.receiver = m_shared->receiver.get();
    n.preferences = m_shared->preferences;
    n.systemAppearance = m_shared->systemAppearance;
    n.desktop = m_shared->desktopTools.get();
    n.capturePermission = m_shared->capturePermission.get();
    n.publicLinks = m_shared->publicLinks.get();
    n.sharing = m_shared->sharing.get();
    n.tips = m_shared->tipStore.get();
    n.loginItems = m_shared->loginItems.get();
    n.setupGuide = &makePlaceholderSetupGuide;
    n.quit = [] { QCoreApplication::quit(); };
    m_delegate = std::make_unique<WrenmantleAppDelegate>(std::move(n));

    // The delegate is built before the menu presenter so that the open-window action can capture
    // this raw pointer; m_delegate owns it for this object's life.
    WrenmantleAppDelegate *delegate = m_delegate.get();
    ReceiverMenuPresenter::Actions actions;
    actions.openMainWindow = [delegate] { delegate->showMainWindow(); };
    // This captures this and checks m_menuBarExtra because the extra is built only after these
    // actions exist; a dismiss before then does nothing.
    actions.dismiss = [this] {
        if (m_menuBarExtra)
            m_menuBarExtra->dismiss();
    };
    actions.quit = [] { QCoreApplication::quit(); };
    m_menuPresenter = std::make_unique<ReceiverMenuPresenter>(
        *m_shared->receiver, *m_shared->desktopTools, std::move(actions));
    m_menuBarExtra = std::make_unique<MenuBarExtra>(*m_menuPresenter, *m_shared->desktopTools,
                                                    m_shared->preferences);

    // The sink is set only after both the delegate and the menu-bar extra exist, because the
    // lambda dereferences both without a check.
    m_shared->setNoticeSink([this](const QString &sentence) {
        m_delegate->showNotice(sentence);
        m_menuBarExtra->showMessage(sentence);
    });

    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [delegate](Qt::ApplicationState state) {
                // Only entering the active state reaches the delegate; going inactive or hidden is
                // ignored.
                if (state == Qt::ApplicationActive)
                    delegate->applicationDidBecomeActive();
            });
    connect(qApp, &QCoreApplication::aboutToQuit, this,
            [delegate] { delegate->applicationWillTerminate(); });
    connect(&instance, &SingleInstance::argumentsReceived, this,
            [delegate](const QStringList &arguments) {
                // Arguments from a later launch, passed on by SingleInstance, are URLs or "reopen"
                // for the delegate to sort out.
                delegate->handleForwardedArguments(arguments);
            });

    // Launching has finished once the event loop runs; URLs this launch was opened with
    // arrive after that, as they do from a later launch.
    QTimer::singleShot(0, this, [delegate, launchArguments]() mutable {
        delegate->applicationDidFinishLaunching();
        // "reopen" is a command word and not a URL, so it is dropped; for example ["reopen"]
        // leaves an empty list, and openURLs is not called.
        launchArguments.removeAll(QStringLiteral("reopen"));
        if (!launchArguments.isEmpty())
            delegate->openURLs(launchArguments);
    });
}

WrenmantleMacApp::~WrenmantleMacApp() = default;

} // namespace wm
