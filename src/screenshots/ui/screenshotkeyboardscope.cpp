/*
 * Installs an application-wide event filter that turns Ctrl+C, Ctrl+S and Ctrl+Z into the copy,
 * save and undo callbacks. A key press counts only when it is sent to a widget in the scope's
 * window, that window is active, and focus is not in a text editor. Matched keys are consumed even
 * when their callback is empty; every other event passes on.
 */
#include "screenshots/ui/screenshotkeyboardscope.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace wm {

ScreenshotKeyboardScope::ScreenshotKeyboardScope(QWidget *scope) : QObject(scope), m_scope(scope)
{
    // Filtering at application level catches the keys whatever child has focus; the destructor
    // removes the filter.
    qApp->installEventFilter(this);
}

ScreenshotKeyboardScope::~ScreenshotKeyboardScope()
{
    qApp->removeEventFilter(this);
}

bool ScreenshotKeyboardScope::eventFilter(QObject *watched, QEvent *event)
{
    // A scope that has gone away disables every shortcut.
    if (event->type() != QEvent::KeyPress || !m_scope)
        return false;
    auto *target = qobject_cast<QWidget *>(watched);
    QWidget *window = m_scope->window();
    // Presses to other windows, or while this window is inactive, pass through untouched.
    if (!target || target->window() != window || QApplication::activeWindow() != window)
        return false;
    QWidget *focus = QApplication::focusWidget();
    if (qobject_cast<QLineEdit *>(focus) || qobject_cast<QTextEdit *>(focus) ||
        qobject_cast<QPlainTextEdit *>(focus))
        return false; // typing keeps the usual editing keys
    const auto *key = static_cast<QKeyEvent *>(event);
    // Keypad and other modifiers are masked off, then exactly Control must remain: Ctrl+Shift+Z or
    // Ctrl+Alt+C pass through.
    const Qt::KeyboardModifiers held = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                                                           Qt::AltModifier | Qt::MetaModifier);
    if (held != Qt::ControlModifier)
        return false;
    const std::function<void()> *action = nullptr;
    switch (key->key()) { // the letter key whatever Caps Lock or Shift make of it
    case Qt::Key_C:
        action = &copy;
        break;
    case Qt::Key_S:
        action = &save;
        break;
    case Qt::Key_Z:
        action = &undo;
        break;
    default:
        return false;
    }
    // An empty callback is skipped, yet the key is still consumed by returning true.
    if (*action)
        (*action)();
    return true;
}

} // namespace wm

#include "moc_screenshotkeyboardscope.cpp"
