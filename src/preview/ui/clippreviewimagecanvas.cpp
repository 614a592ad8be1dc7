/*
 * Draws one image centred in the widget, scaled down with its aspect ratio kept to fit inside a
 * 16-pixel margin.
 */
#include "preview/ui/clippreviewimagecanvas.h"

#include <QPainter>

namespace wm {

ClipPreviewImageCanvas::ClipPreviewImageCanvas(QWidget *parent) : QWidget(parent)
{
    // Ignored sizing keeps a large image from growing the window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

void ClipPreviewImageCanvas::setImage(QImage image)
{
    m_image = std::move(image);
    update();
}

void ClipPreviewImageCanvas::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    const QRectF area = QRectF(rect()).adjusted(16, 16, -16, -16);
    QSizeF size = m_image.size();
    // Images are only ever shrunk. In a 200×100 widget the area is 168×68: a 400×100 image scales
    // to 168×42, while a 100×50 image stays 100×50.
    if (size.width() > area.width() || size.height() > area.height())
        size.scale(area.size(), Qt::KeepAspectRatio);
    const QRectF target(area.center() - QPointF(size.width() / 2, size.height() / 2), size);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_image);
}

} // namespace wm

#include "moc_clippreviewimagecanvas.cpp"
