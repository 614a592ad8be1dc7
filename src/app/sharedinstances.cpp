/*
 * Builds every long-lived object the application shares, in dependency order, in one constructor.
 * The order runs from the secret store and the stores over it, through the vault, the sharing and
 * public-link models and account access, to the receiver model with its collaborators. The desktop
 * tools, share services, clip preview and quick shelf come last. Most members are handed to later
 * ones as raw pointers or references, so they rely on this object owning all of them for the whole
 * run. Two backward links are closed after construction: the hub gets its clip preview through
 * setClipPreview, and the shelf callbacks read quickShelf only when called.
 */
#include "app/sharedinstances.h"

#include "app/accountaccessadapters.h"
#include "app/autostartcontroller.h"
#include "app/autostartcontrolleraccess.h"
#include "app/capturepermissionbridge.h"
#include "app/desktoptoolshub.h"
#include "app/historyservices.h"
#include "app/mainwindowclippreview.h"
#include "app/pairing/receivermodelpairing.h"
#include "app/pairing/sharingaccountaccess.h"
#include "app/publiclinkfilesendlinks.h"
#include "app/publiclinksheets.h"
#include "app/receiverdevicesendsources.h"
#include "app/receivermodelshell.h"
#include "app/share/applicationshareservices.h"
#include "app/sharingbusysource.h"
#include "app/sharingfilesendaccount.h"
#include "app/sharingfriendlinks.h"
#include "app/tipjaraccess.h"
#include "app/vaultbusysource.h"
#include "app/xdgautostartitem.h"
#include "cloudhistory/cloudhistorysync.h"
#include "cloudhistory/foldercloudatabase.h"
#include "core/pairingstore.h"
#include "core/pendingrelaypairing.h"
#include "desktop/globalshortcuts.h"
#include "desktop/shelf/quickshelfmodel.h"
#include "desktop/shelf/quickshelfview.h"
#include "links/model/publiclinkbusysource.h"
#include "links/model/publiclinkmodel.h"
#include "platform/appfolders.h"
#include "platform/avahiservicediscovery.h"
#include "platform/desktopopener.h"
#include "platform/frontmostapptracker.h"
#include "platform/hotkeybackend.h"
#include "platform/httpclient.h"
#include "platform/libsecretstore.h"
#include "platform/portalrequest.h"
#include "platform/preferences.h"
#include "platform/qtpasteboard.h"
#include "platform/secretstorereaders.h"
#include "preview/ui/clippreviewer.h"
#include "receiver/cachemaintenanceports.h"
#include "receiver/devicefilesendqueue.h"
#include "receiver/deviceinboxenvelopeprobe.h"
#include "receiver/filemanagerreveal.h"
#include "receiver/lanreceiverports.h"
#include "receiver/receivermodel.h"
#include "receiver/screens/historyselection.h"
#include "screenshots/screencapturepermissioncontroller.h"
#include "settings/systemappearance.h"
#include "sharing/accountaccessmodel.h"
#include "sharing/sharingidentitystore.h"
#include "sharing/sharingmodel.h"
#include "vault/vaultstore.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

namespace wm {

SharedInstances::SharedInstances(const QString &executablePath)
    : m_noticeSink(std::make_shared<NoticeSink>())
{
    // The notice function captures the holder, not the sink itself, so a sink assigned later
    // through m_noticeSink is seen by every copy. Until a sink is set, sentences are dropped.
    const std::shared_ptr<NoticeSink> sinkHolder = m_noticeSink;
    const NoticeSink notice = [sinkHolder](const QString &sentence) {
        if (*sinkHolder)
            (*sinkHolder)(sentence);
    };

    preferences = Preferences::standard();
    secrets = std::make_shared<LibSecretStore>();
    // Both pairing stores are built over the secret store, so it must exist first.
    pairingStore = std::make_unique<PairingStore>(*secrets);
    pendingRelayPairing = std::make_unique<PendingRelayPairing>(*secrets);
    pasteboard = std::make_unique<QtPasteboard>();
    // The vault comes before the receiver model: cache maintenance waits while it is busy. It
    // reads its index on a worker, busy meanwhile, so that the main window does not wait for it.
    vault = std::make_unique<VaultStore>(VaultStore::defaultDirectory(),
                                         VaultStore::Opening::InBackground);
    vaultBusy = std::make_unique<VaultBusySource>(*vault);
    cloudHistorySync = std::make_shared<CloudHistorySync>(
        std::make_shared<FolderCloudDatabase>(preferences));
    sharingIdentities = std::make_unique<SharingIdentityStore>(*secrets);
    SharingModel::Collaborators sharingCollaborators;
    // A raw pointer into sharingIdentities, valid for this object's lifetime; the collaborator
    // lambdas below capture it.
    SharingIdentityStore *identities = sharingIdentities.get();
    // Read on the secret-store pool: with a locked keyring it waits for the unlock prompt, and
    // it may still wait when the process ends, so it keeps its own hold on the store.
    sharingCollaborators.loadIdentity = [store = secrets] {
        return SharingIdentityStore(*store).load();
    };
    sharingCollaborators.identityReaders = &secretStoreReaders();
    sharingCollaborators.saveIdentity = [identities](const SharingIdentity &identity) {
        identities->save(identity);
    };
    sharingCollaborators.removeIdentity = [identities] { identities->remove(); };
    // Each API is made from the token passed in; the public-link model and account access below
    // use the same factory.
    sharingCollaborators.makeAPI = [](const QString &token) { return makeSharingAPI(token); };
    sharingCollaborators.archiveIdentity = [identities](const SharingIdentity &identity) {
        identities->archive(identity);
    };
    sharingCollaborators.loadArchivedIdentity = [identities](const QString &userID) {
        return identities->loadArchived(userID);
    };
    sharingCollaborators.removeArchivedIdentity = [identities](const QString &userID) {
        identities->removeArchived(userID);
    };
    sharingCollaborators.discovery = &AvahiServiceDiscovery::shared();
    sharingModel = std::make_unique<SharingModel>(SharingModel::defaultRoot(),
                                                  std::move(sharingCollaborators));
    // Like the vault's, this busy source is passed to the receiver model through busySources
    // below.
    sharingBusy = std::make_unique<SharingBusySource>(*sharingModel);
    // The one public-link model, beside the sharing model's files in "Sharing".
    publicLinkModel = std::make_unique<PublicLinkModel>(
        *sharingModel, SharingModel::defaultRoot(),
        [](const QString &token) { return makeSharingAPI(token); });
    publicLinkBusy = std::make_unique<PublicLinkBusySource>(*publicLinkModel);
    AccountAccessModel::Collaborators accountCollaborators;
    accountCollaborators.makeAPI = [](const QString &token) { return makeSharingAPI(token); };
    // A fresh account client is built for each configuration given.
    accountCollaborators.makeClient = [](const AccountConfiguration &configuration) {
        return FirebaseAccountClient(configuration);
    };
    // The pending account deletion is loaded from and saved to the sharing identity store.
    accountCollaborators.loadDeletion = [identities] { return identities->loadPendingDeletion(); };
    accountCollaborators.saveDeletion =
        [identities](const std::optional<AccountDeletionIntent> &intent) {
            identities->savePendingDeletion(intent);
        };
    accountAccess =
        std::make_unique<AccountAccessModel>(*sharingModel, std::move(accountCollaborators));

    // The receiver model reads the stored pairing and starts everything it runs here, before
    // any window exists.
    ReceiverModel::Parameters parameters;
    // These point to members created above, all owned by this object.
    parameters.pasteboard = pasteboard.get();
    parameters.allowsNetworking = true;
    parameters.preferences = preferences.get();
    parameters.pairingStore = pairingStore.get();
    parameters.pendingRelayPairing = pendingRelayPairing.get();
    ReceiverModel::Collaborators collaborators;
    // The same shared discovery service that the sharing model uses.
    ServiceDiscovery &discovery = AvahiServiceDiscovery::shared();
    collaborators.localReceivers = std::make_shared<LanLocalReceiverFactory>(discovery);
    collaborators.inboxSenders =
        std::make_shared<LanDeviceInboxSenderFactory>(discovery, HttpClient::shared());
    collaborators.devicePackets = std::make_shared<DeviceInboxEnvelopeProbe>();
    collaborators.fileManager = std::make_shared<DesktopFileManagerReveal>();
    // Copies made in our own windows are not recorded.
    collaborators.copiedInsideApplication = [clipboard = pasteboard.get()] {
        return clipboard->ownsClipboard();
    };
    collaborators.cacheMaintenance = std::make_shared<ReceiverCacheMaintenance>();
    collaborators.cloudHistoryBusy = cloudHistorySync.get();
    // Files that cannot travel inline reach the phone as public links announced by file offers.
    fileSendLinks = std::make_unique<PublicLinkFileSendLinks>(*publicLinkModel);
    fileSendAccount = std::make_unique<SharingFileSendAccount>(*sharingModel);
    // Pending device file jobs are kept in a DeviceFileJobs folder under the application support
    // directory. The queue reaches the vault, the public-link file links and the sharing account
    // through raw pointers.
    const auto fileSendQueue = std::make_shared<DeviceFileSendQueue>(
        DeviceFileJobStore{QDir(platform::appSupportDirectory())
                               .filePath(QStringLiteral("DeviceFileJobs"))},
        DeviceFileSendQueue::Neighbours{vault.get(), fileSendLinks.get(), fileSendAccount.get(),
                                        {}});
    // The receiver model gets the shared queue, and deviceSend below gets a raw pointer to the
    // same queue.
    collaborators.fileSender = fileSendQueue;
    collaborators.cloudHistory = cloudHistorySync;
    collaborators.busySources = {sharingBusy.get(), publicLinkBusy.get(), vaultBusy.get()};
    collaborators.identityTokens = std::make_shared<AccountIdentityTokens>(*accountAccess);
    SharingModel *sharingState = sharingModel.get();
    // Signed in means that the sharing model currently has a profile.
    collaborators.signedInToSharing = [sharingState] {
        return sharingState->profile().has_value();
    };
    receiverModel =
        std::make_unique<ReceiverModel>(std::move(parameters), std::move(collaborators));
    // Made before the model reads its history (the pairing is read first, off this thread).
    historySelection = std::make_unique<HistorySelection>(*receiverModel);
    receiver = std::make_unique<ReceiverModelShell>(*receiverModel);
    deviceSend = std::make_unique<ReceiverDeviceSendSources>(
        *receiverModel, fileSendQueue.get(), vault.get(), publicLinkModel.get());

    // The autostart item is built for executablePath in the default XDG autostart folder.
    autostartController = std::make_unique<AutostartController>(
        std::make_shared<XdgAutostartItem>(XdgAutostartItem::defaultFolder(), executablePath),
        preferences);
    systemAppearance = &SystemAppearance::shared();

    // The permission controller gets a UTC clock and the X11 preflight and request functions.
    captureController = std::make_unique<ScreenCapturePermissionController>(
        preferences, [] { return QDateTime::currentDateTimeUtc(); },
        &ScreenCapturePermissionController::x11Preflight,
        &ScreenCapturePermissionController::x11Request);
    capturePermission = std::make_unique<CapturePermissionBridge>(*captureController);
    sharing = std::make_unique<SharingFriendLinks>(*sharingModel);
    tipStore = std::make_unique<TipJarAccess>(preferences);
    shortcuts = std::make_unique<GlobalShortcuts>(
        preferences, HotKeyBackend::forCurrentPlatform([](HotKeyBackend::HotKeyID id) {
            const QList<DesktopAction> &actions = DesktopActions::allCases();
            // Hot-key IDs are 1-based positions in DesktopActions::allCases(): ID 1 titles the
            // first action and ID n the n-th. ID 0, or any ID past the end, gives an empty title.
            return id.id >= 1 && id.id <= quint32(actions.size())
                       ? DesktopActions::title(actions[int(id.id) - 1])
                       : QString();
        }));

    // The hub receives the history commands, selection, capture permission, shortcuts and vault as
    // raw pointers to members.
    historyCommands = std::make_unique<ReceiverModelHistoryCommands>(*receiverModel);
    DesktopToolsHub::Neighbours tools;
    tools.model = receiverModel.get();
    tools.selection = historySelection.get();
    tools.commands = historyCommands.get();
    tools.permission = captureController.get();
    tools.shortcuts = shortcuts.get();
    tools.preferences = preferences;
    tools.vault = vault.get();
    tools.frontmost = FrontmostAppTracker::forCurrentPlatform();
    // The capture helper is expected in the same directory as the running executable.
    tools.captureProgram = QFileInfo(executablePath).dir().filePath(QStringLiteral("wrenmantle-capture"));
    tools.capturePortal = platform::waylandSession();
    // Made here so its single menu opener can be copied into the public-link sheets, the
    // screenshot exports and the sharing account. All of them share one DesktopShareActions.
    shareServices = std::make_unique<ApplicationShareServices>(*pasteboard);
    Pasteboard *clipboard = pasteboard.get();
    VaultStore *vaultStore = vault.get();
    platform::ShareMenuOpener shareMenu = shareServices->menu();
    publicLinks = std::make_unique<PublicLinkSheets>(
        *publicLinkModel, *sharingModel,
        PublicLinkReceiveView::Services{&linkReveal, shareMenu, preferences});
    // Builds fresh export services on each call from the clipboard, vault and share menu captured
    // here, which stay valid because this object owns them.
    tools.editorExports = [clipboard, vaultStore, shareMenu] {
        return screenshotExportServices(clipboard, vaultStore, shareMenu);
    };
    // The one quick shelf is made below (its preview needs the clip preview, which needs the
    // hub); the hub reaches it through these, which run only after construction.
    QuickShelfViewEnvironment shelfEnvironment{pasteboard.get(), preferences, {}};
    tools.makeShelfContent = [this, shelfEnvironment](DesktopToolsService::ShelfActions actions,
                                                      QWidget *parent) -> QWidget * {
        // Before quickShelf exists, an empty placeholder widget is returned, so callers always get
        // a widget.
        if (!quickShelf)
            return new QWidget(parent);
        return makeQuickShelfView(*quickShelf, shelfEnvironment,
                                  QuickShelfActions{std::move(actions.openApplication),
                                                    std::move(actions.capture),
                                                    std::move(actions.close)},
                                  false, parent);
    };
    // Does nothing until the quick shelf has been made.
    tools.flushNote = [this] {
        if (quickShelf)
            quickShelf->flushNote();
    };
    desktopTools = std::make_unique<DesktopToolsHub>(std::move(tools));
    MainWindowClipPreview::Neighbours preview{receiverModel.get(), desktopTools.get(), preferences,
                                             systemAppearance, std::make_shared<GioDesktopOpener>(),
                                             std::make_shared<DesktopFileManagerReveal>(), notice,
                                             shareServices.get()};
    // Kept as a raw pointer for the shelf's presenter below, before ownership moves into
    // clipPreview.
    auto ownedClipPreview = std::make_unique<MainWindowClipPreview>(std::move(preview));
    MainWindowClipPreview *previewer = ownedClipPreview.get();
    clipPreview = std::move(ownedClipPreview);
    // Closes the cycle, because the hub was built before the preview that needs it.
    desktopTools->setClipPreview(clipPreview.get());
    cloudHistory = std::make_unique<CloudHistorySyncState>(*cloudHistorySync);
    clipboardImporter = std::make_unique<VaultClipboardImporter>(*vault);
    pairing = std::make_unique<ReceiverModelPairing>(*receiverModel);
    // The sharing account access gets the pasteboard and the same share menu as the other screens.
    sharingAccount = std::make_unique<AccountSharingAccess>(*accountAccess, *sharingModel,
                                                            *pasteboard, shareMenu);
    autostartAccess = std::make_unique<AutostartControllerAccess>(*autostartController);
    screenCapture = std::make_unique<DesktopCapturePermission>(*capturePermission, *desktopTools);

    // Made last because its presenter needs the clip preview; presenting passes the URLs and
    // onDismiss on to the preview's previewer.
    quickShelf = std::make_unique<QuickShelfModel>(QuickShelfModel::Environment{
        ScratchNote(), vault.get(),
        [previewer](const QList<QUrl> &urls, std::function<void()> onDismiss) {
            previewer->previewer().present(urls, std::move(onDismiss));
        }});
}

// Defaulted; the members are destroyed in the reverse of their declaration order.
SharedInstances::~SharedInstances() = default;

} // namespace wm
