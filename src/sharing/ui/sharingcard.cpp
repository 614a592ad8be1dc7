/*
 * Builds the titled card as a RoundedCard column: the title label is the first row, and a nested
 * layout that callers fill through content() is the second. All wiring happens in the constructor,
 * and title() reads the label's text back.
 */
#include "sharing/ui/sharingcard.h"

#include "ui/settingslabels.h"
#include "ui/viewenvironment.h"

#include <QLabel>
#include <QVBoxLayout>

namespace wm {

SharingCard::SharingCard(const QString &title, QWidget *parent)
    : RoundedCard({.radius = cornerRadius,
                   .fill = RoundedCard::surface(),
                   .border = RoundedCard::label(0.06f),
                   .borderWidth = 0.5,
                   .inset = 0.25, // the border lies inside the shape
                   .padding = {padding, padding, padding, padding}},
                  Qt::Vertical, parent)
{
    // Maximum vertically, so the card is never stretched taller than its rows ask for, while
    // Expanding lets it take the full width.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    QBoxLayout *column = boxLayout();
    column->setSpacing(spacing);
    m_title = SettingsLabels::make(title, SettingsLabels::Style::headline,
                                   SettingsLabels::Tone::primary, this, QFont::DemiBold);
    m_title->setObjectName(QStringLiteral("cardTitle"));
    column->addWidget(m_title);
    m_content = new QVBoxLayout;
    // The nested layout uses the same spacing as the outer column, so the gap under the title
    // matches the gaps between the rows.
    m_content->setSpacing(spacing);
    column->addLayout(m_content);
    ViewEnvironment::followTheme(this);
}

QString SharingCard::title() const
{
    return m_title->text();
}

} // namespace wm

#include "moc_sharingcard.cpp"
