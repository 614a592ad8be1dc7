#pragma once

#include "app/appneighbours.h"
#include "app/mainwindowcontent.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace wm {

class AutostartController;
class SystemAppearance;
class MainWindowHost;
class MainWindowPresenter;
class Preferences;
class ReceiverCommands;
class ShellReceiver;

// The application's reactions: the steps after launching, each activation, reopening,
// termination and URLs opened from outside. It owns the one main window, made on the first
// showMainWindow() and reused for the life of the process.
class WrenmantleAppDelegate : public QObject {
    Q_OBJECT
public:
    struct Neighbours {
        ShellReceiver *receiver = nullptr;
        std::shared_ptr<Preferences> preferences;
        SystemAppearance *systemAppearance = nullptr;
        DesktopToolsService *desktop = nullptr;
        ScreenCapturePermissionService *capturePermission = nullptr;
        PublicLinkService *publicLinks = nullptr;
        SharingService *sharing = nullptr;
        TipStoreService *tips = nullptr;
        AutostartController *autostartController = nullptr;
        DeviceServicesFactory servicesProvider;
        SetupGuideFactory setupGuide;
        DeviceSendSheetFactory deviceSendSheet;
        // The main window's pages, banners and model sheets; none: placeholder pages.
        MainWindowContentFactory content;
        std::function<void()> quit;
    };

    explicit WrenmantleAppDelegate(Neighbours neighbours, QObject *parent = nullptr);
    ~WrenmantleAppDelegate() override;

    ShellReceiver &model() const { return *m_n.receiver; }
    ReceiverCommands &commands() const { return *m_commands; }
    MainWindowPresenter &mainWindowPresenter() const { return *m_mainPresenter; }
    // Null until the first showMainWindow().
    MainWindowHost *mainWindow() const { return m_mainWindow.get(); }

    void applicationDidFinishLaunching();
    void applicationDidBecomeActive();
    bool applicationShouldTerminateAfterLastWindowClosed() const { return false; }
    void applicationWillTerminate();
    // Shows the main window when no window is visible. Always true.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // Acts on at most one of the URLs (see UrlDispatch).
    void openURLs(const QStringList &urls);
    // Makes the main window on the first call; shows, raises and activates it on every call.
    void showMainWindow();

    // Whether any window of the application is on screen now.
    bool hasVisibleWindows() const;
    // Whether a top-level widget counts as one of the application's windows.
    static bool isApplicationWindow(const QWidget &widget);
    // What a second launch handed over: URLs, or "reopen".
    void handleForwardedArguments(const QStringList &arguments);
    // A send to the devices (SendToDevicesRequest::toArguments) from a launch with
    // --send-to-devices: held until the receiver model's start-up has ended, so that a slow
    // secret store does not read as "not paired", then handed to the services provider.
    // `answer` gets the failure's sentence, or none.
    void sendToDevices(const QStringList &arguments,
                       std::function<void(const std::optional<QString> &)> answer);
    // A desktop action by its command name (`wrenmantle --action NAME`), run once the receiver
    // model's start-up has ended, as a hot key runs it. `answer` gets none once it ran, or the
    // failure's sentence for a name that is no action.
    void performAction(const QString &name,
                       std::function<void(const std::optional<QString> &)> answer);
    void showNotice(const QString &sentence);

Q_SIGNALS:
    void noticeShown(const QString &sentence);

private:
    // Runs `step` now, or once the receiver model's start-up has ended.
    void whenLoaded(std::function<void()> step);

    Neighbours m_n;
    std::unique_ptr<MainWindowPresenter> m_mainPresenter;
    std::unique_ptr<ReceiverCommands> m_commands;
    std::unique_ptr<MainWindowHost> m_mainWindow;
    std::unique_ptr<DeviceServicesProvider> m_servicesProvider;
};

} // namespace wm
