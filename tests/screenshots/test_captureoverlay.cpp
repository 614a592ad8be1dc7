// The capture program's overlay, offscreen: a dragged band gives a picture of the drag's size
// cut from the frozen screen, the topmost window under the pointer is taken in window mode,
// Escape and the right button cancel; renders of both modes under test-output/screenshots.
#include "screenshots/capture/captureoverlay.h"
#include "support/renderpng.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace wm::test {
namespace {

// The grey panel spans x 100–399 and y 80–279. The orange panel, drawn later, spans x 250–649 and
// y 180–429 and covers the grey where the two overlap.
QImage frozenScreen()
{
    QImage screen(800, 500, QImage::Format_RGB32);
    screen.fill(QColor(40, 90, 140));
    QPainter painter(&screen);
    painter.fillRect(QRect(100, 80, 300, 200), QColor(230, 230, 230));
    painter.fillRect(QRect(250, 180, 400, 250), QColor(250, 200, 90));
    return screen;
}

TEST(CaptureOverlay, ADraggedBandGivesThePictureUnderIt)
{
    CaptureOverlay overlay(CaptureOverlay::Mode::region, frozenScreen(), {});
    overlay.setGeometry(0, 0, 800, 500);
    QSignalSpy chosen(&overlay, &CaptureOverlay::chosen);
    // The drag runs from bottom right to top left, yet the chosen rectangle comes out normalised
    // to (100,100) with size 300×200.
    QTest::mousePress(&overlay, Qt::LeftButton, {}, QPoint(400, 300));
    QTest::mouseMove(&overlay, QPoint(200, 200));
    QTest::mouseRelease(&overlay, Qt::LeftButton, {}, QPoint(100, 100));
    ASSERT_EQ(chosen.count(), 1);
    const QRect area = chosen.first().first().toRect();
    EXPECT_EQ(area, QRect(100, 100, 300, 200));
    const QImage picture = overlay.crop(area);
    EXPECT_EQ(picture.size(), QSize(300, 200));
    // (100,100) lies only in the grey panel; the far corner, screen point (399,299), lies in the
    // orange one.
    EXPECT_EQ(picture.pixelColor(0, 0), QColor(230, 230, 230));
    EXPECT_EQ(picture.pixelColor(299, 199), QColor(250, 200, 90));
}

TEST(CaptureOverlay, AClickWithoutDragChoosesNothing)
{
    CaptureOverlay overlay(CaptureOverlay::Mode::region, frozenScreen(), {});
    overlay.setGeometry(0, 0, 800, 500);
    QSignalSpy chosen(&overlay, &CaptureOverlay::chosen);
    // Press and release at one point make no band, so nothing is chosen and no selection remains.
    QTest::mouseClick(&overlay, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(chosen.count(), 0);
    EXPECT_FALSE(overlay.selection().has_value());
}

TEST(CaptureOverlay, WindowModeTakesTheTopmostWindowUnderThePointer)
{
    // Bottom to top; the last one reaches past the screen's edge and is clipped.
    CaptureOverlay overlay(CaptureOverlay::Mode::window, frozenScreen(),
                           {QRect(100, 80, 300, 200), QRect(250, 180, 600, 250)});
    overlay.setGeometry(0, 0, 800, 500);
    QSignalSpy chosen(&overlay, &CaptureOverlay::chosen);
    // (300,200) lies in both windows and the later one wins. Its right edge at 850 is clipped to
    // the screen's 800, leaving width 550. (120,90) lies only in the first window.
    QTest::mouseClick(&overlay, Qt::LeftButton, {}, QPoint(300, 200));
    QTest::mouseClick(&overlay, Qt::LeftButton, {}, QPoint(120, 90));
    QTest::mouseClick(&overlay, Qt::LeftButton, {}, QPoint(20, 20)); // the desktop: nothing
    ASSERT_EQ(chosen.count(), 2);
    EXPECT_EQ(chosen.at(0).first().toRect(), QRect(250, 180, 550, 250));
    EXPECT_EQ(chosen.at(1).first().toRect(), QRect(100, 80, 300, 200));
}

TEST(CaptureOverlay, EscapeAndTheRightButtonCancel)
{
    for (const CaptureOverlay::Mode mode : {CaptureOverlay::Mode::region, CaptureOverlay::Mode::window}) {
        CaptureOverlay overlay(mode, frozenScreen(), {QRect(100, 80, 300, 200)});
        overlay.setGeometry(0, 0, 800, 500);
        QSignalSpy cancelled(&overlay, &CaptureOverlay::cancelled);
        QSignalSpy chosen(&overlay, &CaptureOverlay::chosen);
        // Escape and the right button each cancel once, so two cancels are counted per mode, each
        // on a fresh overlay.
        QTest::keyClick(&overlay, Qt::Key_Escape);
        QTest::mouseClick(&overlay, Qt::RightButton, {}, QPoint(120, 90));
        EXPECT_EQ(cancelled.count(), 2);
        EXPECT_EQ(chosen.count(), 0);
    }
}

TEST(CaptureOverlay, RendersTheBandAndTheHighlightedWindow)
{
    const struct {
        CaptureOverlay::Mode mode;
        QRect selection;
        const char *file;
    } cases[] = {
        {CaptureOverlay::Mode::region, QRect(180, 120, 360, 220), "capture-region-overlay.png"},
        {CaptureOverlay::Mode::window, QRect(250, 180, 400, 250), "capture-window-overlay.png"},
    };
    for (const auto &c : cases) {
        CaptureOverlay overlay(c.mode, frozenScreen(), {c.selection});
        overlay.setGeometry(0, 0, 800, 500);
        // The selection is set directly, without any pointer input, before the overlay is grabbed.
        overlay.setSelection(c.selection);
        const QImage image = overlay.grab().toImage();
        const QString path = renderOutputPath(QStringLiteral("screenshots"), QLatin1String(c.file));
        ASSERT_TRUE(image.save(path));
        // Inside the selection the screen shows as it is; outside it is dimmed.
        EXPECT_EQ(image.pixelColor(c.selection.center()), frozenScreen().pixelColor(c.selection.center()));
        EXPECT_NE(image.pixelColor(20, 20), frozenScreen().pixelColor(20, 20));
    }
}

} // namespace
} // namespace wm::test
