/*
 * Tests of MainWindow's history-facing state, most of them driven through HistoryFixture's model,
 * selection, command, preview, cloud and vault fakes. Each test sets model or selection state and
 * then reads what the window derives from it (texts, menus, row states, pages), or calls a window
 * action and checks what reached the fakes. Most tests run a table of cases, with SCOPED_TRACE
 * naming each one. The last test uses its own fixture, HistoryStartUp, which builds a model on a
 * PairingStore whose secret store answers only when released, so the status line can be checked
 * after loading ends.
 */
#include "core/pairingstore.h"
#include "historytestfixture.h"
#include "support/receivermodeltestaccess.h"

#include <QSignalSpy>

using namespace wm;
using namespace wm::test;

namespace {

using History = HistoryFixture;

// The empty state depends on search, section and recording together. A non-empty search decides
// the title even in the favourites section, as the "search first" case shows. After the table,
// connectIPhone is checked on both sides: unpaired and paired.
TEST_F(History, EmptyStateByCase)
{
    struct Case {
        const char *name;
        QString search;
        QString section;
        bool recording;
        const char *title;
        const char *descriptionStart;
        bool button;
    };
    // The cases are not reset between iterations. Each one sets all three inputs, so nothing
    // carries over from the case before it.
    const Case cases[] = {
        {"search first", "zzz", "收藏", true, "没有找到内容", "试试其他关键词", false},
        {"favourites", "", "收藏", true, "准备接收", "收藏常用内容", false},
        {"recording", "", "剪贴板", true, "准备接收", "复制这台电脑上的内容后", true},
        {"share menu", "", "剪贴板", false, "准备接收", "在 iPhone 分享菜单", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model->setSection(c.section);
        model->setSearch(c.search);
        ReceiverModelTestAccess(*model).setClipboardRecordingEnabled(c.recording);
        const MainWindow::EmptyState state = window->historyEmptyState();
        EXPECT_EQ(state.title, QString::fromUtf8(c.title));
        // Only the start of the description is compared, so the rest of the sentence can change
        // without breaking the test.
        EXPECT_TRUE(state.description.startsWith(QString::fromUtf8(c.descriptionStart)))
            << state.description.toStdString();
        EXPECT_EQ(state.button.has_value(), c.button);
    }
    // Recording stays off from the last case. Clearing the search and returning to the clipboard
    // section gives the state the "share menu" case showed has a button, which is why
    // dereferencing button is sound here.
    model->setSearch({});
    model->setSection(QStringLiteral("剪贴板"));
    EXPECT_EQ(*window->historyEmptyState().button, QStringLiteral("连接 iPhone"));

    // Unpaired, the button leads to the devices page (onboarding).
    window->connectIPhone();
    EXPECT_EQ(model->section(), QStringLiteral("设备"));
    EXPECT_EQ(window->page(), MainWindow::Page::onboarding);
    // pairingShown stays 0 because the unpaired path only switches the section and page.
    EXPECT_EQ(pairingShown, 0);
    // Paired, it shows the pairing code and stays where it is.
    model->setSection(QStringLiteral("剪贴板"));
    // Giving the model a pairing configuration makes the next connectIPhone take the paired
    // branch: it counts one pairing display and leaves the section alone.
    ReceiverModelTestAccess(*model).setConfiguration(
        PairingConfiguration::makeNew(QStringLiteral("S"), std::nullopt));
    window->connectIPhone();
    EXPECT_EQ(pairingShown, 1);
    EXPECT_EQ(model->section(), QStringLiteral("剪贴板"));
}

TEST_F(History, EmptyStateShowsWhileEntriesButNoVisibleSelection)
{
    const QList<ReceivedClip> clips = fillHistory(4);
    // With four entries and nothing chosen, there is no selected clip.
    EXPECT_FALSE(window->selectedClip());
    selection->setSelectedID(clips[2].id);
    ASSERT_TRUE(window->selectedClip());
    // A filter that hides the selected clip leaves no selection: empty state, keys pass on.
    model->setCategory(QStringLiteral("文字"));
    // selectedClip goes empty once the filter hides the chosen clip, even though the selection's
    // ID was never cleared.
    EXPECT_FALSE(window->selectedClip());
    // false means the key was not handled, so it passes on to other handlers.
    EXPECT_FALSE(window->handleClipCommand(ClipKeyboardCommand::next));
    EXPECT_FALSE(window->historyRow(clips[0]).highlighted);
}

TEST_F(History, SearchAndKindFilterOverAFullHistory)
{
    fillHistory(300);
    // countText formats the number of visible clips as "N 项". The category label reads "所有记录"
    // while no category filter is set.
    EXPECT_EQ(window->countText(), QStringLiteral("300 项"));
    EXPECT_EQ(window->categoryMenuLabel(), QStringLiteral("所有记录"));

    struct Case {
        const char *category;
        const char *search;
        int count;
    };
    // Search is a case-insensitive substring match over the title and subtitle joined by a space.
    // For example, "ENTRY 29" hits Entry 29 plus Entry 290 to 299, which is 1 + 10 = 11. "entry 1
    // detail" hits only Entry 1, because in Entry 10 and later a digit follows the "1".
    const Case cases[] = {
        {"全部", "", 300},
        {"图片", "", 75},
        {"文件", "", 75},
        {"全部", "ENTRY 29", 11}, // 29 and 290–299
        {"链接", "entry 29", 3},  // 293, 297 … and 29
        {"全部", "detail 7", 30},
        {"全部", "entry 1 detail", 1}, // title and subtitle joined by a space
    };
    // Both the category and the search are set on every pass, so each count stands on its own
    // inputs.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.category) + "/" + c.search);
        model->setCategory(QString::fromUtf8(c.category));
        window->setSearchText(QString::fromUtf8(c.search));
        EXPECT_EQ(window->countText(), QStringLiteral("%1 项").arg(c.count));
    }

    // The category menu: fixed order, the current one checked, choosing sets the model.
    model->setCategory(QStringLiteral("链接"));
    // The menu is rebuilt on each call. In its fixed order, menu[2] is "图片", so calling its action
    // moves the model from "链接" to "图片".
    const QList<MainWindow::MenuItem> menu = window->categoryMenu();
    EXPECT_EQ(titles(menu), (QStringList{"全部", "文字", "图片", "链接", "文件"}));
    for (const MainWindow::MenuItem &item : menu)
        EXPECT_EQ(item.checked, item.title == QStringLiteral("链接")) << item.title.toStdString();
    EXPECT_EQ(window->categoryMenuLabel(), QStringLiteral("链接"));
    menu[2].action();
    EXPECT_EQ(model->category(), QStringLiteral("图片"));
}

// The first actions item enters selection mode. Entering the mode changes the menu to a finish
// item followed by select-all.
TEST_F(History, SelectionMode)
{
    // Nothing to select: the mode cannot be entered.
    EXPECT_FALSE(window->actionsMenu().first().enabled);

    const QList<ReceivedClip> clips = fillHistory(5);
    // "—" marks the items that split the menu into groups.
    EXPECT_EQ(titles(window->actionsMenu()), (QStringList{"选择项目", "—", "设备发送任务"}));
    window->actionsMenu().first().action();
    ASSERT_TRUE(selection->isSelectingHistory());
    EXPECT_EQ(titles(window->actionsMenu()),
              (QStringList{"完成选择", "全选", "—", "设备发送任务"}));
    EXPECT_EQ(window->selectionCountText(), QStringLiteral("已选 0 项"));
    EXPECT_FALSE(window->deleteSelectedEnabled());

    // A click marks instead of selecting for the preview.
    window->select(clips[1]);
    window->select(clips[3]);
    EXPECT_FALSE(selection->selectedID());
    EXPECT_EQ(window->selectionCountText(), QStringLiteral("已选 2 项"));
    // A marked row shows its mark box, is marked and is highlighted. An unmarked row still shows
    // the box but nothing else.
    const MainWindow::RowState marked = window->historyRow(clips[1]);
    EXPECT_TRUE(marked.selectionMarkShown && marked.selectionMarked && marked.highlighted);
    const MainWindow::RowState plain = window->historyRow(clips[0]);
    EXPECT_TRUE(plain.selectionMarkShown);
    EXPECT_FALSE(plain.selectionMarked || plain.highlighted);

    // A search that hides a selected clip drops it; counts follow the visible clips only.
    window->setSearchText(QStringLiteral("Entry 3"));
    // Of entries 0 to 4, "Entry 3" matches only entry 3. The marked clip 1 is hidden, so the count
    // falls from 2 to 1.
    EXPECT_EQ(window->selectionCountText(), QStringLiteral("已选 1 项"));

    // Everything visible selected: both select-all controls read "取消全选".
    window->setSearchText({});
    // After the search is cleared, item 1 is select-all. Once every visible clip is marked, its
    // title and selectAllLabel both flip. Pressing it again unmarks everything.
    window->actionsMenu()[1].action();
    EXPECT_EQ(window->selectAllLabel(), QStringLiteral("取消全选"));
    EXPECT_EQ(window->actionsMenu()[1].title, QStringLiteral("取消全选"));
    window->actionsMenu()[1].action();
    EXPECT_EQ(window->selectionCountText(), QStringLiteral("已选 0 项"));

    // Keys pass on in the mode; a section change ends it.
    selection->setSelectedID(clips[0].id);
    // Clip commands are not consumed in selection mode, even with a selected ID set.
    EXPECT_FALSE(window->handleClipCommand(ClipKeyboardCommand::copy));
    window->selectSection(QStringLiteral("设置"));
    EXPECT_FALSE(selection->isSelectingHistory());
}

TEST_F(History, SearchBarEscapeAndButtons)
{
    fillHistory(3);
    // Opened with the button and text typed: the first Escape clears, the second closes.
    window->toggleHistorySearch();
    EXPECT_TRUE(window->showHistorySearch());
    // Focus is reached through the event loop, so it is waited for rather than checked at once.
    ASSERT_TRUE(spinUntil([&] { return window->historySearchFocused(); }));
    window->setSearchText(QStringLiteral("Entry"));
    // The first Escape with text only clears the search. The second, on an empty field, hides the
    // bar and drops focus.
    window->escapeInSearchField();
    EXPECT_TRUE(model->search().isEmpty());
    EXPECT_TRUE(window->searchBarShown());
    window->escapeInSearchField();
    EXPECT_FALSE(window->searchBarShown());
    EXPECT_FALSE(window->historySearchFocused());

    // Shown only because of the text: one Escape empties it and the bar goes.
    model->setSearch(QStringLiteral("Entry"));
    // A search text alone keeps the bar shown, without the toggle. One Escape clears the text, and
    // the bar then goes.
    EXPECT_TRUE(window->searchBarShown());
    window->escapeInSearchField();
    EXPECT_FALSE(window->searchBarShown());

    // The button with text in the field focuses again instead of closing.
    window->focusHistorySearch();
    window->setSearchText(QStringLiteral("x"));
    // Toggling with text in the field refocuses and stays open. Toggling with an empty field
    // closes.
    window->toggleHistorySearch();
    EXPECT_TRUE(window->showHistorySearch());
    window->setSearchText({});
    window->toggleHistorySearch();
    EXPECT_FALSE(window->showHistorySearch());

    // A pull past the top reveals without focusing; the close button clears and hides.
    window->revealHistorySearch();
    EXPECT_TRUE(window->showHistorySearch());
    EXPECT_FALSE(window->historySearchFocused());
    window->setSearchText(QStringLiteral("x"));
    // Closing clears the model's search as well as hiding the bar.
    window->closeHistorySearch();
    EXPECT_FALSE(window->searchBarShown());
    EXPECT_TRUE(model->search().isEmpty());
}

TEST_F(History, DeletionConfirmationWordingAndActions)
{
    const QList<ReceivedClip> clips = fillHistory(5);
    selection->toggleHistorySelectionMode();
    // Marking clips 0, 2 and 4 gives the count of 3 that both the title and the confirm label
    // carry.
    for (int i : {0, 2, 4})
        window->select(clips[i]);
    window->requestSelectedHistoryDeletion();
    ASSERT_TRUE(window->showHistoryDeletionConfirmation());
    EXPECT_EQ(window->deletionTitle(), QStringLiteral("删除这 3 条历史？"));
    EXPECT_EQ(window->deletionConfirmLabel(), QStringLiteral("删除 3 条历史"));

    struct Case {
        bool cloudOn;
        const char *message;
        const char *tooltip;
    };
    const Case cases[] = {
        {true, "这次删除将同步到历史同步文件夹。已发送的内容和系统剪贴板会保留。",
         "删除会同步至历史同步文件夹"},
        {false, "从本机历史移除。若之后开启历史同步，也会同步这次删除。已接收的文件会保留。",
         "删除本机历史"},
    };
    // The cloud switch changes the message and tooltip while the dialog is open, and each is read
    // again after the switch.
    for (const Case &c : cases) {
        cloud.setEnabled(c.cloudOn);
        EXPECT_EQ(window->deletionMessage(), QString::fromUtf8(c.message));
        EXPECT_EQ(window->deleteSelectedTooltip(), QString::fromUtf8(c.tooltip));
    }

    // Cancelling discards the pending set and sends no command, so all 5 clips remain.
    window->cancelHistoryDeletion();
    EXPECT_FALSE(window->showHistoryDeletionConfirmation());
    EXPECT_TRUE(window->pendingHistoryDeletion().isEmpty());
    EXPECT_TRUE(commands->deleted.isEmpty());
    EXPECT_EQ(model->clips().size(), 5);

    // The marks survive the cancel, so a second request opens the dialog again. Confirming sends
    // one delete command holding the three IDs as a set.
    window->requestSelectedHistoryDeletion();
    window->confirmHistoryDeletion();
    ASSERT_EQ(commands->deleted.size(), 1);
    EXPECT_EQ(commands->deleted.first(), (QSet<QUuid>{clips[0].id, clips[2].id, clips[4].id}));
    EXPECT_TRUE(window->pendingHistoryDeletion().isEmpty());
    EXPECT_FALSE(window->showHistoryDeletionConfirmation());

    // Nothing visible selected: no dialog.
    window->requestSelectedHistoryDeletion();
    EXPECT_FALSE(window->showHistoryDeletionConfirmation());
}

TEST_F(History, ContextMenuContents)
{
    const QList<ReceivedClip> clips = fillHistory(4);
    // Saved IDs turn "收藏" into "取消收藏", and preview.editable adds "编辑图片" for clip 2.
    ReceiverModelTestAccess(*model).setSavedIDs({clips[1].id});
    preview.editable = {clips[2].id};

    struct Case {
        const char *name;
        int clip;
        bool selecting;
        QList<int> selected;
        QStringList expected;
    };
    const QStringList head = {"复制", "放大预览"};
    // The plural delete item appears only in selection mode, when the clicked clip is itself
    // ticked and more than one clip is ticked. Otherwise the menu offers the single-entry delete.
    const Case cases[] = {
        {"plain text clip",
         0,
         false,
         {},
         head + QStringList{"导出并打开…", "收藏", "—", "删除这条历史"}},
        {"saved clip",
         1,
         false,
         {},
         head + QStringList{"导出并打开…", "取消收藏", "—", "删除这条历史"}},
        {"editable image",
         2,
         false,
         {},
         head + QStringList{"编辑图片", "导出并打开…", "收藏", "—", "删除这条历史"}},
        {"one of two selected",
         0,
         true,
         {0, 3},
         head + QStringList{"导出并打开…", "收藏", "—", "删除所选 2 项历史"}},
        {"only one selected",
         0,
         true,
         {0},
         head + QStringList{"导出并打开…", "收藏", "—", "删除这条历史"}},
        {"not selected itself",
         1,
         true,
         {0, 3},
         head + QStringList{"导出并打开…", "取消收藏", "—", "删除这条历史"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Test access sets the mode and the ticks directly, bypassing select().
        HistorySelectionTestAccess(*selection).setIsSelectingHistory(c.selecting);
        QSet<QUuid> ticked;
        for (int i : c.selected)
            ticked.insert(clips[i].id);
        HistorySelectionTestAccess(*selection).setHistorySelection(ticked);
        const QList<MainWindow::MenuItem> menu = window->historyContextMenu(clips[c.clip]);
        EXPECT_EQ(titles(menu), c.expected);
        // In every case the last item is the destructive delete.
        EXPECT_TRUE(menu.last().destructive);
    }

    // The single-entry form deletes at once; the selection form asks first.
    HistorySelectionTestAccess(*selection).setIsSelectingHistory(true);
    HistorySelectionTestAccess(*selection).setHistorySelection({clips[0].id, clips[3].id});
    // The selection form only opens the confirmation, so no command is sent. Clip 1 is not ticked,
    // so its menu deletes it at once, with only its own ID.
    window->historyContextMenu(clips[0]).last().action();
    EXPECT_TRUE(commands->deleted.isEmpty());
    EXPECT_TRUE(window->showHistoryDeletionConfirmation());
    window->cancelHistoryDeletion();
    window->historyContextMenu(clips[1]).last().action();
    ASSERT_EQ(commands->deleted.size(), 1);
    EXPECT_EQ(commands->deleted.first(), QSet<QUuid>{clips[1].id});
}

TEST_F(History, ArrowKeysClampAndOtherCommands)
{
    const QList<ReceivedClip> clips = fillHistory(3);
    selection->setSelectedID(clips[0].id);
    QSignalSpy scrolled(window.get(), &MainWindow::scrollToClip);
    // Moving up at the top is still consumed but leaves the selection on clip 0.
    EXPECT_TRUE(window->handleClipCommand(ClipKeyboardCommand::previous)); // consumed at the top
    EXPECT_EQ(selection->selectedID(), clips[0].id);
    EXPECT_TRUE(window->handleClipCommand(ClipKeyboardCommand::next));
    EXPECT_TRUE(window->handleClipCommand(ClipKeyboardCommand::next));
    EXPECT_TRUE(window->handleClipCommand(ClipKeyboardCommand::next));
    EXPECT_EQ(selection->selectedID(), clips[2].id);
    // Three moves down from clip 0 stop at clip 2, and the third move is clamped. scrollToClip
    // fires only for the two moves that changed the selection.
    EXPECT_EQ(scrolled.count(), 2);

    EXPECT_TRUE(window->handleClipCommand(ClipKeyboardCommand::copy));
    EXPECT_TRUE(window->handleClipCommand(ClipKeyboardCommand::activate));
    // copy and activate are consumed, while close passes on. Copy logs to the command fake and
    // activate presents the clip in the preview fake.
    EXPECT_FALSE(window->handleClipCommand(ClipKeyboardCommand::close));
    EXPECT_EQ(commands->log.last(), QStringLiteral("copy Entry 2"));
    EXPECT_EQ(preview.log, QStringList{"present Entry 2"});
}

TEST_F(History, SectionsAndPages)
{
    struct Case {
        const char *section;
        MainWindow::Page page;
    };
    // Any unknown section name falls back to the history page.
    const Case cases[] = {
        {"剪贴板", MainWindow::Page::history}, {"收藏", MainWindow::Page::favouriteFiles},
        {"分享", MainWindow::Page::sharing},   {"设备", MainWindow::Page::onboarding},
        {"设置", MainWindow::Page::settings},  {"Elsewhere", MainWindow::Page::history},
    };
    for (const Case &c : cases) {
        model->setSection(QString::fromUtf8(c.section));
        EXPECT_EQ(window->page(), c.page) << c.section;
    }
    model->setSection(QStringLiteral("收藏"));
    // Within favourites, choosing the saved-clips tab switches the page from favouriteFiles to
    // favouriteClips.
    window->setFavoritesSection(QString::fromUtf8(MainWindow::savedClipsTab));
    EXPECT_EQ(window->page(), MainWindow::Page::favouriteClips);
    EXPECT_EQ(MainWindow::tabSymbol(QStringLiteral("Elsewhere")),
              QStringLiteral("rectangle.on.rectangle"));
}

TEST_F(History, ErrorBannerClosesTheModelError)
{
    // errorText repeats the model's error verbatim, and closing the banner clears the model's
    // error.
    model->setError(QStringLiteral("无法删除历史：disk full"));
    EXPECT_EQ(window->errorText(), QStringLiteral("无法删除历史：disk full"));
    window->closeErrorBanner();
    EXPECT_FALSE(model->error());
}

TEST_F(History, ClipboardImportNotice)
{
    EXPECT_FALSE(window->importNoticeShown());
    QList<ClipboardFileCandidate> files;
    for (const char *name : {"a.txt", "b.pdf", "Folder"})
        files.append({QUrl::fromLocalFile(QStringLiteral("/tmp/") + name), name, 10, false});
    ReceiverModelTestAccess(*model).setPendingClipboardFiles(files);
    // The message counts the pending candidates: three here.
    EXPECT_EQ(window->importNoticeMessage(), QStringLiteral("3 个文件或文件夹可导入收藏"));
    EXPECT_TRUE(window->importOfferShown());

    // Any vault operation hides the buttons and locks the close button.
    vault.setBusy(true);
    // While the vault is busy, progress replaces the offer buttons and the close button is
    // disabled.
    EXPECT_TRUE(window->importProgressShown());
    EXPECT_FALSE(window->importOfferShown());
    EXPECT_FALSE(window->importDismissEnabled());
    vault.setBusy(false);

    // A failure keeps the list and shows the vault's sentence in place of the count.
    vault.failure = QStringLiteral("每次请选择 1–20 项内容。");
    // The import runs through the event loop, hence spinUntil. A failure puts the vault's sentence
    // in place of the count, keeps all three candidates and shows the offer again.
    window->importClipboardFiles();
    ASSERT_TRUE(spinUntil([&] { return window->clipboardImportNotice().has_value(); }));
    EXPECT_EQ(window->importNoticeMessage(), QStringLiteral("每次请选择 1–20 项内容。"));
    EXPECT_EQ(model->pendingClipboardFiles().size(), 3);
    EXPECT_TRUE(window->importOfferShown());

    vault.failure.reset();
    // Once the failure is cleared, the import empties the pending list and reports 3 saved. The
    // offer goes, but the notice stays until it is dismissed.
    window->importClipboardFiles();
    ASSERT_TRUE(spinUntil([&] { return model->pendingClipboardFiles().isEmpty(); }));
    EXPECT_EQ(window->importNoticeMessage(), QStringLiteral("已将 3 项保存到收藏"));
    EXPECT_FALSE(window->importOfferShown());
    EXPECT_TRUE(window->importNoticeShown());
    window->dismissClipboardImportNotice();
    EXPECT_FALSE(window->importNoticeShown());
}

TEST_F(History, ANewClipIsAnnouncedAtOnce)
{
    fillHistory(2);
    QSignalSpy changed(window.get(), &MainWindow::changed);
    QList<ReceivedClip> clips = model->clips();
    clips.prepend(sampleClip(ClipboardKind::Text, QStringLiteral("Fresh"), QString()));
    ReceiverModelTestAccess(*model).setClips(clips);
    // The spy is read right after setClips with no event processing, so changed must be emitted
    // from within that call.
    EXPECT_GE(changed.count(), 1); // emitted synchronously, no polling
    EXPECT_EQ(window->countText(), QStringLiteral("3 项"));
}

// A fresh start reads the stored pairing off the GUI thread: the window opens while the model is
// still loading and its status line must follow once the reading ends, with no other change.
class HistoryStartUp : public ::testing::Test, public ReceiverFixture {
protected:
    // zh-CN is forced so the loading sentence can be compared to fixed Chinese text. TearDown
    // removes the override so later tests are not affected.
    void SetUp() override
    {
        L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-CN")});
    }
    void TearDown() override { L10n::setPreferredLanguagesOverride(std::nullopt); }
};

TEST_F(HistoryStartUp, TheStatusLineLeavesTheLoadingSentenceWhenTheSettingsAreRead)
{
    // The keyring answers when the test lets it (a fresh home: nothing stored).
    WaitingSecretStore keyring;
    PairingStore store(keyring);
    ReceiverModel::Parameters params = parameters(std::nullopt);
    params.pairingStore = &store;
    auto model = std::make_unique<ReceiverModel>(std::move(params), collaborators());
    // The keyring has not answered yet, so the model is still loading when it is first read.
    ASSERT_TRUE(model->loading());
    HistorySelection selection(*model);
    FakeHistoryCommands commands(*model);
    FakeClipPreviewActions preview;
    FakeCloudHistoryState cloud;
    FakeClipboardFileImporter vault;
    MainWindow window({model.get(), &selection, &commands, &preview, &cloud, &vault, {}});
    const QString loadingText = window.statusText();
    ASSERT_EQ(loadingText, QStringLiteral("正在读取已保存的设置…"));

    // What a view that redraws on `changed` would be showing.
    QString shown = loadingText;
    // The slot is connected before the gate opens, so no emission is missed. If changed is not
    // emitted after the status text last changes, shown keeps an older text and the final check
    // fails.
    QObject::connect(&window, &MainWindow::changed, [&] { shown = window.statusText(); });
    // Releasing the gate lets the keyring answer. waitUntilLoaded then runs until the model stops
    // loading.
    keyring.gate.release();
    waitUntilLoaded(*model);
    ASSERT_FALSE(model->loading());
    EXPECT_NE(window.statusText(), loadingText);
    EXPECT_EQ(shown, window.statusText());
}

} // namespace
