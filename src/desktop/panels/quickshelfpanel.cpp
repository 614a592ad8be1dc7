/*
 * Places the quick shelf's floating panel in desktop coordinates whose y grows upwards, converting
 * to and from Qt's screen geometry through ShelfPanelGeometry with the primary screen's height.
 * The constructor restores the stored frame, picks the screen it lands on and applies that
 * screen's size limits, and only then lets frames be saved. After that, every move, resize and
 * hide writes the frame to the preferences. Screen changes run adjustToScreens, which clamps the
 * frame into the current screen while saves are held back and then saves once. The resize grip
 * sets the panel's frame through setFrame, starting each time from the frame it had when pressed.
 */
#include "desktop/panels/quickshelfpanel.h"

#include "core/localizedtext.h"
#include "desktop/shelfpanelgeometry.h"
#include "platform/preferences.h"
#include "ui/viewenvironment.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>

namespace wm {

namespace G = ShelfPanelGeometry;

namespace {

// Zero when Qt reports no primary screen, so the conversions then flip y against a height of 0.
double primaryHeight()
{
    QScreen *primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry().height() : 0;
}

// The screen's available area, without panels and docks, in the panel's y-up desktop coordinates.
QRectF desktopFrameOf(QScreen *screen)
{
    return G::fromScreen(screen->availableGeometry(), primaryHeight());
}

} // namespace

QuickShelfPanel::QuickShelfPanel(QScreen *screen, std::shared_ptr<Preferences> preferences,
                                 QWidget *content, QWidget *parent)
    : DesktopPanel(QStringLiteral("WrenmantleShelfPanel"), tr8("暂存台"), content, parent),
      m_preferences(std::move(preferences)),
      m_screen(screen ? screen : QGuiApplication::primaryScreen())
{
    QList<QRectF> screens;
    for (QScreen *each : QGuiApplication::screens())
        screens << desktopFrameOf(each);
    // When no screen is known at all, a 1024 by 768 frame at the origin is passed as the fallback
    // frame.
    const QRectF fallback = m_screen ? desktopFrameOf(m_screen) : QRectF(0, 0, 1024, 768);
    const QRectF restored = G::restoredFrame(*m_preferences, screens, fallback);
    // The screen the frame landed on.
    for (QScreen *each : QGuiApplication::screens()) {
        // The first screen in Qt's list whose frame intersects the restored one becomes the
        // panel's screen; if none does, the screen chosen above stays.
        if (desktopFrameOf(each).intersects(restored)) {
            m_screen = each;
            break;
        }
    }
    // Limits come before setFrame, so the restored frame is measured against this screen's limits;
    // setFrame's move and resize events still see m_restoring and do not write the frame back.
    applySizeLimits();
    setFrame(restored);
    // From here on, moves and resizes are stored.
    m_restoring = false;
    for (auto signal : {&QGuiApplication::screenAdded, &QGuiApplication::screenRemoved,
                        &QGuiApplication::primaryScreenChanged})
        connect(qGuiApp, signal, this, &QuickShelfPanel::adjustToScreens);
    // Only the screen known at construction is connected for changes of its available area.
    if (m_screen)
        connect(m_screen, &QScreen::availableGeometryChanged, this,
                &QuickShelfPanel::adjustToScreens);
}

QRectF QuickShelfPanel::frame() const
{
    return G::fromScreen(geometry(), primaryHeight());
}

void QuickShelfPanel::setFrame(const QRectF &frame)
{
    setGeometry(G::toScreen(frame, primaryHeight()));
}

QRectF QuickShelfPanel::visibleFrame() const
{
    // Uses the remembered screen while the widget has none of its own, and gives an empty frame
    // when neither exists.
    QScreen *screen = this->screen() ? this->screen() : m_screen;
    return screen ? desktopFrameOf(screen) : QRectF();
}

void QuickShelfPanel::present()
{
    // Presents at the current geometry, which the constructor or the last move has already set.
    DesktopPanel::present(geometry());
    // Typing right after the hot key goes into the scratch note.
    if (auto *note = findChild<QPlainTextEdit *>(QStringLiteral("note")))
        note->setFocus(Qt::ShortcutFocusReason);
}

void QuickShelfPanel::applySizeLimits()
{
    QScreen *screen = this->screen() ? this->screen() : m_screen;
    if (!screen)
        return;
    // Recomputed after moves, since moving to another screen changes the limits.
    const G::SizeLimits limits = G::sizeLimits(desktopFrameOf(screen));
    setMinimumSize(limits.minimum.toSize());
    setMaximumSize(limits.maximum.toSize());
}

void QuickShelfPanel::saveFrame()
{
    // Held back while adjustToScreens clamps and during the constructor's restore, so intermediate
    // frames are never stored.
    if (m_adjusting || m_restoring)
        return;
    G::save(frame(), *m_preferences);
}

void QuickShelfPanel::adjustToScreens()
{
    QScreen *screen = this->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The flag keeps the move and resize events caused by the clamp from saving; a single save
    // follows at the end.
    m_adjusting = true;
    m_screen = screen;
    applySizeLimits();
    setFrame(G::clamp(frame(), desktopFrameOf(screen)));
    m_adjusting = false;
    // Applied again once the clamped frame is set, as the widget's screen may have changed with
    // it.
    applySizeLimits();
    saveFrame();
}

void QuickShelfPanel::moveEvent(QMoveEvent *event)
{
    DesktopPanel::moveEvent(event);
    applySizeLimits();
    saveFrame();
}

void QuickShelfPanel::resizeEvent(QResizeEvent *event)
{
    DesktopPanel::resizeEvent(event);
    saveFrame();
}

void QuickShelfPanel::hideEvent(QHideEvent *event)
{
    // Stores the frame before the base class hides the panel.
    applySizeLimits();
    saveFrame();
    DesktopPanel::hideEvent(event);
}

QuickShelfResizeGrip::QuickShelfResizeGrip(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::SizeFDiagCursor);
}

void QuickShelfResizeGrip::mousePressEvent(QMouseEvent *event)
{
    // The grip takes the press, so the panel never starts a move from it.
    event->accept();
    // A drag is tracked only when the grip's window is a QuickShelfPanel; otherwise both starting
    // values are cleared and moves do nothing.
    if (auto *panel = qobject_cast<QuickShelfPanel *>(window())) {
        m_initialPoint = event->globalPosition();
        m_initialFrame = panel->frame();
    } else {
        m_initialPoint.reset();
        m_initialFrame.reset();
    }
}

void QuickShelfResizeGrip::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    auto *panel = qobject_cast<QuickShelfPanel *>(window());
    if (!panel || !m_initialPoint || !m_initialFrame || !panel->screen())
        return;
    const QPointF current = event->globalPosition();
    const double dx = current.x() - m_initialPoint->x();
    // Qt's y grows downwards: dragging down makes the panel taller.
    const double dy = current.y() - m_initialPoint->y();
    // Each move starts again from the frame at press time, so rounding never adds up over a drag;
    // e.g. dragging 30 px right and 40 px down passes dx 30 and dy 40, and resizedFrame bounds the
    // result by the visible frame of the panel's screen.
    panel->setFrame(G::resizedFrame(*m_initialFrame, dx, dy, panel->visibleFrame()));
}

void QuickShelfResizeGrip::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // Clearing both makes later moves without a new press do nothing.
    m_initialPoint.reset();
    m_initialFrame.reset();
}

void QuickShelfResizeGrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = ViewEnvironment::secondaryLabel(ViewEnvironment::colorScheme(this));
    // The secondary label colour at 60 % of its own opacity.
    color.setAlphaF(color.alphaF() * 0.6);
    QPen pen(color, 1.2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Three diagonal strokes towards the lower right corner (drawn y-down).
    const qreal h = height();
    // Each stroke ends on the right at x 20 and starts at y h - 6, giving diagonals 12, 8 and 4 px
    // across.
    painter.drawLine(QPointF(8, h - 6), QPointF(20, h - 18));
    painter.drawLine(QPointF(12, h - 6), QPointF(20, h - 14));
    painter.drawLine(QPointF(16, h - 6), QPointF(20, h - 10));
}

} // namespace wm

#include "moc_quickshelfpanel.cpp"
