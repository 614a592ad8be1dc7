#include "sharing/ui/sharingcard.h"

#include "settings/themecolors.h"
#include "ui/settingslabels.h"
#include "ui/viewenvironment.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace wm {

SharingCard::SharingCard(const QString &title, QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(spacing);
    m_title = SettingsLabels::make(title, SettingsLabels::Style::headline,
                                   SettingsLabels::Tone::primary, this, QFont::DemiBold);
    m_title->setObjectName(QStringLiteral("cardTitle"));
    column->addWidget(m_title);
    m_content = new QVBoxLayout;
    m_content->setSpacing(spacing);
    column->addLayout(m_content);
    ViewEnvironment::followTheme(this);
}

QString SharingCard::title() const
{
    return m_title->text();
}

void SharingCard::paintEvent(QPaintEvent *)
{
    const ColorScheme scheme = ViewEnvironment::colorScheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The border lies inside the shape: half its width in from the edge.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), cornerRadius,
                         cornerRadius);
    painter.fillPath(shape, ThemeColors::surface(scheme));
    QColor hairline = ViewEnvironment::primaryLabel(scheme);
    hairline.setAlphaF(0.06f);
    painter.setPen(QPen(hairline, 0.5));
    painter.drawPath(shape);
}

} // namespace wm

#include "moc_sharingcard.cpp"
