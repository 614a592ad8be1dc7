#include "ui/sheetframe.h"
#include "ui/windowfit.h"

#include "support/testhelpers.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace wm {
namespace {

// Windows under the test session's window manager, which puts its real frame around them once
// they are mapped: a place that fits with that frame comes back exactly, one that does not is
// moved inside the screen's area, and a sheet taller than the screen ends up inside it with its
// title bar on the screen.
class WindowFitFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the X11 test session with a window manager";
        qApp->installEventFilter(&m_fitter);
        available = QGuiApplication::primaryScreen()->availableGeometry();
        // The frame the window manager draws, read off a small window in the middle.
        QWidget probe;
        probe.setGeometry(QRect(available.center(), QSize(200, 120)));
        probe.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&probe));
        test::spinUntil([&] { return !probe.windowHandle()->frameMargins().isNull(); }, 10'000);
        frame = probe.windowHandle()->frameMargins();
        if (frame.isNull())
            GTEST_SKIP() << "no window manager frames the windows";
    }

    void TearDown() override { qApp->removeEventFilter(&m_fitter); }

    // Shows `window` and waits until the window manager has framed it and the fit is done.
    static void showFramed(QWidget &window)
    {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        test::spinUntil([&] { return !window.windowHandle()->frameMargins().isNull(); }, 10'000);
        // A move the fit asks for reaches the window through the window manager.
        QTest::qWait(300);
    }

    // Where the window manager put `window` with its frame, as the platform window reads it again
    // from the X server whenever the frame may have changed. The widget's own frameGeometry()
    // keeps the frame it read until the window next moves or resizes: a window the window manager
    // left at the place asked for kept a frame read while it was still being taken in (nothing
    // left of and above it), and so seemed to reach past the screen's bottom.
    static QRect framed(const QWidget &window) { return window.windowHandle()->frameGeometry(); }

    QRect available;
    QMargins frame;

private:
    WindowFitter m_fitter;
};

TEST_F(WindowFitFrame, APlaceThatFitsComesBackExactlyOneThatDoesNotIsMovedIn)
{
    const QPoint corner = available.topLeft() + QPoint(frame.left(), frame.top());
    const QSize filling(available.width() - frame.left() - frame.right(),
                        available.height() - frame.top() - frame.bottom());
    struct Case {
        const char *name;
        QRect placed;
        bool stays;
    };
    const Case cases[] = {
        {"just below the top left corner", QRect(corner, QSize(900, 600)), true},
        {"filling the area", QRect(corner, filling), true},
        {"the title bar above the area",
         QRect(available.topLeft() + QPoint(40, 0), QSize(900, 600)), false},
        {"as large as the whole area", available, false},
        {"past the lower right corner",
         QRect(available.bottomRight() - QPoint(500, 300), QSize(900, 600)), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.setWindowTitle(QString::fromLatin1(c.name));
        window.setGeometry(c.placed);
        showFramed(window);
        test::spinUntil([&] { return available.contains(framed(window)); }, 5000);
        EXPECT_TRUE(available.contains(framed(window)))
            << framed(window).x() << "," << framed(window).y() << " " << framed(window).width()
            << "x" << framed(window).height();
        if (c.stays)
            EXPECT_EQ(window.geometry(), c.placed);
        else
            EXPECT_NE(window.geometry(), c.placed);
    }
}

TEST_F(WindowFitFrame, ASheetTallerThanTheScreenOpensInsideItWithEveryButtonReachable)
{
    QWidget parent;
    parent.setWindowTitle(QStringLiteral("parent"));
    parent.setGeometry(QRect(available.topLeft() + QPoint(frame.left() + 100, frame.top() + 100),
                             QSize(900, 600)));
    showFramed(parent);

    auto *sheet = new QDialog(&parent);
    sheet->setWindowTitle(QStringLiteral("sheet"));
    auto *content = new QWidget(sheet);
    content->setFixedWidth(430);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(30, 30, 30, 30);
    auto *first = new QPushButton(QStringLiteral("First"), content);
    column->addWidget(first);
    for (int i = 0; i < 60; ++i)
        column->addWidget(new QLabel(QStringLiteral("Line %1").arg(i), content));
    auto *last = new QPushButton(QStringLiteral("Last"), content);
    column->addWidget(last);
    ASSERT_GT(content->sizeHint().height(), available.height());
    SheetFrame::install(*sheet, content);
    sheet->open();
    showFramed(*sheet);
    test::spinUntil([&] { return available.contains(framed(*sheet)); }, 5000);

    // Inside the area, title bar and all, as tall as the area holds.
    EXPECT_TRUE(available.contains(framed(*sheet)));
    EXPECT_GE(framed(*sheet).top(), available.top());
    EXPECT_EQ(framed(*sheet).height(), available.height());
    // The first button is in view; the last one once scrolled to.
    for (QPushButton *button : {first, last}) {
        auto *area = sheet->findChild<QScrollArea *>();
        ASSERT_NE(area, nullptr);
        if (button == last) {
            QScrollBar *bar = nullptr;
            for (QScrollBar *each : area->findChildren<QScrollBar *>())
                if (each->isVisible())
                    bar = each;
            ASSERT_NE(bar, nullptr);
            bar->setValue(bar->maximum());
            QCoreApplication::processEvents();
        }
        const QPoint centre = button->mapTo(sheet, button->rect().center());
        EXPECT_TRUE(sheet->rect().contains(centre)) << button->text().toStdString();
        EXPECT_EQ(sheet->childAt(centre), button) << button->text().toStdString();
    }
    sheet->done(QDialog::Accepted);
}

} // namespace
} // namespace wm
