/*
 * Builds the devices pane from the presenter. A header holds the title, the subtitle and the
 * default pair button; a receiving card holds a computer symbol, the receiver's name and status,
 * and a capsule badge; below them a button leads to the settings section. Only the name and status
 * change afterwards: refresh rewrites them on each presenter `changed`, and runs once at the end
 * of construction to fill them. The five labels are kept together so that a palette change can
 * re-apply their tones.
 */
#include "app/pairing/devicespaneview.h"

#include "app/pairing/devicespanepresenter.h"
#include "ui/pairingwidgets.h"
#include "ui/roundedcard.h"
#include "ui/settingslabels.h"
#include "ui/viewenvironment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace wm {

namespace {
// The "此 Mac" capsule.
class Badge : public QLabel {
public:
    Badge(const QString &text, QWidget *parent) : QLabel(text, parent)
    {
        // SettingsLabels::follow sets the badge's size and weight. The 10×5 margins set how much
        // room the label asks for around its text; paintEvent then uses the full rect.
        SettingsLabels::follow(this, 11, QFont::Medium);
        setContentsMargins(10, 5, 10, 5);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        const ColorScheme scheme = ViewEnvironment::colorScheme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = ViewEnvironment::secondaryLabel(scheme);
        // The fill is the secondary label colour at 8% opacity, a faint tint in either scheme. A
        // radius of half the height makes the ends fully round: a badge 26 high gets a 13 radius.
        fill.setAlphaF(0.08f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.setPen(ViewEnvironment::secondaryLabel(scheme));
        // This replaces QLabel's own drawing: the text is centred over the whole rect, so the
        // contents margins affect only the size the label asks for.
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};
} // namespace

DevicesPaneView::DevicesPaneView(DevicesPanePresenter &presenter, QWidget *parent)
    : QWidget(parent), m_presenter(presenter)
{
    using namespace PairingWidgets;
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget(this);
    content->setMaximumWidth(760);
    // No horizontal alignment: the pane takes the room there is, up to its maximum, at the left.
    outer->addWidget(content, 1, Qt::AlignTop);
    // Expanding horizontally lets the pane grow to its 760 maximum. Vertically it keeps its
    // preferred height, and AlignTop holds it at the top of the row.
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(24);

    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(8);
    QLabel *title = label(presenter.title(), 20, QFont::DemiBold, Tone::primary, content);
    QLabel *subtitle = label(presenter.subtitle(), 13, QFont::Normal, Tone::secondary, content);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    m_pair = new QPushButton(presenter.pairButtonTitle(), content);
    // setDefault has its Return-key effect only when the pane sits inside a QDialog.
    m_pair->setDefault(true);
    connect(m_pair, &QPushButton::clicked, &m_presenter, &DevicesPanePresenter::pair);
    header->addWidget(m_pair, 0, Qt::AlignVCenter);
    column->addLayout(header);

    auto *receiving = new QVBoxLayout;
    receiving->setSpacing(10);
    QLabel *receivingLabel =
        label(presenter.receivingLabel(), 12, QFont::Medium, Tone::secondary, content);
    receiving->addWidget(receivingLabel);
    // Corners of 14, the surface fill, a 0.5 inset and 18 of padding on each side; the card lays
    // its children out in a horizontal row.
    auto *card = new RoundedCard(
        {.radius = 14, .fill = RoundedCard::surface(), .inset = 0.5, .padding = {18, 18, 18, 18}},
        Qt::Horizontal, content);
    QBoxLayout *cardRow = card->boxLayout();
    cardRow->setSpacing(15);
    cardRow->addWidget(new SymbolView(
        QStringLiteral("desktopcomputer"), 36,
        [](const QWidget *w) {
            return ViewEnvironment::primaryLabel(ViewEnvironment::colorScheme(w));
        },
        card));
    auto *names = new QVBoxLayout;
    names->setSpacing(6);
    // Left empty here; refresh fills the name and status before the constructor returns.
    m_name = label(QString(), 14, QFont::DemiBold, Tone::primary, card);
    m_status = label(QString(), 12, QFont::Normal, Tone::secondary, card);
    names->addWidget(m_name);
    names->addWidget(m_status);
    cardRow->addLayout(names, 1);
    cardRow->addWidget(new Badge(presenter.badge(), card), 0, Qt::AlignVCenter);
    receiving->addWidget(card);
    column->addLayout(receiving);

    m_manage = new QPushButton(presenter.manageTitle(), content);
    connect(m_manage, &QPushButton::clicked, &m_presenter, &DevicesPanePresenter::manage);
    column->addWidget(m_manage, 0, Qt::AlignLeft);
    column->addStretch(1);

    // Only the labels made with PairingWidgets::label are listed; the badge picks its colours from
    // the scheme on each paint.
    m_labels = {title, subtitle, receivingLabel, m_name, m_status};
    connect(&m_presenter, &DevicesPanePresenter::changed, this, &DevicesPaneView::refresh);
    refresh();
}

void DevicesPaneView::refresh()
{
    m_name->setText(m_presenter.receiverName());
    m_status->setText(m_presenter.statusText());
}

void DevicesPaneView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        for (QLabel *label : m_labels)
            PairingWidgets::applyTone(label);
}

} // namespace wm

#include "moc_devicespaneview.cpp"
