#include "screenshots/capture/captureoverlay.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cstdlib>
#include <qguiapplication_platform.h>
#include <xcb/xcb.h>

namespace wm {

CaptureOverlay::CaptureOverlay(Mode mode, QImage frozen, QList<QRect> windows, QWidget *parent)
    : QWidget(parent), m_mode(mode), m_frozen(std::move(frozen)), m_windows(std::move(windows))
{
    setMouseTracking(true);
    setCursor(mode == Mode::region ? Qt::CrossCursor : Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void CaptureOverlay::setSelection(std::optional<QRect> selection)
{
    if (selection == m_selection)
        return;
    m_selection = selection;
    update();
}

std::optional<QRect> CaptureOverlay::windowAt(const QPoint &point) const
{
    for (auto it = m_windows.crbegin(); it != m_windows.crend(); ++it) {
        if (it->contains(point)) {
            const QRect clipped = it->intersected(rect());
            if (!clipped.isEmpty())
                return clipped;
        }
    }
    return std::nullopt;
}

QImage CaptureOverlay::crop(const QRect &area) const
{
    const qreal ratio = m_frozen.devicePixelRatio();
    const QRect pixels(qRound(area.x() * ratio), qRound(area.y() * ratio),
                       qRound(area.width() * ratio), qRound(area.height() * ratio));
    QImage part = m_frozen.copy(pixels.intersected(m_frozen.rect()));
    part.setDevicePixelRatio(1);
    return part;
}

void CaptureOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawImage(rect(), m_frozen);
    QPainterPath dim;
    dim.addRect(rect());
    if (m_selection) {
        QPainterPath hole;
        hole.addRect(*m_selection);
        dim = dim.subtracted(hole);
    }
    painter.fillPath(dim, QColor(0, 0, 0, 110));
    if (!m_selection)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent(10, 132, 255);
    painter.setPen(QPen(m_mode == Mode::region ? QColor(Qt::white) : accent,
                        m_mode == Mode::region ? 1.5 : 4));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(*m_selection).adjusted(0.75, 0.75, -0.75, -0.75));
    if (m_mode != Mode::region)
        return;
    // The size of the band beside it, as the picture will have it.
    const QString size =
        QStringLiteral("%1 × %2").arg(m_selection->width()).arg(m_selection->height());
    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);
    const QRect text = painter.fontMetrics().boundingRect(size).adjusted(-6, -3, 6, 3);
    QRect label(m_selection->bottomRight() + QPoint(-text.width(), 6), text.size());
    if (label.bottom() > height())
        label.moveBottom(m_selection->top() - 6);
    label.moveLeft(std::max(0, label.left()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 170));
    painter.drawRoundedRect(label, 5, 5);
    painter.setPen(Qt::white);
    painter.drawText(label, Qt::AlignCenter, size);
}

void CaptureOverlay::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        Q_EMIT cancelled();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    if (m_mode == Mode::region) {
        m_dragStart = point;
        setSelection(std::nullopt);
    } else {
        setSelection(windowAt(point));
    }
}

void CaptureOverlay::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    if (m_mode == Mode::window) {
        setSelection(windowAt(point));
        return;
    }
    if (!m_dragStart)
        return;
    // Corner to corner: a drag of (dx, dy) gives a |dx| × |dy| picture.
    const QRect band(std::min(m_dragStart->x(), point.x()), std::min(m_dragStart->y(), point.y()),
                     std::abs(point.x() - m_dragStart->x()),
                     std::abs(point.y() - m_dragStart->y()));
    setSelection(band.intersected(rect()));
}

void CaptureOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_mode == Mode::window) {
        if (const std::optional<QRect> window = windowAt(event->position().toPoint()))
            Q_EMIT chosen(*window);
        return;
    }
    if (!m_dragStart)
        return;
    mouseMoveEvent(event);
    m_dragStart.reset();
    if (m_selection && !m_selection->isEmpty())
        Q_EMIT chosen(*m_selection);
    else
        setSelection(std::nullopt);
}

void CaptureOverlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT cancelled();
        return;
    }
    QWidget::keyPressEvent(event);
}

namespace {

// Hands the key events the X server reports on `from` to the window `to`, as if reported there:
// while the keyboard is grabbed on the root window, before our window can hold it, the keys
// pressed still reach our window. Goes with its parent.
class KeysToWindow : public QObject, public QAbstractNativeEventFilter {
public:
    KeysToWindow(xcb_window_t from, xcb_window_t to, QObject *parent)
        : QObject(parent), m_from(from), m_to(to)
    {}

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        const uint8_t kind = event->response_type & 0x7f;
        if (kind == XCB_KEY_PRESS || kind == XCB_KEY_RELEASE) {
            // A press and a release share one layout.
            auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
            if (key->event == m_from)
                key->event = m_to;
        }
        return false;
    }

private:
    xcb_window_t m_from;
    xcb_window_t m_to;
};

bool grabKeyboard(xcb_connection_t *connection, xcb_window_t window)
{
    xcb_grab_keyboard_reply_t *reply =
        xcb_grab_keyboard_reply(connection,
                                xcb_grab_keyboard(connection, 0, window, XCB_CURRENT_TIME,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                nullptr);
    const bool grabbed = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    free(reply);
    return grabbed;
}

} // namespace

void x11ShowHoldingKeyboard(QWidget &window)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection || xcb_connection_has_error(connection)) {
        window.show();
        return;
    }
    // The window is made, not yet mapped. Nothing else waits while it shows: showing a window
    // may wait on other programs (the first one sets up the accessibility bridge, which asks for
    // the session bus), so the X server is never held for it.
    const auto id = xcb_window_t(window.winId());
    xcb_get_geometry_reply_t *geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr);
    const xcb_window_t root = geometry ? geometry->root : xcb_window_t(XCB_NONE);
    free(geometry);
    // The keyboard is ours before the window maps, held on the root window until the window can
    // hold it itself; the keys it brings meanwhile go to the window. Not had when another program
    // holds the keyboard: the caller's grab tries again later.
    if (root != XCB_NONE && grabKeyboard(connection, root))
        qApp->installNativeEventFilter(new KeysToWindow(root, id, &window));
    window.show();
    grabKeyboard(connection, id);
    xcb_flush(connection);
}

QList<QRect> x11TopLevelFrames()
{
    QList<QRect> frames;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return frames;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_query_tree_reply_t *tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr);
    if (tree) {
        const xcb_window_t *children = xcb_query_tree_children(tree);
        const int count = xcb_query_tree_children_length(tree);
        for (int i = 0; i < count; ++i) { // bottom to top
            xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, children[i]), nullptr);
            const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                               !attributes->override_redirect &&
                               attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
            free(attributes);
            if (!shown)
                continue;
            xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(
                connection, xcb_get_geometry(connection, children[i]), nullptr);
            if (!geometry)
                continue;
            const int border = geometry->border_width;
            const QRect frame(geometry->x, geometry->y, geometry->width + 2 * border,
                              geometry->height + 2 * border);
            free(geometry);
            if (frame.width() > 1 && frame.height() > 1)
                frames << frame;
        }
        free(tree);
    }
    xcb_disconnect(connection);
    return frames;
}

} // namespace wm

#include "moc_captureoverlay.cpp"
