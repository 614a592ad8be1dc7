/*
 * Starts the running application. It builds the shared objects, gives the delegate raw pointers to
 * them along with factories for the setup guide, the main window content, the device services and
 * the device-send sheet, and builds the tray menu presenter and the tray. It then routes
 * application activation, quitting, and requests forwarded from later launches to the delegate.
 * Work on this launch's own arguments runs on the first turn of the event loop.
 */
#include "app/wrenmantleapp.h"

#include "app/desktoptoolshub.h"
#include "app/devicesend/devicesendpresenter.h"
#include "app/devicesend/devicesendview.h"
#include "app/deviceservicesprovider.h"
#include "app/historyservices.h"
#include "app/mainwindowscreens.h"
#include "app/menubarextra.h"
#include "app/pairing/autostartaccess.h"
#include "app/pairing/pairingoperations.h"
#include "app/pairing/setupguidepresenter.h"
#include "app/pairing/setupguideview.h"
#include "app/pairing/sharingaccountaccess.h"
#include "app/receiverdevicesendsources.h"
#include "app/receivermenupresenter.h"
#include "app/receivermodelshell.h"
#include "app/settingspageadapters.h"
#include "app/share/applicationshareservices.h"
#include "app/sharedinstances.h"
#include "app/singleinstance.h"
#include "app/tipjaraccess.h"
#include "app/wrenmantleappdelegate.h"
#include "desktop/globalshortcuts.h"
#include "platform/qtpasteboard.h"
#include "receiver/receivermodel.h"
#include "sharing/sharingmodel.h"
#include "ui/windowfit.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

namespace wm {

WrenmantleApp::WrenmantleApp(SingleInstance &instance, QStringList launchArguments,
                                   QObject *parent)
    : QObject(parent),
      m_shared(std::make_unique<SharedInstances>(QCoreApplication::applicationFilePath()))
{
    // The application lives in the tray, so closing its last window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    // No window of ours opens larger than its screen or with its title bar off it.
    qApp->installEventFilter(new WindowFitter(this));

    WrenmantleAppDelegate::Neighbours n;
    n.receiver = m_shared->receiver.get();
    n.preferences = m_shared->preferences;
    n.systemAppearance = m_shared->systemAppearance;
    n.desktop = m_shared->desktopTools.get();
    n.capturePermission = m_shared->capturePermission.get();
    n.publicLinks = m_shared->publicLinks.get();
    n.sharing = m_shared->sharing.get();
    n.tips = m_shared->tipStore.get();
    n.autostartController = m_shared->autostartController.get();
    // The factories capture this raw pointer rather than the unique_ptr; it stays valid as long as
    // m_shared owns the objects.
    SharedInstances *shared = m_shared.get();
    // The presenter is made without a parent and then given the view as its parent, so it is
    // deleted along with the view.
    n.setupGuide = [shared](std::function<void()> onFinish, QWidget *parent) -> QWidget * {
        auto *guide =
            new SetupGuidePresenter({shared->receiverModel.get(), shared->pairing.get(),
                                        shared->screenCapture.get(), shared->autostartAccess.get()},
                                       std::move(onFinish));
        auto *view = new SetupGuideView(*guide, shared->preferences, parent);
        guide->setParent(view);
        return view;
    };
    // This factory captures this, so its notice callback can reach m_delegate. It runs only when
    // the main window is first shown, which is after m_delegate has been set.
    n.content = [this, shared]() -> std::unique_ptr<MainWindowContent> {
        MainWindowScreens::Services s;
        s.model = shared->receiverModel.get();
        s.selection = shared->historySelection.get();
        s.commands = shared->historyCommands.get();
        s.preview = shared->clipPreview.get();
        s.cloud = shared->cloudHistory.get();
        s.cloudSync = shared->cloudHistorySync.get();
        s.vault = shared->clipboardImporter.get();
        s.pairing = shared->pairing.get();
        s.account = shared->sharingAccount.get();
        s.autostart = shared->autostartAccess.get();
        s.screenCapture = shared->screenCapture.get();
        s.tips = shared->tipStore.get();
        s.preferences = shared->preferences;
        s.shortcuts = shared->shortcuts.get();
        s.sharing = shared->sharingModel.get();
        s.pasteboard = shared->pasteboard.get();
        s.shareMenu = shared->shareServices->menu();
        s.notice = [this](const QString &sentence) { m_delegate->showNotice(sentence); };
        s.vaultStore = shared->vault.get();
        s.publicLinks = shared->publicLinkModel.get();
        s.linkSheets = shared->publicLinks.get();
        return std::make_unique<MainWindowScreens>(std::move(s));
    };
    n.servicesProvider = [shared](std::function<void()> showWindow) {
        return std::make_unique<ReceiverDeviceServices>(*shared->receiverModel,
                                                        std::move(showWindow));
    };
    // Ownership forms a chain: the view owns the presenter, which owns the sharing adapter.
    // Deleting the sheet therefore frees all three.
    n.deviceSendSheet = [shared](QWidget *window) -> QDialog * {
        auto *sharing = new SharingIdentityAdapter(*shared->sharingModel);
        auto *presenter = new DeviceSendPresenter(*shared->deviceSend, *sharing);
        auto *view = new DeviceSendView(*presenter, shared->preferences, window);
        presenter->setParent(view);
        sharing->setParent(presenter);
        return view;
    };
    n.quit = [] { QCoreApplication::quit(); };
    m_delegate = std::make_unique<WrenmantleAppDelegate>(std::move(n));

    WrenmantleAppDelegate *delegate = m_delegate.get();
    ReceiverMenuPresenter::Actions actions;
    actions.openMainWindow = [delegate] { delegate->showMainWindow(); };
    // The presenter gets this action before m_menuBarExtra exists, so the check covers a dismiss
    // that comes earlier.
    actions.dismiss = [this] {
        if (m_menuBarExtra)
            m_menuBarExtra->dismiss();
    };
    actions.quit = [] { QCoreApplication::quit(); };
    m_menuPresenter = std::make_unique<ReceiverMenuPresenter>(
        *m_shared->receiver, *m_shared->desktopTools, std::move(actions));
    m_menuBarExtra = std::make_unique<MenuBarExtra>(*m_menuPresenter, *m_shared->desktopTools,
                                                    m_shared->preferences);

    // Each notice appears in two places: in the main window, through the delegate, and as a tray
    // message.
    m_shared->setNoticeSink([this](const QString &sentence) {
        m_delegate->showNotice(sentence);
        m_menuBarExtra->showMessage(sentence);
    });

    // Only a change to the active state reaches the delegate; becoming inactive or hidden is
    // ignored.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [delegate](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    delegate->applicationDidBecomeActive();
            });
    connect(qApp, &QCoreApplication::aboutToQuit, this,
            [delegate] { delegate->applicationWillTerminate(); });
    // These three signals carry the arguments and requests of later launches, which the single
    // instance forwards to this one.
    connect(&instance, &SingleInstance::argumentsReceived, this,
            [delegate](const QStringList &arguments) {
                delegate->handleForwardedArguments(arguments);
            });
    connect(&instance, &SingleInstance::sendRequested, this,
            [delegate](const QStringList &arguments, const SingleInstance::Answer &answer) {
                delegate->sendToDevices(arguments, answer);
            });
    connect(&instance, &SingleInstance::actionRequested, this,
            [delegate](const QString &name, const SingleInstance::Answer &answer) {
                delegate->performAction(name, answer);
            });

    // Launching has finished once the event loop runs; URLs this launch was opened with
    // arrive after that, as they do from a later launch.
    GlobalShortcuts *shortcuts = m_shared->shortcuts.get();
    // A zero timer runs once the event loop starts. The lambda is mutable because removeAll
    // changes its own copy of the arguments.
    QTimer::singleShot(0, this, [delegate, shortcuts, launchArguments]() mutable {
        delegate->applicationDidFinishLaunching();
        shortcuts->install();
        // value(0) returns an empty string for an empty list, so a launch without arguments falls
        // through to the URL step, where it opens nothing.
        if (launchArguments.value(0) == QLatin1String(SingleInstance::sendToDevicesRequest)) {
            // This launch became the instance: a failure goes to its standard error, and it
            // keeps running.
            delegate->sendToDevices(launchArguments, [](const std::optional<QString> &failure) {
                if (failure)
                    std::fprintf(stderr, "%s\n", failure->toUtf8().constData());
            });
            return;
        }
        if (launchArguments.value(0) == QLatin1String(SingleInstance::actionRequest)) {
            // After the main window this launch shows, so a panel comes out in front of it.
            QTimer::singleShot(0, delegate, [delegate, name = launchArguments.value(1)] {
                delegate->performAction(name, [](const std::optional<QString> &failure) {
                    if (failure)
                        std::fprintf(stderr, "%s\n", failure->toUtf8().constData());
                });
            });
            return;
        }
        // With "reopen" removed, the remaining texts go to openURLs, which acts on at most one of
        // them.
        launchArguments.removeAll(QStringLiteral("reopen"));
        if (!launchArguments.isEmpty())
            delegate->openURLs(launchArguments);
    });
}

// The destructor is defined here, where the types held by the unique_ptrs are complete.
WrenmantleApp::~WrenmantleApp() = default;

} // namespace wm

#include "moc_wrenmantleapp.cpp"
