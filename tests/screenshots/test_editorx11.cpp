// The real editor window on a display, driven by xdotool as a user would: a pen stroke and a
// rectangle, one undo, a crop applied; Ctrl+C onto the real clipboard, read back with xclip.
#include "core/localizedtext.h"
#include "platform/preferences.h"
#include "platform/qtpasteboard.h"
#include "screenshotfixture.h"
#include "screenshots/screenshoteditormodel.h"
#include "screenshots/screenshotrenderer.h"
#include "screenshots/ui/screenshotcanvas.h"
#include "screenshots/ui/screenshotcontrols.h"
#include "screenshots/ui/screenshoteditorview.h"
#include "screenshots/ui/screenshoteditorwindow.h"
#include "support/testhelpers.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace wm;

namespace {

// Runs one xdotool command line; the events reach the window when the loop runs next.
void xdotool(const QStringList &arguments)
{
    // QProcess::execute returns xdotool's exit code. Any non-zero code fails the test and prints
    // the command.
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0)
        << arguments.join(' ').toStdString();
}

QStringList at(QPoint point)
{
    // xdotool takes global screen coordinates, so callers map widget points with mapToGlobal
    // first.
    return {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())};
}

void click(QWidget *widget)
{
    ASSERT_NE(widget, nullptr);
    // Moves to the widget's centre on screen and clicks button 1 there.
    xdotool(at(widget->mapToGlobal(widget->rect().center())) + QStringList{"click", "1"});
}

void drag(QWidget *canvas, QList<QPointF> fractions)
{
    // Turns canvas fractions into global points: on a 500×300 canvas, (0.2, 0.3) becomes (100, 90)
    // before mapping.
    const auto global = [&](QPointF f) {
        return canvas->mapToGlobal(
            QPoint(int(f.x() * canvas->width()), int(f.y() * canvas->height())));
    };
    // A single xdotool run presses at the first point, moves through the others with 50 ms pauses
    // between steps, and releases at the last point.
    QStringList command = at(global(fractions.first())) + QStringList{"mousedown", "1"};
    for (qsizetype i = 1; i < fractions.size(); ++i)
        command += at(global(fractions[i])) + QStringList{"sleep", "0.05"};
    command += QStringList{"mouseup", "1"};
    xdotool(command);
}

template <typename Button> Button *findButton(QWidget &root, const QString &name)
{
    // The template lets a caller ask for a specific button class, such as QPushButton below.
    for (Button *button : root.findChildren<Button *>())
        if (button->accessibleName() == name || button->text() == name)
            return button;
    return nullptr;
}

bool hasColor(const QImage &image, QColor color)
{
    // Stops at the first pixel within a tolerance of 12 of the colour. Scanning every pixel keeps
    // thin strokes from being missed.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (test::near(image.pixelColor(x, y), color, 12))
                return true;
    return false;
}

} // namespace

TEST(EditorOnDisplay, DrawUndoAndCropWithTheMouse)
{
    // Runs only in the prepared display session with xdotool installed; otherwise the test is
    // skipped.
    if (!qEnvironmentVariableIsSet("WM_TEST_SESSION") ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs the test session's display and xdotool";

    auto dir = test::makeTempDir();
    auto preferences = std::make_shared<Preferences>(dir->filePath("defaults.conf"));
    const QString path = test::writeImage(test::filled(800, 500), dir->filePath("shot.png"));
    ScreenshotEditorWindow window(path, {}, preferences);
    window.move(40, 40);
    window.show();
    window.activateWindow();
    // Mouse events from xdotool reach the window only after it is exposed on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60'000));
    ScreenshotEditorModel &model = window.model();
    ASSERT_TRUE(test::spinUntil([&] { return !model.preview().isNull(); }));
    QWidget *canvas = window.view().canvasArea()->canvas();

    // A pen stroke in coral.
    click(findButton<QAbstractButton>(window, tr8("画笔")));
    ASSERT_TRUE(test::spinUntil([&] { return model.tool() == ScreenshotTool::pen; }));
    // The pen keeps the model's starting ink, coral, as the start-value test shows.
    drag(canvas, {{0.2, 0.3}, {0.25, 0.4}, {0.3, 0.35}, {0.35, 0.45}});
    ASSERT_TRUE(test::spinUntil([&] { return model.edits().annotations.size() == 1; }));

    // A rectangle in blue, then undone.
    click(findButton<QAbstractButton>(window, tr8("矩形")));
    // Choosing the blue ink after the rectangle tool lets the preview check below tell the undone
    // rectangle apart from the stroke.
    click(findButton<QAbstractButton>(window, tr8("天蓝")));
    ASSERT_TRUE(test::spinUntil([&] {
        return model.tool() == ScreenshotTool::rectangle && model.ink() == ScreenshotInk::blue;
    }));
    drag(canvas, {{0.5, 0.2}, {0.6, 0.3}, {0.7, 0.5}});
    ASSERT_TRUE(test::spinUntil([&] { return model.edits().annotations.size() == 2; }));
    // Undo removes the rectangle, leaving only the pen stroke.
    click(findButton<QAbstractButton>(window, tr8("撤销")));
    ASSERT_TRUE(test::spinUntil([&] { return model.edits().annotations.size() == 1; }));

    // A crop around the stroke.
    click(findButton<QAbstractButton>(window, tr8("裁剪")));
    ASSERT_TRUE(test::spinUntil([&] { return model.tool() == ScreenshotTool::crop; }));
    // The crop draft spans from the first to the last point, (0.1, 0.2) to (0.5, 0.6) of the
    // canvas.
    drag(canvas, {{0.1, 0.2}, {0.3, 0.4}, {0.5, 0.6}});
    ASSERT_TRUE(test::spinUntil([&] { return model.cropDraft().has_value(); }));
    QSignalSpy previews(&model, &ScreenshotEditorModel::previewChanged);
    QPushButton *apply = findButton<QPushButton>(window, tr8("应用裁剪"));
    // The apply button is looked up first and clicked only once it is visible.
    ASSERT_TRUE(test::spinUntil([&] { return apply->isVisible(); }));
    click(apply);
    // A crop other than the full picture shows that applying it reached the edit state.
    ASSERT_TRUE(test::spinUntil([&] { return model.edits().crop != QRectF(0, 0, 1, 1); }));
    ASSERT_TRUE(test::spinUntil([&] { return previews.count() > 0; }));

    const QSize cropped = model.cropPixelSize();
    // Only bounds are checked, since the crop's size in source pixels depends on how the picture
    // fits the canvas.
    EXPECT_LT(cropped.width(), 800);
    EXPECT_GT(cropped.width(), 300);
    // The expected label reads width × height followed by "px", for example "320 × 160 px".
    const QString expected = QString::number(cropped.width()) + QStringLiteral(" × ") +
                             QString::number(cropped.height()) + QStringLiteral(" px");
    bool shown = false;
    for (QLabel *label : window.findChildren<QLabel *>())
        shown = shown || (label->isVisible() && label->text() == expected);
    EXPECT_TRUE(shown) << expected.toStdString();
    // After the crop is applied, the zoom is back at 1.
    EXPECT_EQ(model.zoom(), 1.0);

    // One stroke: the coral pen is in the picture, the undone blue rectangle is not.
    const QImage preview = model.preview();
    // The preview has exactly the cropped size in source pixels.
    EXPECT_EQ(preview.size(), cropped);
    EXPECT_TRUE(hasColor(preview, ScreenshotInks::color(ScreenshotInk::coral)));
    EXPECT_FALSE(hasColor(preview, ScreenshotInks::color(ScreenshotInk::blue)));
    window.close();
}

namespace {

// Runs xclip while our loop keeps serving the clipboard, and returns what it printed.
QByteArray xclipOutput(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xclip"), arguments);
    // Polling instead of waitForFinished keeps the event loop running, so xclip's requests get
    // answered. The spin's result is ignored, and whatever xclip printed by then is returned.
    test::spinUntil([&] { return process.state() == QProcess::NotRunning; });
    return process.readAllStandardOutput();
}

class EditorClipboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet("WM_TEST_SESSION") ||
            QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
            GTEST_SKIP() << "needs the test session's display, xdotool and xclip";
        m_dir = test::makeTempDir();
        auto preferences = std::make_shared<Preferences>(m_dir->filePath("defaults.conf"));
        const QString path = test::writeImage(test::filled(600, 400), m_dir->filePath("shot.png"));
        m_window = std::make_unique<ScreenshotEditorWindow>(path, QString(), preferences);
        // A real QtPasteboard is used here, so the copy reaches the display's clipboard.
        m_window->setExportServices({&m_pasteboard, nullptr, {}, {}, m_dir->path()});
        m_window->move(40, 40);
        m_window->show();
        m_window->activateWindow();
        // Ctrl+C sent through xdotool goes to the active window, so the test waits until this
        // window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get(), 60'000));
        ScreenshotEditorModel &model = m_window->model();
        ASSERT_TRUE(test::spinUntil(
            [&] { return model.source().has_value() && model.editorWindow() == m_window.get(); }));
        ScreenshotEditState edits;
        edits.crop = QRectF(0, 0, 0.5, 0.25); // 300 × 100
        model.commitEdit(edits);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QtPasteboard m_pasteboard;
    std::unique_ptr<ScreenshotEditorWindow> m_window;
};

} // namespace

TEST_F(EditorClipboard, CtrlCPutsOnlyThePngOnTheClipboard)
{
    ScreenshotEditorModel &model = m_window->model();
    // The key press goes to the focused window, which the fixture activated.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")});
    ASSERT_TRUE(test::spinUntil([&] { return model.notice() == tr8("截图已复制"); }));

    // TARGETS lists the formats the clipboard owner offers, one per line.
    QStringList targets =
        QString::fromUtf8(xclipOutput({"-o", "-selection", "clipboard", "-t", "TARGETS"}))
            .split('\n', Qt::SkipEmptyParts);
    // These are entries a clipboard owner lists for the protocol itself. With them removed, only
    // the image formats remain.
    for (const char *own : {"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS"})
        targets.removeAll(QString::fromLatin1(own));
    EXPECT_EQ(targets, QStringList{QStringLiteral("image/png")});
    const QImage image =
        QImage::fromData(xclipOutput({"-o", "-selection", "clipboard", "-t", "image/png"}), "PNG");
    // The PNG read back has the committed crop's size.
    EXPECT_EQ(image.size(), QSize(300, 100));
}

TEST_F(EditorClipboard, TextCopiedDuringTheRenderStays)
{
    ScreenshotEditorModel &model = m_window->model();
    std::atomic<bool> held{true};
    // The renderer waits in a pool thread until held is cleared, so the copy stays busy while
    // another program takes the clipboard.
    model.setPngRenderer([&held](const ScreenshotImage &source, const ScreenshotEditState &edits) {
        while (held.load())
            ::usleep(1000);
        return ScreenshotRenderer::pngData(source, edits);
    });
    model.exportImage(ScreenshotExportAction::copy);
    ASSERT_TRUE(model.busy());

    // The change count from before xclip starts lets the test see when xclip has taken the
    // clipboard.
    const qint64 before = m_pasteboard.changeCount();
    QProcess owner; // xclip keeps the text in the foreground until we end it
    owner.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-quiet", "-i"});
    ASSERT_TRUE(owner.waitForStarted(30000));
    owner.write("from xclip");
    owner.closeWriteChannel();
    ASSERT_TRUE(test::spinUntil([&] { return m_pasteboard.changeCount() != before; }));
    // Once the render is released, the copy finds that the clipboard has changed since it began.
    // It keeps the text and reports so instead of writing the picture.
    held = false;
    ASSERT_TRUE(
        test::spinUntil([&] { return model.notice() == tr8("剪贴板已更新，未覆盖现有内容。"); }));
    // The clipboard still holds the text that xclip put there.
    EXPECT_EQ(xclipOutput({"-o", "-selection", "clipboard"}), "from xclip");
    // Killing the process ends xclip's hold on the clipboard, and waiting reaps it before the test
    // ends.
    owner.kill();
    owner.waitForFinished(30000);
}
