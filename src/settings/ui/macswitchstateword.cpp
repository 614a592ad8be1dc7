/*
 * A small, right-aligned word in 11-pixel type and the secondary label colour, showing a switch's
 * state. It ignores mouse events, so clicks go to whatever lies beneath it.
 */
#include "settings/ui/macswitchstateword.h"

#include "settings/ui/viewenvironment.h"

#include <QFontMetrics>
#include <QPainter>

namespace wm {

MacSwitchStateWord::MacSwitchStateWord(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont caption = font();
    caption.setPixelSize(11);
    setFont(caption);
}

void MacSwitchStateWord::setText(const QString &text)
{
    // The same text again skips both the relayout and the repaint.
    if (text == m_text)
        return;
    m_text = text;
    // The size hint depends on the text width, so layouts must be told to recompute it.
    updateGeometry();
    update();
}

QSize MacSwitchStateWord::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(m_text), metrics.height()};
}

void MacSwitchStateWord::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(ViewEnvironment::secondaryLabel(ViewEnvironment::colorScheme(this)));
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignRight, m_text);
}

} // namespace wm
