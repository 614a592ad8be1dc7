/*
 * Watches every key and wheel event of the application. While the area qualifies, it turns Ctrl+F
 * into the find callback and a pull down on the area's list at its top into the reveal callback.
 * The pull gesture holds the only state, and it is reset whenever the conditions fail.
 */
#include "desktop/ui/historysearchrevealscope.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace wm {

namespace {

bool isFind(const QKeyEvent *key)
{
    // Only these four modifiers count, so keypad or other flags don't matter, while Ctrl+Shift+F
    // is not a find.
    const Qt::KeyboardModifiers held =
        key->modifiers() &
        (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return held == Qt::ControlModifier && key->key() == Qt::Key_F;
}

// A sheet: a dialog shown over the window.
bool hasSheet(const QWidget *window)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top != window && top->isVisible() && qobject_cast<QDialog *>(top) &&
            top->parentWidget() && top->parentWidget()->window() == window)
            return true;
    }
    return false;
}

} // namespace

HistorySearchRevealScope::HistorySearchRevealScope(QWidget *area, std::function<void()> onReveal,
                                                   std::function<void()> onFind)
    : QObject(area), m_area(area), m_onReveal(std::move(onReveal)), m_onFind(std::move(onFind))
{
    // It is installed on the application, so key and wheel events reach it whichever widget they
    // are sent to; the destructor removes it again.
    qApp->installEventFilter(this);
}

HistorySearchRevealScope::~HistorySearchRevealScope()
{
    qApp->removeEventFilter(this);
}

bool HistorySearchRevealScope::qualifies(QWidget *widget) const
{
    // m_area is a guarded pointer: once the area is gone it is null and nothing qualifies.
    return m_area && widget && m_area->window() == widget->window() && m_area->isVisible() &&
           !hasSheet(m_area->window()) && !QApplication::activeModalWidget();
}

bool HistorySearchRevealScope::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::Wheel)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget)
        return false;
    if (!qualifies(widget)) {
        // Dropping the pull means a gesture begun before a sheet opened or the area hid can't
        // complete afterwards.
        m_pull.reset();
        return false;
    }
    if (type == QEvent::Wheel) {
        handleWheel(widget, event);
        // Never consumed, so the list still scrolls.
        return false;
    }
    if (!isFind(static_cast<QKeyEvent *>(event)))
        return false;
    // Taking the override keeps the key from shortcuts and from the focused field; the press
    // that follows is the one that finds.
    if (type == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (m_onFind)
        m_onFind();
    return true;
}

void HistorySearchRevealScope::handleWheel(QWidget *widget, QEvent *event)
{
    // A wheel event climbs from the widget under the pointer to its parents; the list's
    // viewport sees each one once.
    auto *list = widget->parentWidget() ? qobject_cast<QAbstractScrollArea *>(widget->parentWidget())
                                        : nullptr;
    if (!list || list->viewport() != widget)
        return;
    auto *wheel = static_cast<QWheelEvent *>(event);
    const QPoint inArea = m_area->mapFromGlobal(wheel->globalPosition().toPoint());
    // The pointer must lie inside the area, and the list must be the area itself or inside it.
    if (!m_area->rect().contains(inArea) || !(m_area == list || m_area->isAncestorOf(list))) {
        m_pull.reset();
        return;
    }
    // Momentum after the fingers lift is not a pull.
    if (wheel->phase() == Qt::ScrollMomentum) {
        m_pull.reset();
        return;
    }
    const QScrollBar *bar = list->verticalScrollBar();
    // Within one step of the minimum counts as the top, and so does having no scroll bar.
    const bool atTop = !bar || bar->value() <= bar->minimum() + 1;
    const bool precise = !wheel->pixelDelta().isNull();
    // A mouse notch of 120 with 3 wheel lines gives 120 / 120.0 * 3 = 3.0; touchpads pass their
    // pixel delta as is.
    const double deltaY = precise ? wheel->pixelDelta().y()
                                  : wheel->angleDelta().y() / 120.0 * QApplication::wheelScrollLines();
    // The timestamp is in milliseconds and is passed as seconds; onReveal runs only when update()
    // returns true.
    if (m_pull.update(deltaY, precise, wheel->timestamp() / 1000.0, atTop) && m_onReveal)
        m_onReveal();
}

} // namespace wm

#include "moc_historysearchrevealscope.cpp"
