#include "ui/windowfit.h"

#include "support/testhelpers.h"
#include "ui/sheetframe.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <cmath>
#include <gtest/gtest.h>

namespace wm {
namespace {

// A screen's area for windows in the toolkit's units: its pixels divided by the scale factor,
// less the desktop's own panels.
QRect logicalArea(QSize pixels, qreal scale, QPoint origin = {}, QMargins panels = {})
{
    const QSize size(int(std::floor(pixels.width() / scale)),
                     int(std::floor(pixels.height() / scale)));
    return QRect(origin, size).marginsRemoved(panels);
}

TEST(WindowFit, FittedGeometryOverScreensAndScaleFactors)
{
    const QMargins titled(4, 28, 4, 4);
    const QSize mainMinimum(820, 570);
    const auto centred = [](QSize size, const QRect &area) {
        QRect frame(QPoint(), size);
        frame.moveCenter(area.center());
        return frame;
    };
    struct Case {
        const char *name;
        QRect available;
        QRect requested;
        QMargins frame;
        QSize minimum;
        QRect expected;
    };
    const QRect fullHD = logicalArea({1920, 1080}, 1.0);
    const QRect laptop = logicalArea({1600, 1000}, 1.5); // 1066 × 666
    const QRect small = logicalArea({1280, 800}, 1.25);  // 1024 × 640
    const QRect tiny = logicalArea({1366, 768}, 2.0);    // 683 × 384
    const QRect second = logicalArea({1280, 1024}, 1.0, {1920, 0}, {0, 32, 0, 0});
    const Case cases[] = {
        {"the main window on a large screen stays as asked", fullHD, centred({1010, 690}, fullHD),
         titled, mainMinimum, centred({1010, 690}, fullHD)},
        {"1.5 on 1600 x 1000: shorter, title bar on the screen", laptop,
         centred({1010, 690}, laptop), titled, mainMinimum, QRect(28, 28, 1010, 634)},
        {"1.25 on 1280 x 800: shorter, still centred across", small, centred({1010, 690}, small),
         titled, mainMinimum, QRect(7, 28, 1010, 608)},
        {"2 on 1366 x 768: the minimum gives way to the screen", tiny, centred({1010, 690}, tiny),
         titled, mainMinimum, QRect(4, 28, 675, 352)},
        {"past the lower right corner: moved back in",
         fullHD,
         QRect(1500, 900, 400, 300),
         titled,
         {},
         QRect(1500, 776, 400, 300)},
        {"above and left of a second screen with a top panel: moved in below the panel", second,
         QRect(0, 0, 1040, 740), titled, QSize(760, 540), QRect(1924, 60, 1040, 740)},
        {"the editor at 1.5 on 1600 x 1000", laptop, centred({1040, 740}, laptop), titled,
         QSize(760, 540), QRect(13, 28, 1040, 634)},
        {"a frameless panel that fits is left alone",
         laptop,
         QRect(600, 100, 400, 520),
         {},
         {},
         QRect(600, 100, 400, 520)},
        {"a frameless panel taller than the screen",
         tiny,
         QRect(100, 0, 400, 520),
         {},
         {},
         QRect(100, 0, 400, 384)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QRect result = WindowFit::fitted(c.requested, c.frame, c.minimum, c.available);
        EXPECT_EQ(result, c.expected);
        EXPECT_TRUE(c.available.contains(result.marginsAdded(c.frame)));
        // Fitting what already fits changes nothing.
        EXPECT_EQ(WindowFit::fitted(result, c.frame, c.minimum, c.available), result);
    }
    // Nothing known about the screen: the window stays as asked.
    EXPECT_EQ(WindowFit::fitted(QRect(-50, -50, 3000, 2000), titled, mainMinimum, QRect()),
              QRect(-50, -50, 3000, 2000));
}

// The fitter on the application: a window larger than the screen, with a minimum the screen
// cannot hold, opens inside the screen's area; sizes the user gives it later are left alone.
TEST(WindowFit, AWindowOpensInsideItsScreenAndIsLeftAloneAfterwards)
{
    WindowFitter fitter;
    qApp->installEventFilter(&fitter);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    window.setMinimumSize(available.size() + QSize(20, 20));
    window.setGeometry(
        QRect(available.topLeft() - QPoint(30, 30), available.size() + QSize(200, 100)));
    window.show();
    // With its frame (the platform's, or the guess before the window manager has framed it).
    EXPECT_TRUE(available.contains(window.frameGeometry()));
    EXPECT_GT(window.geometry().top(), available.top());
    EXPECT_LE(window.minimumWidth(), available.width());
    EXPECT_LE(window.minimumHeight(), available.height());

    // Moved partly off the screen and resized by the user, hidden and shown again: as the user
    // left it.
    const QRect chosen(available.right() - 100, available.top() + 40, 300, 200);
    window.setMinimumSize(100, 100);
    window.setGeometry(chosen);
    window.hide();
    window.show();
    EXPECT_EQ(window.geometry(), chosen);

    // Popups keep the place their owner gives them.
    QWidget menu(nullptr, Qt::Popup);
    const QRect below(available.right() - 50, available.bottom() - 20, 200, 150);
    menu.setGeometry(below);
    menu.show();
    EXPECT_EQ(menu.geometry(), below);
    qApp->removeEventFilter(&fitter);
}

// A place the program gives a window (the one the user left it at, restored) stays as long as
// the window's client area lies inside the screen's area: before the window manager has framed
// the window its frame is only a guess, and a guess larger than the real frame moved windows
// that fit.
TEST(WindowFit, APlaceThatFitsStaysUntilTheFrameIsKnown)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char *name;
        QRect placed;
        bool stays;
    };
    const Case cases[] = {
        {"a window below a thin frame's title bar",
         QRect(available.topLeft() + QPoint(1, 20), QSize(400, 300)), true},
        {"a window filling the area within a thin frame",
         QRect(available.topLeft() + QPoint(1, 20), available.size() - QSize(2, 25)), true},
        {"a window whose client area starts above the area",
         QRect(available.topLeft() - QPoint(0, 10), QSize(400, 300)), false},
        {"a window wider than the area",
         QRect(available.topLeft(), available.size() + QSize(40, 0)), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.setGeometry(c.placed);
        WindowFitter::fit(&window);
        if (c.stays) {
            EXPECT_EQ(window.geometry(), c.placed);
        } else {
            EXPECT_NE(window.geometry(), c.placed);
            EXPECT_TRUE(available.contains(window.geometry()));
            EXPECT_GT(window.geometry().top(), available.top());
        }
    }
}

// A sheet whose content is taller than its screen has room for is as tall as the room and its
// content scrolls: the button at its end can be scrolled to and clicked. Where the content fits,
// the sheet is as large as the content and nothing scrolls.
TEST(WindowFit, ASheetTallerThanItsScreenScrollsToEveryButton)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget parent;
    parent.setGeometry(available.adjusted(40, 60, -40, -40));
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    for (const int rows : {3, 40}) {
        SCOPED_TRACE(rows);
        auto *sheet = new QDialog(&parent);
        auto *content = new QWidget(sheet);
        content->setFixedWidth(420);
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(28, 28, 28, 28);
        for (int i = 0; i < rows; ++i)
            column->addWidget(new QLabel(QStringLiteral("Row %1").arg(i), content));
        auto *last = new QPushButton(QStringLiteral("Done"), content);
        column->addWidget(last);
        const int needed = content->sizeHint().height();
        SheetFrame::install(*sheet, content);
        QSignalSpy clicked(last, &QPushButton::clicked);
        sheet->open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        QCoreApplication::processEvents();

        const QSize room = WindowFitter::room(sheet);
        auto *area = sheet->findChild<QScrollArea *>();
        ASSERT_NE(area, nullptr);
        const bool scrolls = needed > room.height();
        test::spinUntil([&] { return sheet->height() == std::min(needed, room.height()); }, 2000);
        EXPECT_EQ(sheet->height(), std::min(needed, room.height()));
        EXPECT_EQ(sheet->width(), 420);
        EXPECT_LE(sheet->minimumHeight(), room.height());
        EXPECT_EQ(area->verticalScrollBar()->maximum() > 0, scrolls);
        // The scroll bar the user sees lies over the content's margin, shown only when needed.
        QScrollBar *bar = nullptr;
        for (QScrollBar *each : area->findChildren<QScrollBar *>())
            if (each->isVisible())
                bar = each;
        EXPECT_EQ(bar != nullptr, scrolls);
        if (bar) {
            EXPECT_GE(bar->mapTo(sheet, QPoint()).x(), 420 - 28);
            // Scrolled to the end with the bar, the button is in view.
            bar->setValue(bar->maximum());
            QCoreApplication::processEvents();
        }
        const QPoint centre = last->mapTo(sheet, last->rect().center());
        ASSERT_TRUE(sheet->rect().contains(centre));
        EXPECT_EQ(sheet->childAt(centre), last);
        QTest::mouseClick(last, Qt::LeftButton);
        EXPECT_EQ(clicked.count(), 1);
        sheet->done(QDialog::Accepted);
        QCoreApplication::processEvents();
    }
}

} // namespace
} // namespace wm
