#pragma once

#include "app/unavailableneighbours.h"
#include "receiver/filemanagerreveal.h"

#include <functional>
#include <memory>

namespace wm {

class ApplicationShareServices;
class ClipPreviewActions;
class ClipboardFileImporter;
class CloudHistoryState;
class CloudHistorySync;
class DesktopCapturePermission;
class DesktopToolsHub;
class GlobalShortcuts;
class HistoryCommands;
class LibSecretStore;
class AutostartAccess;
class AutostartController;
class SystemAppearance;
class PairingStore;
class PublicLinkBusySource;
class PublicLinkModel;
class DeviceFileLinkModel;
class DeviceFileSharingAccount;
class PendingRelayPairing;
class ScreenCapturePermissionController;
class Preferences;
class QtPasteboard;
class QuickShelfModel;
class HistorySelection;
class ReceiverModel;
class ReceiverModelShell;
class ReceiverDeviceSendSources;
class PairingOperations;
class AccountAccessModel;
class SharingAccountAccess;
class TipJarAccess;
class SharingBusySource;
class SharingIdentityStore;
class SharingModel;
class VaultBusySource;
class VaultStore;

// The process-wide objects of the running application, each built here once from its
// constructor and kept until the process ends: the user's settings, the Secret Service, the
// clipboard, the one receiver model with its local-network listener and device sender, the
// login item, the system appearance, the vault, the doors the main window's screens use, and
// the neighbours (stand-ins where an area does not exist yet). Tests build their own objects.
class SharedInstances {
public:
    // `executablePath` goes into the login item's autostart entry.
    explicit SharedInstances(const QString &executablePath);
    ~SharedInstances();

    // Where the stand-ins' "not available yet" sentences go; set once the shell exists.
    void setNoticeSink(NoticeSink sink) { *m_noticeSink = std::move(sink); }

    std::shared_ptr<Preferences> preferences;
    std::shared_ptr<LibSecretStore> secrets;
    std::unique_ptr<PairingStore> pairingStore;
    std::unique_ptr<PendingRelayPairing> pendingRelayPairing;
    std::unique_ptr<QtPasteboard> pasteboard;
    // Made before the receiver model, which watches it; ends after it.
    std::unique_ptr<VaultStore> vault;
    std::unique_ptr<VaultBusySource> vaultBusy;
    // History sync between the user's computers, over the folder they chose.
    std::shared_ptr<CloudHistorySync> cloudHistorySync;
    // The one sharing model, also made before the receiver model (its busy flag and profile).
    std::unique_ptr<SharingIdentityStore> sharingIdentities;
    std::unique_ptr<SharingModel> sharingModel;
    std::unique_ptr<SharingBusySource> sharingBusy;
    std::unique_ptr<PublicLinkModel> publicLinkModel;
    std::unique_ptr<PublicLinkBusySource> publicLinkBusy;
    std::unique_ptr<AccountAccessModel> accountAccess;
    // What the device file send queue (held by the receiver model) reads of the link and
    // sharing models; they end after the receiver model.
    std::unique_ptr<DeviceFileLinkModel> fileSendLinks;
    std::unique_ptr<DeviceFileSharingAccount> fileSendAccount;
    std::unique_ptr<ReceiverModel> receiverModel;
    // The history's selected and ticked clips, shared by the main window and the history panel.
    std::unique_ptr<HistorySelection> historySelection;
    std::unique_ptr<ReceiverModelShell> receiver;
    // What the device send sheet reads and asks of the receiver model, its file send queue,
    // the vault and the public link model.
    std::unique_ptr<ReceiverDeviceSendSources> deviceSend;
    std::unique_ptr<AutostartController> autostartController;
    SystemAppearance *systemAppearance = nullptr;
    std::unique_ptr<DesktopToolsHub> desktopTools;
    std::unique_ptr<ScreenCapturePermissionController> captureController;
    std::unique_ptr<ScreenCapturePermissionService> capturePermission;
    // Shows link copies in the file manager for the link sheets.
    DesktopFileManagerReveal linkReveal;
    std::unique_ptr<PublicLinkService> publicLinks;
    // Friend links opened with the application go to the sharing model.
    std::unique_ptr<SharingService> sharing;
    std::unique_ptr<TipJarAccess> tipStore;
    // The desktop actions' hot keys; installed once launching has finished.
    std::unique_ptr<GlobalShortcuts> shortcuts;

    // The one share menu (`shareServices->menu()`) every screen that shares is given.
    std::unique_ptr<ApplicationShareServices> shareServices;

    // What the main window's screens work with.
    std::unique_ptr<HistoryCommands> historyCommands;
    std::unique_ptr<ClipPreviewActions> clipPreview;
    std::unique_ptr<CloudHistoryState> cloudHistory;
    std::unique_ptr<ClipboardFileImporter> clipboardImporter;
    std::unique_ptr<PairingOperations> pairing;
    std::unique_ptr<SharingAccountAccess> sharingAccount;
    std::unique_ptr<AutostartAccess> autostartAccess;
    std::unique_ptr<DesktopCapturePermission> screenCapture;

    // The quick shelf's one model (the tray window's shelf and, later, the hub's panel).
    std::unique_ptr<QuickShelfModel> quickShelf;

private:
    std::shared_ptr<NoticeSink> m_noticeSink;
};

} // namespace wm
