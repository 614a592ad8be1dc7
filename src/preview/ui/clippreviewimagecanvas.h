#pragma once

#include <QImage>
#include <QWidget>

namespace wm {

// A picture drawn centred and fitted into the widget, never enlarged beyond its own pixels.
class ClipPreviewImageCanvas : public QWidget {
    Q_OBJECT
public:
    explicit ClipPreviewImageCanvas(QWidget *parent = nullptr);
    void setImage(QImage image);
    const QImage &image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
};

} // namespace wm
