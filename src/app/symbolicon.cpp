#include "app/symbolicon.h"

#include "settings/ui/systemsymbol.h"

#include <QPainter>
#include <QPixmap>

namespace wm::SymbolIcon {

namespace {

QPixmap drawn(const QString &name, int pixels, const std::function<void(QPainter &)> &under,
              const QColor &color, qreal inset)
{
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (under)
        under(painter);
    const qreal margin = pixels * inset;
    SystemSymbol::draw(painter, QRectF(margin, margin, pixels - 2 * margin, pixels - 2 * margin),
                       name, color);
    return pixmap;
}

} // namespace

QIcon make(const QString &name, const QColor &color, int side)
{
    QIcon icon;
    for (int scale : {1, 2})
        icon.addPixmap(drawn(name, side * scale, {}, color, 0));
    return icon;
}

QIcon tile(const QString &name, const QColor &accent, int side)
{
    QIcon icon;
    for (int pixels : {side, side * 2, 16, 32, 48}) {
        const auto background = [pixels, accent](QPainter &painter) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(accent);
            painter.drawRoundedRect(QRectF(0, 0, pixels, pixels), pixels * 0.24, pixels * 0.24);
        };
        icon.addPixmap(drawn(name, pixels, background, Qt::white, 0.16));
    }
    return icon;
}

} // namespace wm::SymbolIcon
