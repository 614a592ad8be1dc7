#pragma once

#include <QScrollArea>
#include <QWidget>

namespace wm {

class ScreenshotEditorModel;

// The picture: the newest preview stretched over the canvas (a spinner until the first one),
// the stroke or crop selection in progress over it, and the drag that makes marks. A press
// without movement is one change and one end.
class ScreenshotCanvas : public QWidget {
    Q_OBJECT
public:
    explicit ScreenshotCanvas(ScreenshotEditorModel &model, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void placeSpinner();

    ScreenshotEditorModel &m_model;
    QWidget *m_spinner;
    QPointF m_start;
    bool m_dragging = false;
};

// The scrolling canvas area: the canvas at the size the model computes for the visible area,
// with a margin of 24 on every side, centred in a frame at least as large as that area.
class ScreenshotCanvasArea : public QScrollArea {
    Q_OBJECT
public:
    explicit ScreenshotCanvasArea(ScreenshotEditorModel &model, QWidget *parent = nullptr);

    ScreenshotCanvas *canvas() const { return m_canvas; }
    void relayout();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    ScreenshotEditorModel &m_model;
    QWidget *m_frame;
    ScreenshotCanvas *m_canvas;
};

} // namespace wm
