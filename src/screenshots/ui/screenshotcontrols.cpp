/*
 * Provides the small custom-painted widgets of the screenshot editor's controls, each of which
 * draws itself from the current color scheme. Tool buttons and ink swatches are checkable buttons;
 * the checked state adds an accent background or ring, and the disabled state fades the whole
 * widget. Dividers and the band paint translucent fills. The spinner animates an arc from a timer
 * that runs only while the spinner is visible. `symbolIcon` renders a named system symbol into an
 * icon.
 */
#include "screenshots/ui/screenshotcontrols.h"

#include "settings/themecolors.h"
#include "ui/systemsymbol.h"
#include "ui/viewenvironment.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTimerEvent>

namespace wm {

namespace ScreenshotControls {

QIcon symbolIcon(const QString &name, const QColor &color, int side)
{
    QIcon icon;
    // Provides pixmaps at 1× and 2× so the icon stays sharp on high-density screens.
    for (int scale : {1, 2}) {
        QPixmap pixmap(side * scale, side * scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        SystemSymbol::draw(painter, QRectF(pixmap.rect()), name, color);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace ScreenshotControls

ScreenshotToolButton::ScreenshotToolButton(ScreenshotTool tool, QWidget *parent)
    : QAbstractButton(parent), m_tool(tool)
{
    // In the 38×34 button, the 17-point symbol at (10.5, 8.5) is exactly centred.
    setFixedSize(38, 34);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void ScreenshotToolButton::paintEvent(QPaintEvent *)
{
    const ColorScheme scheme = ViewEnvironment::colorScheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Disabled controls are drawn at 45 % opacity, and this applies to everything they paint.
    if (!isEnabled())
        painter.setOpacity(0.45);
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ThemeColors::accentWash(scheme));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
    const QColor color = isChecked() ? ThemeColors::accent(scheme) : ThemeColors::ink(scheme);
    SystemSymbol::draw(painter, QRectF(10.5, 8.5, 17, 17), ScreenshotTools::symbolName(m_tool),
                       color);
}

ScreenshotInkSwatch::ScreenshotInkSwatch(ScreenshotInk ink, QWidget *parent)
    : QAbstractButton(parent), m_ink(ink)
{
    setFixedSize(25, 25);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void ScreenshotInkSwatch::paintEvent(QPaintEvent *)
{
    const ColorScheme scheme = ViewEnvironment::colorScheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.45);
    // The 17-point disc sits 4 points inside the 25-point swatch, leaving room for the selection
    // ring.
    const QRectF disc(4, 4, 17, 17);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ScreenshotInks::color(m_ink));
    painter.drawEllipse(disc);
    QColor outline = ViewEnvironment::primaryLabel(scheme);
    outline.setAlphaF(0.2f);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(outline, 0.7));
    // Insetting by half the 0.7 pen width keeps the outline inside the disc.
    painter.drawEllipse(disc.adjusted(0.35, 0.35, -0.35, -0.35));
    if (isChecked()) {
        painter.setPen(QPen(ThemeColors::accent(scheme), 1.5));
        // Insetting by half the 1.5 pen width keeps the ring inside the widget's rectangle.
        painter.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
    }
}

ScreenshotDivider::ScreenshotDivider(Qt::Orientation orientation, QWidget *parent)
    : QWidget(parent), m_orientation(orientation)
{
    // A horizontal divider is one pixel high at any width. A vertical divider is fixed at 1×22.
    if (orientation == Qt::Horizontal)
        setFixedHeight(1);
    else
        setFixedSize(1, 22);
}

void ScreenshotDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor line = ViewEnvironment::primaryLabel(ViewEnvironment::colorScheme(this));
    line.setAlphaF(0.25f * 0.45f);
    painter.fillRect(rect(), line);
}

void ScreenshotBand::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor surface = ThemeColors::surface(ViewEnvironment::colorScheme(this));
    // The theme's own alpha is scaled down to 65 % of its value, not replaced.
    surface.setAlphaF(surface.alphaF() * 0.65f);
    painter.fillRect(rect(), surface);
}

ScreenshotSpinner::ScreenshotSpinner(int side, QWidget *parent) : QWidget(parent), m_side(side)
{
    setFixedSize(side, side);
}

void ScreenshotSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = ViewEnvironment::secondaryLabel(ViewEnvironment::colorScheme(this));
    // For the 22-point spinner the pen is 2.2 wide. The box is inset by that width so the stroke
    // is not clipped.
    const double pen = std::max(1.5, m_side / 10.0);
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    color.setAlphaF(0.25f);
    painter.setPen(QPen(color, pen));
    painter.drawEllipse(box);
    color.setAlphaF(1);
    painter.setPen(QPen(color, pen, Qt::SolidLine, Qt::RoundCap));
    // Qt measures angles in sixteenths of a degree. A negative start turns the 100° arc clockwise
    // as the angle grows.
    painter.drawArc(box, -m_angle * 16, 100 * 16);
}

void ScreenshotSpinner::showEvent(QShowEvent *)
{
    // Only one timer is started, even if show events repeat.
    if (!m_timer)
        m_timer = startTimer(40);
}

void ScreenshotSpinner::hideEvent(QHideEvent *)
{
    if (m_timer)
        killTimer(m_timer);
    // Reset so the next show starts a fresh timer.
    m_timer = 0;
}

void ScreenshotSpinner::timerEvent(QTimerEvent *event)
{
    // Events from other timers are ignored.
    if (event->timerId() != m_timer)
        return;
    // Moving 12° every 40 ms completes one full turn every 1.2 seconds.
    m_angle = (m_angle + 12) % 360;
    update();
}

} // namespace wm

#include "moc_screenshotcontrols.cpp"
