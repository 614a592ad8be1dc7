#include "ui/windowfit.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <optional>

namespace wm {

namespace {

constexpr const char *fittedProperty = "wmFittedToScreen";
// Set on a window fitted before the window manager had framed it, until it is fitted with the
// real frame.
constexpr const char *framePendingProperty = "wmFitAwaitsFrame";
// The client rectangle a window was fitted to with its real frame, until the window manager
// reports the window there, and how often it was asked for.
constexpr const char *fitTargetProperty = "wmFitTarget";
constexpr const char *fitTriesProperty = "wmFitTries";
constexpr int fitTries = 3;

bool frameless(const QWidget *window)
{
    return window->windowFlags() & (Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
}

// The frame the window manager put around the last of our titled windows it framed.
QMargins &learnedFrame()
{
    static QMargins frame;
    return frame;
}

// The frame the window manager put around `window`, once it has framed it and shows it. While
// the window manager takes the window in, the toolkit may report a passing place and frame (the
// window at the corner of its new parent, a frame of negative size): those are not taken.
std::optional<QMargins> knownFrame(const QWidget *window)
{
    const QWindow *handle = window->windowHandle();
    if (!handle || !handle->isExposed())
        return std::nullopt;
    const QMargins margins = handle->frameMargins();
    if (margins.isNull() || margins.left() < 0 || margins.top() < 0 || margins.right() < 0 ||
        margins.bottom() < 0)
        return std::nullopt;
    return margins;
}

// The frame `window` has or, before the window manager framed it, is expected to get.
QMargins expectedFrame(const QWidget *window)
{
    if (frameless(window))
        return {};
    if (const std::optional<QMargins> known = knownFrame(window))
        return *known;
    if (!learnedFrame().isNull())
        return learnedFrame();
    const int border = 4;
    const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    return {border, std::max(title, 24) + border, border, border};
}

// The screen the window is placed on; before it is shown, the one of the window it belongs to.
QScreen *screenOf(const QWidget *window)
{
    const QWidget *placed = window;
    if (!window->isVisible() && window->parentWidget())
        placed = window->parentWidget()->window();
    if (QScreen *screen = QGuiApplication::screenAt(placed->geometry().center()))
        return screen;
    return window->screen();
}

// A minimum the area cannot hold gives way, or the toolkit and the window manager would push the
// window past the screen again.
void lowerMinimum(QWidget *window, const QMargins &frame, const QRect &available)
{
    const QSize space = WindowFit::room(frame, available);
    const QSize minimum = window->minimumSize();
    if (minimum.width() > space.width() || minimum.height() > space.height())
        window->setMinimumSize(minimum.boundedTo(space));
}

// The window manager reported where `window` is after it was fitted with its real frame. A
// request the toolkit made while the window manager took the window in can land after the fit's
// and put the window back where it did not fit: the fit is asked for again, a few times at most.
// Reported at the fitted place, or at another place that fits, the window is left alone.
void confirm(QWidget *window)
{
    const QVariant wanted = window->property(fitTargetProperty);
    if (!wanted.isValid())
        return;
    const QRect target = wanted.toRect();
    const int tries = window->property(fitTriesProperty).toInt();
    const std::optional<QMargins> frame = knownFrame(window);
    QScreen *screen = screenOf(window);
    const bool fits = !frame || !screen ||
                      screen->availableGeometry().contains(window->geometry().marginsAdded(*frame));
    if (window->geometry() == target || fits || tries >= fitTries) {
        window->setProperty(fitTargetProperty, QVariant());
        window->setProperty(fitTriesProperty, QVariant());
        return;
    }
    window->setProperty(fitTriesProperty, tries + 1);
    window->setGeometry(target);
}

} // namespace

QSize WindowFit::room(const QMargins &frame, const QRect &available)
{
    return QSize(std::max(1, available.width() - frame.left() - frame.right()),
                 std::max(1, available.height() - frame.top() - frame.bottom()));
}

QRect WindowFit::fitted(const QRect &requested, const QMargins &frame, const QSize &minimum,
                        const QRect &available)
{
    if (available.isEmpty())
        return requested;
    const QSize space = room(frame, available);
    // The minimum holds where the area has room for it; beyond that it gives way.
    const QSize floor = minimum.boundedTo(space);
    const QSize size = requested.size().boundedTo(space).expandedTo(floor);
    // The client area's top left, so that the frame stays inside the area: the right and
    // bottom edges first, then the left and top, which win when nothing else fits.
    QPoint at = requested.topLeft();
    at.setX(std::min(at.x(), available.right() - frame.right() - size.width() + 1));
    at.setY(std::min(at.y(), available.bottom() - frame.bottom() - size.height() + 1));
    at.setX(std::max(at.x(), available.left() + frame.left()));
    at.setY(std::max(at.y(), available.top() + frame.top()));
    return QRect(at, size);
}

QSize WindowFitter::room(const QWidget *window)
{
    QScreen *screen = screenOf(window);
    if (!screen)
        return {};
    return WindowFit::room(expectedFrame(window), screen->availableGeometry());
}

void WindowFitter::fit(QWidget *window)
{
    window->setProperty(fittedProperty, true);
    QScreen *screen = screenOf(window);
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const std::optional<QMargins> known =
        frameless(window) ? std::optional<QMargins>(QMargins()) : knownFrame(window);
    const QMargins frame = known.value_or(expectedFrame(window));
    lowerMinimum(window, frame, available);
    const QRect current = window->geometry();
    const QRect target = WindowFit::fitted(current, frame, window->minimumSize(), available);
    // A window nobody placed is placed later by its owner (a dialog over its parent) or by the
    // window manager: only its size is ours to fit now.
    if (!window->testAttribute(Qt::WA_Moved))
        window->resize(target.size());
    // A place the program gave (the one the user left the window at) whose client area lies in
    // the area stays: the frame is a guess yet, and moving by a guess moved a window that fit.
    else if ((known || !available.contains(current)) && target != current)
        window->setGeometry(target);
    // The real frame decides once the window manager has put it around the window.
    window->setProperty(framePendingProperty, !known.has_value());
}

bool WindowFitter::settle(QWidget *window)
{
    if (!window->property(framePendingProperty).toBool())
        return false;
    const std::optional<QMargins> frame = knownFrame(window);
    if (!frame)
        return false;
    window->setProperty(framePendingProperty, false);
    learnedFrame() = *frame;
    QScreen *screen = screenOf(window);
    if (!screen)
        return true;
    const QRect available = screen->availableGeometry();
    const QRect current = window->geometry();
    if (available.contains(current.marginsAdded(*frame)))
        return true;
    lowerMinimum(window, *frame, available);
    const QRect target = WindowFit::fitted(current, *frame, window->minimumSize(), available);
    if (target != current) {
        window->setProperty(fitTargetProperty, target);
        window->setProperty(fitTriesProperty, 1);
        window->setGeometry(target);
    }
    return true;
}

bool WindowFitter::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Expose && watched->isWindowType()) {
        // On the screen: the window manager has framed and placed the window by now.
        auto *handle = static_cast<QWindow *>(watched);
        if (handle->isTopLevel()) {
            if (QWidget *window = QWidget::find(handle->winId()))
                settle(window);
        }
    } else if (watched->isWidgetType()) {
        auto *window = static_cast<QWidget *>(watched);
        if (!window->isWindow())
            return QObject::eventFilter(watched, event);
        if (type == QEvent::Show && !window->property(fittedProperty).toBool()) {
            const Qt::WindowType kind = window->windowType();
            if (kind != Qt::Popup && kind != Qt::ToolTip && kind != Qt::Desktop &&
                kind != Qt::SplashScreen && kind != Qt::SubWindow)
                fit(window);
        } else if (type == QEvent::Move && !event->spontaneous() && window->windowHandle() &&
                   window->windowHandle()->isExposed()) {
            // Placed by the program once on the screen: that place is the program's to keep.
            // (A dialog placing itself over its parent as it shows is not on the screen yet.)
            if (window->property(framePendingProperty).toBool())
                window->setProperty(framePendingProperty, false);
        } else if (type == QEvent::Move || type == QEvent::Resize ||
                   type == QEvent::WindowActivate) {
            // The frame may be known only once the window manager has placed the window.
            if (!settle(window) && type != QEvent::WindowActivate && event->spontaneous())
                confirm(window);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace wm

#include "moc_windowfit.cpp"
