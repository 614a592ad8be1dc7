/*
 * Helpers shared by the link sheets: multi-line elision of plain text, a label that re-elides its
 * stored full text on every resize, symbol icons and an accent palette that follow the widget's
 * colour scheme, and the toolbar-and-scroll-area frame each sheet sits in. A sheet calls applyTint
 * once after building and keepTint from its changeEvent. Labels made by clampedLabel should be
 * updated through setClampedText so the full text, not the shortened one, is kept.
 */
#include "links/ui/linkuiparts.h"

#include "core/localizedtext.h"
#include "ui/pagescroll.h"
#include "ui/settingslabels.h"
#include "ui/systemsymbol.h"
#include "ui/viewenvironment.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

namespace wm::LinkUi {

QString elidedLines(const QString &text, const QFont &font, int width, int lines)
{
    // Without a usable width or line count the text comes back uncut.
    if (width <= 0 || lines <= 0)
        return text;
    const QFontMetrics metrics(font);
    QTextLayout layout(text, font);
    layout.setTextOption(QTextOption(Qt::AlignLeft));
    QStringList shown;
    layout.beginLayout();
    int used = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        QString shownLine = text.mid(line.textStart(), line.textLength());
        // The line break is dropped because join below puts its own newline between lines.
        if (shownLine.endsWith(QLatin1Char('\n')))
            shownLine.chop(1);
        // On the last allowed line everything from its start onward, with newlines turned to
        // spaces, is squeezed into one elided line. With lines = 2 and text that wraps to three
        // lines, the first line is kept and lines two and three are joined and cut with an
        // ellipsis. Text that fits in fewer lines ends the loop through the invalid line above and
        // gets no ellipsis.
        if (++used == lines) {
            QString rest = text.mid(line.textStart());
            rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
            shown << metrics.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        shown << shownLine;
    }
    layout.endLayout();
    return shown.join(QLatin1Char('\n'));
}

class ClampedLabel : public QLabel {
public:
    ClampedLabel(int lines, QWidget *parent) : QLabel(parent), m_lines(lines)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
    }
    void setFullText(const QString &text)
    {
        m_full = text;
        // The tooltip keeps the whole text, which the label itself may show cut.
        setToolTip(text);
        refill();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        refill();
    }

private:
    void refill()
    {
        const int width = contentsRect().width();
        // Until layout gives the label a width above 20 pixels, 400 is assumed so the first
        // elision still has a sensible width. The comparison skips setText when the cut is
        // unchanged.
        const QString shown = elidedLines(m_full, font(), width > 20 ? width : 400, m_lines);
        if (shown != text())
            setText(shown);
    }

    int m_lines;
    QString m_full;
};

QLabel *clampedLabel(const QString &text, int lines, QWidget *parent)
{
    auto *label = new ClampedLabel(lines, parent);
    label->setFullText(text);
    return label;
}

void setClampedText(QLabel *label, const QString &text)
{
    // Labels not made by clampedLabel take the text as is, without clamping.
    if (auto *clamped = dynamic_cast<ClampedLabel *>(label))
        clamped->setFullText(text);
    else
        label->setText(text);
}

QIcon symbolIcon(const QString &name, const QWidget *widget, int side)
{
    // Without a widget the light scheme's label colour is used.
    const ColorScheme scheme = widget ? ViewEnvironment::colorScheme(widget) : ColorScheme::light;
    return SystemSymbol::icon(name, ViewEnvironment::primaryLabel(scheme), side);
}

void applyTint(QWidget *root)
{
    const bool dark = ViewEnvironment::colorScheme(root) == ColorScheme::dark;
    QPalette palette = root->palette();
    palette.setColor(QPalette::Highlight, dark ? Qt::white : Qt::black);
    palette.setColor(QPalette::HighlightedText, dark ? Qt::black : Qt::white);
    root->setPalette(palette);
}

void keepTint(QWidget *root, const QEvent *event)
{
    // applyTint itself calls setPalette, which raises another PaletteChange; checking the
    // highlight colour first lets that second event return without applying again.
    if (event->type() != QEvent::PaletteChange)
        return;
    const bool dark = ViewEnvironment::colorScheme(root) == ColorScheme::dark;
    if (root->palette().color(QPalette::Highlight) != QColor(dark ? Qt::white : Qt::black))
        applyTint(root);
}

QLabel *plainLabel(const QString &text, const QFont &font, bool secondary, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

SheetChrome sheetChrome(QDialog &sheet, QVBoxLayout *frame, const QString &title)
{
    frame->setSizeConstraint(QLayout::SetDefaultConstraint);
    frame->setSpacing(0);
    auto *toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(20, 14, 16, 8);
    if (!title.isEmpty()) {
        const QFont titleFont = SettingsLabels::font(15, QFont::Bold);
        toolbar->addWidget(plainLabel(title, titleFont, false, &sheet));
    }
    toolbar->addStretch();
    auto *done = new QPushButton(tr8("完成"), &sheet);
    // Neither default nor auto-default, so Return in the sheet's content does not close it. A
    // click goes through reject, which the sheets override to refuse closing while busy.
    done->setAutoDefault(false);
    done->setDefault(false);
    QObject::connect(done, &QPushButton::clicked, &sheet, &QDialog::reject);
    toolbar->addWidget(done);
    frame->addLayout(toolbar);

    auto *scroll = new QScrollArea(&sheet);
    PageScroll::install(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content is stretched to the viewport width and scrolls only vertically; stretch factor 1
    // below gives the area all the height left under the toolbar.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frame->addWidget(scroll, 1);
    return {done, scroll};
}

QFont subheadlineFont()
{
    return SettingsLabels::font(11);
}

QFont headlineFont()
{
    return SettingsLabels::font(SettingsLabels::Style::headline);
}

QFont captionFont()
{
    return SettingsLabels::font(SettingsLabels::Style::caption);
}

} // namespace wm::LinkUi
