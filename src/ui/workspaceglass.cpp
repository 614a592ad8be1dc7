/*
 * Works out the look of a floating workspace's background from the colour scheme and whether
 * transparency is reduced, then paints that look as a rounded shape. The static look and paint
 * functions need no widget, and the widget feeds them its own state on each paint. Whether a
 * translucent window actually shows what lies behind it is sampled on each show, so a change while
 * the widget is visible is only seen on the next show.
 */
#include "ui/workspaceglass.h"

#include "platform/panelwindowstate.h"
#include "settings/themecolors.h"
#include "ui/viewenvironment.h"

#include <QPainter>
#include <QPainterPath>

namespace wm {

WorkspaceGlass::Look WorkspaceGlass::look(ColorScheme scheme, bool reduceTransparency)
{
    const QColor surface = ThemeColors::surface(scheme);
    if (reduceTransparency)
        return {surface, std::nullopt};
    QColor material = surface;
    material.setAlphaF(scheme == ColorScheme::dark ? 0.78 : 0.72);
    QColor border = Qt::white;
    border.setAlphaF(scheme == ColorScheme::dark ? 0.14 : 0.75);
    return {material, border};
}

void WorkspaceGlass::paint(QPainter &painter, const QRectF &rect, qreal cornerRadius,
                           const Look &look)
{
    // The painter is saved and restored so the antialiasing, pen and brush set here do not leak to
    // a caller that passes in its own painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, cornerRadius, cornerRadius);
    painter.fillPath(shape, look.fill);
    if (look.border) {
        // A pen is centred on its path, so insetting by half the width keeps the whole stroke
        // inside the fill. With the 0.7 width the inset is 0.35 on each side, and the radius
        // shrinks by the same 0.35 so the stroke runs parallel to the outer curve.
        const qreal inset = borderWidth / 2;
        const QRectF inner = rect.adjusted(inset, inset, -inset, -inset);
        painter.setPen(QPen(*look.border, borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(inner, cornerRadius - inset, cornerRadius - inset);
    }
    painter.restore();
}

WorkspaceGlass::WorkspaceGlass(qreal cornerRadius, QWidget *parent)
    : QWidget(parent), m_cornerRadius(cornerRadius)
{
    setAttribute(Qt::WA_TranslucentBackground);
    ViewEnvironment::followTheme(this);
}

void WorkspaceGlass::showEvent(QShowEvent *event)
{
    m_translucencyShows = PanelWindowState::translucencyShows();
    QWidget::showEvent(event);
}

void WorkspaceGlass::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The opaque form is used when the environment asks for reduced transparency, and also when
    // the last show found that translucency does not show.
    paint(painter, rect(), m_cornerRadius,
          look(ViewEnvironment::colorScheme(this),
               ViewEnvironment::reduceTransparency(this) || !m_translucencyShows));
}

} // namespace wm

#include "moc_workspaceglass.cpp"
