// What a screen reader and a keyboard get from the history: the main window's rows and the
// panel's cards named by what they show (and never by a whole huge text), every button of the
// panel named, and the list reached by Tab and walked by the arrow keys.
#include "../app/history/historytestfixture.h"
#include "app/history/historycolumn.h"
#include "app/history/historylistview.h"
#include "app/history/historypage.h"
#include "desktop/panels/historycardstrip.h"
#include "desktop/panels/historypanelpresenter.h"
#include "desktop/panels/historypanelview.h"
#include "support/receivermodeltestaccess.h"
#include "ui/accessibletext.h"
#include "ui/clipimagecache.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QTest>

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
}

TEST_F(HistoryAccessibility, TabReachesTheListAndTheKeysPickAClip)
{
    const QList<ReceivedClip> clips = fillHistory(4);
    HistoryPage page(*window, images, false);
    page.resize(900, 600);
    page.show();
    page.activateWindow();
    ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == &page; }));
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

} // namespace
} // namespace wm::test
