/*
 * Builds the main window's content for the host: the page of each section, the banners above and
 * below the pages, the settings sheets, and the sheets that the receiver model's flags open. The
 * constructor makes the presenters that several pages share (the window, image cache, devices,
 * onboarding form, background help and, with a vault store, the vault browser and its export
 * parts). makePage picks a builder by section title. attach must come before any model-driven
 * sheet can open. It stores the host and connects the show flags to updateSheets, which opens or
 * closes each sheet so it follows its flag. Open sheets are remembered until they finish, and the
 * destructor deletes any still open.
 */
#include "app/mainwindowscreens.h"

#include "app/appneighbours.h"
#include "app/history/historypage.h"
#include "app/history/mainwindowerrorbanner.h"
#include "app/pairing/backgroundhelpbanner.h"
#include "app/pairing/backgroundhelppresenter.h"
#include "app/pairing/connectionsettingspresenter.h"
#include "app/pairing/connectionsettingsview.h"
#include "app/pairing/devicespanepresenter.h"
#include "app/pairing/devicespaneview.h"
#include "app/pairing/pairingcodepresenter.h"
#include "app/pairing/pairingcodeview.h"
#include "app/pairing/relaysetuppresenter.h"
#include "app/pairing/setupguidepresenter.h"
#include "app/pairing/setupguideview.h"
#include "app/pairing/setupview.h"
#include "app/pairing/sharingaccountaccess.h"
#include "app/settingspageadapters.h"
#include "app/vaultexportadapters.h"
#include "cache/ui/cachesettingspresenter.h"
#include "cache/ui/cachesettingsview.h"
#include "cloudhistory/cloudhistorysync.h"
#include "cloudhistory/ui/cloudhistorysettingspresenter.h"
#include "cloudhistory/ui/cloudhistorysettingsrows.h"
#include "core/localizedtext.h"
#include "desktop/shortcutsettingspresenter.h"
#include "desktop/ui/shortcutsettingsview.h"
#include "platform/appfolders.h"
#include "platform/desktopapplications.h"
#include "platform/desktopopener.h"
#include "receiver/cachemaintenanceports.h"
#include "receiver/filemanagerreveal.h"
#include "receiver/receivermodel.h"
#include "receiver/screens/receiversheets.h"
#include "settings/appversion.h"
#include "settings/brandimages.h"
#include "settings/brandthemepreferences.h"
#include "settings/page/settingspagepresenter.h"
#include "settings/page/storagemeasurement.h"
#include "settings/pickers/brandappearancepresenter.h"
#include "settings/support/feedbackpresenter.h"
#include "settings/ui/brandpickerviews.h"
#include "settings/ui/feedbackview.h"
#include "settings/ui/settingshelpview.h"
#include "settings/ui/settingsview.h"
#include "sharing/screens/accountsettingspresenter.h"
#include "sharing/screens/sharingpagestate.h"
#include "sharing/ui/accountsettingsview.h"
#include "sharing/ui/friendstabview.h"
#include "sharing/ui/sendtabview.h"
#include "sharing/ui/sharingview.h"
#include "ui/clipimagecache.h"
#include "ui/pagescroll.h"
#include "ui/resolvedappearance.h"
#include "ui/sheetframe.h"
#include "vault/browser/vaultbrowserpresenter.h"
#include "vault/browser/vaultexportlinks.h"
#include "vault/ui/vaultbrowserview.h"

#include <QApplication>
#include <QDialog>
#include <QIcon>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <functional>

namespace wm {

namespace {

// A sheet over the main window. Escape and the window's close button end it unless
// `canClose` says no (the connection settings while a connection is being set up).
class ModelSheet : public QDialog {
public:
    // An empty canClose leaves the sheet always closable.
    ModelSheet(QWidget *parent, std::function<bool()> canClose)
        : QDialog(parent), m_canClose(std::move(canClose))
    {}

    void reject() override
    {
        // A false answer swallows the reject, and the sheet stays open.
        if (!m_canClose || m_canClose())
            QDialog::reject();
    }

private:
    std::function<bool()> m_canClose;
};

} // namespace

MainWindowScreens::MainWindowScreens(Services services, QObject *parent)
    : MainWindowContent(parent), m_s(std::move(services))
{
    // ReceiverSheets holds the pairing and connection-settings show flags that updateSheets
    // follows.
    m_sheets = std::make_unique<ReceiverSheets>(*m_s.model);
    ReceiverSheets *sheets = m_sheets.get();
    // This is set before MainWindow is built from m_s, so the window's services already hold it
    // when the window is made; calling it raises the pairing flag, which opens the pairing sheet.
    m_s.showPairing = [sheets] { sheets->setShowPairing(true); };
    // Only the MainWindow::Services part of m_s is passed.
    m_window = std::make_unique<MainWindow>(static_cast<const MainWindow::Services &>(m_s));
    m_images = std::make_unique<ClipImageCache>();
    m_devices = std::make_unique<DevicesPanePresenter>(*m_s.model, *m_sheets);
    m_onboardingForm =
        std::make_unique<RelaySetupPresenter>(*m_s.model, *m_s.pairing, *m_s.account, true);
    m_backgroundHelp = std::make_unique<BackgroundHelpPresenter>(*m_s.autostart);
    // Without a vault store, none of the vault browser, opener or export parts are built here. The
    // favourites page then shows its placeholder, and the sharing page makes the opener itself.
    if (m_s.vaultStore) {
        m_vaultBrowser = std::make_unique<VaultBrowserPresenter>(*m_s.vaultStore);
        m_opener = std::make_unique<GioDesktopOpener>();
        if (m_s.publicLinks && m_s.sharing) {
            m_exportLinks = std::make_unique<PublicLinkVaultExportLinks>(*m_s.publicLinks);
            m_exportSharing = std::make_unique<SharingVaultExportIdentity>(*m_s.sharing);
        } else {
            // No records and no identity: the export sheet shows its hint.
            m_exportLinks = std::make_unique<VaultExportNoLinks>();
            m_exportSharing = std::make_unique<VaultExportNoSharing>();
        }
    }
}

MainWindowScreens::~MainWindowScreens()
{
    // Sheets still open refer to the presenters kept here.
    for (QDialog *sheet : openSheets())
        delete sheet;
}

// An unknown title gives nullptr. The clipboard history is built with false here, and the
// favourites page builds its own with true.
QWidget *MainWindowScreens::makePage(const QString &section, QWidget *parent)
{
    if (section == QStringLiteral("剪贴板"))
        return new HistoryPage(*m_window, *m_images, false, parent);
    if (section == QStringLiteral("收藏"))
        return makeFavouritesPage(parent);
    if (section == QStringLiteral("设备"))
        return makeDevicesPage(parent);
    if (section == QStringLiteral("设置"))
        return makeSettingsPage(parent);
    if (section == QStringLiteral("分享"))
        return makeSharingPage(parent);
    return nullptr;
}

QWidget *MainWindowScreens::makeSharingPage(QWidget *parent)
{
    // Without a sharing model there is no sharing page, and the caller gets nullptr.
    if (!m_s.sharing)
        return nullptr;
    // This is made lazily when no vault store made it, and then it is kept for later pages.
    if (!m_opener)
        m_opener = std::make_unique<GioDesktopOpener>();
    SharingView::Services services;
    DesktopOpener *opener = m_opener.get();
    // The raw opener pointer stays valid because m_opener lives as long as this object.
    services.files.open = [opener](const QString &path) {
        opener->openWithDefaultApplication(path);
    };
    services.files.reveal = [](const QString &path) { DesktopFileManagerReveal().reveal(path); };
    // This may be empty when no share menu was provided.
    services.files.share = m_s.shareMenu;
    services.pasteboard = m_s.pasteboard;
    services.preferences = m_s.preferences;
    SharingModel *sharing = m_s.sharing;
    services.tabs = [sharing](const QString &page, SharingPageState &state,
                              QWidget *tabParent) -> QWidget * {
        // The send tab serves sendPage; every other page name gets the friends tab.
        if (page == SharingPageState::sendPage)
            return new SendTabView(*sharing, state, tabParent);
        return new FriendsTabView(*sharing, state, tabParent);
    };
    // The links sheet comes from linkSheets, not publicLinks; without it the services keep no
    // publicLinks callback.
    if (PublicLinkService *links = m_s.linkSheets)
        services.publicLinks = [links](QWidget *sheetParent) {
            return links->makeLinksSheet(sheetParent);
        };
    return new SharingView(*m_s.sharing, std::move(services), parent);
}

QWidget *MainWindowScreens::makeFavouritesPage(QWidget *parent)
{
    // Saved files (the vault browser) or the favourite clips.
    auto *stack = new QStackedWidget(parent);
    // Index 0 is the files view (the vault browser or the placeholder) and index 1 the favourite
    // clips; follow relies on this order.
    if (m_vaultBrowser) {
        stack->addWidget(new VaultBrowserView(
            *m_vaultBrowser,
            {m_exportLinks.get(), m_exportSharing.get(), m_opener.get(), m_s.shareMenu},
            new FavouritesTabStrip(*m_window), stack));
    } else {
        // The placeholder still carries the tab strip, so the clips can be reached.
        auto *files = new QWidget(stack);
        auto *filesLayout = new QVBoxLayout(files);
        filesLayout->setContentsMargins(18, 7, 18, 40);
        filesLayout->addWidget(new FavouritesTabStrip(*m_window, files), 0, Qt::AlignLeft);
        filesLayout->addSpacing(30);
        auto *note = new QLabel(tr8("这一部分尚未完成。"), files);
        note->setForegroundRole(QPalette::PlaceholderText);
        filesLayout->addWidget(note, 0, Qt::AlignHCenter);
        filesLayout->addStretch();
        stack->addWidget(files);
    }
    stack->addWidget(new HistoryPage(*m_window, *m_images, true, stack));
    const auto follow = [this, stack] {
        // The favouriteFiles page shows index 0; any other page shows index 1.
        stack->setCurrentIndex(m_window->page() == MainWindow::Page::favouriteFiles ? 0 : 1);
    };
    // With the stack as context the connection ends when the stack is deleted; the direct call
    // sets the first index.
    connect(m_window.get(), &MainWindow::changed, stack, follow);
    follow();
    return stack;
}

QWidget *MainWindowScreens::makeDevicesPage(QWidget *parent)
{
    // The devices pane once a pairing exists, the onboarding view before.
    auto *stack = new QStackedWidget(parent);
    auto *scroll = new QScrollArea(stack);
    scroll->setObjectName(QStringLiteral("devicesPane"));
    PageScroll::install(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidget(new DevicesPaneView(*m_devices, scroll));
    // The onboarding column scrolls too: in a low window it keeps its height instead of
    // squeezing its rows and buttons over one another.
    auto *onboardingScroll = new QScrollArea(stack);
    onboardingScroll->setObjectName(QStringLiteral("onboarding"));
    PageScroll::install(onboardingScroll);
    onboardingScroll->setFrameShape(QFrame::NoFrame);
    onboardingScroll->setWidgetResizable(true);
    onboardingScroll->viewport()->setAutoFillBackground(false);
    auto *onboarding =
        new SetupView(*m_onboardingForm, *m_s.account, m_s.preferences, onboardingScroll);
    onboardingScroll->setWidget(onboarding);
    // Index 0 is the devices pane and index 1 the onboarding view, as follow expects.
    stack->addWidget(scroll);
    stack->addWidget(onboardingScroll);
    ReceiverModel *model = m_s.model;
    // A paired model shows the devices pane; this is re-checked on each configuration change.
    const auto follow = [model, stack] { stack->setCurrentIndex(model->isPaired() ? 0 : 1); };
    connect(model, &ReceiverModel::configurationChanged, stack, follow);
    follow();
    return stack;
}

QWidget *MainWindowScreens::makeSettingsPage(QWidget *parent)
{
    ReceiverModel *model = m_s.model;
    SettingsPagePresenter::Ports ports;
    // The ports start without a parent; they are reparented to the presenter below so they are
    // deleted with it.
    auto *receiver = new ReceiverSettingsPort(*model);
    auto *login = new AutostartSettingsPort(*m_s.autostart);
    ports.receiver = receiver;
    ports.login = login;
    if (m_s.sharing)
        ports.profile = new SharingProfilePort(*m_s.sharing, receiver);
    CloudHistorySync *cloud = m_s.cloudSync;
    // The measurer gets the support and temporary folders, the time at which the page is built,
    // and a check that reads false when there is no cloud sync.
    ports.measureStorage = localStorageMeasurer(
        platform::appSupportDirectory(), platform::privateTemporaryDirectory(),
        QDateTime::currentDateTimeUtc(), [cloud] { return cloud && cloud->isSyncing(); });
    ports.preferences = m_s.preferences;
    ports.shortVersion = AppVersion::shortVersion();
    ports.buildNumber = AppVersion::buildNumber();
    // The presenter belongs to the page once the page is built below.
    auto *presenter = new SettingsPagePresenter(std::move(ports));
    receiver->setParent(presenter);
    login->setParent(presenter);

    SettingsView::Parts parts;
    parts.preferences = m_s.preferences;
    if (m_s.cloudSync) {
        // History sync between computers: the switch, the sync line and the folder.
        parts.cloudRows = [this, model](QWidget *parent) -> QWidget * {
            auto *rowsPresenter = new CloudHistorySettingsPresenter(
                *m_s.cloudSync, m_s.preferences, [model] { model->syncCloudHistory(); });
            auto *rows = new CloudHistorySettingsRows(*rowsPresenter, parent);
            rowsPresenter->setParent(rows);
            rows->setObjectName(QStringLiteral("cloudHistorySettings"));
            return rows;
        };
    }
    // The cache view exists only when the model has a maintenance driver.
    if (CacheMaintenanceDriver *driver = ReceiverCacheMaintenance::driverOf(*model)) {
        parts.cacheView = [driver](QWidget *parent) -> QWidget * {
            // The presenter goes before the view (a sibling made first is deleted first), so
            // nothing it does on its way out reaches a half-destroyed view.
            auto *cachePresenter = new CacheSettingsPresenter(*driver, parent);
            auto *view = new CacheSettingsView(*cachePresenter, parent);
            view->setObjectName(QStringLiteral("cacheSettings"));
            return view;
        };
    }
    parts.makeSheet = [this](SettingsView::SettingsSheet sheet, QWidget *parent) {
        // SettingsView's and SettingsPagePresenter's sheet enums must keep the same numbering,
        // since the value crosses as an int.
        return makeSettingsSheet(static_cast<int>(sheet), parent);
    };
    parts.notice = m_s.notice;
    auto *page = new SettingsView(*presenter, std::move(parts), parent);
    presenter->setParent(page);
    return page;
}

// It returns nullptr when a needed service is absent: feedback without a pasteboard, support
// without tips, shortcuts without shortcuts, or account without sharing.
QDialog *MainWindowScreens::makeSettingsSheet(int which, QWidget *parent)
{
    using Sheet = SettingsPagePresenter::SettingsSheet;
    QDialog *sheet = nullptr;
    switch (static_cast<Sheet>(which)) {
    case Sheet::help:
        sheet = new SettingsHelpView(parent);
        break;
    case Sheet::feedback: {
        if (!m_s.pasteboard)
            return nullptr;
        // This is made on first use and kept for later feedback sheets.
        if (!m_applications)
            m_applications = std::make_unique<GioDesktopApplications>();
        platform::ShareMenuOpener share = m_s.shareMenu;
        if (!share) {
            const auto notice = m_s.notice;
            share = [notice](QObject *, QList<platform::ShareItem>,
                             std::function<void(platform::ShareOutcome)> ended) {
                if (notice)
                    notice(tr8("分享功能尚未可用。"));
                ended({});
            };
        }
        auto *presenter = new FeedbackPresenter(*m_s.pasteboard, *m_applications,
                                                   std::move(share),
                                                   FeedbackPresenter::current());
        sheet = new FeedbackView(*presenter, textSaveDialog(), parent);
        // The presenter is deleted with the sheet.
        presenter->setParent(sheet);
        break;
    }
    case Sheet::support:
        if (!m_s.tips)
            return nullptr;
        sheet = m_s.tips->makeSupportSheet(parent);
        break;
    case Sheet::background: {
        // Permissions and start-up: the setup guide for this model.
        auto *dialog = new ModelSheet(parent, nullptr);
        dialog->setWindowTitle(tr8("权限与启动"));
        auto *guide = new SetupGuidePresenter(
            {m_s.model, m_s.pairing, m_s.screenCapture, m_s.autostart}, nullptr, dialog);
        // Like every sheet, no taller than the screen has room for.
        SheetFrame::install(*dialog, new SetupGuideView(*guide, m_s.preferences, dialog), {},
                            nullptr);
        sheet = dialog;
        break;
    }
    case Sheet::icon:
    case Sheet::palette: {
        // Icon and palette differ only in presenter, view, title and size.
        const bool icon = static_cast<Sheet>(which) == Sheet::icon;
        QWidget *content;
        if (icon) {
            auto *picker = new BrandAppearancePresenter(
                m_s.preferences, BrandThemePreferences::shared(), &MainWindowScreens::setAppIcon);
            content = new BrandAppearanceView(*picker, m_s.preferences);
            // Each picker is owned by its view.
            picker->setParent(content);
        } else {
            auto *picker = new BrandThemePresenter(BrandThemePreferences::shared());
            content = new BrandThemeView(*picker);
            picker->setParent(content);
        }
        sheet = new PickerSheet(icon ? "应用图标" : "主题配色", content,
                                icon ? PickerSheet::iconSize : PickerSheet::paletteSize, parent);
        break;
    }
    case Sheet::shortcuts: {
        if (!m_s.shortcuts)
            return nullptr;
        auto *dialog = new ModelSheet(parent, nullptr);
        auto *presenter = new ShortcutSettingsPresenter(*m_s.shortcuts, dialog);
        auto *view = new ShortcutSettingsView(*presenter, dialog);
        connect(view, &ShortcutSettingsView::done, dialog, &QDialog::accept);
        // Any finish closes the presenter, whether by done or by Escape.
        connect(dialog, &QDialog::finished, presenter, [presenter] { presenter->close(); });
        // The sheet grows with its rows: a refused combination adds a message under its row.
        dialog->setWindowTitle(tr8("快捷键"));
        SheetFrame::install(*dialog, view, {}, nullptr);
        // Remembered so that openSheets lists it and the destructor deletes it; other settings
        // sheets are not tracked here.
        m_shortcutsSheet = dialog;
        sheet = dialog;
        break;
    }
    case Sheet::account: {
        if (!m_s.sharing)
            return nullptr;
        // The ports and the presenter belong to the sheet; nothing of theirs outlives it but
        // the model calls it started, which reach the sheet only while it exists.
        auto *identity = new SharingIdentityAdapter(*m_s.sharing);
        auto *login = new SharingLoginAdapter(*m_s.account);
        auto *presenter = new AccountSettingsPresenter(*identity, *login);
        SharingAccountAccess *account = m_s.account;
        sheet = new AccountSettingsView(
            *presenter, m_s.preferences,
            [account](QWidget *parent) { return account->makeAccountView(parent); }, parent);
        // The parts are made before the sheet, so they are reparented to it once it exists.
        for (QObject *part : {static_cast<QObject *>(identity), static_cast<QObject *>(login),
                              static_cast<QObject *>(presenter)})
            part->setParent(sheet);
        break;
    }
    }
    if (sheet) {
        // Every sheet built here gets the resolved appearance and window modality; the nullptr
        // returns skip this.
        new ResolvedAppearance(sheet, m_s.preferences);
        sheet->setWindowModality(Qt::WindowModal);
    }
    return sheet;
}

void MainWindowScreens::setAppIcon(const QString &appIconName)
{
    // Sets the icon application-wide and on each top-level window already open.
    const QIcon icon(BrandImages::path(appIconName));
    QApplication::setWindowIcon(icon);
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isWindow())
            window->setWindowIcon(icon);
}

QWidget *MainWindowScreens::makeTopBanner(QWidget *parent)
{
    return new BackgroundHelpBanner(*m_backgroundHelp, parent);
}

QWidget *MainWindowScreens::makeBottomBanner(QWidget *parent)
{
    return new MainWindowErrorBanner(*m_window, parent);
}

void MainWindowScreens::attach(QWidget *window)
{
    // Until attach runs, updateSheets returns at once. Flags raised earlier open their sheets
    // through the call below.
    m_host = window;
    connect(m_sheets.get(), &ReceiverSheets::showPairingChanged, this,
            &MainWindowScreens::updateSheets);
    connect(m_sheets.get(), &ReceiverSheets::showConnectionSettingsChanged, this,
            &MainWindowScreens::updateSheets);
    connect(m_backgroundHelp.get(), &BackgroundHelpPresenter::changed, this,
            &MainWindowScreens::updateSheets);
    updateSheets();
}

QList<QDialog *> MainWindowScreens::openSheets() const
{
    QList<QDialog *> result;
    // Cleared entries are skipped.
    for (QDialog *sheet : {m_pairingSheet.data(), m_connectionSheet.data(), m_helpSheet.data(),
                           m_shortcutsSheet.data()}) {
        if (sheet)
            result.append(sheet);
    }
    return result;
}

QDialog *MainWindowScreens::makeSheet(QWidget *content)
{
    // The content must be built with its sheet as parent; this asserts it.
    QDialog *sheet =
        content->parentWidget() ? qobject_cast<QDialog *>(content->parentWidget()) : nullptr;
    Q_ASSERT(sheet);
    // Titled by its content (SheetFrame), as every other sheet.
    SheetFrame::install(*sheet, content, {}, m_s.preferences);
    return sheet;
}

void MainWindowScreens::updateSheets()
{
    if (!m_host)
        return;
    ReceiverModel *model = m_s.model;
    ReceiverSheets *sheets = m_sheets.get();

    // A sheet is forgotten as soon as it finishes (it is deleted later), so the flag raised
    // again at once opens a fresh one.

    // The pairing code: a presenter of its own for every presentation.
    if (sheets->showPairing() && !m_pairingSheet) {
        auto *sheet = new ModelSheet(m_host, nullptr);
        sheet->setObjectName(QStringLiteral("pairingSheet"));
        // A fresh presenter each time, owned by the sheet.
        auto *presenter = new PairingCodePresenter(*model, *sheets, *m_s.pairing, sheet);
        m_pairingSheet = makeSheet(new PairingCodeView(*presenter, sheet));
        // The pointer is cleared before the flag is lowered. If lowering the flag brings
        // updateSheets back, the cleared pointer keeps it from calling done on the sheet that is
        // finishing.
        connect(sheet, &QDialog::finished, this, [this, sheets] {
            m_pairingSheet = nullptr;
            sheets->setShowPairing(false);
        });
        sheet->open();
    } else if (!sheets->showPairing() && m_pairingSheet) {
        // A flag lowered elsewhere ends the sheet, and its finished handler then runs.
        m_pairingSheet->done(QDialog::Accepted);
    }

    // The connection settings: its view reports the sheet's end to its presenter, which
    // clears the flag and opens a pairing code queued for after it.
    if (sheets->showConnectionSettings() && !m_connectionSheet) {
        // The presenter is made before the sheet so the close check can capture it; it is
        // reparented after.
        auto *presenter = new ConnectionSettingsPresenter(*model, *sheets, *m_s.pairing);
        auto *form = new RelaySetupPresenter(*model, *m_s.pairing, *m_s.account, false);
        // Escape and the close button are refused while the presenter says it cannot be dismissed.
        auto *sheet = new ModelSheet(m_host, [presenter] { return presenter->canDismiss(); });
        sheet->setObjectName(QStringLiteral("connectionSettingsSheet"));
        presenter->setParent(sheet);
        form->setParent(sheet);
        // Forgotten first, before the view reports the end to its presenter.
        connect(sheet, &QDialog::finished, this, [this] { m_connectionSheet = nullptr; });
        m_connectionSheet =
            makeSheet(new ConnectionSettingsView(*presenter, *form, *m_s.account, sheet));
        sheet->open();
    } else if (!sheets->showConnectionSettings() && m_connectionSheet) {
        m_connectionSheet->done(QDialog::Accepted);
    }

    // Background-run help: the setup guide without a finish action of its own.
    if (m_backgroundHelp->showBackgroundHelp() && !m_helpSheet) {
        auto *sheet = new ModelSheet(m_host, nullptr);
        sheet->setObjectName(QStringLiteral("backgroundHelpSheet"));
        auto *guide = new SetupGuidePresenter(
            {model, m_s.pairing, m_s.screenCapture, m_s.autostart}, nullptr, sheet);
        m_helpSheet = makeSheet(new SetupGuideView(*guide, m_s.preferences, sheet));
        BackgroundHelpPresenter *help = m_backgroundHelp.get();
        // The help flag is lowered only while still set, so a flag already lowered is not written
        // again.
        connect(sheet, &QDialog::finished, this, [this, help] {
            m_helpSheet = nullptr;
            if (help->showBackgroundHelp())
                help->setShowBackgroundHelp(false);
        });
        sheet->open();
    } else if (!m_backgroundHelp->showBackgroundHelp() && m_helpSheet) {
        m_helpSheet->done(QDialog::Accepted);
    }
}

} // namespace wm

#include "moc_mainwindowscreens.cpp"
