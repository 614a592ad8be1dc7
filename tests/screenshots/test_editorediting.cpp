/*
 * Tests editing on the screenshot editor model through an opened-editor fixture: committing edit
 * states, drawing with each tool, cropping, placing text, fitting the canvas and the status line.
 * Pointer positions go in as coordinates within a 100 × 100 view and are stored as fractions of
 * the picture, so {50, 50} becomes {0.5, 0.5}. Each commit pushes an undo step, and edits that
 * pass a limit are refused whole: they set the issue and leave marks, undo steps and preview
 * revision as they were. The limits checked here are 200 marks, 100,000 points in all, 4,096
 * points in a stroke in progress and 50 undo steps.
 */
#include "core/localizedtext.h"
#include "editorfixture.h"
#include "support/screenshoteditormodeltestaccess.h"

#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test::sentences;
using test::mark;
using test::OpenedEditor;

namespace {

// Builds a state of count pen marks, each holding pointsEach copies of the centre point, so one
// commit reaches a mark or point limit.
ScreenshotEditState withMarks(int count, int pointsEach = 1)
{
    ScreenshotEditState state;
    for (int i = 0; i < count; ++i)
        state.annotations.append(
            mark(ScreenshotTool::pen, QList<QPointF>(pointsEach, QPointF(0.5, 0.5))));
    return state;
}

} // namespace

// 199 committed marks plus one click make 200, the last one allowed; the next click is refused and
// its stroke in progress is dropped.
TEST(EditorEditing, TheTwoHundredthMarkIsTheLast)
{
    OpenedEditor editor;
    ASSERT_TRUE(editor.model->source());
    editor.model->commitEdit(withMarks(199));
    editor.model->setTool(ScreenshotTool::pen);
    editor.click({50, 50});
    ASSERT_EQ(editor.model->edits().annotations.size(), 200);
    const qsizetype steps = editor.model->undoStack().size();
    // Kept to show the refused click asks for no new preview.
    const QUuid revision = editor.model->previewRevision();

    editor.click({60, 60});
    EXPECT_EQ(editor.model->issue(), kLimit());
    EXPECT_EQ(editor.model->edits().annotations.size(), 200);
    EXPECT_EQ(editor.model->undoStack().size(), steps);
    EXPECT_TRUE(editor.model->points().isEmpty());
    EXPECT_EQ(editor.model->previewRevision(), revision); // no new preview asked for
}

// One mark of 100,001 points is refused as a whole, so nothing is committed and no undo step or
// preview is made.
TEST(EditorEditing, PointLimitRefusesTheWholeEdit)
{
    OpenedEditor editor;
    const QUuid revision = editor.model->previewRevision();
    ScreenshotEditState tooMany = withMarks(1, 100'001);
    editor.model->commitEdit(tooMany);
    EXPECT_EQ(editor.model->issue(), kLimit());
    EXPECT_TRUE(editor.model->edits().annotations.isEmpty());
    EXPECT_TRUE(editor.model->undoStack().isEmpty());
    EXPECT_EQ(editor.model->previewRevision(), revision);

    // Fewer than 200 marks, but a stroke past 100,000 points in all.
    editor.model->setIssue(std::nullopt);
    editor.model->commitEdit(withMarks(1, 100'000));
    editor.model->setTool(ScreenshotTool::pen);
    // The drag adds points to a state already holding 100,000, so the commit is refused and the
    // first commit stays the only mark and undo step.
    editor.drag({10, 10}, {90, 90});
    EXPECT_EQ(editor.model->issue(), kLimit());
    EXPECT_EQ(editor.model->edits().annotations.size(), 1);
    EXPECT_EQ(editor.model->undoStack().size(), 1);
}

// 51 commits leave 50 undo steps, the oldest being dropped; 50 undos reach the state after the
// first commit with 1 mark, and one more undo changes nothing.
TEST(EditorEditing, FiftyUndoSteps)
{
    OpenedEditor editor;
    for (int i = 1; i <= 51; ++i)
        editor.model->commitEdit(withMarks(i));
    ASSERT_EQ(editor.model->undoStack().size(), 50);
    for (int i = 0; i < 50; ++i)
        editor.model->undo();
    EXPECT_EQ(editor.model->edits().annotations.size(), 1); // the state after the first commit
    EXPECT_FALSE(editor.model->canUndo());
    editor.model->undo();
    EXPECT_EQ(editor.model->edits().annotations.size(), 1);
}

TEST(EditorEditing, UndoClearsTheWorkInProgressButNotTheIssue)
{
    OpenedEditor editor;
    editor.model->commitEdit(withMarks(1));
    editor.model->setTool(ScreenshotTool::crop);
    // Makes a crop draft without committing it, so undo below must also clear it.
    editor.model->dragChanged({10, 10}, {40, 40}, {100, 100});
    ScreenshotEditorModelTestAccess(*editor.model).setNotice(QStringLiteral("copied"));
    editor.model->setIssue(QStringLiteral("failed"));
    editor.model->undo();
    EXPECT_TRUE(editor.model->edits().annotations.isEmpty());
    EXPECT_TRUE(editor.model->points().isEmpty());
    EXPECT_FALSE(editor.model->cropDraft());
    EXPECT_FALSE(editor.model->notice());
    // Undo drops the points, the crop draft and the notice, but an issue survives it.
    EXPECT_EQ(editor.model->issue(), QStringLiteral("failed"));

    // Busy: undo, drags and drag ends do nothing.
    editor.model->commitEdit(withMarks(2));
    // While busy, the undo and the pen drag below both leave the 2 marks as they are.
    ScreenshotEditorModelTestAccess(*editor.model).setBusy(true);
    editor.model->undo();
    EXPECT_EQ(editor.model->edits().annotations.size(), 2);
    editor.model->setTool(ScreenshotTool::pen);
    editor.drag({10, 10}, {20, 20});
    EXPECT_EQ(editor.model->edits().annotations.size(), 2);
}

// A zero-size draft is refused with the draft kept and no undo step, and so is a selection under 2
// pixels in either direction.
TEST(EditorEditing, CropNeedsTwoByTwoPixelsAndSnaps)
{
    OpenedEditor editor({1000, 800});
    editor.model->setTool(ScreenshotTool::crop);
    editor.click({30, 30}); // a press without movement: a selection of zero size
    ASSERT_TRUE(editor.model->cropDraft());
    EXPECT_EQ(editor.model->cropDraft()->size(), QSizeF(0, 0));
    editor.model->applyCrop();
    EXPECT_EQ(editor.model->issue(), kInvalid());
    EXPECT_TRUE(editor.model->cropDraft()); // kept
    EXPECT_TRUE(editor.model->undoStack().isEmpty());

    // 0.15 of 1000 pixels wide but only 1.6 pixels high.
    editor.model->setIssue(std::nullopt);
    // 15 view units of 1000 pixels is 150 pixels wide, but 0.2 units of 800 is 1.6 pixels high,
    // below the 2-pixel minimum.
    editor.model->dragChanged({10, 10}, {25, 10.2}, {100, 100});
    editor.model->commitAnnotation();
    editor.model->applyCrop();
    EXPECT_EQ(editor.model->issue(), kInvalid());

    editor.model->setIssue(std::nullopt);
    editor.model->setZoom(2.5);
    // Worked snap: x runs from 0.1234 to 0.3234 of 1000 pixels, 123.4 to 323.4, snapped outward to
    // 123 and 324, giving 201 pixels; y runs from 400 to 560, giving 160. The stored crop is
    // therefore x 0.123, width 0.201.
    editor.model->dragChanged({12.34, 50}, {32.34, 70}, {100, 100});
    editor.model->commitAnnotation();
    editor.model->applyCrop();
    // A good crop clears the draft, resets zoom to 1, keeps the crop tool and adds an undo step.
    EXPECT_FALSE(editor.model->issue());
    EXPECT_FALSE(editor.model->cropDraft());
    EXPECT_EQ(editor.model->zoom(), 1.0);
    EXPECT_EQ(editor.model->tool(), ScreenshotTool::crop);
    EXPECT_TRUE(editor.model->canUndo());
    EXPECT_EQ(editor.model->cropPixelSize(), QSize(201, 160));
    EXPECT_EQ(editor.model->statusText(), QStringLiteral("201 × 160 px"));
    const QRectF crop = editor.model->edits().crop;
    EXPECT_DOUBLE_EQ(crop.x(), 0.123);
    EXPECT_DOUBLE_EQ(crop.width(), 0.201);

    // The next selection lies inside the crop: a drag past the canvas runs along its edge.
    editor.model->dragChanged({50, 50}, {500, -80}, {100, 100});
    const QRectF draft = *editor.model->cropDraft();
    EXPECT_DOUBLE_EQ(draft.right(), crop.right());
    EXPECT_DOUBLE_EQ(draft.top(), crop.top());

    // Cancelling drops the draft but keeps the crop tool; undo then restores the full picture, 0,0
    // to 1,1.
    editor.model->cancelCrop();
    EXPECT_FALSE(editor.model->cropDraft());
    EXPECT_EQ(editor.model->tool(), ScreenshotTool::crop);
    editor.model->undo();
    EXPECT_EQ(editor.model->edits().crop, QRectF(0, 0, 1, 1));
}

// Points are clamped to the picture: x of -30 becomes 0, x of 150 becomes 1, and a NaN y becomes
// 0. The default line width is 0.003.
TEST(EditorEditing, StrokesStayInsideThePicture)
{
    OpenedEditor editor;
    editor.model->setTool(ScreenshotTool::pen);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    editor.model->dragChanged({50, 50}, {-30, 50}, {100, 100});
    editor.model->dragChanged({50, 50}, {150, nan}, {100, 100});
    editor.model->commitAnnotation();
    const QList<QPointF> points = editor.model->edits().annotations.last().points;
    EXPECT_EQ(points, (QList<QPointF>{{0.5, 0.5}, {0, 0.5}, {1, 0}}));
    EXPECT_EQ(editor.model->edits().annotations.last().lineWidth, 0.003);

    // At most 4,096 points, and steps of 0.0003 or less are skipped.
    for (int i = 0; i < 5000; ++i)
        editor.model->dragChanged({0, 0}, {i * 0.01, (i % 2) * 0.05}, {100, 100});
    EXPECT_EQ(editor.model->points().size(), 4096);
    editor.model->setTool(ScreenshotTool::arrow); // a tool change drops the stroke
    EXPECT_TRUE(editor.model->points().isEmpty());
    // A move of 0.0002 is under the skip step, so only the start point remains until the larger
    // move adds {0.2, 0.3}.
    editor.model->dragChanged({10, 10}, {10.02, 10}, {100, 100});
    editor.model->dragChanged({10, 10}, {20, 30}, {100, 100});
    EXPECT_EQ(editor.model->points(), (QList<QPointF>{{0.1, 0.1}, {0.2, 0.3}}));
    editor.model->setTool(ScreenshotTool::pen);
    editor.model->dragChanged({10, 10}, {10.02, 10}, {100, 100});
    // The pen keeps just the start point for the same small move.
    EXPECT_EQ(editor.model->points().size(), 1);

    // A click with the rectangle commits two equal points.
    editor.model->setTool(ScreenshotTool::rectangle);
    // Thickness 12 gives a line width of 0.012.
    editor.model->setThickness(12);
    editor.click({40, 40});
    const ScreenshotAnnotation &rect = editor.model->edits().annotations.last();
    EXPECT_EQ(rect.points, (QList<QPointF>{{0.4, 0.4}, {0.4, 0.4}}));
    EXPECT_DOUBLE_EQ(rect.lineWidth, 0.012);
}

// The paste alternates "e" plus a combining accent (2 UTF-16 units) with a single-unit character;
// the cut keeps 250 of each, 750 units, and being a prefix it never splits an accent from its
// letter.
TEST(EditorEditing, TextIsCutAndPlacedWhereThePressBegan)
{
    OpenedEditor editor;
    QString pasted;
    for (int i = 0; i < 600; ++i)
        pasted += QString::fromUtf8(i % 2 ? "字" : "e\u0301");
    editor.model->setText(pasted);
    EXPECT_TRUE(pasted.startsWith(editor.model->text()));
    EXPECT_EQ(editor.model->text().size(), 250 * 2 + 250); // 250 × "é" (2 units), 250 × "字"

    editor.model->setTool(ScreenshotTool::text);
    // Text of only whitespace opens text editing on a click but commits nothing.
    editor.model->setText(QStringLiteral("  \n "));
    editor.click({20, 20});
    EXPECT_TRUE(editor.model->editingText());
    EXPECT_TRUE(editor.model->edits().annotations.isEmpty());

    editor.model->setText(QStringLiteral(" note "));
    // The text goes where the press began, {0.2, 0.3}, not where the drag ended, and its leading
    // and trailing spaces are kept.
    editor.drag({20, 30}, {80, 90});
    EXPECT_FALSE(editor.model->editingText());
    const ScreenshotAnnotation &text = editor.model->edits().annotations.last();
    EXPECT_EQ(text.points, (QList<QPointF>{{0.2, 0.3}}));
    EXPECT_EQ(text.text, QStringLiteral(" note "));
    EXPECT_DOUBLE_EQ(text.fontSize, 0.028);
}

// A 200 × 100 picture in an 848 × 648 area fits to 800 × 400, since the 2:1 width limits the fit;
// zoom 0.5 halves it, and even a 30-wide area gives a positive size. zoomPercent rounds 1.234 to
// "123%".
TEST(EditorEditing, CanvasFitZoomAndStatus)
{
    OpenedEditor editor({200, 100});
    EXPECT_EQ(editor.model->canvasSize({848, 648}), QSizeF(800, 400));
    EXPECT_EQ(ScreenshotEditorModel::zoomPercent(editor.model->zoom()), "100%");
    editor.model->setZoom(0.5);
    EXPECT_EQ(editor.model->canvasSize({848, 648}), QSizeF(400, 200));
    const QSizeF narrow = editor.model->canvasSize({30, 648});
    EXPECT_GT(narrow.width(), 0);
    EXPECT_GT(narrow.height(), 0);
    for (auto [zoom, text] : {std::pair{0.5, "50%"}, {4.0, "400%"}, {1.234, "123%"}})
        EXPECT_EQ(ScreenshotEditorModel::zoomPercent(zoom), text);

    // The status shows the pixel size unless a notice is set, and a commit clears the notice.
    EXPECT_EQ(editor.model->statusText(), QStringLiteral("200 × 100 px"));
    ScreenshotEditorModelTestAccess(*editor.model).setNotice(QStringLiteral("已复制"));
    EXPECT_EQ(editor.model->statusText(), QStringLiteral("已复制"));
    editor.model->commitEdit({});
    EXPECT_EQ(editor.model->statusText(), QStringLiteral("200 × 100 px"));
}
