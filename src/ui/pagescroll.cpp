#include "ui/pagescroll.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

namespace wm::PageScroll {

namespace {

class Scroller : public QObject {
public:
    explicit Scroller(QScrollArea *area) : QObject(area), m_area(area)
    {
        area->setFocusPolicy(Qt::NoFocus);
        area->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, &Scroller::show);
        connect(qApp, &QApplication::focusChanged, this,
                [this](QWidget *, QWidget *now) { follow(now); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_area) {
            // The keys are heard where they end: at the window, once no control took them.
            if (event->type() == QEvent::Show && m_window != m_area->window()) {
                if (m_window)
                    m_window->removeEventFilter(this);
                m_window = m_area->window();
                m_window->installEventFilter(this);
            }
            return false;
        }
        if (event->type() != QEvent::KeyPress || !m_area->isVisible())
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (watched == m_button) {
            // A button takes Up and Down to move the focus to the stop before or after it; the
            // only stop of its window has nowhere to move it, and the page scrolls instead.
            if ((key->key() != Qt::Key_Up && key->key() != Qt::Key_Down) ||
                key->modifiers() != Qt::NoModifier || hasOtherStop(m_button))
                return false;
        }
        return scroll(*key);
    }

private:
    // Scrolls the area as `key` asks; whether it was a scroll key the area could follow.
    bool scroll(const QKeyEvent &key)
    {
        QAbstractSlider::SliderAction action = QAbstractSlider::SliderNoAction;
        if (key.matches(QKeySequence::MoveToPreviousPage))
            action = QAbstractSlider::SliderPageStepSub;
        else if (key.matches(QKeySequence::MoveToNextPage))
            action = QAbstractSlider::SliderPageStepAdd;
        else if (key.modifiers() == Qt::NoModifier && key.key() == Qt::Key_Up)
            action = QAbstractSlider::SliderSingleStepSub;
        else if (key.modifiers() == Qt::NoModifier && key.key() == Qt::Key_Down)
            action = QAbstractSlider::SliderSingleStepAdd;
        QScrollBar *bar = m_area->verticalScrollBar();
        if (action == QAbstractSlider::SliderNoAction || bar->minimum() == bar->maximum())
            return false;
        bar->triggerAction(action);
        return true;
    }

    // Whether Tab reaches another control of `widget`'s window than `widget`.
    static bool hasOtherStop(QWidget *widget)
    {
        QWidget *window = widget->window();
        for (QWidget *next = widget->nextInFocusChain(); next && next != widget;
             next = next->nextInFocusChain()) {
            if (next->window() == window && (next->focusPolicy() & Qt::TabFocus) &&
                next->isEnabled() && next->isVisibleTo(window) && !next->focusProxy())
                return true;
        }
        return false;
    }

    // Follows the focus for the keys of a button, which takes the arrows itself.
    void follow(QWidget *now)
    {
        if (m_button)
            m_button->removeEventFilter(this);
        auto *button = qobject_cast<QAbstractButton *>(now);
        // Buttons that choose one of a group keep their arrows for it.
        m_button = button && !button->autoExclusive() && !button->group() &&
                           button->window() == m_area->window()
                       ? button
                       : nullptr;
        if (m_button)
            m_button->installEventFilter(this);
    }

    // Qt's own area shows a control only when the focus moves to it from another of its controls.
    // Here from any control of its window: not when the window gets the keyboard back (from
    // another program or another window of ours), which leaves the page where the user put it.
    // Not under a pressed button: the release of a click lands on what the press took.
    void show(QWidget *old, QWidget *now)
    {
        QWidget *content = m_area->widget();
        if (!old || !now || !content || now == content || !content->isAncestorOf(now) ||
            old->window() != now->window() || QGuiApplication::mouseButtons() != Qt::NoButton)
            return;
        m_area->ensureWidgetVisible(now);
    }

    QScrollArea *m_area;
    QPointer<QWidget> m_window;
    QPointer<QAbstractButton> m_button;
};

} // namespace

void install(QScrollArea *area)
{
    new Scroller(area);
}

} // namespace wm::PageScroll
