/*
 * Draws one state word, right-aligned and vertically centred, in the secondary label colour of the
 * widget's scheme, at a size that exactly fits the text in the font SettingsLabels keeps at size
 * 11.
 */
#include "ui/macswitchstateword.h"

#include "ui/settingslabels.h"
#include "ui/viewenvironment.h"

#include <QFontMetrics>
#include <QPainter>

namespace wm {

MacSwitchStateWord::MacSwitchStateWord(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    SettingsLabels::follow(this, 11);
}

void MacSwitchStateWord::setText(const QString &text)
{
    // Unchanged text returns early; new text asks for both a relayout and a repaint, since the
    // hinted width follows the text.
    if (text == m_text)
        return;
    m_text = text;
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
