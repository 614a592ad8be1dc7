/*
 * A focusable field that turns the next key press into a shortcut for the onRecord callback. It
 * claims each combination at the override stage, records it on the press, and paints a rounded
 * field with the prompt.
 */
#include "desktop/ui/shortcutrecorder.h"

#include "core/localizedtext.h"
#include "platform/uskeycodes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace wm {

ShortcutRecorder::ShortcutRecorder(OnRecord onRecord, QWidget *parent)
    : QWidget(parent), m_onRecord(std::move(onRecord)), m_beep([] { QApplication::beep(); })
{
    setFocusPolicy(Qt::StrongFocus);
    // With input methods off, presses arrive as plain key events rather than as composed text.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setObjectName(QStringLiteral("shortcutRecorder"));
}

QString ShortcutRecorder::text() const
{
    return tr8("按下快捷键…");
}

QSize ShortcutRecorder::sizeHint() const
{
    return {150, 32};
}

void ShortcutRecorder::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    const QPointer<ShortcutRecorder> self(this);
    // Waiting a turn lets the showing finish first; the guard skips a recorder that was deleted or
    // hidden meanwhile.
    QTimer::singleShot(0, this, [self] {
        if (self && self->window() && self->isVisible())
            self->setFocus(Qt::OtherFocusReason);
    });
}

bool ShortcutRecorder::event(QEvent *event)
{
    // Taking the override keeps menus and window shortcuts from seeing the combination; the
    // key press itself follows.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void ShortcutRecorder::keyPressEvent(QKeyEvent *event)
{
    // Accepted so the press doesn't travel on to the parent.
    record(*event);
    event->accept();
}

void ShortcutRecorder::record(const QKeyEvent &event)
{
    const std::optional<quint32> code = UsKeyCodes::keyCodeForEvent(event);
    if (event.key() == Qt::Key_Escape || code == 53u) {
        if (m_onRecord)
            m_onRecord(std::nullopt);
        return;
    }
    // A key with no US key code gives nullopt here and beeps like an unusable combination.
    const std::optional<DesktopShortcut> shortcut =
        code ? DesktopShortcut::fromKeyEvent(*code, event.modifiers()) : std::nullopt;
    // Beeping without calling onRecord keeps the field recording.
    if (!shortcut) {
        if (m_beep)
            m_beep();
        return;
    }
    if (m_onRecord)
        m_onRecord(shortcut);
}

void ShortcutRecorder::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QPalette &colors = palette();
    painter.setPen(QPen(hasFocus() ? colors.color(QPalette::Highlight)
                                   : colors.color(QPalette::Mid),
                        hasFocus() ? 2 : 1));
    painter.setBrush(colors.color(QPalette::Base));
    // A radius of half the height gives round ends: a 32-high field gives a 30-high box with
    // radius 15.
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setPen(colors.color(QPalette::Text));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace wm

#include "moc_shortcutrecorder.cpp"
