#pragma once

#include "app/history/mainwindow.h"
#include "app/mainwindowcontent.h"
#include "platform/sharemenu.h"

#include <QDialog>
#include <QPointer>
#include <memory>

namespace wm {

class BackgroundHelpPresenter;
class ClipImageCache;
class CloudHistorySync;
class ConnectionSettingsPresenter;
class DevicesPanePresenter;
class GioDesktopApplications;
class GlobalShortcuts;
class Pasteboard;
class PublicLinkService;
class SharingModel;
class AutostartAccess;
class PairingOperations;
class Preferences;
class PublicLinkModel;
class RelaySetupPresenter;
class ReceiverSheets;
class ScreenCapturePermission;
class SharingAccountAccess;
class TipStoreService;
class VaultBrowserPresenter;
class VaultStore;
class DesktopOpener;
class VaultExportLinks;
class VaultExportSharing;

// The main window's content over the receiver model: the history page, the favourite clips, the
// devices pane (or the onboarding view before the first pairing), the settings page, the
// background-run banner, the error banner, and the pairing code, connection settings and
// background help sheets, each shown while its flag (in `sheets()` or the background help) is
// set and clearing it when it goes away.
// It keeps the screens' presenters; the pages only draw them.
class MainWindowScreens : public MainWindowContent {
    Q_OBJECT
public:
    // The window's own services and those of the screens around it.
    struct Services : MainWindow::Services {
        PairingOperations *pairing = nullptr;             // required
        SharingAccountAccess *account = nullptr;          // required
        AutostartAccess *autostart = nullptr;             // required
        ScreenCapturePermission *screenCapture = nullptr; // required
        std::shared_ptr<Preferences> preferences;         // required
        TipStoreService *tips = nullptr;                  // optional: the tip jar entry
        CloudHistorySync *cloudSync = nullptr;            // none: no history sync rows
        GlobalShortcuts *shortcuts = nullptr; // the settings' "快捷键" row when set
        // The settings page's neighbours.
        SharingModel *sharing = nullptr;         // none: the account card shows nobody
        Pasteboard *pasteboard = nullptr;        // none: feedback copies nothing
        platform::ShareMenuOpener shareMenu = {}; // none: sharing does nothing
        std::function<void(const QString &)> notice = {}; // "not available yet" sentences
        VaultStore *vaultStore = nullptr;     // the saved-files browser when set
        // With `sharing`, the export sheet's public links; none: its link section shows the hint.
        PublicLinkModel *publicLinks = nullptr;
        // The sheet "链接分享" that the sharing page opens; none: its button does nothing.
        PublicLinkService *linkSheets = nullptr;
    };
    explicit MainWindowScreens(Services services, QObject *parent = nullptr);
    ~MainWindowScreens() override;

    MainWindow &window() const { return *m_window; }
    BackgroundHelpPresenter &backgroundHelp() const { return *m_backgroundHelp; }
    // Which of the pairing code and connection settings sheets are up.
    ReceiverSheets &sheets() const { return *m_sheets; }

    QWidget *makePage(const QString &section, QWidget *parent) override;
    // The application and every window take the named brand image as their icon.
    static void setAppIcon(const QString &appIconName);
    QWidget *makeTopBanner(QWidget *parent) override;
    QWidget *makeBottomBanner(QWidget *parent) override;
    void attach(QWidget *window) override;
    QList<QDialog *> openSheets() const override;

    // The sheets while shown (null otherwise).
    QDialog *pairingSheet() const { return m_pairingSheet; }
    QDialog *connectionSheet() const { return m_connectionSheet; }
    QDialog *backgroundHelpSheet() const { return m_helpSheet; }
    QDialog *shortcutsSheet() const { return m_shortcutsSheet; }

private:
    QWidget *makeFavouritesPage(QWidget *parent);
    QWidget *makeDevicesPage(QWidget *parent);
    QWidget *makeSettingsPage(QWidget *parent);
    QWidget *makeSharingPage(QWidget *parent);
    QDialog *makeSettingsSheet(int sheet, QWidget *parent);
    void updateSheets();
    QDialog *makeSheet(QWidget *content);

    Services m_s;
    std::unique_ptr<ReceiverSheets> m_sheets;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<ClipImageCache> m_images;
    std::unique_ptr<DevicesPanePresenter> m_devices;
    std::unique_ptr<RelaySetupPresenter> m_onboardingForm;
    std::unique_ptr<BackgroundHelpPresenter> m_backgroundHelp;
    std::unique_ptr<GioDesktopApplications> m_applications;
    std::unique_ptr<VaultBrowserPresenter> m_vaultBrowser;
    std::unique_ptr<DesktopOpener> m_opener;
    std::unique_ptr<VaultExportLinks> m_exportLinks;
    std::unique_ptr<VaultExportSharing> m_exportSharing;
    QPointer<QWidget> m_host;
    QPointer<QDialog> m_pairingSheet;
    QPointer<QDialog> m_connectionSheet;
    QPointer<QDialog> m_helpSheet;
    QPointer<QDialog> m_shortcutsSheet;
};

} // namespace wm
