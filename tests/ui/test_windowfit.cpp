#include "ui/windowfit.h"

#include <QApplication>
#include <QScreen>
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

} // namespace
} // namespace wm
