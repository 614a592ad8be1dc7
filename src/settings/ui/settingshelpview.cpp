/*
 * Builds the help sheet from SettingsHelpContent. Each section becomes a symbol and a headline
 * over callout paragraphs; a section with no paragraphs shows the label–value limits table
 * instead. The sections stack in a scroll area under the sheet header. Every tagged label is
 * recoloured for the current scheme at construction, on each show and on each palette change.
 */
#include "settings/ui/settingshelpview.h"

#include "core/localizedtext.h"
#include "settings/support/settingshelpcontent.h"
#include "ui/pagescroll.h"
#include "ui/settingslabels.h"
#include "ui/settingssheetheader.h"
#include "ui/systemsymbol.h"
#include "ui/viewenvironment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace wm {

namespace {

using SettingsLabels::Style;
using SettingsLabels::Tone;

// The symbol beside a section title, in the primary label colour.
class SectionSymbol : public QWidget {
public:
    SectionSymbol(QString name, QWidget *parent) : QWidget(parent), m_name(std::move(name))
    {
        // The box is a fixed 18×16, and the symbol is drawn 15×14 at offset 1, so it leaves a
        // small gap before the heading.
        setFixedSize(18, 16);
        setAccessibleName(m_name);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        SystemSymbol::draw(painter, QRectF(1, 1, 15, 14), m_name,
                           ViewEnvironment::primaryLabel(ViewEnvironment::colorScheme(this)));
    }

private:
    QString m_name;
};

// One row per entry of SettingsHelpContent::limits(), with the label on the left, the value on the
// right and a stretch between. The label never wraps, so a long value wraps in the space left
// over.
QWidget *limitsTable(QWidget *parent)
{
    auto *table = new QWidget(parent);
    table->setObjectName(QStringLiteral("limitsTable"));
    auto *rows = new QVBoxLayout(table);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    for (const auto &[label, value] : SettingsHelpContent::limits()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(18);
        // Both texts sit at the top of the row: in one font their first lines share a baseline.
        QLabel *name = SettingsLabels::make(label, Style::callout, Tone::secondary, table);
        name->setWordWrap(false);
        name->setObjectName(QStringLiteral("limitLabel"));
        QLabel *figure = SettingsLabels::make(value, Style::callout, Tone::secondary, table);
        figure->setObjectName(QStringLiteral("limitValue"));
        figure->setAlignment(Qt::AlignRight | Qt::AlignTop);
        row->addWidget(name, 0, Qt::AlignTop);
        row->addStretch(1);
        row->addWidget(figure, 0, Qt::AlignTop);
        rows->addLayout(row);
    }
    return table;
}

// A section is a row holding the symbol and heading, above a content column. The limits table
// stands in only when the paragraph list is empty, so a section with paragraphs never shows it.
QWidget *helpSection(const SettingsHelpContent::Section &section, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(new SectionSymbol(section.symbol, box), 0, Qt::AlignVCenter);
    QLabel *heading = SettingsLabels::make(section.title, Style::headline, Tone::primary, box);
    heading->setObjectName(QStringLiteral("sectionTitle"));
    // Stretch 1 gives the heading the spare width and keeps the symbol at its fixed size.
    title->addWidget(heading, 1);
    column->addLayout(title);
    auto *content = new QVBoxLayout;
    content->setSpacing(8);
    for (const QString &paragraph : section.paragraphs) {
        QLabel *text = SettingsLabels::make(SettingsHelpContent::keepingCommandsWhole(paragraph),
                                            Style::callout, Tone::secondary, box);
        text->setObjectName(QStringLiteral("paragraph"));
        content->addWidget(text);
    }
    if (section.paragraphs.isEmpty())
        content->addWidget(limitsTable(box));
    column->addLayout(content);
    return box;
}

} // namespace

SettingsHelpView::SettingsHelpView(QWidget *parent) : QDialog(parent)
{
    // Window-modal, so it blocks only the window it belongs to.
    setWindowModality(Qt::WindowModal);
    setFixedSize(sheetWidth, sheetHeight);
    setWindowTitle(tr8("使用帮助"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(26, 26, 26, 26);
    outer->setSpacing(20);
    m_header = new SettingsSheetHeader(tr8("使用帮助"), true, this);
    outer->addWidget(m_header);

    m_scroll = new QScrollArea(this);
    PageScroll::install(m_scroll);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The vertical bar is always shown, so the content width stays the same whether or not the
    // text overflows; the 8-pixel right margin keeps the text off the bar.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget(m_scroll);
    content->setAutoFillBackground(false);
    auto *sections = new QVBoxLayout(content);
    sections->setContentsMargins(0, 0, 8, 0);
    sections->setSpacing(24);
    for (const SettingsHelpContent::Section &section : SettingsHelpContent::sections())
        sections->addWidget(helpSection(section, content));
    // The trailing stretch keeps the sections packed at the top when they are shorter than the
    // view.
    sections->addStretch(1);
    m_scroll->setWidget(content);
    outer->addWidget(m_scroll, 1);
    // Colours are applied here as well as on show, so the labels carry their tone colours before
    // the sheet is first shown.
    SettingsLabels::applyColours(this);
}

void SettingsHelpView::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        SettingsLabels::applyColours(this);
}

void SettingsHelpView::showEvent(QShowEvent *event)
{
    SettingsLabels::applyColours(this);
    QDialog::showEvent(event);
}

} // namespace wm

#include "moc_settingshelpview.cpp"
