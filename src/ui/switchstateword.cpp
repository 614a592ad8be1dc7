/*
 * Paints one right-aligned word and sizes itself to exactly that word's advance width and its
 * font's line height.
 */
#include "ui/switchstateword.h"

#include "ui/settingslabels.h"
#include "ui/viewenvironment.h"

#include <QFontMetrics>
#include <QPainter>

namespace wm {

SwitchStateWord::SwitchStateWord(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    SettingsLabels::follow(this, 11);
}

void SwitchStateWord::setText(const QString &text)
{
    // The same word again causes no relayout.
    if (text == m_text)
        return;
    m_text = text;
    // The width follows the word, so the layout has to ask for sizeHint again.
    updateGeometry();
    update();
}

QSize SwitchStateWord::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(m_text), metrics.height()};
}

void SwitchStateWord::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(ViewEnvironment::secondaryLabel(ViewEnvironment::colorScheme(this)));
    // Right alignment keeps the word against the right edge when the layout gives more room than
    // the hint.
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignRight, m_text);
}

} // namespace wm

#include "moc_switchstateword.cpp"
