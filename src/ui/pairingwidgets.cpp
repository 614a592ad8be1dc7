/*
 * Implements the shared pairing widgets: labels coloured by a stored tone, a QR plate, a symbol
 * view, a filled button and a sheet factory. Colours are resolved from ViewEnvironment's scheme
 * for each widget. A label's tone colour is fixed into its palette and must be re-applied with
 * applyTone when the scheme changes, while SymbolView and FilledButton ask their colour functions
 * again on every paint.
 */
#include "ui/pairingwidgets.h"

#include "ui/settingslabels.h"
#include "ui/sheetframe.h"
#include "ui/systemsymbol.h"
#include "ui/viewenvironment.h"

#include <QDialog>
#include <QFontInfo>
#include <QPainter>
#include <QVBoxLayout>

namespace wm::PairingWidgets {

CodePlate::CodePlate(int side, int margin, QWidget *parent)
    : QWidget(parent), m_side(side), m_margin(margin)
{
    // The widget is the image square plus the margin on each side: side 200 and margin 16 give 232
    // by 232.
    setFixedSize(side + 2 * margin, side + 2 * margin);
}

void CodePlate::setImage(QImage image)
{
    m_image = std::move(image);
    update();
}

void CodePlate::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(rect()), 18, 18);
    // Smoothing is turned off only for the image, so stretching keeps the modules as hard squares,
    // while the rounded plate above stays antialiased.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(m_margin, m_margin, m_side, m_side), m_image);
}

namespace {
// The tone lives as a dynamic property on the label, so applyTone can recover it later without any
// separate bookkeeping.
const char toneProperty[] = "wmTone";

QColor toneColor(Tone tone, ColorScheme scheme)
{
    switch (tone) {
    case Tone::primary:
        return ViewEnvironment::primaryLabel(scheme);
    case Tone::secondary:
        return ViewEnvironment::secondaryLabel(scheme);
    case Tone::tertiary: {
        QColor color = ViewEnvironment::secondaryLabel(scheme);
        // Tertiary is the secondary colour at 60 percent of its alpha: an opaque secondary becomes
        // alpha 0.6.
        color.setAlphaF(color.alphaF() * 0.6f);
        return color;
    }
    }
    // Any integer outside the three tones falls back to the primary colour.
    return ViewEnvironment::primaryLabel(scheme);
}
} // namespace

QLabel *label(const QString &text, int size, QFont::Weight weight, Tone tone, QWidget *parent)
{
    auto *result = new QLabel(parent);
    result->setTextFormat(Qt::PlainText);
    result->setText(text);
    result->setWordWrap(true);
    SettingsLabels::follow(result, size, weight);
    result->setProperty(toneProperty, int(tone));
    applyTone(result);
    return result;
}

void applyTone(QLabel *label)
{
    // A label that never received the property reads 0 here, which is Tone::primary.
    const Tone tone = Tone(label->property(toneProperty).toInt());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, toneColor(tone, ViewEnvironment::colorScheme(label)));
    label->setPalette(palette);
}

void setLineSpacing(QLabel *label, int points)
{
    // Rich text is the one way QLabel spaces lines; the text is escaped first.
    QString html = label->text().toHtmlEscaped();
    // Escaping comes before the newline replacement, so the inserted break tags are the only
    // markup in the text.
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    label->setTextFormat(Qt::RichText);
    // The extra spacing becomes a percentage of the font's pixel size: 4 points on a 16-pixel font
    // gives 100 + 400 / 16 = 125 percent, truncated by integer division; qMax keeps the divisor at
    // least 1.
    label->setText(QStringLiteral("<div style=\"line-height:%1%;\">%2</div>")
                       .arg(100 + points * 100 / qMax(1, QFontInfo(label->font()).pixelSize()))
                       .arg(html));
}

SymbolView::SymbolView(const QString &name, int side, std::function<QColor(const QWidget *)> color,
                       QWidget *parent)
    : QWidget(parent), m_name(name), m_color(std::move(color))
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolView::setName(const QString &name)
{
    m_name = name;
    update();
}

void SymbolView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The colour function is called on each paint with this widget, so it can follow the widget's
    // current scheme.
    SystemSymbol::draw(painter, QRectF(rect()), m_name, m_color(this));
}

FilledButton::FilledButton(Look look, QWidget *parent) : QAbstractButton(parent), m_look(look)
{
    setCursor(Qt::PointingHandCursor);
    SettingsLabels::follow(this, m_look.textSize, QFont::DemiBold);
    setFixedHeight(m_look.height);
}

QSize FilledButton::sizeHint() const
{
    const int textWidth = fontMetrics().horizontalAdvance(text());
    // The preferred width is the title's advance plus 64 pixels of padding.
    return {textWidth + 64, m_look.height};
}

void FilledButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_dimmed || !isEnabled())
        painter.setOpacity(0.6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_look.fill(this));
    // A negative radius means a full capsule, half the current height.
    const qreal radius = m_look.radius < 0 ? height() / 2.0 : m_look.radius;
    painter.drawRoundedRect(QRectF(rect()), radius, radius);

    const QColor ink = m_look.ink(this);
    const int textWidth = fontMetrics().horizontalAdvance(text());
    const int symbolSide = m_symbol.isEmpty() ? 0 : 13;
    const int ring = m_busy ? 14 : 0;
    // Ring with its 10-pixel gap, title, and symbol with its 8-pixel gap are centred as one block:
    // an 80-pixel title with a symbol gives 80 + 8 + 13 = 101 pixels.
    const int total = textWidth + (symbolSide ? symbolSide + 8 : 0) + (ring ? ring + 10 : 0);
    int x = (width() - total) / 2;
    const int mid = height() / 2;
    if (ring) {
        painter.setPen(QPen(ink, 2));
        painter.setBrush(Qt::NoBrush);
        // Qt angles are in sixteenths of a degree; the arc starts at the top and sweeps 270
        // degrees, leaving a quarter open.
        painter.drawArc(QRectF(x, mid - ring / 2.0, ring, ring), 90 * 16, 270 * 16);
        x += ring + 10;
    }
    painter.setPen(ink);
    painter.drawText(QRect(x, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     text());
    // The 8-pixel gap is added even without a symbol, but x is not used again in that case.
    x += textWidth + 8;
    if (symbolSide)
        SystemSymbol::draw(painter, QRectF(x, mid - symbolSide / 2.0, symbolSide, symbolSide),
                           m_symbol, ink);
}

QDialog *makeSheet(QWidget *content, QWidget *parent)
{
    // Parenting to parent makes the dialog deleted along with it.
    auto *sheet = new QDialog(parent);
    // A window takes no palette from its parent unless asked: without this the sheet would show
    // the toolkit's light palette under the scheme it inherits from its parent.
    sheet->setAttribute(Qt::WA_WindowPropagation);
    SheetFrame::install(*sheet, content);
    return sheet;
}

} // namespace wm::PairingWidgets
