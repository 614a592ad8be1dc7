// The vault screens' widgets, rendered offscreen in both schemes (PNG files under
// test-output/vault) and checked against the state they show.
#include "core/bytecountformat.h"
#include "settings/themecolors.h"
#include "support/fakevaultexport.h"
#include "support/pixmapcachewatch.h"
#include "support/renderpng.h"
#include "support/tabstops.h"
#include "ui/viewenvironment.h"
#include "vault/browser/vaultbrowserpresenter.h"
#include "vault/browser/vaultexportpresenter.h"
#include "vault/browser/vaultmovepresenter.h"
#include "vault/ui/vaultbrowserview.h"
#include "vault/ui/vaultexportsheet.h"
#include "vault/ui/vaultmovesheet.h"
#include "vaultbrowserfixture.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace wm {
namespace {

// Part of each picture's file name that tells the two scheme passes apart.
QString schemeName(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

// Saves a picture of the widget under the vault output folder, and requires the picture to have
// content.
void save(QWidget &widget, const QString &name)
{
    // Pending layout requests first, so the picture shows the state just set.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    const QImage image = widget.grab().toImage();
    EXPECT_TRUE(test::hasContent(image));
    EXPECT_TRUE(image.save(test::renderOutputPath(QStringLiteral("vault"), name)));
}

// Fixture that adds to the browser fixture the fakes an export presenter needs.
class VaultScreens : public test::VaultBrowserFixture {
protected:
    VaultExportPresenter::Services exportServices()
    {
        // Bundles the fixture's fakes for a presenter or view; they are fixture members, so they
        // outlive everything built from them in a test.
        return {&m_links, &m_sharing, &m_opener, m_share.opener()};
    }
    // The page in a root of the scheme's palette, at the given size.
    std::unique_ptr<QWidget> page(VaultBrowserPresenter &presenter, ColorScheme scheme, QSize size,
                                  VaultBrowserView **view)
    {
        auto root = std::make_unique<QWidget>();
        // The root takes the scheme's palette and colour scheme before the view is created inside
        // it.
        root->setPalette(ViewEnvironment::widgetPalette(scheme));
        ViewEnvironment::setColorScheme(root.get(), scheme);
        auto *layout = new QVBoxLayout(root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        *view = new VaultBrowserView(presenter, exportServices(), nullptr, root.get());
        layout->addWidget(*view);
        root->resize(size);
        root->show();
        (*view)->setImportPicker([](QWidget *, std::function<void(QList<QUrl>)>) {});
        return root;
    }

    test::FakeExportLinks m_links;
    test::FakeExportSharing m_sharing;
    test::FakeDesktopOpener m_opener;
    test::FakeShareMenu m_share;
};

TEST_F(VaultScreens, BrowserRendersItsStates)
{
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(schemeName(scheme).toStdString());
        // SetUp runs again before each scheme's pass, and both passes expect an empty vault at
        // their start.
        SetUp();
        VaultBrowserPresenter browser(*m_store);
        VaultBrowserView *view = nullptr;
        auto root = page(browser, scheme, QSize(760, 460), &view);

        EXPECT_TRUE(view->emptyState()->isVisible());
        EXPECT_FALSE(view->selectButton()->isEnabled());
        EXPECT_EQ(view->countLabel()->text(), QStringLiteral("0 项"));
        save(*root, QStringLiteral("browser-empty-%1.png").arg(schemeName(scheme)));

        // Four entries go inside the folder; activating the folder opens it, and the list fills
        // once the store's answer arrives.
        const VaultEntry f = folder("项目资料");
        folder("Sub", f.id);
        item("合同.pdf", f.id);
        item("notes.txt", f.id);
        item("clip.mp4", f.id);
        browser.activate(f);
        ASSERT_TRUE(test::spinUntil([&] { return view->list()->count() == 4; }));
        EXPECT_EQ(view->titleLabel()->text(), QStringLiteral("项目资料"));
        EXPECT_FALSE(view->countLabel()->isVisible());
        save(*root, QStringLiteral("browser-folder-%1.png").arg(schemeName(scheme)));

        browser.openSearch();
        EXPECT_TRUE(view->searchField()->isVisible());
        EXPECT_FALSE(view->searchButton()->isVisible());
        view->searchField()->setText(QStringLiteral("没有这个"));
        // Typing into the field updates the presenter's query at once, and no entry matches it.
        EXPECT_EQ(browser.query(), QStringLiteral("没有这个"));
        EXPECT_TRUE(view->emptyState()->isVisible());
        save(*root, QStringLiteral("browser-search-empty-%1.png").arg(schemeName(scheme)));
        browser.closeSearch();
        EXPECT_TRUE(view->searchButton()->isVisible());

        // In selection mode, activate selects a row instead of opening it; two rows are chosen.
        browser.toggleSelecting();
        browser.activate(browser.visibleEntries()[1]);
        browser.activate(browser.visibleEntries()[2]);
        EXPECT_TRUE(view->selectionBar()->isVisible());
        EXPECT_FALSE(view->selectionBarOnTwoLines());
        save(*root, QStringLiteral("browser-selection-wide-%1.png").arg(schemeName(scheme)));
        // At 250 px wide the selection bar wraps onto two lines, which is checked once the layout
        // has settled.
        root->resize(250, 460);
        EXPECT_TRUE(test::spinUntil([&] { return view->selectionBarOnTwoLines(); }));
        save(*root, QStringLiteral("browser-selection-narrow-%1.png").arg(schemeName(scheme)));
        root->resize(760, 460);

        // The move sheet lists the root and the folders; choosing the root moves the two selected
        // entries out, so the root ends with three entries.
        browser.moveSelection();
        ASSERT_TRUE(view->moveSheet());
        auto *sheet = static_cast<VaultMoveSheet *>(view->moveSheet());
        EXPECT_EQ(sheet->list()->item(0)->text(), QStringLiteral("收藏根目录"));
        EXPECT_EQ(sheet->list()->count(), 3); // root, the open folder, its sub-folder
        save(*sheet, QStringLiteral("move-sheet-%1.png").arg(schemeName(scheme)));
        sheet->list()->itemClicked(sheet->list()->item(0));
        // The move finishes asynchronously, and a notice marks its end.
        ASSERT_TRUE(test::spinUntil([&] { return browser.notice().has_value(); }));
        EXPECT_FALSE(browser.moving());
        EXPECT_EQ(m_store->children(std::nullopt).size(), 3);
    }
}

// A screen reader hears the New Folder name field and the Move To list by what they are for.
TEST_F(VaultScreens, TheNameFieldAndTheMoveListAreNamed)
{
    VaultBrowserPresenter browser(*m_store);
    VaultBrowserView *view = nullptr;
    auto root = page(browser, ColorScheme::light, QSize(760, 460), &view);
    // Opens the name prompt for a new folder, whose field must carry an accessible name and
    // description.
    browser.newFolder();
    ASSERT_TRUE(view->namePrompt());
    QAccessibleInterface *field =
        QAccessible::queryAccessibleInterface(view->namePrompt()->findChild<QLineEdit *>());
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(QAccessible::Name), QStringLiteral("新建文件夹"));
    EXPECT_EQ(field->text(QAccessible::Description), QStringLiteral("名称"));
    // Closes the prompt before the move sheet is opened.
    view->namePrompt()->reject();

    const VaultEntry entry = folder("项目资料");
    ASSERT_TRUE(test::spinUntil([&] { return view->list()->count() == 1; }));
    browser.moveEntry(entry);
    ASSERT_TRUE(view->moveSheet());
    auto *sheet = static_cast<VaultMoveSheet *>(view->moveSheet());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(sheet->list())->text(QAccessible::Name),
              QStringLiteral("移动到"));
}

// The list driven by the keyboard alone: arrows move the current row, Return opens a folder,
// F2 renames, Delete asks to delete; Escape in the search field clears it, then leaves it.
TEST_F(VaultScreens, TheListIsDrivenByTheKeyboard)
{
    VaultBrowserPresenter browser(*m_store);
    VaultBrowserView *view = nullptr;
    auto root = page(browser, ColorScheme::light, QSize(760, 460), &view);
    // The window must be active before keyboard events reach the list.
    QApplication::setActiveWindow(root.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    const VaultEntry projects = folder("项目资料");
    item("合同.pdf", projects.id);
    item("notes.txt");
    ASSERT_TRUE(test::spinUntil([&] { return view->list()->count() == 2; }));
    QListWidget *list = view->list();
    list->setFocus();
    list->setCurrentRow(0);
    // The rows' order is not assumed: the folder's row is found by its text.
    const int folderRow = list->item(0)->text() == QStringLiteral("项目资料") ? 0 : 1;
    const QString itemName = list->item(1 - folderRow)->text();

    // The current row is drawn as such while the list has the keyboard (the picture is kept in
    // the build folder).
    QTest::keyClick(list, folderRow == 0 ? Qt::Key_Down : Qt::Key_Up);
    EXPECT_EQ(list->currentRow(), 1 - folderRow);
    const QImage drawn = list->viewport()->grab().toImage();
    drawn.save(test::buildOutputDir(QStringLiteral("vault")) +
               QStringLiteral("/keyboard-current-row.png"));
    // Samples a pixel 8 px inside each row's left edge at its vertical centre; the current row
    // must be drawn differently from the other.
    const auto rowColour = [&](int row) {
        const QRect rect = list->visualItemRect(list->item(row));
        return drawn.pixelColor(rect.left() + 8, rect.center().y());
    };
    EXPECT_NE(rowColour(1 - folderRow), rowColour(folderRow));
    // F2 starts renaming the current row, the item.
    QTest::keyClick(list, Qt::Key_F2);
    EXPECT_TRUE(browser.naming());
    ASSERT_TRUE(browser.renaming().has_value());
    EXPECT_EQ(browser.renaming()->name, itemName);
    browser.closeNamePrompt();
    list->setFocus();
    // Delete asks to delete the single current entry; cancelling keeps it.
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(browser.deleting().size(), 1);
    browser.cancelDelete();

    list->setFocus();
    list->setCurrentRow(folderRow);
    // Return opens the folder, whose one item then fills the list.
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return view->titleLabel()->text() == QStringLiteral("项目资料"); }));
    ASSERT_TRUE(test::spinUntil([&] { return list->count() == 1; }));

    browser.openSearch();
    QLineEdit *search = view->searchField();
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("zz"));
    EXPECT_EQ(browser.query(), QStringLiteral("zz"));
    // The first Escape clears the text and the query but keeps the field; the second closes the
    // search and gives focus back to the list.
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_TRUE(browser.query().isEmpty());
    EXPECT_TRUE(search->isVisible());
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_FALSE(search->isVisible());
    EXPECT_TRUE(view->searchButton()->isVisible());
    EXPECT_TRUE(list->hasFocus());
}

// The add menu and a row's menu, opened, drawn and closed again and again, show the icons they
// showed the first time: new ones would each leave a copy in Qt's pixmap cache, and the program
// grew by about 3 kB with each opening of the add menu.
TEST_F(VaultScreens, MenusOpenedAgainAddNothingToThePixmapCache)
{
    VaultBrowserPresenter browser(*m_store);
    VaultBrowserView *view = nullptr;
    auto root = page(browser, ColorScheme::light, QSize(760, 460), &view);
    const VaultEntry projects = folder("项目资料");
    item("合同.pdf", projects.id);
    browser.activate(projects); // inside a folder the add menu has all its three items
    ASSERT_TRUE(test::spinUntil([&] { return view->list()->count() == 1; }));
    QToolButton *add = nullptr;
    // The add button is found by its accessible name; if several match, the last one wins.
    for (QToolButton *button : view->findChildren<QToolButton *>())
        if (button->accessibleName() == QStringLiteral("添加或管理收藏"))
            add = button;
    ASSERT_TRUE(add && add->menu());
    QListWidget *list = view->list();
    // Centre of the only row, where the context menu is requested.
    const QPoint row = list->visualItemRect(list->item(0)).center();

    // Each opening drawn at once and closed; the event loop is left alone meanwhile.
    const auto addMenu = [&] {
        QMenu *menu = add->menu();
        menu->popup(add->mapToGlobal(QPoint(0, add->height())));
        EXPECT_EQ(menu->actions().size(), 4); // with the divider
        menu->grab();
        menu->hide();
    };
    // After the request, the row menu is whichever QMenu child is visible; it is deleted outright,
    // so each opening builds a new one.
    const auto rowMenu = [&] {
        Q_EMIT list->customContextMenuRequested(row);
        QMenu *menu = nullptr;
        for (QMenu *shown : view->findChildren<QMenu *>())
            if (shown->isVisible())
                menu = shown;
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->actions().size(), 4);
        menu->grab();
        delete menu;
    };
    const struct {
        const char *name;
        std::function<void()> open;
    } menus[] = {{"add menu", addMenu}, {"row menu", rowMenu}};
    for (const auto &menu : menus) {
        SCOPED_TRACE(menu.name);
        // The watch starts after one opening, so icons made the first time do not count against
        // the hundred openings that follow.
        test::PixmapCacheWatch watch;
        menu.open();
        watch.start();
        for (int i = 0; i < 100; ++i)
            menu.open();
        EXPECT_TRUE(watch.held());
    }
}

TEST_F(VaultScreens, ExportSheetRendersItsLinkCases)
{
    const QString zip = m_src + "/收藏项目.zip";
    // The file is 123456 bytes, and the sheet must show that size formatted.
    test::writeBytes(zip, QByteArray(123456, 'z'));
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(schemeName(scheme).toStdString());
        QWidget root;
        ViewEnvironment::setColorScheme(&root, scheme);
        root.setPalette(ViewEnvironment::widgetPalette(scheme));

        // A saved ZIP with its size.
        m_sharing.profile = true;
        m_links.records.clear();
        VaultExportPresenter saved(zip, exportServices());
        VaultExportSheet savedSheet(saved, &root);
        savedSheet.show();
        EXPECT_EQ(test::namelessFillerStops(&savedSheet), ""); // the area that scrolls is no stop
        // beginSave raises the saving panel, and until finishSave completes the sheet cannot be
        // closed.
        ASSERT_TRUE(saved.beginSave());
        // While the panel is up: the bar runs, and neither "完成" nor Escape closes the sheet.
        EXPECT_TRUE(savedSheet.savingIndicator()->isVisible());
        EXPECT_FALSE(savedSheet.doneButton()->isEnabled());
        // reject is ignored while the panel is up, so the sheet stays visible.
        savedSheet.reject();
        EXPECT_TRUE(savedSheet.isVisible());
        // Finishing the save to copy.zip hides the bar and reports the saved file.
        test::waitForResult(saved.finishSave(m_src + "/copy.zip"));
        EXPECT_FALSE(savedSheet.savingIndicator()->isVisible());
        EXPECT_EQ(savedSheet.noticeLabel()->text(), QStringLiteral("文件已保存。"));
        EXPECT_EQ(savedSheet.sizeLabel()->text(), formatFileByteCount(123456));
        EXPECT_EQ(savedSheet.linkButton()->text(), QStringLiteral("上传并创建链接"));
        save(savedSheet, QStringLiteral("export-saved-%1.png").arg(schemeName(scheme)));

        // A ready link, then an unready one.
        for (bool ready : {true, false}) {
            VaultExportPresenter linked(zip, exportServices());
            const LocalPublicLink link = test::makeLink(ready);
            // On each pass, createLink makes the fake record a link in the ready or unready state,
            // and the sheet's button follows that state.
            m_links.onCreate = [link](test::FakeExportLinks &links) { links.records.append(link); };
            VaultExportSheet sheet(linked, &root);
            sheet.show();
            test::waitForResult(linked.createLink());
            if (ready) {
                EXPECT_EQ(sheet.linkStateLabel()->text(), QStringLiteral("链接已就绪"));
                EXPECT_EQ(sheet.linkButton()->text(), QStringLiteral("分享链接"));
            } else {
                EXPECT_EQ(sheet.linkButton()->text(), QStringLiteral("继续上传"));
            }
            save(sheet, QStringLiteral("export-%1-%2.png")
                            .arg(ready ? QStringLiteral("ready") : QStringLiteral("unready"),
                                 schemeName(scheme)));
        }

        // No sharing identity: the hint, no upload button.
        m_sharing.profile = false;
        VaultExportPresenter hint(zip, exportServices());
        VaultExportSheet hintSheet(hint, &root);
        hintSheet.show();
        EXPECT_EQ(hintSheet.linkStateLabel()->text(),
                  QStringLiteral("请先在“分享”页启用文件分享，再来创建链接。"));
        EXPECT_FALSE(hintSheet.linkButton()->isVisible());
        save(hintSheet, QStringLiteral("export-no-account-%1.png").arg(schemeName(scheme)));
    }
}

} // namespace
} // namespace wm
