#pragma once

#include "app/mainwindowhost.h"
#include "app/mainwindowpresenter.h"
#include "app/mainwindowscreens.h"
#include "app/pairing/setupguidepresenter.h"
#include "app/pairing/setupguideview.h"
#include "app/receivermodelshell.h"
#include "app/tipjaraccess.h"
#include "app/wrenmantleappdelegate.h"
#include "desktop/globalshortcuts.h"
#include "history/historytestfixture.h"
#include "pairing/pairingfakes.h"
#include "receiver/cachemaintenanceports.h"
#include "receiver/receivertesthelpers.h"
#include "sharing/sharingmodel.h"
#include "shellfixture.h"
#include "support/fakehotkeybackend.h"

namespace wm::test {

// The two history entries the screen tests show: a long Chinese note from a phone with a long
// name, and a file copied two hours before.
inline std::pair<ReceivedClip, ReceivedClip> sampleNoteAndFile(const QString &fileName,
                                                               const QString &fileSize)
{
    ReceivedClip note = sampleClip(ClipboardKind::Text,
                                   QStringLiteral("会议纪要：周五前提交初稿，并请各位在周四晚上之前"
                                                  "把各自负责的部分发给王经理审阅"),
                                   QStringLiteral("3 行文字"));
    note.sourceDevice = QStringLiteral("王的 iPhone 15 Pro Max 工作机");
    ReceivedClip file =
        sampleClip(ClipboardKind::File, fileName, fileSize, referenceTime.addSecs(-7200));
    return {note, file};
}

// The delegate and its main window with the real screens over a real receiver model (no
// networking, its own cache maintenance) and scripted neighbours; settings of its own, no
// first-run guide unless `guideDue` (then the real guide over the fakes).
struct ScreensFixture {
    explicit ScreensFixture(std::optional<PairingConfiguration> pairing = std::nullopt,
                            bool guideDue = false)
        : preferences(
              std::make_shared<Preferences>(receiver.dir->filePath(QStringLiteral("window.conf")))),
          systemAppearance(&desktop), loginService(std::make_shared<FakeAutostartService>()),
          autostartController(loginService, preferences)
    {
        preferences->setBool(QString::fromLatin1(MainWindowPresenter::setupSeenKey), !guideDue);
        // The model's own cache maintenance, as in the application: the settings page works
        // on its driver.
        ReceiverModel::Collaborators parts = receiver.collaborators();
        parts.cacheMaintenance = std::make_shared<ReceiverCacheMaintenance>();
        model = std::make_unique<ReceiverModel>(receiver.parameters(std::move(pairing)),
                                                std::move(parts));
        test::ReceiverFixture::waitUntilLoaded(*model);
        selection = std::make_unique<HistorySelection>(*model);
        shell = std::make_unique<ReceiverModelShell>(*model);
        commands = std::make_unique<FakeHistoryCommands>(*model);
        pairingOperations = std::make_unique<FakePairingOperations>(*model, log);
        auto hotKeys = std::make_unique<FakeHotKeyBackend>();
        hotKeyBackend = hotKeys.get();
        shortcuts = std::make_unique<GlobalShortcuts>(preferences, std::move(hotKeys));
        shortcuts->install();

        WrenmantleAppDelegate::Neighbours n = fixtureNeighbours(*this);
        n.receiver = shell.get();
        n.quit = [] {};
        if (guideDue) {
            n.setupGuide = [this](std::function<void()> onFinish, QWidget *parent) -> QWidget * {
                auto *guide = new SetupGuidePresenter(
                    {model.get(), pairingOperations.get(), &screenCapture, &autostart},
                    std::move(onFinish));
                auto *view = new SetupGuideView(*guide, preferences, parent);
                guide->setParent(view);
                return view;
            };
        }
        n.content = [this]() -> std::unique_ptr<MainWindowContent> {
            MainWindowScreens::Services s;
            s.model = model.get();
            s.selection = selection.get();
            s.commands = commands.get();
            s.preview = previewActions ? previewActions : &preview;
            s.cloud = &cloud;
            s.vault = &vault;
            s.pairing = pairingOperations.get();
            s.account = &account;
            s.autostart = &autostart;
            s.screenCapture = &screenCapture;
            s.preferences = preferences;
            s.tips = &tipJar;
            s.shortcuts = shortcuts.get();
            s.sharing = sharingModel.get();
            s.vaultStore = vaultStore;
            s.pasteboard = pasteboard;
            return std::make_unique<MainWindowScreens>(std::move(s));
        };
        delegate = std::make_unique<WrenmantleAppDelegate>(std::move(n));
    }
    ~ScreensFixture() { delegate.reset(); }

    MainWindowHost &show()
    {
        delegate->showMainWindow();
        QCoreApplication::processEvents();
        return *delegate->mainWindow();
    }
    MainWindowScreens &screens() const
    {
        return *static_cast<MainWindowScreens *>(delegate->mainWindow()->content());
    }

    ReceiverFixture receiver;
    std::shared_ptr<Preferences> preferences;
    FakeDesktopAppearance desktop;
    SystemAppearance systemAppearance;
    std::shared_ptr<FakeAutostartService> loginService;
    AutostartController autostartController;
    std::unique_ptr<ReceiverModel> model;
    std::unique_ptr<HistorySelection> selection;
    std::unique_ptr<ReceiverModelShell> shell;
    CallLog log;
    std::unique_ptr<FakeHistoryCommands> commands;
    std::unique_ptr<FakePairingOperations> pairingOperations;
    FakeHotKeyBackend *hotKeyBackend = nullptr;
    std::unique_ptr<GlobalShortcuts> shortcuts;
    FakeClipPreviewActions preview;
    // Replaces `preview` when set before the main window is first shown.
    ClipPreviewActions *previewActions = nullptr;
    FakeCloudHistoryState cloud;
    FakeClipboardFileImporter vault;
    FakeSharingAccount account{log};
    FakeAutostart autostart{log};
    FakeScreenCapturePermission screenCapture{log};
    FakeDesktopTools desktopTools;
    FakeCapturePermission capture;
    FakePublicLinks links;
    FakeSharing sharing;
    FakeTipStore tips;
    // The settings page's sharing model when set before the main window is first shown.
    std::unique_ptr<SharingModel> sharingModel;
    // The saved-files browser's vault and the feedback sheet's clipboard, when set before the
    // main window is first shown.
    VaultStore *vaultStore = nullptr;
    Pasteboard *pasteboard = nullptr;
    // The application's own tip jar over the build's store front.
    TipJarAccess tipJar{preferences};
    std::unique_ptr<WrenmantleAppDelegate> delegate;
};

} // namespace wm::test
