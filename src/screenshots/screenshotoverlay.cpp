/*
 * Draws the live feedback layered over the preview while the user drags on the canvas. `draw`
 * reads the tool, crop, stroke points, ink and thickness from the editor model and converts
 * normalised image coordinates into canvas points relative to the current crop. With the crop tool
 * it dims everything outside the drafted selection. With the pen, rectangle and arrow tools it
 * strokes the unfinished mark so that it matches what the renderer will later bake into the image.
 * Every exit restores the painter's state.
 */
#include "screenshots/screenshotoverlay.h"

#include "screenshots/screenshoteditormodel.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace wm::ScreenshotOverlay {

namespace {

// Maps the draft from normalised image space into canvas points through the crop. For example,
// with crop x 0.25, crop width 0.5 and a 400-point canvas, a draft edge at x 0.5 lands at (0.5 −
// 0.25) / 0.5 × 400 = 200.
void drawSelection(QPainter &painter, QSizeF size, const QRectF &crop, const QRectF &draft)
{
    const QRectF selection((draft.x() - crop.x()) / crop.width() * size.width(),
                           (draft.y() - crop.y()) / crop.height() * size.height(),
                           draft.width() / crop.width() * size.width(),
                           draft.height() / crop.height() * size.height());
    // Odd-even fill turns the inner rectangle into a hole, so only the area outside the selection
    // is darkened.
    QPainterPath dimmed;
    dimmed.setFillRule(Qt::OddEvenFill);
    dimmed.addRect(QRectF(QPointF(0, 0), size));
    dimmed.addRect(selection);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(dimmed, QColor::fromRgbF(0, 0, 0, 0.35f));
    QPen dash(Qt::white, 1.5, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    dash.setMiterLimit(10);
    // A 1.5-wide pen with these values gives 5-point dashes separated by 4-point gaps.
    dash.setDashPattern({5 / 1.5, 4 / 1.5}); // Qt counts dashes in pen widths
    painter.setPen(dash);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(selection);
}

} // namespace

// Each return path pairs with the save below, so the caller's pen, brush and hints come back
// unchanged.
void draw(QPainter &painter, QSizeF size, const ScreenshotEditorModel &model)
{
    const QRectF crop = model.edits().crop;
    const ScreenshotTool tool = model.tool();
    painter.save();
    if (tool == ScreenshotTool::crop) {
        if (model.cropDraft())
            drawSelection(painter, size, crop, *model.cropDraft());
        painter.restore();
        return;
    }
    const QList<QPointF> &points = model.points();
    // The text tool leaves no stroke to preview, and with no points there is nothing to draw.
    if (points.isEmpty() || tool == ScreenshotTool::text) {
        painter.restore();
        return;
    }
    const auto mapped = [&](const QPointF &p) {
        return QPointF((p.x() - crop.x()) / crop.width() * size.width(),
                       (p.y() - crop.y()) / crop.height() * size.height());
    };
    // The picture's shorter side in canvas points, as the renderer measures widths.
    double shorter = std::min(size.width(), size.height());
    // Measures the full image's shorter side in canvas points. With 2000×1000 pixels, a crop width
    // of 0.5 and a 500-point canvas, the result is 1000 × 500 / (0.5 × 2000) = 500.
    if (model.source()) {
        const QSize pixels = model.source()->pixelSize();
        shorter = std::min(pixels.width(), pixels.height()) * size.width() /
                  (crop.width() * pixels.width());
    }
    // Thickness is in thousandths of the image's shorter side. For example, 5 gives 0.005, which
    // becomes 2.5 points when the shorter side is 500.
    const double lineWidth = model.thickness() / 1000;
    const QPointF a = mapped(points.first());
    const QPointF b = mapped(points.last());
    QPainterPath path;
    switch (tool) {
    case ScreenshotTool::pen:
        path.moveTo(a);
        for (qsizetype i = 1; i < points.size(); ++i)
            path.lineTo(mapped(points[i]));
        break;
    case ScreenshotTool::rectangle:
        // Normalising the rectangle lets a drag toward the upper left still produce a positive
        // rectangle.
        path.addRect(QRectF(a, b).normalized());
        break;
    case ScreenshotTool::arrow: {
        path.moveTo(a);
        path.lineTo(b);
        const double angle = std::atan2(b.y() - a.y(), b.x() - a.x());
        const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
        // The head is at least four stroke widths or 1.8 % of the shorter side, but never more
        // than 35 % of the shaft. A zero-length arrow therefore gets a zero-length head.
        const double head =
            std::min(std::max(4 * lineWidth * shorter, 0.018 * shorter), 0.35 * length);
        // Each barb sits 30° off the shaft.
        const double spread = M_PI / 6;
        path.moveTo(b - head * QPointF(std::cos(angle - spread), std::sin(angle - spread)));
        path.lineTo(b);
        path.lineTo(b - head * QPointF(std::cos(angle + spread), std::sin(angle + spread)));
        break;
    }
    case ScreenshotTool::crop:
    case ScreenshotTool::text:
        break;
    }
    // The stroke is never thinner than one canvas point.
    QPen pen(ScreenshotInks::color(model.ink()), std::max(lineWidth * shorter, 1.0), Qt::SolidLine,
             Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.strokePath(path, pen);
    painter.restore();
}

} // namespace wm::ScreenshotOverlay
