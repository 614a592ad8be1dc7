/*
 * Paints a square tile in layers: a rounded surface fill from the brand palette, a translucent
 * gradient sheen unless reduce-transparency is on, a 20×20 symbol in the accent colour at the
 * centre, and a thin white border inset into the edge. Scheme and palette are read from
 * ViewEnvironment on every paint, and the constructor hands the widget to
 * ViewEnvironment::followTheme.
 */
#include "ui/glasstile.h"

#include "ui/systemsymbol.h"
#include "ui/viewenvironment.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace wm {

GlassTile::GlassTile(const QString &symbol, QWidget *parent,
                           const BrandThemePreferences *preferences)
    : QWidget(parent), m_symbol(symbol), m_preferences(preferences)
{
    // Fixed at side × side, so the tile rectangle in paintEvent normally fills the widget exactly.
    setFixedSize(side, side);
    ViewEnvironment::followTheme(this, preferences);
}

QColor GlassTile::borderColor() const
{
    const bool dark = ViewEnvironment::colorScheme(this) == ColorScheme::dark;
    QColor white(Qt::white);
    white.setAlphaF(dark ? 0.16f : 0.8f);
    return white;
}

bool GlassTile::drawsMaterial() const
{
    return !ViewEnvironment::reduceTransparency(this);
}

void GlassTile::paintEvent(QPaintEvent *)
{
    const BrandPalette palette = ViewEnvironment::palette(this, m_preferences);
    const bool dark = palette.scheme() == ColorScheme::dark;
    // Centred, so it stays in the middle even if the widget ends up larger.
    const QRectF tile((width() - side) / 2.0, (height() - side) / 2.0, side, side);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(tile, cornerRadius, cornerRadius);
    painter.fillPath(shape, palette.surface());

    if (drawsMaterial()) {
        // A thin frosted layer: a faint sheen from the top edge, lighter in the light scheme.
        QLinearGradient sheen(tile.topLeft(), tile.bottomLeft());
        sheen.setColorAt(0, dark ? QColor(255, 255, 255, 46) : QColor(255, 255, 255, 235));
        sheen.setColorAt(1, dark ? QColor(120, 130, 150, 20) : QColor(245, 247, 250, 160));
        // save and restore keep the opacity from dimming the symbol and border drawn afterwards.
        painter.save();
        painter.setOpacity(materialOpacity);
        painter.fillPath(shape, sheen);
        painter.restore();
    }

    // A 20×20 box centred in the tile: for a tile at the origin it spans (13,13) to (33,33).
    SystemSymbol::draw(painter, QRectF(tile.center() - QPointF(10, 10), QSizeF(20, 20)), m_symbol,
                       palette.accent());

    // The border lies inside the shape's edge.
    const qreal inset = borderWidth / 2;
    // With width 0.8 the inset is 0.4, so the stroke's outer edge meets the fill's edge and the
    // radius becomes 12.6.
    QPainterPath border;
    border.addRoundedRect(tile.adjusted(inset, inset, -inset, -inset), cornerRadius - inset,
                          cornerRadius - inset);
    painter.setPen(QPen(borderColor(), borderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(border);
}

} // namespace wm

#include "moc_glasstile.cpp"
