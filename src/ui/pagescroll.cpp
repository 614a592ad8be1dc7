#include "ui/pagescroll.h"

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
        QAbstractSlider::SliderAction action = QAbstractSlider::SliderNoAction;
        if (key->matches(QKeySequence::MoveToPreviousPage))
            action = QAbstractSlider::SliderPageStepSub;
        else if (key->matches(QKeySequence::MoveToNextPage))
            action = QAbstractSlider::SliderPageStepAdd;
        else if (key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_Up)
            action = QAbstractSlider::SliderSingleStepSub;
        else if (key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_Down)
            action = QAbstractSlider::SliderSingleStepAdd;
        QScrollBar *bar = m_area->verticalScrollBar();
        if (action == QAbstractSlider::SliderNoAction || bar->minimum() == bar->maximum())
            return false;
        bar->triggerAction(action);
        return true;
    }

private:
    // Qt's own area shows a control only when the focus moves to it from another of its controls.
    // Not under a pressed button: the release of a click lands on what the press took.
    void show(QWidget *, QWidget *now)
    {
        QWidget *content = m_area->widget();
        if (!now || !content || now == content || !content->isAncestorOf(now) ||
            QGuiApplication::mouseButtons() != Qt::NoButton)
            return;
        m_area->ensureWidgetVisible(now);
    }

    QScrollArea *m_area;
    QPointer<QWidget> m_window;
};

} // namespace

void install(QScrollArea *area)
{
    new Scroller(area);
}

} // namespace wm::PageScroll
