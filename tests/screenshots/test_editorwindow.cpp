/*
 * Checks ScreenshotEditorWindow as shown widgets backed by a preferences file in a temporary
 * directory. The tests cover the failure page and its alert, removal of an owned capture folder on
 * close, captures in light and dark appearance, keyboard shortcuts and the point at which the
 * model learns its window. open writes the appearance preference before it builds the window and
 * then shows it at a fixed size. render grabs the window, requires visible content and saves the
 * image to the test render output. Export services are replaced with a fake pasteboard and a
 * counting save dialog, so no real clipboard or dialog is involved.
 */
#include "core/localizedtext.h"
#include "platform/preferences.h"
#include "screenshotfixture.h"
#include "screenshots/screenshoteditormodel.h"
#include "screenshots/ui/screenshotcanvas.h"
#include "screenshots/ui/screenshoteditorview.h"
#include "screenshots/ui/screenshoteditorwindow.h"
#include "support/fakepasteboard.h"
#include "support/renderpng.h"
#include "support/testhelpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace wm;
using test::mark;

namespace {

class EditorWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = test::makeTempDir();
        // The preferences live in the temporary directory, so each test starts from fresh
        // defaults.
        m_preferences = std::make_shared<Preferences>(m_dir->filePath("defaults.conf"));
    }

    std::unique_ptr<ScreenshotEditorWindow> open(const QString &path, const char *appearance,
                                                 const QString &folder = {})
    {
        // Written before the window is constructed, so the new window starts with this appearance.
        m_preferences->setString(QStringLiteral("appearance"), QString::fromUtf8(appearance));
        auto window = std::make_unique<ScreenshotEditorWindow>(path, folder, m_preferences);
        // A fixed size keeps the saved renders comparable between runs.
        window->resize(1040, 740);
        window->show();
        return window;
    }

    static QStackedWidget *content(ScreenshotEditorWindow &window)
    {
        // This is the view's first stacked widget. Index 1 is the page the failure tests expect.
        return window.view().findChild<QStackedWidget *>();
    }

    static QAbstractButton *buttonNamed(ScreenshotEditorWindow &window, const QString &name)
    {
        // Matches either the accessible name or the visible text, and returns the first match or
        // nullptr.
        for (QAbstractButton *button : window.findChildren<QAbstractButton *>())
            if (button->accessibleName() == name || button->text() == name)
                return button;
        return nullptr;
    }

    static void render(ScreenshotEditorWindow &window, const QString &name)
    {
        // Pending layout and paint events are handled first, so the grab shows the current state.
        QApplication::processEvents();
        const QImage image = window.grab().toImage();
        EXPECT_TRUE(test::hasContent(image));
        image.save(test::renderOutputPath(QStringLiteral("screenshots"), name + ".png"));
    }

    QString picture()
    {
        // A pale 900×600 picture with a grey line every 40 rows (y = 0, 40, …, 560), giving the
        // renders some visible structure.
        QImage image = test::filled(900, 600, QColor(236, 240, 246));
        for (int y = 0; y < 600; y += 40)
            for (int x = 0; x < 900; ++x)
                image.setPixel(x, y, qRgb(180, 190, 205));
        return test::writeImage(image, m_dir->filePath("shot.png"));
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::shared_ptr<Preferences> m_preferences;
};

} // namespace

TEST_F(EditorWindow, NoImageShowsTheFailureAlsoAfterTheAlert)
{
    QFile text(m_dir->filePath("notes.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("plain words, not a picture");
    text.close();
    auto window = open(text.fileName(), "light");
    ASSERT_TRUE(test::spinUntil([&] { return window->view().alert() != nullptr; }));
    QMessageBox *alert = window->view().alert();
    EXPECT_EQ(alert->windowTitle(), tr8("截图操作未完成"));
    EXPECT_EQ(alert->informativeText(), tr8("无法打开这张截图。"));
    // While the alert is up, the content shows page 1, the failure page.
    EXPECT_EQ(content(*window)->currentIndex(), 1);
    // With no picture the export buttons are disabled, while the close button stays usable.
    for (const char *name : {"复制", "保存", "分享"})
        EXPECT_FALSE(buttonNamed(*window, tr8(name))->isEnabled()) << name;
    EXPECT_TRUE(buttonNamed(*window, tr8("关闭"))->isEnabled());
    render(*window, QStringLiteral("failed-light"));

    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().first()->text(), tr8("好"));
    alert->buttons().first()->click();
    // Clicking the alert's single button clears the model's issue.
    ASSERT_TRUE(test::spinUntil([&] { return !window->model().issue(); }));
    QApplication::processEvents();
    EXPECT_EQ(content(*window)->currentIndex(), 1); // still the failure, not "opening"
}

TEST_F(EditorWindow, ClosingRemovesTheOwnedFolder)
{
    const QString folder = m_dir->filePath("capture");
    QDir().mkpath(folder);
    const QString path = test::writeImage(test::filled(40, 30), folder + "/shot.png");
    // Passing the capture folder lets the window remove it when it closes.
    auto window = open(path, "light", folder);
    ASSERT_TRUE(test::spinUntil([&] { return window->model().source().has_value(); }));
    // Hiding (minimising) neither tears down nor opens again.
    window->hide();
    EXPECT_TRUE(window->model().visible());
    window->show();
    buttonNamed(*window, tr8("关闭"))->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->model().visible());
    // Closing removed the capture folder together with the file inside it.
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(EditorWindow, RendersInLightAndDark)
{
    const QString path = picture();
    for (const char *appearance : {"light", "dark"}) {
        SCOPED_TRACE(appearance);
        const QString suffix = QStringLiteral("-") + appearance;

        // Opening: a loader that waits for the test.
        {
            m_preferences->setString(QStringLiteral("appearance"), QString::fromUtf8(appearance));
            // This window is grabbed right after construction and destroyed at the end of the
            // block, so the capture shows the opening page before any load result arrives.
            ScreenshotEditorWindow waiting(path, {}, m_preferences);
            waiting.resize(1040, 740);
            render(waiting, QStringLiteral("opening") + suffix);
        }

        auto window = open(path, appearance);
        ScreenshotEditorModel &model = window->model();
        ASSERT_TRUE(test::spinUntil([&] { return !model.preview().isNull(); }));
        render(*window, QStringLiteral("open") + suffix);

        const struct {
            ScreenshotTool tool;
            QList<QPointF> points;
            ScreenshotInk ink;
        } marks[] = {
            {ScreenshotTool::pen,
             {{0.1, 0.2}, {0.15, 0.3}, {0.22, 0.25}, {0.3, 0.35}},
             ScreenshotInk::coral},
            {ScreenshotTool::rectangle, {{0.4, 0.15}, {0.6, 0.4}}, ScreenshotInk::blue},
            {ScreenshotTool::arrow, {{0.7, 0.7}, {0.85, 0.5}}, ScreenshotInk::yellow},
            {ScreenshotTool::text, {{0.1, 0.6}}, ScreenshotInk::black},
        };
        for (const auto &m : marks) {
            // Each mark is added to the current edits, so marks accumulate and each capture also
            // shows the earlier ones.
            ScreenshotEditState next = model.edits();
            next.annotations.append(
                mark(m.tool, m.points, m.ink, 0.006, QStringLiteral("Look here")));
            // The spy exists before the commit, so this render's previewChanged cannot be missed.
            QSignalSpy previews(&model, &ScreenshotEditorModel::previewChanged);
            model.commitEdit(next);
            // Selecting the mark's tool makes its controls appear in the capture.
            model.setTool(m.tool);
            ASSERT_TRUE(test::spinUntil([&] { return previews.count() > 0; }));
            render(*window, QStringLiteral("mark-") + ScreenshotTools::rawValue(m.tool) + suffix);
        }

        // The text row with its field, then a crop selection with its row.
        model.setTool(ScreenshotTool::text);
        model.setText(QStringLiteral("Look here"));
        render(*window, QStringLiteral("text-row") + suffix);
        model.setTool(ScreenshotTool::crop);
        // The drag is given in canvas pixels, together with the canvas size so the model can scale
        // it.
        model.dragChanged({60, 60}, {400, 260}, window->view().canvasArea()->canvas()->size());
        render(*window, QStringLiteral("crop-selection") + suffix);
    }
}

TEST_F(EditorWindow, ShortcutsActExceptWhileTyping)
{
    auto window = open(picture(), "light");
    test::FakePasteboard pasteboard;
    int dialogs = 0;
    // The dialog counts its calls and reports cancellation at once through finished(std::nullopt).
    // It returns an empty function.
    ScreenshotSaveDialog dialog = [&](QObject *, const QString &,
                                      std::function<void(std::optional<QString>)> finished) {
        ++dialogs;
        finished(std::nullopt);
        return std::function<void()>();
    };
    window->setExportServices({&pasteboard, nullptr, dialog, {}, m_dir->path()});
    ScreenshotEditorModel &model = window->model();
    ASSERT_TRUE(test::spinUntil(
        [&] { return model.source().has_value() && model.editorWindow() == window.get(); }));
    QApplication::setActiveWindow(window.get());
    // Key events are delivered only once the window is really active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 60'000));
    ScreenshotEditState edits;
    edits.annotations.append(mark(ScreenshotTool::rectangle, {{0.1, 0.1}, {0.3, 0.3}}));
    model.commitEdit(edits);
    QWidget *canvas = window->view().canvasArea();
    canvas->setFocus();
    // An export sets busy; settled waits until it has ended.
    const auto settled = [&] { return test::spinUntil([&] { return !model.busy(); }); };

    // Passed on: other modifiers with Ctrl.
    QTest::keyClick(canvas, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(canvas, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier | Qt::MetaModifier);
    QApplication::processEvents();
    EXPECT_FALSE(model.busy());
    EXPECT_EQ(dialogs, 0);
    // The single commit above is still the only undo step.
    EXPECT_EQ(model.undoStack().size(), 1);

    // Taken: Ctrl+S, Ctrl+C (also with Caps Lock's capital letter), Ctrl+Z.
    QTest::keyClick(canvas, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(settled());
    EXPECT_EQ(dialogs, 1);
    // A Ctrl key press whose text is a capital C, as Caps Lock produces, must still copy.
    QKeyEvent capital(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("C"));
    QApplication::sendEvent(canvas, &capital);
    ASSERT_TRUE(test::spinUntil([&] { return model.notice() == tr8("截图已复制"); }));
    // The copy places exactly one format on the pasteboard, PNG.
    EXPECT_EQ(pasteboard.bundle().formats(), QStringList{QStringLiteral("image/png")});
    ASSERT_TRUE(settled());
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    // Ctrl+Z undoes the single commit: the stack goes from 1 to 0.
    EXPECT_EQ(model.undoStack().size(), 0);

    // While the text field has the focus the keys are the field's.
    model.setTool(ScreenshotTool::text);
    QLineEdit *field = window->view().textField();
    ASSERT_TRUE(test::spinUntil([&] { return field->isVisible(); }));
    field->setFocus();
    ASSERT_TRUE(test::spinUntil([&] { return field->hasFocus(); }));
    // A fresh commit gives the stack one step that Ctrl+Z inside the field must leave alone.
    model.commitEdit(edits);
    QTest::keyClicks(field, QStringLiteral("ab"));
    // The pasteboard's write count is noted here, so any copy after this point would show up.
    const int writes = pasteboard.writeCount;
    QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(pasteboard.writeCount, writes);
    EXPECT_EQ(model.undoStack().size(), 1);
    EXPECT_EQ(field->text(), QString()); // the field's own undo took the typing back
}

TEST_F(EditorWindow, EditorLearnsItsWindowAfterOneTurn)
{
    auto window = std::make_unique<ScreenshotEditorWindow>(picture(), QString(), m_preferences);
    // Right after construction the model has no window yet. One event-loop turn sets it.
    EXPECT_EQ(window->model().editorWindow(), nullptr);
    QApplication::processEvents();
    EXPECT_EQ(window->model().editorWindow(), window.get());
}
