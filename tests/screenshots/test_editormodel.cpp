/*
 * Checks ScreenshotEditorModel on its own, with no window: its start values, opening and
 * previewing a file, a failed opening, the order in which background renders land, teardown while
 * work is still pending, closing, tool changes and which writes emit change signals. HeldWork
 * swaps the model's loader and renderer for functions that block on semaphores. This lets a test
 * decide when each background step ends and then check what the model does with late, superseded
 * or failing results. settle drains the global thread pool and the posted events, so results
 * handed back to the main thread are applied before the assertions read them.
 */
#include "core/localizedtext.h"
#include "screenshotfixture.h"
#include "screenshots/screenshoteditormodel.h"
#include "support/screenshoteditormodeltestaccess.h"
#include "support/testhelpers.h"

#include <QCoroTask>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test::sentences;
using test::mark;

namespace {

// Lets every finished background task hand its result back to the main thread.
void settle()
{
    // waitForDone returns only after every pool job has ended, so all results are already queued
    // as events. Several rounds of delivery also flush events that were posted while earlier ones
    // were being handled.
    QThreadPool::globalInstance()->waitForDone();
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// A cropped picture with one arrow, made anew at each call.
ScreenshotEditState marked()
{
    ScreenshotAnnotation arrow;
    arrow.tool = ScreenshotTool::arrow;
    arrow.points = {{0.2, 0.2}, {0.6, 0.5}};
    arrow.ink = ScreenshotInk::blue;
    ScreenshotEditState state;
    // Crop and points are fractions of the picture, so this keeps the left half at full height.
    state.crop = QRectF(0, 0, 0.5, 1);
    state.annotations = {arrow};
    return state;
}

QImage solid(QColor color)
{
    // The tests only read pixel (0, 0), so a 4×4 image is enough to carry a colour.
    QImage image(4, 4, QImage::Format_RGBA8888_Premultiplied);
    image.fill(color);
    return image;
}

// Work that the test releases by hand: each render request blocks until its gate opens.
struct HeldWork {
    QSemaphore loadGate;
    QSemaphore renderGate;
    std::atomic<int> renderStarted{0};
    std::atomic<int> renderReturned{0};
    // Red for a state without annotations, which is the first render after loading, and green once
    // any annotation exists. The preview's colour therefore shows which render's result the model
    // kept.
    std::function<QImage(const ScreenshotEditState &)> answer = [](const ScreenshotEditState &e) {
        return solid(e.annotations.isEmpty() ? Qt::red : Qt::green);
    };

    void install(ScreenshotEditorModel &model)
    {
        model.setWork(
            [this](const QString &) {
                // Each load waits for one release of loadGate, so the model stays in its opening
                // state until the test lets it go.
                loadGate.acquire();
                return test::sourceOf(test::filled(300, 200));
            },
            [this](const ScreenshotImage &, const ScreenshotEditState &edits,
                   const CancellationToken &) {
                // Counted before blocking, so a test can wait until a render is really in flight.
                ++renderStarted;
                renderGate.acquire();
                // The destructor runs when the lambda exits, whether answer returns or throws.
                // renderReturned therefore counts failing renders as well.
                struct Returned {
                    std::atomic<int> &count;
                    ~Returned() { ++count; }
                } returned{renderReturned};
                return answer(edits); // delivered even when cancelled: must be dropped
            });
    }
};

class EditorModel : public ::testing::Test {
protected:
    void SetUp() override { m_dir = test::makeTempDir(); }

    std::unique_ptr<ScreenshotEditorModel> open(const QString &path)
    {
        // The host callback only counts closes in m_closed.
        auto model = std::make_unique<ScreenshotEditorModel>(path, [this] { ++m_closed; });
        // load() is a coroutine task. QCoro::connect runs it with the model as context and ignores
        // its result.
        QCoro::connect(model->load(), model.get(), [] {});
        return model;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    int m_closed = 0;
};

} // namespace

TEST_F(EditorModel, StartValues)
{
    // load() is never called, so the model stays invisible, has no source and runs no work.
    ScreenshotEditorModel model("/nowhere.png", {});
    EXPECT_EQ(model.tool(), ScreenshotTool::arrow);
    EXPECT_EQ(model.ink(), ScreenshotInk::coral);
    EXPECT_EQ(model.thickness(), 3.0);
    EXPECT_EQ(model.text(), "");
    EXPECT_EQ(model.zoom(), 1.0);
    EXPECT_TRUE(model.undoStack().isEmpty());
    EXPECT_EQ(model.edits().crop, QRectF(0, 0, 1, 1));
    EXPECT_FALSE(model.visible());
    EXPECT_FALSE(model.source());
}

TEST_F(EditorModel, OpensAndPreviewsAtMost2400Pixels)
{
    const QString path =
        test::writeImage(test::filled(4000, 3000, Qt::blue), m_dir->filePath("shot.png"));
    auto model = open(path);
    EXPECT_TRUE(model->visible());
    // The preview's longer side is capped at 2400: 4000×3000 scaled by 0.6 gives 2400×1800. The
    // long timeout allows for decoding a large file.
    ASSERT_TRUE(test::spinUntil([&] { return !model->preview().isNull(); }, 60000));
    EXPECT_EQ(model->source()->pixelSize(), QSize(4000, 3000));
    EXPECT_EQ(model->preview().size(), QSize(2400, 1800));
    EXPECT_FALSE(model->issue());
}

TEST_F(EditorModel, FailedOpeningKeepsItsFailure)
{
    QFile text(m_dir->filePath("notes.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    auto model = open(text.fileName());
    ASSERT_TRUE(test::spinUntil([&] { return model->issue().has_value(); }));
    EXPECT_EQ(*model->issue(), tr8("无法打开这张截图。"));
    EXPECT_FALSE(model->source());
    // Dismissing the issue clears the message, yet openingFailed stays true, so the failure is
    // still known after the alert.
    model->setIssue(std::nullopt); // the alert's "OK"
    EXPECT_TRUE(model->openingFailed());
}

TEST_F(EditorModel, OnlyTheNewestRenderShows)
{
    HeldWork work;
    ScreenshotEditorModel model("/held.png", {});
    work.install(model);
    QCoro::connect(model.load(), &model, [] {});
    // The released load starts the first render, for an empty edit state, whose answer is red.
    work.loadGate.release();
    ASSERT_TRUE(test::spinUntil([&] { return work.renderStarted == 1; }));

    // An edit while the first render still runs: the first is superseded.
    ScreenshotEditState edited;
    edited.annotations.append(mark(ScreenshotTool::pen, {{0.5, 0.5}}));
    // The committed state has one pen mark, so the second render answers green.
    model.commitEdit(edited);
    ASSERT_TRUE(test::spinUntil([&] { return work.renderStarted == 2; }));
    // Each release wakes whichever render acquires first, so the finishing order is not fixed. The
    // check below must hold either way.
    work.renderGate.release(); // one of them finishes …
    work.renderGate.release(); // … and the other
    ASSERT_TRUE(test::spinUntil([&] { return work.renderReturned == 2; }));
    settle();
    ASSERT_FALSE(model.preview().isNull());
    // Green shows that the red result of the superseded render was dropped, even if it arrived
    // last.
    EXPECT_EQ(model.preview().pixelColor(0, 0), QColor(Qt::green));
    EXPECT_FALSE(model.issue());
}

TEST_F(EditorModel, NewestFailureKeepsTheOlderPreview)
{
    HeldWork work;
    ScreenshotEditorModel model("/held.png", {});
    work.install(model);
    // 100 permits up front, so no render in this test ever blocks.
    work.renderGate.release(100);
    QCoro::connect(model.load(), &model, [] {});
    work.loadGate.release();
    ASSERT_TRUE(test::spinUntil([&] { return !model.preview().isNull(); }));

    work.answer = [](const ScreenshotEditState &) -> QImage {
        throw ScreenshotRenderError(ScreenshotRenderError::Kind::invalidEdit);
    };
    // This commit triggers a render whose answer throws invalidEdit.
    model.commitEdit({});
    ASSERT_TRUE(test::spinUntil([&] { return model.issue().has_value(); }));
    EXPECT_EQ(*model.issue(), kInvalid());
    // The red preview from the earlier successful render stays after the newer render fails.
    EXPECT_EQ(model.preview().pixelColor(0, 0), QColor(Qt::red));
}

TEST_F(EditorModel, WorkEndingAfterTeardownChangesNothing)
{
    // A render that finishes after the editor went away, with an image or with a failure.
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failing render" : "render");
        HeldWork work;
        // A callback is given because close() calls the host after tearing down.
        ScreenshotEditorModel model("/held.png", [] {});
        work.install(model);
        if (fails)
            work.answer = [](const ScreenshotEditState &) -> QImage {
                throw ScreenshotRenderError(ScreenshotRenderError::Kind::cannotRender);
            };
        QCoro::connect(model.load(), &model, [] {});
        work.loadGate.release();
        ASSERT_TRUE(test::spinUntil([&] { return work.renderStarted == 1; }));
        // busy is forced on so that close() has to reset it.
        ScreenshotEditorModelTestAccess(model).setBusy(true);
        bool dialogEnded = false;
        // The registered save dialog must be ended by close().
        model.setActiveSaveDialog([&] { dialogEnded = true; });
        model.close();
        EXPECT_FALSE(model.visible());
        EXPECT_FALSE(model.busy());
        EXPECT_TRUE(dialogEnded);
        EXPECT_FALSE(model.hasActiveSaveDialog());
        // After close() no preview task is held, yet the blocked render keeps running below.
        EXPECT_FALSE(model.hasPreviewTask());
        // The render now completes after teardown. Its image, or its exception, must change
        // neither preview nor issue.
        work.renderGate.release();
        ASSERT_TRUE(test::spinUntil([&] { return work.renderReturned == 1; }));
        settle();
        EXPECT_TRUE(model.preview().isNull());
        EXPECT_FALSE(model.issue());
    }

    // An opening that finishes after teardown.
    HeldWork work;
    ScreenshotEditorModel model("/held.png", {});
    work.install(model);
    QCoro::connect(model.load(), &model, [] {});
    // Teardown happens while the loader is still blocked on loadGate.
    model.teardown();
    model.teardown(); // twice is harmless
    work.loadGate.release();
    settle();
    EXPECT_FALSE(model.source());
    EXPECT_FALSE(model.issue());
    // The load's result arrives after teardown and is ignored, so no render is ever started.
    EXPECT_EQ(work.renderStarted, 0);
}

TEST_F(EditorModel, CloseTearsDownThenAsksTheHost)
{
    std::unique_ptr<ScreenshotEditorModel> model;
    // The callback checks visibility at the moment the host is asked, which proves teardown runs
    // before the callback.
    model = std::make_unique<ScreenshotEditorModel>("/nowhere.png", [&] {
        EXPECT_FALSE(model->visible());
        ++m_closed;
    });
    QCoro::connect(model->load(), model.get(), [] {});
    EXPECT_TRUE(model->visible());
    model->close();
    EXPECT_EQ(m_closed, 1);
}

TEST_F(EditorModel, ToolChangeDropsTheStrokeAndSelection)
{
    ScreenshotEditorModel model("/nowhere.png", {});
    model.setTool(ScreenshotTool::crop);
    // A drag from (10, 10) to (50, 40) on a 100×100 canvas makes a crop draft.
    model.dragChanged({10, 10}, {50, 40}, {100, 100});
    ASSERT_TRUE(model.cropDraft());
    model.setTool(ScreenshotTool::crop); // the same tool keeps it
    EXPECT_TRUE(model.cropDraft());
    model.setTool(ScreenshotTool::pen);
    EXPECT_FALSE(model.cropDraft());
    EXPECT_TRUE(model.points().isEmpty());
}

// Each option and each piece of the edited state announces a new value once, and an equal write
// not at all.
TEST_F(EditorModel, AnEqualWriteIsNotAnnounced)
{
    using Signal = void (ScreenshotEditorModel::*)();
    // Each case pairs a change signal with a write that the loop applies twice to a fresh model.
    struct Case {
        const char *name;
        Signal changed;
        std::function<void(ScreenshotEditorModel &)> write;
    };
    const Case cases[] = {
        {"ink", &ScreenshotEditorModel::inkChanged,
         [](ScreenshotEditorModel &m) { m.setInk(ScreenshotInk::yellow); }},
        {"thickness", &ScreenshotEditorModel::thicknessChanged,
         [](ScreenshotEditorModel &m) { m.setThickness(11); }},
        {"zoom", &ScreenshotEditorModel::zoomChanged,
         [](ScreenshotEditorModel &m) { m.setZoom(1.75); }},
        {"busy", &ScreenshotEditorModel::busyChanged,
         [](ScreenshotEditorModel &m) { ScreenshotEditorModelTestAccess(m).setBusy(true); }},
        {"notice", &ScreenshotEditorModel::noticeChanged,
         [](ScreenshotEditorModel &m) {
             ScreenshotEditorModelTestAccess(m).setNotice(QStringLiteral("已复制"));
         }},
        {"issue", &ScreenshotEditorModel::issueChanged,
         [](ScreenshotEditorModel &m) { m.setIssue(QStringLiteral("无法保存")); }},
        {"text", &ScreenshotEditorModel::textChanged,
         [](ScreenshotEditorModel &m) { m.setText(QStringLiteral("注释")); }},
        {"tool", &ScreenshotEditorModel::toolChanged,
         [](ScreenshotEditorModel &m) { m.setTool(ScreenshotTool::text); }},
        // The same stroke again, one point off by rounding noise only.
        {"stroke", &ScreenshotEditorModel::pointsChanged,
         [n = 0](ScreenshotEditorModel &m) mutable {
             // The first call adds no noise and the second adds 1e-15. The spy's single count
             // requires the model to treat points this close as equal.
             const double noise = n++ ? 1e-15 : 0;
             ScreenshotEditorModelTestAccess(m).setPoints({{0.1, 0.2}, {0.3 + noise, 0.4}});
         }},
        {"crop selection", &ScreenshotEditorModel::cropDraftChanged,
         [](ScreenshotEditorModel &m) {
             ScreenshotEditorModelTestAccess(m).setCropDraft(QRectF(0.1, 0.1, 0.5, 0.5));
         }},
        {"edits", &ScreenshotEditorModel::editsChanged,
         [](ScreenshotEditorModel &m) { ScreenshotEditorModelTestAccess(m).setEdits(marked()); }},
        {"undo steps", &ScreenshotEditorModel::undoStackChanged,
         [](ScreenshotEditorModel &m) {
             // A two-step undo stack: an empty state, then the marked state.
             ScreenshotEditorModelTestAccess(m).setUndoStack({ScreenshotEditState(), marked()});
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScreenshotEditorModel model("/nowhere.png", {});
        QSignalSpy spy(&model, c.changed);
        c.write(model);
        // The first write changes the value from its default and emits once. The identical second
        // write must emit nothing.
        EXPECT_EQ(spy.count(), 1);
        c.write(model);
        EXPECT_EQ(spy.count(), 1);
    }
}
