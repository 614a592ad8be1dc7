// A scrolling page for the keyboard: the area is no Tab stop of its own (no nameless "filler"
// for screen readers), Tab shows each control it reaches, also coming from outside the area, a
// click never scrolls, and the scroll keys that no control takes scroll the area from anywhere in
// its window.
#include "support/tabstops.h"
#include "ui/pagescroll.h"
#include "ui/sheetframe.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace wm {
namespace {

// A sheet as the screens build one: a Close button above a scrolling column (a button, a long
// text, a field and a button at its end), and a Done button and a number below.
class ScrollingSheet : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto *column = new QVBoxLayout(&window);
        close = new QPushButton(QStringLiteral("Close"));
        column->addWidget(close);
        area = new QScrollArea;
        PageScroll::install(area);
        area->setWidgetResizable(true);
        auto *content = new QWidget;
        auto *inside = new QVBoxLayout(content);
        top = new QPushButton(QStringLiteral("Top"));
        inside->addWidget(top);
        auto *text = new QLabel(QStringLiteral("A long text.\n").repeated(80));
        inside->addWidget(text);
        field = new QLineEdit;
        field->setAccessibleName(QStringLiteral("Name"));
        inside->addWidget(field);
        end = new QPushButton(QStringLiteral("End"));
        inside->addWidget(end);
        area->setWidget(content);
        column->addWidget(area, 1);
        done = new QPushButton(QStringLiteral("Done"));
        column->addWidget(done);
        number = new QSpinBox;
        number->setAccessibleName(QStringLiteral("Number"));
        column->addWidget(number);
        window.resize(320, 260);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QScrollBar *bar() const { return area->verticalScrollBar(); }

    // Whether the whole of `widget` lies in the area's visible part.
    bool shows(QWidget *widget) const
    {
        const QRect place(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size());
        return area->viewport()->rect().contains(place);
    }

    // Presses `key` where the keyboard is; returns where it is then.
    static QWidget *press(Qt::Key key)
    {
        QTest::keyClick(QApplication::focusWidget(), key);
        return QApplication::focusWidget();
    }

    QWidget window;
    QPushButton *close = nullptr;
    QScrollArea *area = nullptr;
    QPushButton *top = nullptr;
    QLineEdit *field = nullptr;
    QPushButton *end = nullptr;
    QPushButton *done = nullptr;
    QSpinBox *number = nullptr;
};

TEST_F(ScrollingSheet, TabGoesFromControlToControlAndShowsEachOne)
{
    EXPECT_EQ(test::namelessFillerStops(&window), "");

    close->setFocus(Qt::TabFocusReason);
    const QList<QWidget *> order{top, field, end, done, number, close};
    for (QWidget *expected : order) {
        QWidget *now = press(Qt::Key_Tab);
        ASSERT_EQ(now, expected) << now->metaObject()->className();
        if (area->widget()->isAncestorOf(now)) {
            EXPECT_TRUE(shows(now)) << now->metaObject()->className();
        }
    }

    // Into the area from below: its last control is shown; from above, its first again.
    EXPECT_EQ(press(Qt::Key_Backtab), number);
    EXPECT_EQ(press(Qt::Key_Backtab), done);
    bar()->setValue(bar()->minimum());
    EXPECT_EQ(press(Qt::Key_Backtab), end);
    EXPECT_TRUE(shows(end));
    EXPECT_EQ(press(Qt::Key_Tab), done);
    EXPECT_EQ(press(Qt::Key_Tab), number);
    EXPECT_EQ(press(Qt::Key_Tab), close);
    EXPECT_EQ(press(Qt::Key_Tab), top);
    EXPECT_TRUE(shows(top));

    // A click on the end button while only its top shows: no scroll under the pointer, and the
    // click lands.
    close->setFocus(Qt::TabFocusReason);
    const int partly = end->mapTo(area->widget(), QPoint(0, 0)).y() - area->viewport()->height() +
                       end->height() / 2;
    bar()->setValue(partly);
    ASSERT_FALSE(shows(end));
    QSignalSpy clicked(end, &QPushButton::clicked);
    const QPoint spot = end->mapTo(&window, QPoint(end->width() / 2, end->height() / 4));
    QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, spot);
    EXPECT_EQ(bar()->value(), partly);
    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, spot);
    EXPECT_EQ(clicked.count(), 1);
}

// The page stays where the wheel left it when its window gets the keyboard back, from another
// program's window or from a sheet of its own, with the keyboard on a control near its top,
// reached by Tab or by a click; the keyboard moving within the window still shows its control.
TEST_F(ScrollingSheet, TheWindowGettingTheKeyboardBackLeavesThePageWhereItWas)
{
    const auto click = [this](QWidget *widget) {
        const QPoint spot = widget->mapTo(&window, widget->rect().center());
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, spot);
    };
    QWidget other;
    other.resize(200, 100);
    QDialog sheet(&window);
    for (const char *reached : {"Tab", "click"}) {
        for (QWidget *from : {static_cast<QWidget *>(&other), static_cast<QWidget *>(&sheet)}) {
            SCOPED_TRACE(testing::Message() << "reached by " << reached << ", back from "
                                            << (from == &other ? "another window" : "a sheet"));
            bar()->setValue(bar()->minimum());
            if (QByteArray(reached) == "Tab") {
                close->setFocus(Qt::TabFocusReason);
                ASSERT_EQ(press(Qt::Key_Tab), top);
            } else {
                click(top);
                ASSERT_EQ(QApplication::focusWidget(), top);
            }
            bar()->setValue(bar()->maximum()); // the wheel, down to the end
            from->show();
            from->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(from));
            from->hide();
            window.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            EXPECT_EQ(QApplication::focusWidget(), top);
            EXPECT_EQ(bar()->value(), bar()->maximum());
        }
    }
    // Moving the keyboard to the top control from the window's own Close button shows it.
    close->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(press(Qt::Key_Tab), top);
    EXPECT_TRUE(shows(top));
}

TEST_F(ScrollingSheet, ScrollKeysThatNoControlTakesScrollTheAreaFromAnywhereInItsWindow)
{
    ASSERT_GT(bar()->maximum(), bar()->pageStep());
    const struct {
        Qt::Key key;
        int moves;
    } keys[] = {
        {Qt::Key_PageDown, bar()->pageStep()},
        {Qt::Key_PageUp, -bar()->pageStep()},
        {Qt::Key_Down, bar()->singleStep()},
        {Qt::Key_Up, -bar()->singleStep()},
    };
    // Outside the area (a button, which leaves the page keys) and inside it (a field, which
    // leaves them all).
    for (QWidget *from : {static_cast<QWidget *>(close), static_cast<QWidget *>(field)}) {
        from->setFocus(Qt::TabFocusReason);
        bar()->setValue(bar()->pageStep());
        for (const auto &k : keys) {
            if (from == close && (k.key == Qt::Key_Up || k.key == Qt::Key_Down))
                continue; // a button's arrows move the focus
            const int before = bar()->value();
            press(k.key);
            EXPECT_EQ(bar()->value(), before + k.moves)
                << from->metaObject()->className() << " key " << k.key;
            EXPECT_EQ(QApplication::focusWidget(), from);
        }
    }

    // A control that takes a key keeps it.
    number->setFocus(Qt::TabFocusReason);
    const int before = bar()->value();
    press(Qt::Key_Up);
    EXPECT_EQ(number->value(), 1);
    EXPECT_EQ(bar()->value(), before);
}

// A sheet whose only stop is its Close button above a long text, alone (as the Help sheet is
// built) and in the frame most sheets get (as Sign In/Register is): from Close, Up, Down, Page Up
// and Page Down scroll the text, as the Close button has nowhere else to take them.
TEST(OnlyStop, ScrollKeysFromTheCloseButtonScrollThePage)
{
    for (const bool framed : {false, true}) {
        SCOPED_TRACE(framed ? "framed" : "plain");
        QWidget parent;
        parent.resize(600, 600);
        parent.show();
        auto *sheet = new QDialog(&parent);
        sheet->setAttribute(Qt::WA_DeleteOnClose, false);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        auto *close = new QPushButton(QStringLiteral("Close"));
        column->addWidget(close);
        auto *area = new QScrollArea;
        PageScroll::install(area);
        area->setWidgetResizable(true);
        area->setFixedHeight(200);
        area->setWidget(new QLabel(QStringLiteral("A long text.\n").repeated(80)));
        column->addWidget(area);
        if (framed) {
            SheetFrame::install(*sheet, content);
        } else {
            auto *layout = new QVBoxLayout(sheet);
            layout->addWidget(content);
        }
        sheet->show();
        sheet->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
        close->setFocus(Qt::TabFocusReason);
        QScrollBar *bar = area->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 3 * bar->singleStep() + bar->pageStep());

        QList<int> downs;
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(close, Qt::Key_Down);
            downs << bar->value();
        }
        const int step = bar->singleStep();
        EXPECT_EQ(downs, (QList<int>{step, 2 * step, 3 * step}));
        QTest::keyClick(close, Qt::Key_Up);
        EXPECT_EQ(bar->value(), 2 * step);
        QTest::keyClick(close, Qt::Key_PageDown);
        EXPECT_EQ(bar->value(), 2 * step + bar->pageStep());
        QTest::keyClick(close, Qt::Key_PageUp);
        EXPECT_EQ(bar->value(), 2 * step);
        EXPECT_EQ(QApplication::focusWidget(), close);
        delete sheet;
    }
}

} // namespace
} // namespace wm
