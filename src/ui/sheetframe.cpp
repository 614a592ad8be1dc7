#include "ui/sheetframe.h"

#include "ui/resolvedappearance.h"
#include "ui/settingssheetheader.h"
#include "ui/windowfit.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

namespace wm {

namespace {

// Fits the sheet after each layout pass the content asks for. The fit waits for the pass to
// finish, so it reads the sizes the pass produced. While the window manager takes the sheet in
// (shown, not on the screen yet) the fit waits until the sheet is on the screen: a size asked
// for then can carry a passing place with it and put the sheet's title bar off the screen.
class SheetFitter : public QObject {
public:
    explicit SheetFitter(QDialog &sheet) : QObject(&sheet), m_sheet(&sheet)
    {
        sheet.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (watched == m_sheet && type == QEvent::Show && !event->spontaneous()) {
            // The minimum the content has now holds before the sheet goes on the screen (the
            // content lies in a scrolling area, whose layout passes reach the sheet's later).
            if (QLayout *layout = m_sheet->layout(); layout && layout->count() > 0) {
                if (QWidget *area = layout->itemAt(0)->widget())
                    area->updateGeometry();
                layout->activate();
            }
            if (QWindow *handle = m_sheet->windowHandle(); handle && handle != m_handle) {
                m_handle = handle;
                handle->installEventFilter(this);
            }
        }
        if ((watched == m_sheet && (type == QEvent::LayoutRequest || type == QEvent::Show)) ||
            (watched == m_handle && type == QEvent::Expose && m_waiting))
            queueFit();
        return false;
    }

private:
    void queueFit()
    {
        if (m_queued)
            return;
        m_queued = true;
        QTimer::singleShot(0, this, [this] {
            m_queued = false;
            if (!m_sheet)
                return;
            m_waiting = m_sheet->isVisible() && m_handle && !m_handle->isExposed();
            if (!m_waiting)
                SheetFrame::fit(*m_sheet);
        });
    }

    QPointer<QDialog> m_sheet;
    QPointer<QWindow> m_handle;
    bool m_queued = false;
    bool m_waiting = false;
};

// The sheet's body, in an area as large as the body asks for: on a screen too small for the
// sheet it scrolls, with a scroll bar laid over the body's right margin, so that the body keeps
// its width and the sheet looks as it does where it fits. It takes no focus; the keys the
// body's widgets leave (the arrows, Page Up and Page Down) scroll it.
class SheetScroller : public QScrollArea {
public:
    SheetScroller(QWidget *body, QDialog &sheet) : QScrollArea(&sheet)
    {
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        viewport()->setAutoFillBackground(false);
        body->setAutoFillBackground(false);
        setWidget(body);
        body->installEventFilter(this);
        m_bar = new QScrollBar(Qt::Vertical, this);
        m_bar->hide();
        QScrollBar *inner = verticalScrollBar();
        connect(inner, &QScrollBar::rangeChanged, this, &SheetScroller::followInner);
        connect(inner, &QScrollBar::valueChanged, m_bar, &QScrollBar::setValue);
        connect(m_bar, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    }

    QSize sizeHint() const override { return widget()->sizeHint(); }

    // The body's minimum, no taller than the screen has room for.
    QSize minimumSizeHint() const override
    {
        QSize minimum = widget()->minimumSizeHint().expandedTo(widget()->minimumSize());
        const QSize room = WindowFitter::room(window());
        if (room.isValid())
            minimum.setHeight(std::min(minimum.height(), room.height()));
        return minimum;
    }

    bool hasHeightForWidth() const override { return widget()->hasHeightForWidth(); }
    int heightForWidth(int width) const override { return widget()->heightForWidth(width); }

    QScrollBar *bar() const { return m_bar; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The body asks for another size (a section opened, an error shows): the sheet around
        // it follows (see SheetFitter), and so does the body's place in the area.
        if (watched == widget() && event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
        }
        return QScrollArea::eventFilter(watched, event);
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QScrollArea::resizeEvent(event);
        followInner();
    }

    // Where the sheet fits there is nothing to scroll here: the keys go on to the sheet, whose
    // body may hold a page that scrolls by them (Qt's area would take them all the same).
    void keyPressEvent(QKeyEvent *event) override
    {
        const QScrollBar *inner = verticalScrollBar();
        if (inner->minimum() == inner->maximum()) {
            event->ignore();
            return;
        }
        QScrollArea::keyPressEvent(event);
    }

private:
    void followInner()
    {
        const QScrollBar *inner = verticalScrollBar();
        m_bar->setRange(inner->minimum(), inner->maximum());
        m_bar->setPageStep(inner->pageStep());
        m_bar->setSingleStep(inner->singleStep());
        m_bar->setValue(inner->value());
        const int width = m_bar->sizeHint().width();
        m_bar->setGeometry(this->width() - width, 0, width, height());
        m_bar->setVisible(inner->maximum() > inner->minimum());
        m_bar->raise();
    }

    QScrollBar *m_bar;
};

} // namespace

QVBoxLayout *SheetFrame::install(QDialog &sheet, QWidget *content, const QMargins &margins,
                                 std::shared_ptr<Preferences> preferences)
{
    sheet.setAttribute(Qt::WA_DeleteOnClose);
    sheet.setWindowModality(Qt::WindowModal);
    if (preferences)
        new ResolvedAppearance(&sheet, std::move(preferences));
    auto *frame = new QVBoxLayout(&sheet);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSizeConstraint(QLayout::SetMinimumSize);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("sheetBody"));
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(margins);
    frame->addWidget(new SheetScroller(body, sheet));
    if (content) {
        // The sheet is the content's window: its title is the content's, and follows it.
        if (sheet.windowTitle().isEmpty()) {
            sheet.setWindowTitle(content->windowTitle());
            QObject::connect(content, &QWidget::windowTitleChanged, &sheet,
                             &QWidget::setWindowTitle);
        }
        layout->addWidget(content, 1);
    }
    new SheetFitter(sheet);
    sheet.adjustSize();
    fit(sheet);
    return layout;
}

SheetFrame::SettingsSheet SheetFrame::installSettings(QDialog &sheet, const QString &title,
                                                      int width, int spacing)
{
    constexpr int margin = 26;
    sheet.setWindowTitle(title);
    sheet.setFixedWidth(width);
    QVBoxLayout *column = install(sheet, nullptr, {margin, margin, margin, margin});
    column->setSpacing(spacing);
    auto *header = new SettingsSheetHeader(title, true, &sheet);
    header->setFixedWidth(width - 2 * margin);
    column->addWidget(header);
    return {column, header};
}

void SheetFrame::fit(QDialog &sheet)
{
    QLayout *layout = sheet.layout();
    if (!layout)
        return;
    layout->activate();
    QSize wanted = sheet.sizeHint().expandedTo(sheet.minimumSizeHint());
    const int width = std::max(sheet.width(), wanted.width());
    if (layout->hasHeightForWidth())
        wanted.setHeight(std::max(wanted.height(), layout->totalHeightForWidth(width)));
    wanted.setWidth(width);
    // No larger than the screen has room for: there the body scrolls.
    const QSize room = WindowFitter::room(&sheet);
    if (room.isValid())
        wanted = wanted.boundedTo(room).expandedTo(sheet.minimumSize());
    const QSize grown = sheet.size().expandedTo(wanted);
    if (grown != sheet.size())
        sheet.resize(grown);
}

} // namespace wm
