/*
 * Shows the editor's preview and turns mouse drags into edits on the model. `ScreenshotCanvas`
 * paints the newest preview stretched over itself, draws the overlay on top, and centres a spinner
 * that stays visible until a preview exists. A left-button press starts a drag, each move reports
 * start and current position to the model, and release commits the mark. `ScreenshotCanvasArea`
 * places the canvas inside a shadowed frame within a scroll area, resizing both whenever the
 * model's edits, zoom or source change or the area itself resizes.
 */
#include "screenshots/ui/screenshotcanvas.h"

#include "screenshots/screenshoteditormodel.h"
#include "screenshots/screenshotoverlay.h"
#include "screenshots/ui/screenshotcontrols.h"
#include "ui/viewenvironment.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

namespace wm {

ScreenshotCanvas::ScreenshotCanvas(ScreenshotEditorModel &model, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    setCursor(Qt::CrossCursor);
    // `paintEvent` fills the whole rectangle with white, so Qt does not need to clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_spinner = new ScreenshotSpinner(22, this);
    // The spinner's visibility follows the preview: it shows while the preview is null.
    connect(&m_model, &ScreenshotEditorModel::previewChanged, this,
            &ScreenshotCanvas::placeSpinner);
    // These signals change only what the overlay draws, so a repaint is enough and no relayout is
    // needed.
    for (auto signal :
         {&ScreenshotEditorModel::pointsChanged, &ScreenshotEditorModel::cropDraftChanged,
          &ScreenshotEditorModel::toolChanged, &ScreenshotEditorModel::inkChanged,
          &ScreenshotEditorModel::thicknessChanged})
        connect(&m_model, signal, this, qOverload<>(&QWidget::update));
    placeSpinner();
}

void ScreenshotCanvas::placeSpinner()
{
    m_spinner->setVisible(m_model.preview().isNull());
    // Re-centred on every call, because resize also goes through this method.
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    update();
}

void ScreenshotCanvas::resizeEvent(QResizeEvent *)
{
    placeSpinner();
}

void ScreenshotCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF frame(rect());
    // The white fill shows while the preview is loading, and also behind any transparent pixels.
    painter.fillRect(frame, Qt::white);
    if (!m_model.preview().isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(frame, m_model.preview());
    }
    // The overlay is drawn after the preview so that the in-progress mark appears on top.
    ScreenshotOverlay::draw(painter, frame.size(), m_model);
    QColor border = ViewEnvironment::primaryLabel(ViewEnvironment::colorScheme(this));
    border.setAlphaF(0.1f);
    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::NoBrush);
    // A half-pixel inset centres the 1-point border on the edge pixels, which keeps it sharp.
    painter.drawRect(frame.adjusted(0.5, 0.5, -0.5, -0.5));
}

void ScreenshotCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    m_start = event->position();
    // The press already reports a zero-length drag. A click without movement therefore gives
    // exactly one change before the commit.
    m_model.dragChanged(m_start, m_start, size());
}

void ScreenshotCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging)
        m_model.dragChanged(m_start, event->position(), size());
}

void ScreenshotCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    // A release whose press never started a drag is ignored.
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    m_dragging = false;
    m_model.commitAnnotation();
}

namespace {

// Holds the canvas and draws its soft shadow: black at 0.2 (dark) or 0.08 (light), about 14
// points wide, 5 points lower than the canvas.
class CanvasFrame : public QWidget {
public:
    QWidget *canvas = nullptr;

protected:
    // Seven rounded rectangles, shrinking from a 14-point spread down to 2, are stacked on top of
    // each other. Each uses an alpha of strength × 2 / 8, which is 0.05 in the dark scheme. The
    // overlaps build up, so the shadow is darkest next to the canvas.
    void paintEvent(QPaintEvent *) override
    {
        if (!canvas)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const double strength =
            ViewEnvironment::colorScheme(this) == ColorScheme::dark ? 0.2 : 0.08;
        // The shadow follows the canvas's geometry inside this frame, offset 5 points downward.
        const QRectF box = QRectF(canvas->geometry()).translated(0, 5);
        constexpr int steps = 7;
        for (int i = steps; i >= 1; --i) {
            const double spread = 14.0 * i / steps;
            painter.setBrush(QColor::fromRgbF(0, 0, 0, float(strength * 2 / (steps + 1))));
            painter.drawRoundedRect(box.adjusted(-spread, -spread, spread, spread), spread, spread);
        }
    }
};

} // namespace

ScreenshotCanvasArea::ScreenshotCanvasArea(ScreenshotEditorModel &model, QWidget *parent)
    : QScrollArea(parent), m_model(model), m_frame(new CanvasFrame), m_canvas(nullptr)
{
    setFrameShape(QFrame::NoFrame);
    setAlignment(Qt::AlignCenter);
    // The frame's size is set by `relayout`, not by the scroll area.
    setWidgetResizable(false);
    setAccessibleName(QString()); // named by the view
    m_frame->setAutoFillBackground(false);
    m_canvas = new ScreenshotCanvas(model, m_frame);
    // `m_frame` was created as a `CanvasFrame` above, so the cast reaches its canvas field.
    static_cast<CanvasFrame *>(m_frame)->canvas = m_canvas;
    setWidget(m_frame);
    viewport()->setAutoFillBackground(false);
    for (auto signal : {&ScreenshotEditorModel::editsChanged, &ScreenshotEditorModel::zoomChanged,
                        &ScreenshotEditorModel::sourceChanged})
        connect(&m_model, signal, this, &ScreenshotCanvasArea::relayout);
    relayout();
}

void ScreenshotCanvasArea::resizeEvent(QResizeEvent *event)
{
    // The base class updates the viewport first, so `relayout` reads the new visible size.
    QScrollArea::resizeEvent(event);
    relayout();
}

void ScreenshotCanvasArea::relayout()
{
    const QSize visible = maximumViewportSize();
    const QSizeF canvas = m_model.canvasSize(visible);
    const int margin = int(ScreenshotEditorModel::canvasMargin);
    const int width = int(std::ceil(canvas.width()));
    const int height = int(std::ceil(canvas.height()));
    // Each side of the frame is the larger of the visible area and the canvas plus a margin on
    // both ends. A smaller canvas stays centred without scrolling, and a larger one scrolls with a
    // margin around it.
    const QSize frame(std::max(visible.width(), width + 2 * margin),
                      std::max(visible.height(), height + 2 * margin));
    m_frame->resize(frame);
    // Integer halving centres the canvas inside the frame.
    m_canvas->setGeometry((frame.width() - width) / 2, (frame.height() - height) / 2, width,
                          height);
}

} // namespace wm

#include "moc_screenshotcanvas.cpp"
