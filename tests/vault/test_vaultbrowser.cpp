// The vault browser's presenter over a real store in a temporary folder.
#include "vault/browser/vaultbrowserpresenter.h"
#include "core/bytecountformat.h"
#include "vaultbrowserfixture.h"

#include <QSignalSpy>

namespace wm {
namespace {

using Header = VaultBrowserPresenter::HeaderElement;

// Adds two helpers over the fixture's store: the names of the rows the presenter shows, in its
// order, and opening a chain of folders.
class VaultBrowser : public test::VaultBrowserFixture {
protected:
    QStringList visibleNames(const VaultBrowserPresenter &browser) const
    {
        QStringList names;
        for (const VaultEntry &entry : browser.visibleEntries())
            names.append(entry.name);
        return names;
    }
    // Opens the folders one after the other by tapping their rows.
    void open(VaultBrowserPresenter &browser, const QList<VaultEntry> &folders)
    {
        // Outside selection mode, activating a folder row opens it, so each call goes one level
        // deeper.
        for (const VaultEntry &folder : folders)
            browser.activate(folder);
    }
};

TEST_F(VaultBrowser, PathIsCutAtTheFirstFolderThatIsGone)
{
    struct Case {
        const char *gone;
        int expectedLength;
    };
    // The path keeps only the folders before the deleted one: deleting C leaves A and B, deleting
    // B leaves A, deleting A leaves none. The title is then the last folder kept, or the root's
    // title at length 0.
    for (const Case &c : {Case{"C", 2}, Case{"B", 1}, Case{"A", 0}}) {
        SCOPED_TRACE(c.gone);
        // SetUp runs again for each case, so every case starts from a new store with its own A, B
        // and C.
        SetUp();
        const VaultEntry a = folder("A");
        const VaultEntry b = folder("B", a.id);
        const VaultEntry cc = folder("C", b.id);
        VaultBrowserPresenter browser(*m_store);
        open(browser, {a, b, cc});
        ASSERT_EQ(browser.path(), (QList<QUuid>{a.id, b.id, cc.id}));
        const QUuid gone = QString::fromUtf8(c.gone) == "A"   ? a.id
                           : QString::fromUtf8(c.gone) == "B" ? b.id
                                                              : cc.id;
        // The presenter is told nothing; it must notice the deletion through the store before
        // path() is read.
        ASSERT_TRUE(test::outcome(m_store->deleteEntries({gone})).error.isEmpty());
        EXPECT_EQ(browser.path(), (QList<QUuid>{a.id, b.id, cc.id}).mid(0, c.expectedLength));
        const QStringList titles{QStringLiteral("收藏"), "A", "B"};
        EXPECT_EQ(browser.title(), titles[c.expectedLength]);
    }
}

TEST_F(VaultBrowser, AnOpenFolderMovedElsewhereStaysOpenAndBackLeadsToItsOldParent)
{
    const VaultEntry a = folder("A");
    const VaultEntry b = folder("B", a.id);
    const VaultEntry c = folder("C", b.id);
    item("inside C.txt", c.id);
    VaultBrowserPresenter browser(*m_store);
    open(browser, {a, b, c});

    // C moves to the top level while it is open, and the path still records B before it.
    ASSERT_TRUE(test::outcome(m_store->move({c.id}, std::nullopt)).error.isEmpty());
    EXPECT_EQ(browser.path(), (QList<QUuid>{a.id, b.id, c.id}));
    EXPECT_EQ(browser.title(), QStringLiteral("C"));
    EXPECT_EQ(visibleNames(browser), QStringList{"inside C.txt"});

    // Back follows the recorded path to B, which no longer holds C, so B's listing is empty.
    browser.goBack();
    EXPECT_EQ(browser.path(), (QList<QUuid>{a.id, b.id}));
    EXPECT_EQ(browser.title(), QStringLiteral("B"));
    EXPECT_EQ(visibleNames(browser), QStringList());
}

TEST_F(VaultBrowser, QuerySearchesTheOpenFolderOnlyAsTyped)
{
    item("AB 笔记.txt");
    item("xaby");
    item("other");
    const VaultEntry f = folder("F");
    item("ab inside.txt", f.id);
    VaultBrowserPresenter browser(*m_store);

    struct Case {
        QString query;
        QStringList names;
    };
    // "ab" matches regardless of case, anywhere in a name, but only in the open folder, so "ab
    // inside.txt" in F is left out. A single space is not trimmed and matches the one top-level
    // name that contains one. The empty query lists folder F first, then the files in name order.
    for (const Case &c : {Case{"ab", {"AB 笔记.txt", "xaby"}},
                          Case{" ", {"AB 笔记.txt"}},
                          Case{"", {"F", "AB 笔记.txt", "other", "xaby"}},
                          Case{"nothing", {}}}) {
        SCOPED_TRACE(c.query.toStdString());
        browser.setQuery(c.query);
        EXPECT_EQ(visibleNames(browser), c.names);
    }
    // After the last case nothing is visible: the empty state is the no-results one with no import
    // offer, and selection mode cannot be entered.
    EXPECT_EQ(browser.emptyState().title, QStringLiteral("没有找到项目"));
    EXPECT_FALSE(browser.emptyState().showsImport);
    EXPECT_FALSE(browser.canToggleSelecting());
}

TEST_F(VaultBrowser, EntriesHiddenByAQueryStayUnselectedWhenItIsCleared)
{
    item("AB 笔记.txt");
    item("xaby");
    item("other");
    VaultBrowserPresenter browser(*m_store);
    browser.toggleSelecting();
    browser.toggleSelectAll();
    ASSERT_EQ(browser.selected().size(), 3);
    EXPECT_EQ(browser.selectAllTitle(), QStringLiteral("取消全选"));

    // Narrowing to "ab" drops "other" from the selection, and clearing the query does not bring it
    // back, so the select-all title turns back.
    browser.setQuery(QStringLiteral("ab"));
    EXPECT_EQ(browser.selected().size(), 2);
    browser.setQuery(QString());
    EXPECT_EQ(browser.selected().size(), 2);
    EXPECT_EQ(browser.selectAllTitle(), QStringLiteral("全选"));
    EXPECT_EQ(browser.selectedCountText(), QStringLiteral("2 项"));

    // "全选" replaces the selection with the visible entries; again empties everything.
    browser.setQuery(QStringLiteral("other"));
    // With only "other" visible, select all replaces the two selected entries with that one; the
    // second toggle finds everything visible selected and clears the selection.
    browser.toggleSelectAll();
    EXPECT_EQ(browser.selected(), browser.visibleIDs());
    browser.toggleSelectAll();
    EXPECT_TRUE(browser.selected().isEmpty());
}

TEST_F(VaultBrowser, RowTapsToggleInSelectionModeAndOpenFoldersOutsideIt)
{
    const VaultEntry f = folder("F");
    VaultBrowserPresenter browser(*m_store);
    browser.toggleSelecting();
    // In selection mode a folder tap toggles its selection and opens nothing.
    browser.activate(f);
    EXPECT_EQ(browser.selected(), QSet<QUuid>{f.id});
    EXPECT_TRUE(browser.path().isEmpty());
    browser.activate(f);
    EXPECT_TRUE(browser.selected().isEmpty());

    browser.toggleSelecting();
    browser.setQuery(QStringLiteral("F"));
    // Outside selection mode the same tap opens F and clears the query.
    browser.activate(f);
    EXPECT_EQ(browser.path(), QList<QUuid>{f.id});
    EXPECT_TRUE(browser.query().isEmpty());
}

TEST_F(VaultBrowser, FolderRowsCountTheirDirectChildrenWhateverTheQuery)
{
    const VaultEntry f = folder("Folder");
    const VaultEntry g = folder("Sub", f.id);
    item("one.txt", f.id);
    item("deeper.txt", g.id);
    const VaultEntry file = item("sized.bin");
    VaultBrowserPresenter browser(*m_store);
    // A query matching nothing leaves the subtitles alone: F counts Sub and one.txt, but not
    // deeper.txt inside Sub.
    browser.setQuery(QStringLiteral("zzz"));
    EXPECT_EQ(browser.subtitle(entry(f.id)), QStringLiteral("2 个项目"));
    // A file row's subtitle is its byte count as formatFileByteCount writes it.
    EXPECT_EQ(browser.subtitle(entry(file.id)), formatFileByteCount(4));
}

TEST_F(VaultBrowser, HeaderElementsFollowTheLocation)
{
    const VaultEntry f = folder("F");
    VaultBrowserPresenter browser(*m_store);
    const QList<Header> tail{Header::Spacer, Header::SearchButton, Header::SelectButton,
                             Header::AddMenu};
    // The argument picks the variant that shows the leading header instead of the item count at
    // the root.
    EXPECT_EQ(browser.headerElements(false), QList<Header>{Header::ItemCount} + tail);
    EXPECT_EQ(browser.headerElements(true), QList<Header>{Header::LeadingHeader} + tail);
    // At the root the count covers F, the one entry there.
    EXPECT_EQ(browser.itemCountText(), QStringLiteral("1 项"));
    EXPECT_EQ(browser.addMenu().size(), 2);

    // Inside a folder, the back button and title take the count's place.
    browser.activate(f);
    EXPECT_EQ(browser.headerElements(false),
              (QList<Header>{Header::BackButton, Header::Title} + tail));
    EXPECT_EQ(browser.headerElements(true),
              (QList<Header>{Header::LeadingHeader, Header::Divider, Header::BackButton,
                             Header::Title} +
               tail));
    EXPECT_EQ(browser.addMenu().last().title, QStringLiteral("分享此文件夹"));

    // The field stays while the query is not empty, in place of the search button.
    browser.setQuery(QStringLiteral("x"));
    // With a query, the search field takes the search button's place, ahead of the spacer.
    EXPECT_EQ(browser.headerElements(false),
              (QList<Header>{Header::BackButton, Header::Title, Header::SearchField,
                             Header::Spacer, Header::SelectButton, Header::AddMenu}));
}

TEST_F(VaultBrowser, ABusyStoreRefusesTheExportWithTheGuardsSentence)
{
    const VaultEntry file = item("a.txt");
    VaultBrowserPresenter browser(*m_store);
    browser.appeared();
    // The store turns busy after the presenter has appeared; exportEntry then leaves the store's
    // busy message as its error instead of exporting.
    m_store->setIsBusy(true);
    browser.exportEntry(file);
    EXPECT_EQ(m_store->error(), QStringLiteral("另一项收藏操作正在进行，请完成后再重试。"));
    EXPECT_FALSE(browser.exported());
    // While the alert is up, neither saving a name nor confirming a deletion is possible.
    EXPECT_TRUE(browser.errorAlertShown());
    EXPECT_FALSE(browser.canSaveName());
    EXPECT_FALSE(browser.canConfirmDelete());
    m_store->setIsBusy(false);
    // Dismissing the alert clears the store's error too.
    browser.dismissError();
    EXPECT_FALSE(m_store->error());
    EXPECT_FALSE(browser.errorAlertShown());
}

TEST_F(VaultBrowser, ExportOpensTheSheetAndHoldsTheErrorAlertWhileItIsUp)
{
    const VaultEntry file = item("a.txt");
    VaultBrowserPresenter browser(*m_store);
    browser.appeared();
    // Outside selection mode, tapping a file row exports it; the test waits until exported() is
    // set.
    browser.activate(file);
    ASSERT_TRUE(test::spinUntil([&] { return browser.exported().has_value(); }));
    EXPECT_EQ(browser.retainedExport(), browser.exported()->path);
    EXPECT_EQ(QFileInfo(browser.exported()->path).fileName(), QStringLiteral("a.txt"));

    // An error that arrives while the export sheet is up stays hidden until the sheet is
    // dismissed, which also drops the retained export.
    m_store->setError(QStringLiteral("问题"));
    EXPECT_FALSE(browser.errorAlertShown());
    browser.dismissExport();
    EXPECT_FALSE(browser.retainedExport());
    EXPECT_TRUE(browser.errorAlertShown());
    EXPECT_EQ(browser.errorAlertText(), QStringLiteral("问题"));
    browser.disappeared();
    EXPECT_FALSE(browser.errorAlertShown());
}

TEST_F(VaultBrowser, ImportIntoAnOpenFolderCountsTheChosenItems)
{
    const VaultEntry f = folder("F");
    // The parenthesised comma expression creates dir/inner.txt through file() and keeps only the
    // URL of its folder. Four items are picked: three files and the folder dir.
    const QList<QUrl> urls{file("one.txt"), file("two.txt"), file("three.txt"),
                           (file("dir/inner.txt"), QUrl::fromLocalFile(m_src + "/dir"))};
    VaultBrowserPresenter browser(*m_store);
    browser.activate(f);
    browser.importPicked(urls);
    ASSERT_TRUE(test::spinUntil([&] { return browser.notice().has_value(); }));
    // The notice counts the four picked items, not the file inside dir.
    EXPECT_EQ(browser.notice(), QStringLiteral("已保存 4 项"));
    EXPECT_EQ(m_store->children(f.id).size(), 4);
    EXPECT_EQ(browser.visibleEntries().size(), 4);
}

TEST_F(VaultBrowser, DeletingTwoSelectedKeepsSelectionModeAndTheOthers)
{
    const VaultEntry a = item("a.txt");
    const VaultEntry b = item("b.txt");
    const VaultEntry c = item("c.txt");
    VaultBrowserPresenter browser(*m_store);
    browser.toggleSelecting();
    browser.activate(a);
    browser.activate(b);
    browser.askDeleteSelection();
    EXPECT_EQ(browser.deleteTitle(), QStringLiteral("删除 2 项收藏？"));
    // c is selected after the dialog opened for two items; confirming deletes only the two it
    // counted, and c stays selected.
    browser.activate(c); // selected after the dialog opened
    browser.confirmDelete();
    // Confirming clears the pending deletion at once; the store's work finishes later, hence
    // waitIdle and the wait for a single row.
    EXPECT_TRUE(browser.deleting().isEmpty());
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(test::spinUntil([&] { return browser.visibleEntries().size() == 1; }));
    EXPECT_TRUE(browser.selecting());
    EXPECT_EQ(browser.selected(), QSet<QUuid>{c.id});
}

TEST_F(VaultBrowser, AMoveEndsSelectionModeWithItsNotice)
{
    const VaultEntry f = folder("F");
    const VaultEntry a = item("a.txt");
    VaultBrowserPresenter browser(*m_store);
    browser.toggleSelecting();
    browser.activate(a);
    browser.moveSelection();
    ASSERT_TRUE(browser.moving());
    // The selection is copied before the sheet closes and then moved into F.
    const VaultMoveSelection selection = *browser.moving();
    browser.closeMoveSheet();
    browser.move(selection, f.id);
    ASSERT_TRUE(test::spinUntil([&] { return browser.notice().has_value(); }));
    EXPECT_EQ(browser.notice(), QStringLiteral("已移动"));
    // A finished move leaves selection mode and empties the selection.
    EXPECT_FALSE(browser.selecting());
    EXPECT_TRUE(browser.selected().isEmpty());
    EXPECT_EQ(entry(a.id).parentID, f.id);
}

TEST_F(VaultBrowser, UnsafeNamesReachTheStoreWhichRefusesThem)
{
    const VaultEntry a = item("a.txt");
    VaultBrowserPresenter browser(*m_store);
    for (const QString &bad : {QStringLiteral("x/y"), QStringLiteral(".."),
                               QStringLiteral("bell\u0007")}) {
        SCOPED_TRACE(bad.toStdString());
        const QList<VaultEntry> before = m_store->entries();
        browser.startRename(entry(a.id));
        browser.setName(bad);
        // The presenter lets any non-blank name through; the store refuses the unsafe ones, and a
        // refusal leaves every entry as it was.
        EXPECT_TRUE(browser.canSaveName());
        browser.saveName();
        ASSERT_TRUE(test::spinUntil([&] { return m_store->error().has_value(); }));
        EXPECT_FALSE(m_store->error()->isEmpty());
        EXPECT_EQ(m_store->entries(), before);
        browser.dismissError();
    }
    // A blank name cannot be saved; leading spaces reach the store.
    browser.newFolder();
    browser.setName(QStringLiteral(" \n "));
    // A name of only whitespace cannot be saved, but leading spaces are kept as typed.
    EXPECT_FALSE(browser.canSaveName());
    browser.setName(QStringLiteral("  lead"));
    browser.saveName();
    ASSERT_TRUE(waitIdle());
    // Two entries, a.txt and the new folder, whose stored name keeps its leading spaces.
    ASSERT_TRUE(test::spinUntil([&] { return m_store->entries().size() == 2; }));
    EXPECT_EQ(m_store->children(std::nullopt).first().name, QStringLiteral("  lead"));
}

} // namespace
} // namespace wm
