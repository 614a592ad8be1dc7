/*
 * Turns pointer drags on the editor canvas into annotations and crops, and keeps an undo stack of
 * whole edit states. A drag builds a draft point list in normalised source coordinates through
 * normalizedPoint, which maps the canvas onto the current crop. commitAnnotation turns that draft
 * into an annotation, and applyCrop turns the crop draft into a crop. Both then go through
 * commitEdit, which enforces the renderer's point limit, pushes the previous state and refreshes
 * the preview. The remaining methods derive the canvas size and the status text from the crop's
 * size in pixels.
 */
#include "screenshots/screenshoteditormodel.h"

#include "core/localizedtext.h"
#include "screenshots/screenshotrenderer.h"

#include <QTextBoundaryFinder>
#include <cmath>

namespace wm {

namespace {

// Clamps to [0, 1]. NaN, such as 0 divided by a zero canvas size, becomes 0; a positive value over
// zero is infinity and becomes 1.
double clampedUnit(double value)
{
    if (std::isnan(value) || value < 0)
        return 0;
    return std::min(value, 1.0);
}

QString limitSentence()
{
    return tr8("标注数量已达上限，请撤销部分标注后继续。");
}

// The first `limit` user-perceived characters of the text.
QString firstGraphemes(const QString &text, int limit)
{
    // Counts boundaries after position 0, so the limit-th boundary ends the limit-th grapheme.
    // Example: for "abc" and limit 2 the boundaries are 1, 2 and 3, and the second gives "ab".
    // Shorter text comes back whole.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        if (++count == limit)
            return text.left(finder.position());
    return text;
}

} // namespace

void ScreenshotEditorModel::setText(const QString &text)
{
    // Cut on every change, so a placed text never exceeds what the renderer accepts.
    QString cut = text.size() > ScreenshotRenderer::maximumTextLength
                      ? firstGraphemes(text, ScreenshotRenderer::maximumTextLength)
                      : text;
    // The length test counts UTF-16 units, which are never fewer than graphemes. Compared after
    // cutting, so typing past the limit leaves the text unchanged and emits nothing.
    if (cut == m_text)
        return;
    m_text = std::move(cut);
    Q_EMIT textChanged();
}

QPointF ScreenshotEditorModel::normalizedPoint(QPointF canvasPoint, QSizeF canvasSize) const
{
    const QRectF &crop = m_edits.crop;
    // Canvas positions become fractions of the canvas, then positions inside the crop rectangle.
    // Example: crop (0.5, 0, 0.5, 1) and point (100, 50) on a 200×100 canvas give u 0.5 and v 0.5,
    // so (0.75, 0.5).
    const double u = clampedUnit(canvasPoint.x() / canvasSize.width());
    const double v = clampedUnit(canvasPoint.y() / canvasSize.height());
    return {crop.x() + u * crop.width(), crop.y() + v * crop.height()};
}

void ScreenshotEditorModel::dragChanged(QPointF start, QPointF current, QSizeF canvasSize)
{
    // Drags are ignored while the model is busy, as during an export.
    if (m_busy)
        return;
    // Any drag ends text editing.
    setEditingText(false);
    const QPointF p = normalizedPoint(current, canvasSize);
    QList<QPointF> points = m_points;
    // The first call of a drag seeds the list with the start point.
    if (points.isEmpty())
        points.append(normalizedPoint(start, canvasSize));
    if (m_tool == ScreenshotTool::pen) {
        const QPointF last = points.last();
        // The pen adds a point only when the list is below maximumPenPoints and the pointer moved
        // more than minimumPenStep from the last point, so jitter adds nothing.
        if (points.size() < maximumPenPoints &&
            std::hypot(p.x() - last.x(), p.y() - last.y()) > minimumPenStep)
            points.append(p);
    } else if (points.size() == 1) {
        points.append(p);
    } else {
        points[1] = p;
    }
    setPoints(points);
    // The crop draft is the rectangle spanned by start and current, whichever direction the drag
    // went.
    if (m_tool == ScreenshotTool::crop) {
        const QPointF first = m_points.first();
        setCropDraft(QRectF(std::min(p.x(), first.x()), std::min(p.y(), first.y()),
                            std::abs(first.x() - p.x()), std::abs(first.y() - p.y())));
    }
}

void ScreenshotEditorModel::commitAnnotation()
{
    const QList<QPointF> points = m_points;
    // The draft is cleared before any check, so a rejected commit still drops it.
    setPoints({});
    if (m_busy || m_tool == ScreenshotTool::crop || points.isEmpty())
        return;
    if (m_edits.annotations.size() >= ScreenshotRenderer::maximumAnnotations) {
        setIssue(limitSentence());
        return;
    }
    // A text mark without text switches to text editing instead; the clicked point is already gone
    // with the draft.
    if (m_tool == ScreenshotTool::text && m_text.trimmed().isEmpty()) {
        setEditingText(true);
        return;
    }
    ScreenshotAnnotation annotation;
    annotation.tool = m_tool;
    // Text keeps only its anchor point.
    annotation.points = m_tool == ScreenshotTool::text ? QList<QPointF>{points.first()} : points;
    annotation.ink = m_ink;
    // m_thickness is in thousandths of the shorter side; for example 3 gives the default 0.003.
    annotation.lineWidth = m_thickness / 1000;
    annotation.text = m_text;
    annotation.fontSize = textFontSize;
    ScreenshotEditState next = m_edits;
    next.annotations.append(annotation);
    commitEdit(std::move(next));
}

void ScreenshotEditorModel::commitEdit(ScreenshotEditState state)
{
    // A rejected state leaves the edits and the undo stack untouched.
    if (state.pointCount() > ScreenshotRenderer::maximumPoints) {
        setIssue(limitSentence());
        return;
    }
    QList<ScreenshotEditState> stack = m_undoStack;
    stack.append(m_edits);
    // The oldest steps drop off once the stack exceeds maximumUndoSteps.
    while (stack.size() > maximumUndoSteps)
        stack.removeFirst();
    setUndoStack(std::move(stack));
    setEdits(std::move(state));
    setNotice(std::nullopt);
    refreshPreview();
}

void ScreenshotEditorModel::undo()
{
    if (m_busy || m_undoStack.isEmpty())
        return;
    // Restores the last pushed state and also drops any drag or crop draft in progress.
    QList<ScreenshotEditState> stack = m_undoStack;
    ScreenshotEditState previous = stack.takeLast();
    setUndoStack(std::move(stack));
    setEdits(std::move(previous));
    setPoints({});
    setCropDraft(std::nullopt);
    setNotice(std::nullopt);
    refreshPreview();
}

void ScreenshotEditorModel::applyCrop()
{
    const QString invalid =
        ScreenshotRenderError(ScreenshotRenderError::Kind::invalidEdit).description();
    if (!m_source) {
        setIssue(invalid);
        return;
    }
    const QSize size = m_source->pixelSize();
    // The draft must span at least 2 source pixels each way. Example: on a 1000-pixel-wide image a
    // width of 0.0015 is 1.5 pixels and is refused.
    if (!m_cropDraft || m_cropDraft->width() * size.width() < 2 ||
        m_cropDraft->height() * size.height() < 2) {
        setIssue(invalid);
        return;
    }
    QRectF snapped;
    try {
        // The renderer's normalizedCrop gives the stored crop and may throw ScreenshotRenderError,
        // whose description becomes the issue.
        snapped = ScreenshotRenderer::normalizedCrop(*m_cropDraft, size.width(), size.height());
    } catch (const ScreenshotRenderError &error) {
        setIssue(error.description());
        return;
    }
    ScreenshotEditState next = m_edits;
    next.crop = snapped;
    commitEdit(std::move(next));
    setCropDraft(std::nullopt);
    setPoints({});
    // Zoom returns to 1 so the new crop fits the visible area.
    setZoom(1.0);
}

void ScreenshotEditorModel::cancelCrop()
{
    setCropDraft(std::nullopt);
    setPoints({});
}

QSize ScreenshotEditorModel::cropPixelSize() const
{
    if (!m_source)
        return {};
    const QSize size = m_source->pixelSize();
    try {
        return ScreenshotRenderer::pixelCrop(m_edits.crop, size.width(), size.height()).size();
    } catch (const ScreenshotRenderError &) {
        // On a renderer error the size falls back to the whole image.
        return size;
    }
}

QSizeF ScreenshotEditorModel::canvasSize(QSizeF visibleArea) const
{
    const QSize pixels = cropPixelSize();
    if (pixels.isEmpty())
        return {};
    // Fits both dimensions inside the area less a margin on each side (at least 1), then applies
    // zoom. Example: an 800×600 area with margin 20 and a 1520×1120 crop gives min(760/1520,
    // 560/1120) = 0.5, so 760×560 at zoom 1.
    const double fit =
        std::min(std::max(visibleArea.width() - 2 * canvasMargin, 1.0) / pixels.width(),
                 std::max(visibleArea.height() - 2 * canvasMargin, 1.0) / pixels.height());
    return {pixels.width() * fit * m_zoom, pixels.height() * fit * m_zoom};
}

QString ScreenshotEditorModel::statusText() const
{
    // A pending notice takes precedence over the size readout.
    if (m_notice)
        return *m_notice;
    if (!m_source)
        return {};
    const QSize pixels = cropPixelSize();
    return QString::number(pixels.width()) + QStringLiteral(" × ") +
           QString::number(pixels.height()) + QStringLiteral(" px");
}

QString ScreenshotEditorModel::zoomPercent(double zoom)
{
    // Truncates toward zero: zoom 1.256 shows as 125%.
    return QString::number(qint64(std::trunc(zoom * 100))) + QLatin1Char('%');
}

} // namespace wm
