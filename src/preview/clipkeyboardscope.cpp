/*
 * Filters the whole application's events and lets through only those from the area's window while
 * it is active. Left and right clicks decide from their position whether the scope is active. Tab
 * focus decides the same from whether the entry widget took the focus. Key presses reach the
 * handler only on their first delivery and when no text input has the focus.
 */
#include "preview/clipkeyboardscope.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace wm {

namespace {

bool isTextInput(const QWidget *widget)
{
    // Spin boxes count as text input, so their own arrow keys keep working.
    return qobject_cast<const QLineEdit *>(widget) ||
           qobject_cast<const QPlainTextEdit *>(widget) ||
           qobject_cast<const QTextEdit *>(widget) ||
           qobject_cast<const QAbstractSpinBox *>(widget);
}

} // namespace

ClipKeyboardScope::ClipKeyboardScope(QWidget *area, bool initiallyActive, Handler command)
    : QObject(area), m_area(area), m_active(initiallyActive), m_command(std::move(command))
{
    // Installed application-wide; the QObject parent ties the scope's lifetime to `area`.
    qApp->installEventFilter(this);
}

ClipKeyboardScope::~ClipKeyboardScope()
{
    qApp->removeEventFilter(this);
}

bool ClipKeyboardScope::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Every other event passes untouched.
    if (type != QEvent::MouseButtonPress && type != QEvent::KeyPress && type != QEvent::FocusIn)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!m_area || !widget || !m_area->window() || widget->window() != m_area->window())
        return false;
    QWidget *window = m_area->window();
    if (QApplication::activeWindow() != window)
        return false;
    if (type == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Only Tab and Backtab change the state here; focus gained by a click is decided by the
        // mouse branch below.
        if (m_entry && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason))
            m_active = widget == m_entry;
        return false;
    }
    if (type == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton) {
            const QPoint inArea = m_area->mapFromGlobal(mouse->globalPosition().toPoint());
            // A click outside the area, or any click while the area is hidden, deactivates the
            // scope; the middle button changes nothing.
            m_active = m_area->isVisible() && m_area->rect().contains(inArea);
        }
        return false;
    }
    // A key travels up from the focus widget to its parents; only its first delivery counts.
    QWidget *focus = QApplication::focusWidget();
    // The filter sees a key once for each widget it travels up through; only its delivery to the
    // focus widget, or to the window when nothing there has the focus, is handled.
    if (widget != (focus && focus->window() == window ? focus : window))
        return false;
    if (!m_active || isTextInput(focus))
        return false;
    const std::optional<ClipKeyboardCommand> command =
        clipKeyboardCommand(*static_cast<QKeyEvent *>(event));
    if (!command || !m_command)
        return false;
    // True consumes the key; false lets it travel on normally.
    return m_command(*command);
}

} // namespace wm

#include "moc_clipkeyboardscope.cpp"
