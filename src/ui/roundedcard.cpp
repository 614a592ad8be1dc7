/*
 * Draws a rounded card shape, either as the background of a RoundedCard or, through the static
 * paint, for other widgets. Its colour makers read the painted widget's scheme at each paint, so a
 * scheme change shows at the next repaint without the look being rebuilt.
 */
#include "ui/roundedcard.h"

#include "settings/themecolors.h"
#include "ui/viewenvironment.h"

#include <QPainter>
#include <QPainterPath>

namespace wm {

RoundedCard::RoundedCard(Look look, Qt::Orientation flow, QWidget *parent)
    : QWidget(parent), m_look(std::move(look)),
      m_layout(new QBoxLayout(
          flow == Qt::Vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this))
{
    m_layout->setContentsMargins(m_look.padding);
}

void RoundedCard::paint(QPainter &painter, const QRectF &rect, const Look &look,
                        const QWidget *widget)
{
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const qreal inset = look.inset;
    // Each edge moves in by the inset: a 100×40 rect with inset 0.5 gives a shape from 0.5 to
    // 99.5, so a 1-wide stroke stays inside the widget.
    shape.addRoundedRect(rect.adjusted(inset, inset, -inset, -inset), look.radius, look.radius);
    if (look.fill)
        painter.fillPath(shape, look.fill(widget));
    if (look.border && look.borderWidth > 0) {
        painter.setPen(QPen(look.border(widget), look.borderWidth));
        painter.drawPath(shape);
    }
}

RoundedCard::Colour RoundedCard::surface(float opacity)
{
    return [opacity](const QWidget *widget) {
        QColor colour = ThemeColors::surface(ViewEnvironment::colorScheme(widget));
        // At full opacity the theme colour keeps its own alpha.
        if (opacity < 1)
            colour.setAlphaF(opacity);
        return colour;
    };
}

RoundedCard::Colour RoundedCard::label(float opacity)
{
    return [opacity](const QWidget *widget) {
        QColor colour = ViewEnvironment::primaryLabel(ViewEnvironment::colorScheme(widget));
        // Unlike surface, the alpha is always set here.
        colour.setAlphaF(opacity);
        return colour;
    };
}

void RoundedCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_look, this);
}

} // namespace wm

#include "moc_roundedcard.cpp"
