/*
 * Provides the sharing screens' self-painted widgets. PageButton and SymbolButton paint their own
 * shape and their text or symbol, and dim when disabled. Symbol is a fixed-size icon that lets
 * clicks pass through. ClippedLabel lays its text out with QTextLayout and caps it at a set number
 * of lines; the same linesFor result drives both heightForWidth and painting, so the space
 * reserved matches what is drawn. clear() empties a layout recursively and defers deleting its
 * widgets.
 */
#include "sharing/ui/sharingparts.h"

#include "settings/themecolors.h"
#include "ui/systemsymbol.h"
#include "ui/viewenvironment.h"

#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace wm::SharingParts {

namespace {

class PageButton : public QPushButton {
public:
    PageButton(const QString &text, bool prominent, QWidget *parent)
        : QPushButton(text, parent), m_prominent(prominent)
    {
        SettingsLabels::follow(this, SettingsLabels::Style::body, QFont::Medium);
        setCursor(Qt::PointingHandCursor);
        // Fixed policy, so the button is always exactly the size of its hint.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        // Text width plus 12 on each side by a height of 26: a label 40 pixels wide gives a 64 ×
        // 26 button.
        return {QFontMetrics(font()).horizontalAdvance(text()) + 24, 26};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme scheme = ViewEnvironment::colorScheme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            painter.setOpacity(0.45);
        QPainterPath shape;
        // The half-pixel inset keeps the one-pixel edge pen inside the widget's bounds and on
        // pixel centres.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        QColor ink = ViewEnvironment::primaryLabel(scheme);
        if (m_prominent) {
            painter.fillPath(shape, ThemeColors::accent(scheme));
            // On the accent fill, the text turns black in the dark scheme and white in any other.
            ink = scheme == ColorScheme::dark ? QColor(Qt::black) : QColor(Qt::white);
        } else {
            QColor fill = ink;
            // Pressing deepens the tint from 0.07 to 0.16 of the text colour; the edge stays at
            // 0.14.
            fill.setAlphaF(isDown() ? 0.16f : 0.07f);
            painter.fillPath(shape, fill);
            QColor edge = ink;
            edge.setAlphaF(0.14f);
            painter.setPen(QPen(edge, 1));
            painter.drawPath(shape);
        }
        painter.setPen(ink);
        painter.setFont(font());
        painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
    }

private:
    bool m_prominent;
};

} // namespace

Symbol::Symbol(QString name, int size, SettingsLabels::Tone tone, QWidget *parent)
    : QWidget(parent), m_name(std::move(name)), m_tone(tone)
{
    setFixedSize(size, size);
    // Clicks pass through to the widget underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Symbol::paintEvent(QPaintEvent *)
{
    const ColorScheme scheme = ViewEnvironment::colorScheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    SystemSymbol::draw(painter, QRectF(rect()), m_name,
                       m_tone == SettingsLabels::Tone::primary
                           ? ViewEnvironment::primaryLabel(scheme)
                           : ViewEnvironment::secondaryLabel(scheme));
}

SymbolButton::SymbolButton(QString name, QWidget *parent)
    : QAbstractButton(parent), m_name(std::move(name))
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.4);
    // A 3-pixel inset on each side: a 20-pixel button draws a 14-pixel symbol.
    SystemSymbol::draw(painter, QRectF(rect()).adjusted(3, 3, -3, -3), m_name,
                       ViewEnvironment::secondaryLabel(ViewEnvironment::colorScheme(this)));
}

ClippedLabel::ClippedLabel(const QString &text, SettingsLabels::Style style, int lines,
                           QWidget *parent)
    : QLabel(parent), m_text(text), m_lines(lines)
{
    // The QLabel's own text is kept for accessibility and tests; painting is done here.
    setTextFormat(Qt::PlainText);
    setText(text);
    SettingsLabels::follow(this, style);
    SettingsLabels::setTone(this, SettingsLabels::Tone::primary);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ClippedLabel::setFullText(const QString &text)
{
    m_text = text;
    setText(text);
    updateGeometry();
    update();
}

QStringList ClippedLabel::linesFor(int width) const
{
    QStringList lines;
    // A zero or negative width gives no lines; heightForWidth still reserves one line for it.
    if (width <= 0)
        return lines;
    const QFontMetrics metrics(font());
    QTextLayout layout(m_text, font());
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // With m_lines 2, the first line comes from the layout, and the second is all remaining
        // text with its whitespace runs collapsed, elided to the width. With m_lines 1, the first
        // line is already the elided whole. A text that fits ends earlier, when no valid line is
        // left.
        if (lines.size() == m_lines - 1) {
            // The last line takes the rest, cut with an ellipsis.
            lines.append(metrics.elidedText(m_text.mid(line.textStart()).simplified(),
                                            Qt::ElideRight, width));
            break;
        }
        lines.append(m_text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines;
}

QSize ClippedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Prefers the unwrapped text width capped at 360, and one line of height; heightForWidth
    // supplies the real height.
    return {std::min(metrics.horizontalAdvance(m_text), 360), metrics.lineSpacing()};
}

QSize ClippedLabel::minimumSizeHint() const
{
    return {0, QFontMetrics(font()).lineSpacing()};
}

int ClippedLabel::heightForWidth(int width) const
{
    // At least one line, so an empty text or a zero width still takes one line's height.
    return int(std::max<qsizetype>(1, linesFor(width).size())) * QFontMetrics(font()).lineSpacing();
}

void ClippedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const int spacing = QFontMetrics(font()).lineSpacing();
    int y = 0;
    for (const QString &line : linesFor(width())) {
        painter.drawText(QRect(0, y, width(), spacing),
                         (alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter, line);
        y += spacing;
    }
}

QPushButton *button(const QString &text, QWidget *parent, bool prominent)
{
    return new PageButton(text, prominent, parent);
}

void clear(QLayout *layout)
{
    // Taking item 0 until none is left removes the items front to back.
    while (QLayoutItem *item = layout->takeAt(0)) {
        // Later: the row whose button is being handled may be among them.
        if (QWidget *widget = item->widget()) {
            widget->hide();
            // Detached from its parent at once, so it no longer counts as a child, while the
            // object itself lives until deleteLater runs.
            widget->setParent(nullptr);
            widget->deleteLater();
        } else if (QLayout *inner = item->layout())
            clear(inner);
        delete item;
    }
}

} // namespace wm::SharingParts
