#include "ui/windowfit.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace wm {

namespace {

constexpr const char *fittedProperty = "wmFittedToScreen";

// A guess at the frame the window manager will put around a titled window.
QMargins expectedFrame(const QWidget *window)
{
    const QMargins known(window->geometry().left() - window->frameGeometry().left(),
                         window->geometry().top() - window->frameGeometry().top(),
                         window->frameGeometry().right() - window->geometry().right(),
                         window->frameGeometry().bottom() - window->geometry().bottom());
    if (!known.isNull())
        return known;
    const Qt::WindowFlags flags = window->windowFlags();
    if (flags & (Qt::FramelessWindowHint | Qt::BypassWindowManagerHint))
        return {};
    const int border = 4;
    const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    return {border, std::max(title, 24) + border, border, border};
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

void WindowFitter::fit(QWidget *window)
{
    window->setProperty(fittedProperty, true);
    // The screen the window is placed on, else the one it belongs to.
    QScreen *screen = QGuiApplication::screenAt(window->geometry().center());
    if (!screen)
        screen = window->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QMargins frame = expectedFrame(window);
    const QSize space = WindowFit::room(frame, available);
    // A minimum the area cannot hold gives way, or the toolkit and the window manager would
    // push the window past the screen again.
    const QSize minimum = window->minimumSize();
    if (minimum.width() > space.width() || minimum.height() > space.height())
        window->setMinimumSize(minimum.boundedTo(space));
    const QRect current = window->geometry();
    const QRect target = WindowFit::fitted(current, frame, window->minimumSize(), available);
    // A window nobody placed is placed later, inside the screen, by its owner (a dialog over
    // its parent) or by the window manager: only its size is ours to fit.
    if (!window->testAttribute(Qt::WA_Moved))
        window->resize(target.size());
    else if (target != current)
        window->setGeometry(target);
}

bool WindowFitter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *window = static_cast<QWidget *>(watched);
        if (window->isWindow() && !window->property(fittedProperty).toBool()) {
            const Qt::WindowType type = window->windowType();
            if (type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop &&
                type != Qt::SplashScreen && type != Qt::SubWindow)
                fit(window);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace wm

#include "moc_windowfit.cpp"
