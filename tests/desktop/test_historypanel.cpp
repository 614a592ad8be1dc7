// The floating history panel over a real receiver model: filtering, selection, keys, copy and
// close; the keyboard scope; the main window's search reveal; and renders of the panel and of
// the quick shelf panel frame (PNG files under test-output/desktop).
#include "../app/history/historytestfixture.h"
#include "app/history/historycolumn.h"
#include "app/history/historylistview.h"
#include "app/history/historypage.h"
#include "desktop/panels/historycardstrip.h"
#include "desktop/panels/historypanelpresenter.h"
#include "desktop/panels/historypanelview.h"
#include "desktop/panels/quickshelfpanel.h"
#include "desktop/shelfpanelgeometry.h"
#include "preview/clipkeyboardscope.h"
#include "support/receivermodeltestaccess.h"
#include "support/renderpng.h"
#include "ui/clipimagecache.h"
#include "ui/viewenvironment.h"

#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace wm::test {
namespace {

// Adds a history panel presenter on top of the shared history fixture. The first action passed to
// it counts into closed and the second into opened, so tests can see whether a key or menu item
// ran either of them.
class HistoryPanel : public HistoryFixture {
protected:
    // The base SetUp must run first, because model, selection, commands, preview and dir all come
    // from it. The panel's preferences get their own file in the fixture's temporary directory.
    void SetUp() override
    {
        HistoryFixture::SetUp();
        panelPreferences =
            std::make_shared<Preferences>(dir->filePath(QStringLiteral("panel.conf")));
        // The presenter takes the model, selection and commands by reference, so it must not
        // outlive them; TearDown relies on this order.
        panel = std::make_unique<HistoryPanelPresenter>(
            *model, *selection, *commands, preview,
            HistoryPanelPresenter::Actions{[this] { ++closed; }, [this] { ++opened; }});
    }
    void TearDown() override
    {
        // Destroying the presenter before the base teardown keeps it from holding references to
        // the model, selection and commands after they are gone.
        panel.reset();
        HistoryFixture::TearDown();
    }
    // Titles of the presenter's filtered clips, in its order, so expectations compare both
    // membership and order.
    QStringList filteredTitles() const
    {
        QStringList titles;
        for (const ReceivedClip &clip : panel->filteredClips())
            titles << clip.title;
        return titles;
    }

    // One image cache, shared by every view and strip a test builds.
    ClipImageCache images;
    std::shared_ptr<Preferences> panelPreferences;
    std::unique_ptr<HistoryPanelPresenter> panel;
    int closed = 0;
    int opened = 0;
};

TEST_F(HistoryPanel, SearchLooksInTitleSpaceSubtitleOnly)
{
    ReceiverModelTestAccess(*model).setClips(
        {sampleClip(ClipboardKind::Text, QStringLiteral("Meeting NOTES"),
                    QStringLiteral("bring slides")),
         sampleClip(ClipboardKind::Link, QStringLiteral("Docs"),
                    QStringLiteral("https://example.org")),
         sampleClip(ClipboardKind::Image, QStringLiteral("Photo"), QString())});
    // The lowercase search finds the title "Meeting NOTES", so the match ignores case.
    panel->setSearch(QStringLiteral("notes"));
    EXPECT_EQ(filteredTitles(), QStringList{QStringLiteral("Meeting NOTES")});
    // "s b" only matches by crossing the boundary: "NOTES" ends in s and "bring slides" begins
    // with b, joined by a single space.
    panel->setSearch(QStringLiteral("s b")); // across the joining space
    EXPECT_EQ(filteredTitles(), QStringList{QStringLiteral("Meeting NOTES")});
    panel->setSearch(QStringLiteral("Lin's")); // only in the source device
    EXPECT_TRUE(filteredTitles().isEmpty());
    // This no-match state has a different title from the empty-history state checked below, and no
    // hint.
    EXPECT_EQ(panel->emptyState().title, QStringLiteral("没有找到内容"));
    EXPECT_TRUE(panel->emptyState().hint.isEmpty());
    // A lone space matches all three clips, because every joined text contains the joining space,
    // even "Photo " with its empty subtitle.
    panel->setSearch(QStringLiteral(" "));
    EXPECT_EQ(filteredTitles().size(), 3);
    // Every search gives what a plain search in the joined text would.
    for (const char *search : {"s", "S B", "notes bring", "es b", "o ", " h", "org", "x"}) {
        panel->setSearch(QString::fromUtf8(search));
        QStringList joined;
        for (const ReceivedClip &clip : model->clips()) {
            const QString text = clip.title + QLatin1Char(' ') + clip.subtitle;
            if (text.contains(QString::fromUtf8(search), Qt::CaseInsensitive))
                joined << clip.title;
        }
        EXPECT_EQ(filteredTitles(), joined) << search;
    }
    panel->setSearch(QString());
    // Clearing the search first leaves the category as the only filter, so exactly the one link
    // clip remains and the count reads one item.
    panel->setCategory(QStringLiteral("链接"));
    EXPECT_EQ(filteredTitles(), QStringList{QStringLiteral("Docs")});
    EXPECT_EQ(panel->countText(), QStringLiteral("1 项"));
    // A category without clips and no search: the empty history state.
    panel->setCategory(QStringLiteral("文件"));
    EXPECT_EQ(panel->emptyState().title, QStringLiteral("还没有剪贴板历史"));
    EXPECT_EQ(panel->emptyState().symbol, QStringLiteral("rectangle.on.rectangle"));
}

TEST_F(HistoryPanel, ArrowsStopAtTheEndsAndFollowUpsSelectTheFirstMatch)
{
    const QList<ReceivedClip> clips = fillHistory(3);
    // With nothing selected in the shared selection, the presenter still reports the first
    // filtered clip as selected.
    EXPECT_EQ(panel->selectedClip()->id, clips[0].id); // the fallback, selection untouched
    EXPECT_EQ(selection->selectedID(), std::nullopt);
    // Three presses over three clips end on the last one, and each press is reported as handled.
    // The move is written through to the shared selection.
    EXPECT_TRUE(panel->handle(ClipKeyboardCommand::next));
    EXPECT_TRUE(panel->handle(ClipKeyboardCommand::next));
    EXPECT_TRUE(panel->handle(ClipKeyboardCommand::next));
    EXPECT_EQ(panel->selectedClip()->id, clips[2].id);
    EXPECT_EQ(selection->selectedID(), clips[2].id);
    EXPECT_TRUE(panel->handle(ClipKeyboardCommand::previous));
    EXPECT_EQ(panel->selectedClip()->id, clips[1].id);
    // A search change selects the first match.
    panel->setSearch(QStringLiteral("Entry 2"));
    EXPECT_EQ(panel->selectedID(), clips[2].id);
    // With nothing shown the keys that need a clip pass; Escape still closes.
    panel->setSearch(QStringLiteral("nothing like it"));
    // Commands that need a clip return false when the filter is empty, so the key is left to
    // others. Close returns true and runs the close action once.
    EXPECT_FALSE(panel->handle(ClipKeyboardCommand::next));
    EXPECT_FALSE(panel->handle(ClipKeyboardCommand::activate));
    EXPECT_FALSE(panel->handle(ClipKeyboardCommand::copy));
    EXPECT_TRUE(panel->handle(ClipKeyboardCommand::close));
    EXPECT_EQ(closed, 1);
}

TEST_F(HistoryPanel, ReturnClosesOnlyWhenTheCopyTookAndCtrlCStays)
{
    const QList<ReceivedClip> clips = fillHistory(2);
    // Copy is handled but leaves the panel open, while activate copies and then closes.
    EXPECT_TRUE(panel->handle(ClipKeyboardCommand::copy));
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(panel->handle(ClipKeyboardCommand::activate));
    EXPECT_EQ(closed, 1);

    // A copy that fails: the model reports it and the panel stays, showing it in the warning orange
    // (readable on the panel in light as in dark).
    ReceiverModelTestAccess(*model).setCopiedID(std::nullopt);
    QObject::connect(model.get(), &ReceiverModel::copiedIDChanged, model.get(), [this] {
        if (model->copiedID()) {
            ReceiverModelTestAccess(*model).setCopiedID(std::nullopt);
            model->setError(QStringLiteral("无法复制：文件已不存在。"));
        }
    });
    // The view is built before the failing activate so its status label can show the model's
    // error.
    HistoryPanelView view(*panel, images, panelPreferences);
    // Activate is still handled, but closed stays at one because the copy failed.
    EXPECT_TRUE(panel->handle(ClipKeyboardCommand::activate));
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(panel->statusIsError());
    EXPECT_EQ(view.statusLabel()->text(), QStringLiteral("无法复制：文件已不存在。"));
    // The warning colour is taken for the view's own scheme, and the label's style sheet must
    // carry its ARGB hex name.
    const QColor warning = ViewEnvironment::warning(ViewEnvironment::colorScheme(&view));
    EXPECT_TRUE(view.statusLabel()->styleSheet().contains(warning.name(QColor::HexArgb)));
}

TEST_F(HistoryPanel, ContextMenuActsOnItsCardWithoutMovingTheSelection)
{
    const QList<ReceivedClip> clips = fillHistory(3);
    // The menu is built for the third card while the selection is empty. Its items carry a title
    // and an action, and the empty title sits between the favourite item and the delete item.
    const auto menu = panel->contextMenu(clips[2]);
    QStringList titles;
    for (const auto &item : menu)
        titles << item.title;
    EXPECT_EQ(titles, (QStringList{"复制", "放大预览", "编辑副本…", "收藏", "", "删除这条历史"}));
    // Index 5 is the last item. Its action deletes only the third clip's id in one command, and
    // the selection stays empty with the first clip as fallback.
    menu[5].action();
    EXPECT_EQ(commands->deleted, (QList<QSet<QUuid>>{{clips[2].id}}));
    EXPECT_EQ(panel->selectedClip()->id, clips[0].id);
    EXPECT_EQ(panel->selectedID(), std::nullopt);
}

TEST_F(HistoryPanel, KeyboardScopeNeedsAClickInsideAndLeavesTheSearchFieldItsKeys)
{
    fillHistory(3);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *field = new QLineEdit(&window);
    auto *area = new QWidget(&window);
    area->setMinimumSize(200, 100);
    auto *outside = new QWidget(&window);
    outside->setMinimumSize(200, 50);
    layout->addWidget(field);
    layout->addWidget(area);
    layout->addWidget(outside);
    QList<ClipKeyboardCommand> seen;
    // The handler records each command it receives and claims it, so seen shows exactly which keys
    // the scope turned into commands.
    auto *scope = new ClipKeyboardScope(area, false, [&](ClipKeyboardCommand command) {
        seen.append(command);
        return true;
    });
    window.show();
    window.activateWindow();
    // Key events only reach widgets of the active window, so the test waits until the window is
    // active.
    ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == &window; }));
    // Click focus lets the mouse clicks below move focus into the area and the outside widget.
    area->setFocusPolicy(Qt::ClickFocus);
    outside->setFocusPolicy(Qt::ClickFocus);

    // Before any click inside the area, a key sent to the window produces no command.
    QTest::keyClick(&window, Qt::Key_Right);
    EXPECT_TRUE(seen.isEmpty());
    QTest::mouseClick(area, Qt::LeftButton);
    EXPECT_TRUE(scope->isActive());
    // Right maps to next and Ctrl+C to copy. The two extra combinations reach the handler as
    // nothing, so seen holds exactly two commands.
    QTest::keyClick(area, Qt::Key_Right);
    QTest::keyClick(area, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(area, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier); // no command
    QTest::keyClick(area, Qt::Key_Space, Qt::ShiftModifier);                   // no command
    EXPECT_EQ(seen, (QList<ClipKeyboardCommand>{ClipKeyboardCommand::next,
                                                ClipKeyboardCommand::copy}));
    // The search field takes its own keys.
    field->setFocus();
    // A space typed in the field neither adds a command nor is lost: the field's text becomes a
    // single space.
    QTest::keyClick(field, Qt::Key_Space);
    EXPECT_EQ(seen.size(), 2);
    EXPECT_EQ(field->text(), QStringLiteral(" "));
    // A click elsewhere in the window: inactive again.
    QTest::mouseClick(outside, Qt::LeftButton);
    EXPECT_FALSE(scope->isActive());
    // After focus moves outside the area, Left produces no command.
    QTest::keyClick(outside, Qt::Key_Left);
    EXPECT_EQ(seen.size(), 2);
}

TEST_F(HistoryPanel, MainWindowCtrlFFocusesTheSearchAndAPullAtTheTopShowsIt)
{
    // Forty clips give the list enough rows to scroll, so the wheel event below happens at a real
    // top.
    fillHistory(40);
    HistoryPage page(*window, images, false);
    page.resize(900, 600);
    page.show();
    page.activateWindow();
    ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == &page; }));

    // Ctrl+Shift+F is not the find key.
    QTest::keyClick(page.column()->list(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    // Events are processed first so the check is not passed merely because the key had not yet
    // arrived.
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->showHistorySearch());
    QTest::keyClick(page.column()->list(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(spinUntil([&] { return window->historySearchFocused(); }));
    // The search is closed again so the wheel check below starts from a hidden bar.
    window->closeHistorySearch();
    ASSERT_FALSE(window->searchBarShown());

    // One wheel notch of three lines over the list at its top.
    HistoryListView *list = page.column()->list();
    QWidget *viewport = list->viewport();
    // A point 30 pixels into the viewport, centred horizontally, so the event lands on the list's
    // content.
    const QPointF inside(viewport->width() / 2.0, 30);
    // A positive vertical angle delta of 120 is one notch of the wheel turned away from the user.
    // At the top, it reveals the search without focusing it.
    QWheelEvent notch(inside, viewport->mapToGlobal(inside), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &notch);
    EXPECT_TRUE(window->showHistorySearch());
    EXPECT_FALSE(window->historySearchFocused());
}

TEST(QuickShelfPanelTest, ReopensWhereItWasLeftAndTheGripResizesFromTheTop)
{
    auto dir = makeTempDir();
    auto prefs = std::make_shared<Preferences>(dir->filePath(QStringLiteral("p.conf")));
    // The first panel lives only inside the block below, so it is destroyed before the stored
    // frame is read back.
    QRectF left;
    {
        auto *content = new QWidget;
        auto *grip = new QuickShelfResizeGrip(content);
        grip->setGeometry(0, 0, 24, 24);
        QuickShelfPanel panel(QGuiApplication::primaryScreen(), prefs, content);
        panel.show();
        // The frame is placed 40 and 60 in from the visible frame's corner, with a size of 360 by
        // 420.
        const QRectF screen = panel.visibleFrame();
        panel.setFrame(QRectF(screen.x() + 40, screen.y() + 60, 360, 420));
        QCoreApplication::processEvents();
        left = panel.frame();
        EXPECT_EQ(left.size(), QSizeF(360, 420));

        // Dragging the grip 30 right and 20 down: wider and taller, the top edge stays.
        const QPointF start = grip->mapToGlobal(QPointF(12, 12));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(12, 12), start, Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grip, &press);
        QMouseEvent move(QEvent::MouseMove, QPointF(42, 32), start + QPointF(30, 20),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grip, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(42, 32), start + QPointF(30, 20),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(grip, &release);
        QCoreApplication::processEvents();
        const QRectF resized = panel.frame();
        EXPECT_EQ(resized.size(), QSizeF(390, 440));
        // y plus height and x stay as they were, so the change shows only in y and the size.
        EXPECT_EQ(resized.y() + resized.height(), left.y() + left.height());
        EXPECT_EQ(resized.x(), left.x());
        left = resized;
        panel.hide();
    }
    // The preferences hold the frame as four numbers (x, y, width, height), which must equal the
    // last frame. A new panel on the same preferences reopens there.
    const QVariantList stored = prefs->listValue(QString::fromLatin1(ShelfPanelGeometry::frameKey)).value();
    EXPECT_EQ(QRectF(stored[0].toDouble(), stored[1].toDouble(), stored[2].toDouble(),
                     stored[3].toDouble()),
              left);
    QuickShelfPanel again(QGuiApplication::primaryScreen(), prefs, new QWidget);
    EXPECT_EQ(again.frame(), left);
}

// A card's title of one long character (an invisible character, a letter and hundreds of
// combining marks) stays in its own line: the card's preview area above it, with its edge, looks
// exactly as it does above a plain title.
TEST_F(HistoryPanel, LongCharacterTitleStaysInItsLine)
{
    const QString subtitle = QStringLiteral("the same words on every card");
    // Each call fills the model with two clips that share a subtitle, then crops the second card's
    // preview area and the 8-pixel gap below it. Only the second title differs between calls.
    const auto draw = [&](const QString &title) {
        ReceiverModelTestAccess(*model).setClips(
            {sampleClip(ClipboardKind::Text, QStringLiteral("First"), subtitle),
             sampleClip(ClipboardKind::Text, title, subtitle)});
        HistoryCardStrip strip(*panel, images);
        strip.refresh();
        const QRect card = strip.cardRect(1);
        // The preview area and the gap under it, down to the title's line.
        const QRect above(card.left(), card.top(), card.width(),
                          HistoryCardStrip::previewHeight + 8);
        return strip.grab().toImage().copy(above);
    };
    const QImage plain = draw(QStringLiteral("Plain title"));
    // Each leading character is tried on its own, and the trace reports its code point on failure.
    for (const QChar start : {QChar(0x200B), QChar(0x202E), QChar(0xFEFF)}) {
        SCOPED_TRACE(int(start.unicode()));
        // One letter followed by 510 copies of U+0301 forms a single grapheme cluster, so the
        // title starts with one very long character before the visible words.
        EXPECT_EQ(draw(start + QStringLiteral("a") + QString(510, QChar(0x0301)) +
                       QStringLiteral(" visible words")),
                  plain);
    }
}

// After a switch to the dark appearance (the panel's root takes the dark scheme and palette, as
// the window's appearance does) the symbols of the selected card's actions and of the header, and
// the search field's placeholder, are drawn light, as they are drawn dark in the light appearance.
TEST_F(HistoryPanel, SymbolsFollowASwitchToDark)
{
    const QList<ReceivedClip> clips = {sampleClip(ClipboardKind::Text, "note", "a note")};
    ReceiverModelTestAccess(*model).setClips(clips);
    // Selecting the only clip makes its card show the action buttons that are checked below.
    panel->select(clips[0].id);
    // The root carries the palette and colour scheme, as a window would, so the view inherits
    // both.
    QWidget root;
    root.setAutoFillBackground(true);
    root.setPalette(ViewEnvironment::widgetPalette(ColorScheme::light));
    ViewEnvironment::setColorScheme(&root, ColorScheme::light);
    auto *layout = new QVBoxLayout(&root);
    auto *view = new HistoryPanelView(*panel, images, panelPreferences, &root);
    view->setFixedSize(1000, 346);
    layout->addWidget(view);
    root.adjustSize();
    root.show();

    // The buttons by their tooltips, and the search field.
    QMap<QString, QWidget *> drawn;
    // Buttons are found by their tooltips, and each must exist and be visible before its pixels
    // are measured.
    for (const QString &tooltip : {tr8("放大预览 · 空格"), tr8("编辑副本…"), tr8("分享"),
                                   tr8("打开 Wrenmantle"), tr8("关闭")}) {
        for (QAbstractButton *button : view->findChildren<QAbstractButton *>())
            if (button->toolTip() == tooltip)
                drawn[tooltip] = button;
        ASSERT_TRUE(drawn.contains(tooltip) && drawn[tooltip]->isVisible())
            << tooltip.toStdString();
    }
    drawn[QStringLiteral("search field")] = view->searchField();
    // The lightest and the darkest pixel drawn where the widget lies.
    const auto extremes = [&](QWidget *widget) {
        const QImage image =
            root.grab(QRect(widget->mapTo(&root, QPoint()), widget->size())).toImage();
        int lightest = 0, darkest = 255;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                lightest = std::max(lightest, image.pixelColor(x, y).lightness());
                darkest = std::min(darkest, image.pixelColor(x, y).lightness());
            }
        return std::pair{lightest, darkest};
    };
    // In light, some pixel under each widget must be darker than mid-grey.
    for (auto it = drawn.cbegin(); it != drawn.cend(); ++it)
        EXPECT_LT(extremes(it.value()).second, 128) << "light: " << it.key().toStdString();

    // The scheme and palette are switched together, and events are processed so the view can pick
    // up the change before the grab.
    ViewEnvironment::setColorScheme(&root, ColorScheme::dark);
    root.setPalette(ViewEnvironment::widgetPalette(ColorScheme::dark));
    QCoreApplication::processEvents();
    for (auto it = drawn.cbegin(); it != drawn.cend(); ++it)
        EXPECT_GT(extremes(it.value()).first, 128) << "dark: " << it.key().toStdString();
}

// The same renders run once per colour scheme, with the scheme given as the test parameter.
class PanelRender : public HistoryPanel, public ::testing::WithParamInterface<ColorScheme> {};

TEST_P(PanelRender, HistoryPanelAndShelfFrameToPng)
{
    const ColorScheme scheme = GetParam();
    const QString suffix = scheme == ColorScheme::dark ? QStringLiteral("-dark.png")
                                                       : QStringLiteral("-light.png");
    // Each call builds a fresh root around a new view of the presenter, so the image shows
    // whatever filter and selection the presenter holds at that moment.
    const auto render = [&](const QString &name, int width) {
        QWidget root;
        root.setAutoFillBackground(true);
        root.setPalette(ViewEnvironment::widgetPalette(scheme));
        ViewEnvironment::setColorScheme(&root, scheme);
        auto *layout = new QVBoxLayout(&root);
        layout->setContentsMargins(20, 20, 20, 20);
        auto *view = new HistoryPanelView(*panel, images, panelPreferences, &root);
        view->setFixedSize(width, 346);
        layout->addWidget(view);
        root.adjustSize();
        const QImage image = root.grab().toImage();
        EXPECT_TRUE(hasContent(image));
        EXPECT_TRUE(image.save(renderOutputPath(QStringLiteral("desktop"), name + suffix)));
    };
    // Rendered before any clips are set, so the panel shows its empty state.
    render(QStringLiteral("history-panel-empty"), 1000);
    // Text, link, image (no readable file: its symbol), file cards; one saved, one selected.
    QList<ReceivedClip> clips = {
        sampleClip(ClipboardKind::Text, QStringLiteral("会议纪要"),
                   QStringLiteral("周三下午三点，三楼会议室。请带上上周的数据和新版原型。")),
        sampleClip(ClipboardKind::Link, QStringLiteral("example.org"),
                   QStringLiteral("https://example.org/articles/42")),
        sampleClip(ClipboardKind::Image, QStringLiteral("截图.png"), QString()),
        sampleClip(ClipboardKind::File, QStringLiteral("报告.pdf"), QStringLiteral("报告.pdf")),
    };
    // The file card's preview URL points to a local file that does not exist.
    clips[3].previewURL = QUrl::fromLocalFile(QStringLiteral("/nonexistent/报告.pdf"));
    ReceiverModelTestAccess(*model).setClips(clips);
    // The second clip is both saved and selected.
    ReceiverModelTestAccess(*model).setSavedIDs({clips[1].id});
    panel->select(clips[1].id);
    render(QStringLiteral("history-panel-cards"), 1000);
    // A search that matches nothing gives the no-match render.
    panel->setSearch(QStringLiteral("没有这个"));
    render(QStringLiteral("history-panel-no-match"), 1000);

    // The quick shelf panel's frame with its grip, around stand-in content.
    auto dir = makeTempDir();
    auto prefs = std::make_shared<Preferences>(dir->filePath(QStringLiteral("p.conf")));
    auto *content = new WorkspaceGlass(20);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->addStretch();
    contentLayout->addWidget(new QuickShelfResizeGrip(content), 0, Qt::AlignRight);
    QuickShelfPanel shelf(QGuiApplication::primaryScreen(), prefs, content);
    shelf.setPalette(ViewEnvironment::widgetPalette(scheme));
    ViewEnvironment::setColorScheme(&shelf, scheme);
    // With empty preferences, the shelf panel opens at 400 by 500.
    EXPECT_EQ(shelf.size(), QSize(400, 500));
    QImage frame(shelf.size(), QImage::Format_ARGB32_Premultiplied);
    // The frame is rendered over a fixed backdrop per scheme, so its edges show in the saved
    // image.
    frame.fill(scheme == ColorScheme::dark ? QColor(40, 40, 46) : QColor(225, 228, 235));
    shelf.render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_TRUE(frame.save(renderOutputPath(QStringLiteral("desktop"), QStringLiteral("shelf-panel") + suffix)));
}

INSTANTIATE_TEST_SUITE_P(Schemes, PanelRender,
                         ::testing::Values(ColorScheme::light, ColorScheme::dark));

} // namespace
} // namespace wm::test
