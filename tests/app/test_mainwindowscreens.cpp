// The main window with its real screens over a real receiver model: the section tabs, which page
// each section shows, the history list following the model, the model's sheets, and offscreen
// renders with a sample history, light and dark, to PNG files under
// <build>/test-output/mainwindow/.
#include "app/history/clippreviewpresenter.h"
#include "app/history/historycolumn.h"
#include "app/history/historylistview.h"
#include "app/history/historypage.h"
#include "app/history/mainwindowerrorbanner.h"
#include "app/mainwindowtoolbar.h"
#include "app/pairing/backgroundhelpbanner.h"
#include "app/pairing/backgroundhelppresenter.h"
#include "app/pairing/devicespaneview.h"
#include "app/pairing/setupguideview.h"
#include "cache/ui/cachesettingspresenter.h"
#include "cache/ui/cachesettingsview.h"
#include "core/localizedtext.h"
#include "desktop/ui/shortcutsettingsview.h"
#include "receiver/screens/receiversheets.h"
#include "screensfixture.h"
#include "settings/brandthemepreferences.h"
#include "settings/localizedtitle.h"
#include "settings/support/tipstore.h"
#include "settings/systemappearance.h"
#include "settings/themecolors.h"
#include "settings/ui/brandpickerviews.h"
#include "settings/ui/settingsview.h"
#include "sharing/screens/accountsettingspresenter.h"
#include "sharing/ui/accountsettingsview.h"
#include "support/pixmapcacheusage.h"
#include "support/receivermodeltestaccess.h"
#include "support/renderpng.h"
#include "ui/brandlogo.h"
#include "ui/settingssheetheader.h"
#include "ui/viewenvironment.h"
#include <QAbstractButton>

#include <QAccessible>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace wm {
namespace {

class Screens : public ::testing::Test {
protected:
    void SetUp() override
    {
        L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-CN")});
    }
    void TearDown() override { L10n::setPreferredLanguagesOverride(std::nullopt); }
};

// The widget a section's page shows now (the inner page where the section switches).
QWidget *shownPage(MainWindowHost &window, const QString &section)
{
    QWidget *page = window.page(section);
    if (auto *stack = qobject_cast<QStackedWidget *>(page))
        return stack->currentWidget();
    return page;
}

HistoryListView *historyList(MainWindowHost &window)
{
    auto *page = qobject_cast<HistoryPage *>(window.page(QStringLiteral("剪贴板")));
    return page ? page->column()->list() : nullptr;
}

TEST_F(Screens, EachSectionShowsItsPageAndTheDevicesTabFollowsThePairing)
{
    test::ScreensFixture f;
    MainWindowHost &window = f.show();
    EXPECT_NE(qobject_cast<HistoryPage *>(window.page(QStringLiteral("剪贴板"))), nullptr);
    EXPECT_EQ(window.currentSection(), QStringLiteral("剪贴板"));

    // Unpaired, the devices section greets with the onboarding view.
    f.model->setSection(QStringLiteral("设备"));
    EXPECT_EQ(window.currentSection(), QStringLiteral("设备"));
    EXPECT_EQ(shownPage(window, QStringLiteral("设备"))->objectName(),
              QStringLiteral("onboarding"));

    // A pairing made while it is shown replaces it with the devices pane at once, and removing
    // the pairing brings the onboarding back.
    ReceiverModelTestAccess(*f.model).setConfiguration(
        PairingConfiguration::makeNew(QStringLiteral("Studio"), std::nullopt));
    EXPECT_EQ(shownPage(window, QStringLiteral("设备"))->objectName(),
              QStringLiteral("devicesPane"));
    ReceiverModelTestAccess(*f.model).setConfiguration(std::nullopt);
    EXPECT_EQ(shownPage(window, QStringLiteral("设备"))->objectName(),
              QStringLiteral("onboarding"));

    // The favourites section shows the saved files first, the favourite clips on their tab.
    f.model->setSection(QStringLiteral("收藏"));
    EXPECT_EQ(qobject_cast<HistoryPage *>(shownPage(window, QStringLiteral("收藏"))), nullptr);
    f.screens().window().setFavoritesSection(QStringLiteral("剪贴板收藏"));
    EXPECT_NE(qobject_cast<HistoryPage *>(shownPage(window, QStringLiteral("收藏"))), nullptr);

    // A section that is none of the five shows the history with no section selected.
    f.model->setSection(QStringLiteral("历史"));
    EXPECT_EQ(window.currentPage(), window.page(QStringLiteral("剪贴板")));
    EXPECT_EQ(window.currentSection(), QString());
}

// Only the section shown at start has its page built; another section's page is built when it
// first shows and is kept from then on.
TEST_F(Screens, APageIsBuiltWhenItsSectionFirstShowsAndThenKept)
{
    test::ScreensFixture f;
    MainWindowHost &window = f.show();
    EXPECT_NE(window.findChild<HistoryPage *>(), nullptr);
    EXPECT_EQ(window.findChild<SettingsView *>(), nullptr);
    EXPECT_EQ(window.findChild<DevicesPaneView *>(), nullptr);

    f.model->setSection(QStringLiteral("设置"));
    auto *settings = window.findChild<SettingsView *>();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(window.currentPage()->isAncestorOf(settings) || window.currentPage() == settings);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(window.findChild<DevicesPaneView *>(), nullptr);

    QWidget *history = window.page(QStringLiteral("剪贴板"));
    f.model->setSection(QStringLiteral("剪贴板"));
    f.model->setSection(QStringLiteral("设置"));
    EXPECT_EQ(window.findChildren<SettingsView *>().size(), 1);
    EXPECT_EQ(window.findChild<SettingsView *>(), settings);
    f.model->setSection(QStringLiteral("剪贴板"));
    EXPECT_EQ(window.currentPage(), history);
    EXPECT_TRUE(history->isVisible());
}

// The checked tabs: the toolbar marks exactly the current section, or none.
QStringList checkedTabs(const MainWindowHost &window)
{
    QStringList checked;
    for (const SectionTab *tab : window.toolbar()->tabs()) {
        if (tab->isChecked())
            checked.append(tab->section());
    }
    return checked;
}

TEST_F(Screens, TabStripSwitchesSectionsAndFollowsTheModel)
{
    test::ScreensFixture f;
    MainWindowHost &window = f.show();
    MainWindowToolbar *toolbar = window.toolbar();
    ASSERT_NE(toolbar, nullptr);

    // Five tabs in this order, each with its symbol and its title as tooltip.
    const struct {
        const char *section;
        const char *symbol;
    } tabs[] = {{"剪贴板", "rectangle.on.rectangle"},
                {"收藏", "bookmark"},
                {"分享", "square.and.arrow.up"},
                {"设备", "laptopcomputer.and.iphone"},
                {"设置", "slider.horizontal.3"}};
    ASSERT_EQ(toolbar->tabs().size(), 5);
    for (int i = 0; i < 5; ++i) {
        const SectionTab *tab = toolbar->tabs()[i];
        EXPECT_EQ(tab->section(), QString::fromUtf8(tabs[i].section));
        EXPECT_EQ(tab->symbol(), QString::fromLatin1(tabs[i].symbol));
        EXPECT_EQ(tab->toolTip(), LocalizedTitle::title(tab->section()));
        EXPECT_TRUE(tab->isVisible());
    }
    EXPECT_EQ(checkedTabs(window), QStringList{QStringLiteral("剪贴板")});

    // A click sets the receiver's section; the page and the checked tab follow it. Clicking
    // the current tab again keeps it selected.
    for (const QString &section :
         {QStringLiteral("设置"), QStringLiteral("分享"), QStringLiteral("设备"),
          QStringLiteral("收藏"), QStringLiteral("收藏"), QStringLiteral("剪贴板")}) {
        toolbar->tab(section)->click();
        EXPECT_EQ(f.model->section(), section);
        EXPECT_EQ(window.currentPage(), window.page(section)) << section.toStdString();
        EXPECT_EQ(checkedTabs(window), QStringList{section});
    }

    // Choosing a tab ends multi-selection of the history.
    HistorySelectionTestAccess(*f.selection).setIsSelectingHistory(true);
    toolbar->tab(QStringLiteral("设备"))->click();
    EXPECT_FALSE(f.selection->isSelectingHistory());

    // The section set elsewhere (a command, a link) moves the selection; a value that is none
    // of the five selects no tab.
    f.model->setSection(QStringLiteral("分享"));
    EXPECT_EQ(checkedTabs(window), QStringList{QStringLiteral("分享")});
    f.model->setSection(QStringLiteral("历史"));
    EXPECT_TRUE(checkedTabs(window).isEmpty());
    EXPECT_EQ(window.currentPage(), window.page(QStringLiteral("剪贴板")));
}

TEST_F(Screens, SettingsPageShowsTheCacheSettingsOverTheModel)
{
    test::ScreensFixture f;
    MainWindowHost &window = f.show();
    window.toolbar()->tab(QStringLiteral("设置"))->click();
    auto *cache = window.currentPage()->findChild<CacheSettingsView *>();
    ASSERT_NE(cache, nullptr);
    EXPECT_TRUE(cache->isVisible());

    // Shown, it asks the model for a preview; the plan arrives in the model and on screen.
    ASSERT_TRUE(test::spinUntil([&] { return f.model->cachePlan().has_value(); }));
    EXPECT_NE(cache->totalLabel()->text(), tr8("计算中…"));

    // A capacity applied on the screen becomes the model's policy.
    cache->limitField()->setText(QStringLiteral("2"));
    Q_EMIT cache->limitField()->textEdited(cache->limitField()->text());
    cache->applyButton()->click();
    EXPECT_EQ(f.model->cachePolicy().capacityBytes, 2 * CacheSettingsPresenter::gibibyte);
    // One the screen refuses leaves it as it was and says why.
    cache->limitField()->setText(QStringLiteral("65"));
    Q_EMIT cache->limitField()->textEdited(cache->limitField()->text());
    cache->applyButton()->click();
    EXPECT_EQ(f.model->cachePolicy().capacityBytes, 2 * CacheSettingsPresenter::gibibyte);
    EXPECT_EQ(cache->statusLabel()->text(), tr8("请输入 128 MiB 到 64 GiB 之间的容量。"));
}

// The tip jar of the Linux build: its store front offers nothing, so the sheet says tips are
// not open and never reports a payment.
TEST_F(Screens, TipJarFromTheSettingsPageSaysTipsAreNotOpen)
{
    test::ScreensFixture f;
    MainWindowHost &window = f.show();
    f.tipJar.start();
    window.toolbar()->tab(QStringLiteral("设置"))->click();
    auto *entry = window.currentPage()->findChild<QPushButton *>(QStringLiteral("supportRow"));
    ASSERT_NE(entry, nullptr);
    entry->click();
    QDialog *sheet = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        sheet = window.findChild<QDialog *>(QStringLiteral("supportSheet"));
        return sheet && sheet->isVisible() && f.tipJar.store().hasLoaded();
    }));
    QCoreApplication::processEvents();
    QStringList shown;
    for (const QLabel *label : sheet->findChildren<QLabel *>())
        if (label->isVisibleTo(sheet))
            shown.append(label->text());
    EXPECT_TRUE(shown.contains(QStringLiteral("打赏暂未开放")));
    EXPECT_TRUE(shown.contains(QStringLiteral("当前商店还没有可购买的打赏选项，感谢你的心意。")));
    EXPECT_FALSE(shown.contains(QStringLiteral("谢谢你的支持。")));
    EXPECT_FALSE(f.tipJar.store().message().has_value());
    sheet->close();
}

// The pickers opened from the settings section act on the running window at once: a style
// changes the window icon and the toolbar's logo, a theme the window's colours.
TEST_F(Screens, PickersChangeTheWindowIconLogoAndColoursAtOnce)
{
    test::ScreensFixture f;
    MainWindowHost &window = f.show();
    // The theme lives in the shared preferences the whole application reads; put it back after.
    BrandThemePreferences &theme = BrandThemePreferences::shared();
    const AppVisualTheme previousTheme = theme.theme();
    const AppLogoStyle previousStyle = theme.logoStyle();
    theme.setTheme(AppVisualTheme::crystal);

    window.toolbar()->tab(QStringLiteral("设置"))->click();
    auto *toolbarLogo = window.toolbar()->findChild<BrandLogo *>();
    ASSERT_NE(toolbarLogo, nullptr);
    const QString logoBefore = toolbarLogo->imagePath();
    const qint64 iconBefore = window.windowIcon().cacheKey();

    window.currentPage()->findChild<QPushButton *>(QStringLiteral("iconRow"))->click();
    auto *iconSheet = window.findChild<PickerSheet *>(QStringLiteral("iconSheet"));
    ASSERT_NE(iconSheet, nullptr);
    auto *picker = iconSheet->findChild<BrandAppearanceView *>();
    static_cast<QAbstractButton *>(picker->card(AppLogoStyle::classicDark))->click();
    EXPECT_EQ(toolbarLogo->style(), AppLogoStyle::classicDark);
    EXPECT_NE(toolbarLogo->imagePath(), logoBefore);
    EXPECT_NE(window.windowIcon().cacheKey(), iconBefore);
    iconSheet->findChild<QPushButton *>(QStringLiteral("backToSettings"))->click();

    const QColor before = ThemeColors::background(ViewEnvironment::colorScheme(&window));
    window.currentPage()->findChild<QPushButton *>(QStringLiteral("paletteRow"))->click();
    auto *paletteSheet = window.findChild<PickerSheet *>(QStringLiteral("paletteSheet"));
    ASSERT_NE(paletteSheet, nullptr);
    auto *themes = paletteSheet->findChild<BrandThemeView *>();
    static_cast<QAbstractButton *>(themes->card(AppVisualTheme::aurora))->click();
    EXPECT_EQ(theme.theme(), AppVisualTheme::aurora);
    const QColor after = ThemeColors::background(ViewEnvironment::colorScheme(&window));
    EXPECT_NE(after, before);
    EXPECT_EQ(window.palette().color(QPalette::Window),
              ViewEnvironment::widgetPalette(ViewEnvironment::colorScheme(&window))
                  .color(QPalette::Window));
    paletteSheet->close();

    theme.setTheme(previousTheme);
    theme.setLogoStyle(previousStyle);
    f.preferences->setString(AppLogoStyle::storageKey(), previousStyle.rawValue());
}

// The settings section is the settings page; choosing "深色" writes the preference to the
// settings file and every open window, a sheet included, turns dark at once.
TEST_F(Screens, SettingsPageDarkAppearanceReachesEveryOpenWindowAtOnce)
{
    test::ScreensFixture f;
    MainWindowHost &window = f.show();
    window.resize(900, 1400);
    window.toolbar()->tab(QStringLiteral("设置"))->click();
    auto *page = window.currentPage()->findChild<SettingsView *>();
    if (!page)
        page = qobject_cast<SettingsView *>(window.currentPage());
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->findChild<CacheSettingsView *>(), nullptr);
    EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("accountName"))->text(),
              QStringLiteral("我的空间"));
    EXPECT_TRUE(page->findChild<QLabel *>(QStringLiteral("versionText"))
                    ->text()
                    .startsWith(QStringLiteral("0.1.0 (")));
    // The help sheet stays open while the appearance changes.
    page->findChild<QPushButton *>(QStringLiteral("helpButton"))->click();
    QDialog *help = page->openSheet();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->objectName(), QStringLiteral("helpSheet"));
    QCoreApplication::processEvents();
    EXPECT_EQ(ViewEnvironment::colorScheme(&window), ColorScheme::light);
    ASSERT_TRUE(window.grab().toImage().save(
        test::renderOutputPath(QStringLiteral("settingspage"), "window-before-dark.png")));

    page->findChild<QPushButton *>(QStringLiteral("appearance-dark"))->click();
    EXPECT_EQ(ViewEnvironment::colorScheme(&window), ColorScheme::dark);
    EXPECT_EQ(ViewEnvironment::colorScheme(help), ColorScheme::dark);
    EXPECT_EQ(window.palette().color(QPalette::Window),
              ViewEnvironment::widgetPalette(ColorScheme::dark).color(QPalette::Window));
    f.preferences->sync();
    QFile file(f.receiver.dir->filePath(QStringLiteral("window.conf")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    EXPECT_TRUE(stored.contains("appearance") && stored.contains("dark")) << stored.toStdString();
    QCoreApplication::processEvents();
    ASSERT_TRUE(window.grab().toImage().save(
        test::renderOutputPath(QStringLiteral("settingspage"), "window-after-dark.png")));
    ASSERT_TRUE(help->grab().toImage().save(
        test::renderOutputPath(QStringLiteral("settingspage"), "help-sheet-after-dark.png")));

    // Closing the sheet measures storage again; the figures leave "计算中…".
    help->close();
    EXPECT_EQ(page->openSheet(), nullptr);
    EXPECT_TRUE(test::spinUntil([&] {
        return page->findChild<QLabel *>(QStringLiteral("vaultBytes"))->text() != tr8("计算中…");
    }));
    f.preferences->setString(QStringLiteral("appearance"), QStringLiteral("system"));
}

// A registered sharing identity whose service cannot be reached (nothing listens on the port).
std::unique_ptr<SharingModel> unreachableSharing(const QString &root)
{
    SharingIdentity identity = SharingIdentity::generate(QStringLiteral("wren"),
                                                         QStringLiteral("Wren Li"));
    identity.registered = true;
    SharingModel::Collaborators c;
    c.loadIdentity = [identity] { return std::optional<SharingIdentity>(identity); };
    c.saveIdentity = [](const SharingIdentity &) {};
    c.removeIdentity = [] {};
    c.makeAPI = [](const QString &token) {
        return SharingAPI(token, QUrl(QStringLiteral("http://127.0.0.1:1")));
    };
    return std::make_unique<SharingModel>(root, c);
}

// The section tabs read as page tabs, the current one selected; their one accessible action,
// Press, switches the section as a click does (Toggle alone changed only the check mark).
TEST_F(Screens, SectionTabsSwitchThroughTheirAccessiblePress)
{
    test::ScreensFixture f;
    MainWindowHost &window = f.show();
    window.toolbar()->tab(QStringLiteral("剪贴板"))->click();
    SectionTab *settings = window.toolbar()->tab(QStringLiteral("设置"));
    QAccessibleInterface *tab = QAccessible::queryAccessibleInterface(settings);
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->role(), QAccessible::PageTab);
    EXPECT_EQ(tab->text(QAccessible::Name), settings->text());
    EXPECT_FALSE(tab->state().selected);
    QAccessibleActionInterface *actions = tab->actionInterface();
    ASSERT_TRUE(actions);
    EXPECT_EQ(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});

    actions->doAction(QAccessibleActionInterface::pressAction());
    QCoreApplication::processEvents();
    EXPECT_EQ(f.model->section(), QStringLiteral("设置"));
    EXPECT_TRUE(settings->isChecked());
    EXPECT_TRUE(tab->state().selected);
    EXPECT_FALSE(window.toolbar()->tab(QStringLiteral("剪贴板"))->isChecked());
}

// The Favourites page's two tabs read as tabs, the chosen one selected, on either page; Press
// switches as a click does.
TEST_F(Screens, FavouritesTabsSayWhichIsChosen)
{
    test::ScreensFixture f;
    MainWindowHost &window = f.show();
    f.model->setSection(QStringLiteral("收藏"));
    QCoreApplication::processEvents();
    // The tabs of the strip on the page shown, by their titles, and which of them read selected.
    const auto tabs = [&] {
        QMap<QString, QAccessibleInterface *> found;
        for (FavouritesTabStrip *strip : window.findChildren<FavouritesTabStrip *>())
            if (strip->isVisible())
                for (QPushButton *tab : strip->findChildren<QPushButton *>())
                    found[tab->text()] = QAccessible::queryAccessibleInterface(tab);
        return found;
    };
    const auto selected = [&] {
        QStringList names;
        const QMap<QString, QAccessibleInterface *> shown = tabs();
        for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
            EXPECT_EQ(it.value()->role(), QAccessible::PageTab);
            if (it.value()->state().selected)
                names << it.key();
        }
        return names;
    };
    ASSERT_EQ(tabs().size(), 2);
    EXPECT_EQ(selected(), QStringList{QStringLiteral("已存文件")});
    tabs()[QStringLiteral("剪贴板收藏")]->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
    QCoreApplication::processEvents();
    ASSERT_EQ(tabs().size(), 2);
    EXPECT_EQ(selected(), QStringList{QStringLiteral("剪贴板收藏")});
    tabs()[QStringLiteral("已存文件")]->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
    QCoreApplication::processEvents();
    EXPECT_EQ(selected(), QStringList{QStringLiteral("已存文件")});
}

// A focused tab is selected from the keyboard by Space, Return and the keypad's Enter alike.
TEST_F(Screens, SectionTabsSwitchByTheKeyboard)
{
    test::ScreensFixture f;
    MainWindowHost &window = f.show();
    const struct {
        const char *section;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {{"设置", Qt::Key_Return, Qt::NoModifier},
                 {"收藏", Qt::Key_Enter, Qt::KeypadModifier},
                 {"设备", Qt::Key_Space, Qt::NoModifier}};
    for (const auto &c : cases) {
        const QString section = QString::fromUtf8(c.section);
        SCOPED_TRACE(c.section);
        SectionTab *tab = window.toolbar()->tab(section);
        tab->setFocus(Qt::TabFocusReason);
        QTest::keyClick(tab, c.key, c.modifiers);
        QCoreApplication::processEvents();
        EXPECT_EQ(f.model->section(), section);
        EXPECT_TRUE(tab->isChecked());
        EXPECT_EQ(window.currentPage(), window.page(section));
    }
}

TEST_F(Screens, AccountCardOpensTheAccountSheetWhoseFailuresKeepItOpen)
{
    test::ScreensFixture f;
    f.sharingModel = unreachableSharing(f.receiver.dir->filePath(QStringLiteral("Sharing")));
    SharingModel &sharing = *f.sharingModel;
    MainWindowHost &window = f.show();
    window.toolbar()->tab(QStringLiteral("设置"))->click();
    auto *page = window.currentPage()->findChild<SettingsView *>();
    if (!page)
        page = qobject_cast<SettingsView *>(window.currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("accountName"))->text(),
              QStringLiteral("Wren Li"));

    // Assistive tools read the card by its name and whose account it is.
    auto *card = page->findChild<QPushButton *>(QStringLiteral("accountCard"));
    ASSERT_NE(card, nullptr);
    QAccessibleInterface *cardReading = QAccessible::queryAccessibleInterface(card);
    ASSERT_TRUE(cardReading);
    EXPECT_EQ(cardReading->text(QAccessible::Name), tr8("账户与安全"));
    EXPECT_TRUE(cardReading->text(QAccessible::Description).contains(QStringLiteral("Wren Li")));

    const QString refresh = QStringLiteral("refreshConfiguration");
    const qsizetype refreshesBefore = f.log.calls.count(refresh);
    card->click();
    auto *sheet = qobject_cast<AccountSettingsView *>(page->openSheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->objectName(), QStringLiteral("accountSheet"));
    EXPECT_EQ(sheet->displayNameField()->text(), QStringLiteral("Wren Li"));
    EXPECT_EQ(sheet->usernameField()->text(), QStringLiteral("wren"));
    ASSERT_TRUE(test::spinUntil([&] { return f.log.calls.count(refresh) == refreshesBefore + 1; }));
    EXPECT_TRUE(sheet->deleteButton()->isVisibleTo(sheet)); // no recovery state, no binding

    // Busy with another operation: nothing can be saved or deleted.
    ASSERT_TRUE(sharing.beginAccountOperation());
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    EXPECT_FALSE(sheet->deleteButton()->isEnabled());
    sharing.clearBusy();

    // A save the service never answers: the model's sentence, the sheet stays, fields as typed.
    sheet->usernameField()->setText(QStringLiteral("wren_2"));
    Q_EMIT sheet->usernameField()->textEdited(QStringLiteral("wren_2"));
    sheet->saveButton()->click();
    EXPECT_FALSE(sheet->header()->closeButton()->isEnabled());
    ASSERT_TRUE(test::spinUntil([&] { return sheet->header()->closeButton()->isEnabled(); }));
    EXPECT_EQ(page->openSheet(), sheet);
    EXPECT_TRUE(sheet->errorLabel()->isVisibleTo(sheet));
    EXPECT_EQ(sheet->errorLabel()->text(), sharing.error().value_or(QStringLiteral("<none>")));
    EXPECT_EQ(sheet->usernameField()->text(), QStringLiteral("wren_2"));
    EXPECT_EQ(sharing.profile()->username, QStringLiteral("wren"));

    // A deletion that does not happen: still open, with a sentence, the profile kept.
    sheet->presenter().requestDelete();
    sheet->presenter().confirmDelete();
    ASSERT_TRUE(test::spinUntil([&] { return sheet->header()->closeButton()->isEnabled(); }));
    EXPECT_EQ(page->openSheet(), sheet);
    EXPECT_FALSE(sheet->errorLabel()->text().isEmpty());
    EXPECT_TRUE(sharing.profile());

    // Closing it measures storage again, like every sheet.
    sheet->header()->closeButton()->click();
    EXPECT_EQ(page->openSheet(), nullptr);
    EXPECT_TRUE(test::spinUntil([&] {
        return page->findChild<QLabel *>(QStringLiteral("vaultBytes"))->text() != tr8("计算中…");
    }));
}

TEST_F(Screens, SettingsShortcutsRowOpensTheSheetAndClosingItRegistersAgain)
{
    test::ScreensFixture f;
    MainWindowHost &window = f.show();
    window.toolbar()->tab(QStringLiteral("设置"))->click();
    auto *entry = window.currentPage()->findChild<QPushButton *>(QStringLiteral("shortcutsRow"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->accessibleName(), QStringLiteral("快捷键"));
    entry->click();
    QDialog *sheet = f.screens().shortcutsSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    auto *view = sheet->findChild<ShortcutSettingsView *>();
    ASSERT_NE(view, nullptr);

    // A recording open when the sheet closes ends with the hot keys registered again.
    view->findChild<QWidget *>(QStringLiteral("row-history"))
        ->findChild<QPushButton *>(QStringLiteral("combination"))
        ->click();
    EXPECT_TRUE(f.hotKeyBackend->registered.isEmpty());
    view->findChild<QPushButton *>(QStringLiteral("doneButton"))->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.screens().shortcutsSheet(), nullptr);
    EXPECT_EQ(f.hotKeyBackend->registered.size(), 7);
}

TEST_F(Screens, SettingsSheetsOpenedAndClosedAgainAndAgainLeaveNothingInQtsPixmapCache)
{
    test::ScreensFixture f;
    MainWindowHost &window = f.show();
    window.toolbar()->tab(QStringLiteral("设置"))->click();
    // Each sheet is made anew at each opening, with a palette of its own; the style files its
    // buttons' faces in Qt's pixmap cache under that palette.
    const struct {
        const char *row;
        const char *sheet;
        const char *close;
    } cases[] = {{"paletteRow", "paletteSheet", "backToSettings"},
                 {"shortcutsRow", "shortcutsSheet", "doneButton"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sheet);
        // Opened from its row and painted, closed by its button, and deleted.
        const auto openAndClose = [&] {
            window.currentPage()->findChild<QPushButton *>(QLatin1String(c.row))->click();
            auto *sheet = window.findChild<QDialog *>(QLatin1String(c.sheet));
            ASSERT_NE(sheet, nullptr);
            ASSERT_TRUE(sheet->isVisible());
            sheet->grab();
            sheet->findChild<QPushButton *>(QLatin1String(c.close))->click();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ASSERT_EQ(window.findChild<QDialog *>(QLatin1String(c.sheet)), nullptr);
        };
        openAndClose();
        const int afterOne = test::pixmapCacheKilobytes();
        for (int i = 0; i < 20; ++i)
            openAndClose();
        EXPECT_LE(test::pixmapCacheKilobytes(), afterOne);
    }
}

TEST_F(Screens, ANewClipIsAtTheTopOfTheListAtOnce)
{
    test::ScreensFixture f;
    MainWindowHost &window = f.show();
    HistoryListView *list = historyList(window);
    ASSERT_NE(list, nullptr);
    const ReceivedClip older =
        test::sampleClip(ClipboardKind::Text, QStringLiteral("older"), QStringLiteral("a"));
    ReceiverModelTestAccess(*f.model).setClips({older});
    ASSERT_EQ(list->clips().size(), 1);

    const ReceivedClip newest =
        test::sampleClip(ClipboardKind::Link, QStringLiteral("newest"),
                         QStringLiteral("https://example.org"), test::referenceTime.addSecs(60));
    ReceiverModelTestAccess(*f.model).setClips({newest, older});
    ASSERT_EQ(list->clips().size(), 2);
    EXPECT_EQ(list->clips().first().id, newest.id);
    EXPECT_EQ(list->model()->rowCount(), 2);
}

TEST_F(Screens, PairingSheetFollowsItsFlag)
{
    test::ScreensFixture f(PairingConfiguration::makeNew(QStringLiteral("Studio"), std::nullopt));
    MainWindowHost &window = f.show();
    EXPECT_EQ(f.screens().pairingSheet(), nullptr);

    // The devices pane's pair button raises the flag; the sheet follows.
    f.model->setSection(QStringLiteral("设备"));
    auto *pane = window.page(QStringLiteral("设备"))->findChild<DevicesPaneView *>();
    ASSERT_NE(pane, nullptr);
    pane->pairButton()->click();
    EXPECT_TRUE(f.screens().sheets().showPairing());
    ASSERT_NE(f.screens().pairingSheet(), nullptr);
    EXPECT_TRUE(f.screens().pairingSheet()->isVisible());
    // Its window is titled by the screen, not by the application's name.
    EXPECT_EQ(f.screens().pairingSheet()->windowTitle(), QStringLiteral("连接 iPhone"));

    // Escape ends the sheet and clears the flag.
    f.screens().pairingSheet()->reject();
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.screens().sheets().showPairing());
    EXPECT_EQ(f.screens().pairingSheet(), nullptr);

    // Raised again it opens a fresh one; lowered it closes it.
    f.screens().sheets().setShowPairing(true);
    ASSERT_NE(f.screens().pairingSheet(), nullptr);
    f.screens().sheets().setShowPairing(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.screens().pairingSheet(), nullptr);

    // The history's empty-state button of a paired window opens it too.
    f.screens().window().connectIPhone();
    EXPECT_NE(f.screens().pairingSheet(), nullptr);
}

TEST_F(Screens, ConnectionSettingsSheetStaysWhileConnectingAndReportsItsEnd)
{
    test::ScreensFixture f(PairingConfiguration::makeNew(QStringLiteral("Studio"), std::nullopt));
    f.show();
    f.model->openConnectionSettings();
    QCoreApplication::processEvents();
    QDialog *sheet = f.screens().connectionSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("连接公网服务"));

    ReceiverModelTestAccess(*f.model).setPairingBusy(true);
    sheet->reject();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.screens().connectionSheet(), sheet);
    EXPECT_TRUE(f.screens().sheets().showConnectionSettings());
    EXPECT_FALSE(f.log.calls.contains(QStringLiteral("connectionSettingsDidDismiss")));

    // A relay pairing applied while it is up ends the sheet, the end is reported, and the
    // pairing code follows it.
    Q_EMIT f.model->relayPairingApplied();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.screens().connectionSheet(), nullptr);
    EXPECT_EQ(f.log.calls.count(QStringLiteral("connectionSettingsDidDismiss")), 1);
    ASSERT_NE(f.screens().pairingSheet(), nullptr);
    EXPECT_TRUE(f.screens().pairingSheet()->isVisible());
    f.screens().pairingSheet()->reject();
    QCoreApplication::processEvents();

    ReceiverModelTestAccess(*f.model).setPairingBusy(false);
    f.model->openConnectionSettings();
    ASSERT_NE(f.screens().connectionSheet(), nullptr);
    f.screens().connectionSheet()->reject();
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.screens().sheets().showConnectionSettings());
    EXPECT_EQ(f.screens().pairingSheet(), nullptr);
    EXPECT_EQ(f.log.calls.count(QStringLiteral("connectionSettingsDidDismiss")), 2);
}

TEST_F(Screens, BackgroundHelpAndErrorBannerLiveInTheWindow)
{
    test::ScreensFixture f;
    MainWindowHost &window = f.show();

    // The banner's help button opens the guide; postponing it closes the sheet and ends the
    // suggestion, so the banner goes too.
    auto *banner = window.findChild<BackgroundHelpBanner *>();
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisible());
    banner->helpButton()->click();
    ASSERT_NE(f.screens().backgroundHelpSheet(), nullptr);
    auto *guide = f.screens().backgroundHelpSheet()->findChild<SetupGuideView *>();
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(f.screens().backgroundHelpSheet()->windowTitle(), guide->titleLabel()->text());
    EXPECT_FALSE(guide->titleLabel()->text().isEmpty());
    guide->laterButton()->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.screens().backgroundHelp().showBackgroundHelp());
    EXPECT_EQ(f.screens().backgroundHelpSheet(), nullptr);
    EXPECT_TRUE(f.log.calls.contains(QStringLiteral("login.dismissSuggestion")));
    EXPECT_FALSE(banner->isVisible());

    // Escape closes a help sheet opened again and clears its flag.
    f.screens().backgroundHelp().help();
    ASSERT_NE(f.screens().backgroundHelpSheet(), nullptr);
    f.screens().backgroundHelpSheet()->reject();
    EXPECT_FALSE(f.screens().backgroundHelp().showBackgroundHelp());
    EXPECT_EQ(f.screens().backgroundHelpSheet(), nullptr);

    auto *errors = window.findChild<MainWindowErrorBanner *>();
    ASSERT_NE(errors, nullptr);
    EXPECT_FALSE(errors->isVisible());
    f.model->setError(QStringLiteral("有一项分享无法接收：格式无效"));
    EXPECT_TRUE(errors->isVisible());
    EXPECT_EQ(errors->text(), QStringLiteral("有一项分享无法接收：格式无效"));
}

// The error banner's text reads at 4.5:1, its symbol and close × at 3:1 against the banner, in
// the appearance the window starts in and in the one it is switched to while it shows.
TEST_F(Screens, ErrorBannerReadsInEitherAppearance)
{
    test::ScreensFixture f;
    f.preferences->setString(SystemAppearance::preferenceKey(), QStringLiteral("light"));
    MainWindowHost &window = f.show();
    f.model->setError(
        QStringLiteral("附近设备连接暂不可用：局域网发现服务不可用（Daemon not running）。"));
    auto *banner = window.findChild<MainWindowErrorBanner *>();
    ASSERT_NE(banner, nullptr);
    for (const char *appearance : {"light", "dark"}) {
        SCOPED_TRACE(appearance);
        f.preferences->setString(SystemAppearance::preferenceKey(),
                                 QString::fromLatin1(appearance));
        QCoreApplication::processEvents();
        ASSERT_TRUE(banner->isVisible());
        const QImage shot = window.grab().toImage();
        EXPECT_TRUE(shot.save(test::renderOutputPath(
            QStringLiteral("mainwindow"),
            QStringLiteral("error-banner-%1.png").arg(QLatin1String(appearance)))));
        int parts = 0;
        for (QWidget *part : banner->findChildren<QWidget *>()) {
            auto *label = qobject_cast<QLabel *>(part);
            const bool text = label && !label->text().isEmpty();
            if (!text && !qobject_cast<QAbstractButton *>(part) &&
                !(label && !label->pixmap().isNull()))
                continue;
            ++parts;
            EXPECT_GE(test::readableContrast(
                          shot.copy(QRect(part->mapTo(&window, QPoint()), part->size()))),
                      text ? 4.5 : 3.0)
                << part->metaObject()->className();
        }
        EXPECT_EQ(parts, 3); // the symbol, the text, the close button
    }
}

// The history header's More Actions symbol stands 3:1 from the header, light and dark.
TEST_F(Screens, HistoryMoreActionsSymbolReadsInEitherAppearance)
{
    test::ScreensFixture f;
    f.preferences->setString(SystemAppearance::preferenceKey(), QStringLiteral("light"));
    MainWindowHost &window = f.show();
    for (const char *appearance : {"light", "dark"}) {
        SCOPED_TRACE(appearance);
        f.preferences->setString(SystemAppearance::preferenceKey(),
                                 QString::fromLatin1(appearance));
        QCoreApplication::processEvents();
        QAbstractButton *actions = nullptr;
        for (auto *button : window.findChildren<QAbstractButton *>())
            if (button->accessibleName() == tr8("更多操作") && button->isVisible())
                actions = button;
        ASSERT_NE(actions, nullptr);
        const QImage shot = window.grab().toImage();
        EXPECT_GE(test::readableContrast(
                      shot.copy(QRect(actions->mapTo(&window, QPoint()), actions->size()))),
                  3.0);
    }
}

// ---- renders ------------------------------------------------------------------------------------

class ScreensRender : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-CN")});
    }
    void TearDown() override { L10n::setPreferredLanguagesOverride(std::nullopt); }

    void save(QWidget *widget, const QString &name)
    {
        QCoreApplication::processEvents();
        const QImage image = widget->grab().toImage();
        EXPECT_TRUE(test::hasContent(image)) << name.toStdString();
        const QString path = test::renderOutputPath(
            QStringLiteral("mainwindow"),
            name + QLatin1Char('-') + QString::fromLatin1(GetParam()) + QStringLiteral(".png"));
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }
};

TEST_P(ScreensRender, MainWindowWithSampleHistoryToPng)
{
    test::ScreensFixture f;
    f.preferences->setString(SystemAppearance::preferenceKey(), QString::fromLatin1(GetParam()));

    // A picture the image clip points at, so its thumbnail and preview are real.
    QImage picture(640, 400, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 640, 400);
    gradient.setColorAt(0, QColor(0x2f, 0x80, 0xed));
    gradient.setColorAt(1, QColor(0xf2, 0x99, 0x4a));
    painter.fillRect(picture.rect(), gradient);
    painter.end();
    const QString picturePath = f.receiver.dir->filePath(QStringLiteral("sunset.png"));
    ASSERT_TRUE(picture.save(picturePath));

    using test::sampleClip;
    ReceivedClip text = sampleClip(ClipboardKind::Text, QStringLiteral("会议纪要：周五前提交初稿"),
                                   QStringLiteral("3 行文字"));
    ReceivedClip link =
        sampleClip(ClipboardKind::Link, QStringLiteral("https://example.org/articles/42"),
                   QStringLiteral("example.org"), test::referenceTime.addSecs(-90));
    ReceivedClip image = sampleClip(ClipboardKind::Image, QStringLiteral("sunset.png"),
                                    QStringLiteral("640 × 400"), test::referenceTime.addSecs(-600));
    image.previewURL = QUrl::fromLocalFile(picturePath);
    ReceivedClip file = sampleClip(ClipboardKind::File, QStringLiteral("报价单.pdf"),
                                   QStringLiteral("1.2 MB"), test::referenceTime.addSecs(-7200));
    ReceiverModelTestAccess(*f.model).setClips({text, link, image, file});
    ReceiverModelTestAccess(*f.model).setSavedIDs({link.id});
    f.selection->setSelectedID(image.id);

    MainWindowHost &window = f.show();
    // The picture decodes off the main thread: the page is saved once the preview shows it.
    const auto *preview = window.findChild<ClipPreviewPresenter *>();
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(test::spinUntil(
        [&] { return preview->content() == ClipPreviewPresenter::Content::image; }));
    save(&window, QStringLiteral("history"));

    f.model->setSection(QStringLiteral("设备"));
    save(&window, QStringLiteral("onboarding"));

    ReceiverModelTestAccess(*f.model).setConfiguration(
        PairingConfiguration::makeNew(QStringLiteral("王的工作站"), std::nullopt));
    save(&window, QStringLiteral("devices"));

    f.screens().sheets().setShowPairing(true);
    ASSERT_NE(f.screens().pairingSheet(), nullptr);
    save(f.screens().pairingSheet(), QStringLiteral("pairing-sheet"));
    f.screens().sheets().setShowPairing(false);

    f.model->setSection(QStringLiteral("剪贴板"));
    f.model->setError(QStringLiteral("有一项分享无法接收：格式无效"));
    save(&window, QStringLiteral("history-error"));
    f.model->setError(std::nullopt);

    f.model->setSection(QStringLiteral("设置"));
    test::spinUntil([&] { return f.model->cachePlan().has_value(); });
    save(&window, QStringLiteral("settings"));
}

INSTANTIATE_TEST_SUITE_P(Schemes, ScreensRender, ::testing::Values("light", "dark"));

// The main window and its settings page in each language the program has tables for, to PNG
// files under <build>/test-output/languages/ (CJK text drawn with the installed Noto CJK fonts).
class LanguageRender : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        L10n::setPreferredLanguagesOverride(QStringList{QString::fromLatin1(GetParam())});
    }
    void TearDown() override { L10n::setPreferredLanguagesOverride(std::nullopt); }
};

TEST_P(LanguageRender, MainWindowAndSettingsPageToPng)
{
    const QString language = L10n::preferredLanguage();
    test::ScreensFixture f;
    f.preferences->setString(SystemAppearance::preferenceKey(), QStringLiteral("light"));
    using test::sampleClip;
    const ReceivedClip text = sampleClip(
        ClipboardKind::Text, QStringLiteral("会议纪要：周五前提交初稿"), QStringLiteral("3 行文字"));
    const ReceivedClip link =
        sampleClip(ClipboardKind::Link, QStringLiteral("https://example.org/articles/42"),
                   QStringLiteral("example.org"), test::referenceTime.addSecs(-90));
    const ReceivedClip file = sampleClip(ClipboardKind::File, QStringLiteral("报价单.pdf"),
                                         QStringLiteral("1.2 MB"), test::referenceTime.addDays(-1));
    ReceiverModelTestAccess(*f.model).setClips({text, link, file});
    f.selection->setSelectedID(text.id);
    MainWindowHost &window = f.show();

    // The window speaks the language's own table, not the English fallback.
    const std::optional<QString> settings = L10n::tableValue(language, QStringLiteral("设置"));
    ASSERT_TRUE(settings.has_value()) << language.toStdString();
    EXPECT_EQ(window.toolbar()->tab(QStringLiteral("设置"))->text(), *settings);

    const auto save = [&](const QString &name) {
        QCoreApplication::processEvents();
        const QImage image = window.grab().toImage();
        EXPECT_TRUE(test::hasContent(image)) << name.toStdString();
        const QString path = test::renderOutputPath(
            QStringLiteral("languages"), name + QLatin1Char('-') + language + QStringLiteral(".png"));
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    };
    save(QStringLiteral("main-window"));
    f.model->setSection(QStringLiteral("设置"));
    ASSERT_TRUE(test::spinUntil([&] { return f.model->cachePlan().has_value(); }));
    save(QStringLiteral("settings-page"));
}

INSTANTIATE_TEST_SUITE_P(Languages, LanguageRender,
                         ::testing::Values("en-US", "ja-JP", "zh-CN", "zh-TW"));

} // namespace
} // namespace wm
