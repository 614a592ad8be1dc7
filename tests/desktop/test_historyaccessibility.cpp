// What a screen reader and a keyboard get from the history: the main window's rows and the
// panel's cards named by what they show (and never by a whole huge text), every button of the
// panel named, and the list reached by Tab and walked by the arrow keys.
#include "../app/history/historytestfixture.h"
#include "app/history/historycolumn.h"
#include "app/history/historylistview.h"
#include "app/history/historypage.h"
#include "app/history/mainwindowerrorbanner.h"
#include "desktop/panels/historycardstrip.h"
#include "desktop/panels/historypanelpresenter.h"
#include "desktop/panels/historypanelview.h"
#include "support/accessibleeventspy.h"
#include "support/receivermodeltestaccess.h"
#include "support/tabstops.h"
#include "ui/accessibletext.h"
#include "ui/clipimagecache.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace wm::test {
namespace {

class HistoryAccessibility : public HistoryFixture {
protected:
    void SetUp() override
    {
        HistoryFixture::SetUp();
        panelPreferences =
            std::make_shared<Preferences>(dir->filePath(QStringLiteral("panel.conf")));
        panel = std::make_unique<HistoryPanelPresenter>(
            *model, *selection, *commands, preview, HistoryPanelPresenter::Actions{[] {}, [] {}});
    }
    void TearDown() override
    {
        panel.reset();
        HistoryFixture::TearDown();
    }

    static QStringList childNames(QObject *object)
    {
        QStringList names;
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(object);
        if (!list)
            return names;
        for (int i = 0; i < list->childCount(); ++i)
            names << list->child(i)->text(QAccessible::Name);
        return names;
    }

    // Shown and active as in its panel window, which holds the keyboard itself when shown.
    void showActive(QWidget &view)
    {
        view.setFocusPolicy(Qt::StrongFocus);
        view.resize(900, 330);
        view.show();
        view.setFocus();
        view.activateWindow();
        ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == &view; }));
    }

    // The main window's history page, shown and active.
    bool showPage(HistoryPage &page)
    {
        page.resize(900, 600);
        page.show();
        page.activateWindow();
        return spinUntil([&] { return QApplication::activeWindow() == &page; });
    }

    ClipImageCache images;
    std::shared_ptr<Preferences> panelPreferences;
    std::unique_ptr<HistoryPanelPresenter> panel;
};

// A letter under 100,000 combining accents: one character of about 200 KB.
QString oneHugeCharacter()
{
    return QStringLiteral("a") + QString(100'000, QChar(0x0301));
}

TEST_F(HistoryAccessibility, RowsAndCardsAreNamedByWhatTheyShow)
{
    struct Case {
        ClipboardKind kind;
        QString title;
        QString subtitle;
        QString rowStart;  // the main window's row: title, the detail of a picture or file
        QString cardStart; // the panel's card: title, then the source
    };
    const QString source = QStringLiteral("Lin's iPhone");
    const QList<Case> cases = {
        {ClipboardKind::Text, QStringLiteral("会议纪要  周三\n下午"), QStringLiteral("会议纪要"),
         QStringLiteral("会议纪要 周三 下午, Lin's iPhone · "),
         QStringLiteral("会议纪要 周三 下午, Lin's iPhone, ")},
        {ClipboardKind::Image, QStringLiteral("截图.png"), QStringLiteral("1.2 MB"),
         QStringLiteral("截图.png, 1.2 MB, Lin's iPhone · "),
         QStringLiteral("截图.png, Lin's iPhone, ")},
        {ClipboardKind::File, QStringLiteral("报告.pdf"), QStringLiteral("3 KB"),
         QStringLiteral("报告.pdf, 3 KB, Lin's iPhone · "),
         QStringLiteral("报告.pdf, Lin's iPhone, ")},
        {ClipboardKind::Text, oneHugeCharacter(), oneHugeCharacter(), QStringLiteral("a"),
         QStringLiteral("a")},
    };
    QList<ReceivedClip> clips;
    for (const Case &c : cases)
        clips.append(sampleClip(c.kind, c.title, c.subtitle));
    ReceiverModelTestAccess(*model).setClips(clips);

    HistoryPage page(*window, images, false);
    HistoryPanelView view(*panel, images, panelPreferences);
    auto *strip = view.findChild<HistoryCardStrip *>();
    ASSERT_NE(strip, nullptr);
    const QStringList rows = childNames(page.column()->list());
    const QStringList cards = childNames(strip);
    ASSERT_EQ(rows.size(), cases.size());
    ASSERT_EQ(cards.size(), cases.size());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(rows[i].startsWith(cases[i].rowStart)) << rows[i].left(80).toStdString();
        EXPECT_TRUE(cards[i].startsWith(cases[i].cardStart)) << cards[i].left(80).toStdString();
        // A screen reader is never handed the whole of a huge text.
        EXPECT_LT(rows[i].size(), 4 * AccessibleText::maximumLength);
        EXPECT_LT(cards[i].size(), 4 * AccessibleText::maximumLength);
    }

    // The panel's selected card is the one read as selected and as its focus.
    panel->select(clips[2].id);
    QAccessibleInterface *stripInterface = QAccessible::queryAccessibleInterface(strip);
    EXPECT_TRUE(stripInterface->child(2)->state().selected);
    EXPECT_FALSE(stripInterface->child(0)->state().selected);
    ASSERT_NE(stripInterface->focusChild(), nullptr);
    EXPECT_EQ(stripInterface->focusChild()->text(QAccessible::Name), cards[2]);

    // The cards follow the history: a removed clip's card goes, the others keep their names.
    clips.removeAt(1);
    ReceiverModelTestAccess(*model).setClips(clips);
    EXPECT_EQ(childNames(strip), (QStringList{cards[0], cards[2], cards[3]}));
    EXPECT_EQ(childNames(page.column()->list()), (QStringList{rows[0], rows[2], rows[3]}));
}

TEST_F(HistoryAccessibility, EveryButtonOfThePanelIsNamed)
{
    fillHistory(3);
    HistoryPanelView view(*panel, images, panelPreferences);
    const QList<QAbstractButton *> buttons = view.findChildren<QAbstractButton *>();
    ASSERT_GE(buttons.size(), 10);
    for (QAbstractButton *button : buttons) {
        QAccessibleInterface *made = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(made, nullptr);
        EXPECT_FALSE(made->text(QAccessible::Name).isEmpty())
            << button->objectName().toStdString() << " " << button->toolTip().toStdString();
    }
    // The strip of cards scrolls in an area that is no nameless stop of its own.
    EXPECT_EQ(namelessFillerStops(&view), "");
}

// The panel's category chips read as tabs, the chosen one selected; a chip's accessible action
// chooses it as a click does.
TEST_F(HistoryAccessibility, ThePanelsChipsSayWhichIsChosen)
{
    fillHistory(3);
    HistoryPanelView view(*panel, images, panelPreferences);
    QMap<QString, QAccessibleInterface *> chips;
    for (QPushButton *chip : view.findChildren<QPushButton *>())
        if (const QString category = chip->property("category").toString(); !category.isEmpty())
            chips[category] = QAccessible::queryAccessibleInterface(chip);
    ASSERT_EQ(chips.size(), 5);
    const auto chosen = [&] {
        QStringList selected;
        for (auto it = chips.cbegin(); it != chips.cend(); ++it) {
            EXPECT_EQ(it.value()->role(), QAccessible::PageTab);
            if (it.value()->state().selected)
                selected << it.key();
        }
        return selected;
    };
    EXPECT_EQ(chosen(), QStringList{QStringLiteral("全部")});
    QAccessibleInterface *text = chips.value(QStringLiteral("文字"));
    EXPECT_EQ(text->text(QAccessible::Name), QStringLiteral("文字"));
    text->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(panel->category(), QStringLiteral("文字"));
    EXPECT_EQ(chosen(), QStringList{QStringLiteral("文字")});
    // Choosing the chosen one again keeps it chosen.
    text->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(chosen(), QStringList{QStringLiteral("文字")});
}

// Whatever a user reaches by Tab or by pointer on the history page and its error banner says
// what it is: the list, the search field, the preview text, the selection's delete button, the
// banner's close button.
TEST_F(HistoryAccessibility, EveryControlOfTheHistoryPageIsNamed)
{
    const QList<ReceivedClip> clips = fillHistory(3);
    QWidget root;
    auto *column = new QVBoxLayout(&root);
    auto *page = new HistoryPage(*window, images, false, &root);
    auto *banner = new MainWindowErrorBanner(*window, &root);
    column->addWidget(page);
    column->addWidget(banner);
    root.resize(900, 700);
    window->revealHistorySearch();
    selection->setSelectedID(clips[0].id);
    selection->toggleHistorySelectionMode();
    model->setError(QStringLiteral("无法删除历史：磁盘已满"));
    root.show();
    ASSERT_TRUE(spinUntil([&] {
        auto *text = page->findChild<QPlainTextEdit *>();
        return text && text->isVisible();
    }));

    QStringList named;
    for (QWidget *widget : root.findChildren<QWidget *>()) {
        const bool reachable =
            qobject_cast<QAbstractButton *>(widget) || (widget->focusPolicy() & Qt::TabFocus);
        if (!reachable || !widget->isVisible())
            continue;
        const QString name = QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
        EXPECT_FALSE(name.trimmed().isEmpty())
            << widget->metaObject()->className() << " " << widget->objectName().toStdString() << " "
            << widget->toolTip().toStdString();
        named << name;
    }
    for (const char *expected : {"剪贴板历史", "搜索记录", "预览", "删除所选项目", "关闭错误提示"})
        EXPECT_TRUE(named.contains(QString::fromUtf8(expected))) << expected;
}

TEST_F(HistoryAccessibility, TabReachesTheListAndTheKeysPickAClip)
{
    const QList<ReceivedClip> clips = fillHistory(4);
    HistoryPage page(*window, images, false);
    ASSERT_TRUE(showPage(page));
    HistoryListView *list = page.column()->list();

    // Tab from the page's first control on, as a keyboard user goes.
    for (int i = 0; i < 30 && !list->hasFocus(); ++i) {
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : &page, Qt::Key_Tab);
    }
    ASSERT_TRUE(list->hasFocus());
    // Nothing chosen yet: the first row is the keyboard's, and read as the focus.
    EXPECT_EQ(selection->selectedID(), std::nullopt);
    QAccessibleInterface *listInterface = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(listInterface->focusChild(), nullptr);
    EXPECT_TRUE(listInterface->focusChild()->text(QAccessible::Name).startsWith("Entry 0"));

    struct Step {
        Qt::Key key;
        int selected; // the row whose clip is selected after the key
    };
    const Step steps[] = {{Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Up, 1},
                          {Qt::Key_End, 3},  {Qt::Key_Down, 3}, {Qt::Key_Home, 0}};
    for (const Step &step : steps) {
        QTest::keyClick(list, step.key);
        ASSERT_EQ(selection->selectedID(), clips[step.selected].id) << step.key;
        EXPECT_TRUE(listInterface->focusChild()
                        ->text(QAccessible::Name)
                        .startsWith(clips[step.selected].title));
    }

    // While ticking several, the arrows move the keyboard's row and Space ticks it, as a click.
    selection->toggleHistorySelectionMode();
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_TRUE(selection->historySelection().isEmpty());
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(selection->historySelection(), (QSet<QUuid>{clips[2].id}));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_TRUE(selection->historySelection().isEmpty());
}

TEST_F(HistoryAccessibility, TheKeysTheButtonsNameWorkOnceTabReachedTheList)
{
    const QList<ReceivedClip> clips = fillHistory(3);
    HistoryPage page(*window, images, false);
    ASSERT_TRUE(showPage(page));
    HistoryListView *list = page.column()->list();
    QAccessibleInterface *listInterface = QAccessible::queryAccessibleInterface(list);
    const auto focusedRows = [&] {
        int focused = 0;
        for (int i = 0; i < listInterface->childCount(); ++i)
            focused += listInterface->child(i)->state().focused ? 1 : 0;
        return focused;
    };

    // The keyboard alone: Tab to the list, Down, Ctrl+C and Space copy and preview the second
    // clip, with no click anywhere.
    for (int i = 0; i < 30 && !list->hasFocus(); ++i) {
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : &page, Qt::Key_Tab);
    }
    ASSERT_TRUE(list->hasFocus());
    EXPECT_TRUE(page.keyboardActive());
    EXPECT_EQ(focusedRows(), 1);
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(selection->selectedID(), clips[1].id);
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(commands->log, QStringList{QStringLiteral("copy Entry 1")});
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(preview.log, QStringList{QStringLiteral("present Entry 1")});

    // Tab on to the next control: the history's keys and the row's focus go with it.
    QTest::keyClick(list, Qt::Key_Tab);
    ASSERT_FALSE(list->hasFocus());
    EXPECT_FALSE(page.keyboardActive());
    EXPECT_EQ(focusedRows(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(commands->log.size(), 1);

    // A click chooses a clip and gives the history its keys, but the focus stays where it was:
    // no row is read as focused.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(0, 0)).center());
    ASSERT_EQ(selection->selectedID(), clips[0].id);
    EXPECT_TRUE(page.keyboardActive());
    EXPECT_FALSE(list->hasFocus());
    EXPECT_EQ(focusedRows(), 0);
}

// The panel's chosen card is read as selected from the start, and as the focus while the keys
// move the cards; while the search field types, no card is the focus.
TEST_F(HistoryAccessibility, PanelReadsItsChosenCardAsSelectedAndFocused)
{
    const QList<ReceivedClip> clips = fillHistory(3);
    HistoryPanelView view(*panel, images, panelPreferences);
    auto *strip = view.findChild<HistoryCardStrip *>();
    ASSERT_NE(strip, nullptr);
    QAccessibleInterface *cards = QAccessible::queryAccessibleInterface(strip);
    // Drawn as chosen before any choice: the newest card.
    EXPECT_TRUE(cards->child(0)->state().selected);
    EXPECT_FALSE(cards->child(1)->state().selected);
    showActive(view);
    EXPECT_TRUE(cards->child(0)->state().focused);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_TRUE(cards->child(1)->state().focused);
    EXPECT_TRUE(cards->child(1)->state().selected);
    EXPECT_FALSE(cards->child(0)->state().selected);
    EXPECT_FALSE(cards->child(0)->state().focused);

    auto *field = view.findChild<QLineEdit *>(QStringLiteral("search"));
    ASSERT_NE(field, nullptr);
    field->setFocus();
    EXPECT_TRUE(cards->child(1)->state().selected);
    EXPECT_FALSE(cards->child(1)->state().focused);
    view.hide(); // as the panel goes: hidden before it is destroyed
}

// Opened, the panel reports its chosen card as the focus; each arrow reports the card it moved
// to, named by its clip; a search typed in the field chooses its first match without taking the
// focus from the field. Needs Qt's bridge to
// the accessibility bus (registered to run under xcb in a test session).
TEST_F(HistoryAccessibility, PanelArrowsReportTheirCardAsTheFocus)
{
    if (!test::AccessibleEventSpy::bridgeActive()) {
        // Asked for, the bridge must come up; elsewhere (offscreen) there is none.
        ASSERT_FALSE(qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))
            << "Qt's accessibility bridge did not come up";
        GTEST_SKIP() << "no accessibility bridge on this platform";
    }
    const QList<ReceivedClip> clips = fillHistory(3);
    HistoryPanelView view(*panel, images, panelPreferences);
    auto *strip = view.findChild<HistoryCardStrip *>();
    ASSERT_NE(strip, nullptr);
    test::AccessibleEventSpy events;
    // Opened, the panel reports its chosen card (the newest) once its own focus was reported.
    showActive(view);
    ASSERT_TRUE(spinUntil([&] { return !events.of(QAccessible::Focus, strip).isEmpty(); }));
    EXPECT_EQ(events.of(QAccessible::Focus, strip).constFirst().child, 0);
    EXPECT_EQ(events.of(QAccessible::Focus).constLast().object, strip);

    struct Step {
        Qt::Key key;
        int card; // the card chosen, and reported as the focus, after the key
    };
    for (const Step &step :
         {Step{Qt::Key_Right, 1}, Step{Qt::Key_Down, 2}, Step{Qt::Key_Left, 1}}) {
        SCOPED_TRACE(step.card);
        events.clear();
        QTest::keyClick(QApplication::focusWidget(), step.key);
        const auto moves = events.of(QAccessible::Focus, strip);
        ASSERT_EQ(moves.size(), 1);
        EXPECT_EQ(moves[0].child, step.card);
        EXPECT_EQ(moves[0].name, HistoryCardStrip::accessibleName(clips[step.card]));
    }
    auto *field = view.findChild<QLineEdit *>(QStringLiteral("search"));
    ASSERT_NE(field, nullptr);
    field->setFocus();
    events.clear();
    QTest::keyClicks(field, QStringLiteral("Entry 2"));
    EXPECT_EQ(panel->selectedID(), clips[2].id);
    EXPECT_TRUE(events.of(QAccessible::Focus, strip).isEmpty());
    view.hide(); // as the panel goes: hidden before it is destroyed
}

// Each of the panel's chips is reached and chosen with the keys alone: Tab reaches the chosen
// chip, and Ctrl with the arrows chooses its neighbours, each read as the one selected tab and
// leaving the cards of its kind. The plain arrows, Space and Return stay the cards' (they move,
// preview and copy the chosen clip) wherever no text field has the focus, on a chip too.
TEST_F(HistoryAccessibility, EveryChipIsReachedAndChosenWithTheKeys)
{
    const QList<ReceivedClip> clips = fillHistory(8); // two of each kind
    HistoryPanelView view(*panel, images, panelPreferences);
    auto *strip = view.findChild<HistoryCardStrip *>();
    ASSERT_NE(strip, nullptr);
    QMap<QString, QPushButton *> chips;
    for (QPushButton *chip : view.findChildren<QPushButton *>())
        if (const QString category = chip->property("category").toString(); !category.isEmpty())
            chips[category] = chip;
    ASSERT_EQ(chips.size(), 5);
    const auto chosenTabs = [&] {
        QStringList chosen;
        for (auto it = chips.cbegin(); it != chips.cend(); ++it) {
            QAccessibleInterface *tab = QAccessible::queryAccessibleInterface(it.value());
            EXPECT_EQ(tab->role(), QAccessible::PageTab);
            if (tab->state().selected)
                chosen << it.key();
        }
        return chosen;
    };
    showActive(view);

    for (int i = 0; i < 20 && !QApplication::focusWidget()->property("category").isValid(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), chips.value(QStringLiteral("全部")));

    struct Step {
        Qt::Key key;
        const char *chip;
        int cards;
    };
    const Step steps[] = {{Qt::Key_Right, "文字", 2}, {Qt::Key_Right, "图片", 2},
                          {Qt::Key_Right, "链接", 2}, {Qt::Key_Right, "文件", 2},
                          {Qt::Key_Left, "链接", 2},  {Qt::Key_Left, "图片", 2},
                          {Qt::Key_Left, "文字", 2},  {Qt::Key_Left, "全部", 8}};
    for (const Step &step : steps) {
        const QString chip = QString::fromUtf8(step.chip);
        SCOPED_TRACE(step.chip);
        QTest::keyClick(QApplication::focusWidget(), step.key, Qt::ControlModifier);
        EXPECT_EQ(QApplication::focusWidget(), chips.value(chip));
        EXPECT_EQ(panel->category(), chip);
        EXPECT_EQ(chosenTabs(), QStringList{chip});
        EXPECT_EQ(strip->clips().size(), step.cards);
    }

    // On a chip the plain keys are the cards': Right moves the chosen clip, Space previews it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(panel->category(), QStringLiteral("全部"));
    EXPECT_EQ(panel->selectedID(), clips[1].id);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(preview.log, QStringList{QStringLiteral("present Entry 1")});
    EXPECT_EQ(QApplication::focusWidget(), chips.value(QStringLiteral("全部")));
    view.hide(); // as the panel goes: hidden before it is destroyed
}

} // namespace
} // namespace wm::test
