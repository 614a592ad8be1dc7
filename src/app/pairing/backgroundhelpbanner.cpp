/*
 * Builds the launch-at-login banner as one row: a power symbol, a title over a description, then
 * the main, decline and round help buttons, each wired straight to the matching presenter slot.
 * The presenter's `changed` signal drives refresh, which re-reads visibility, the description and
 * the main button's text and enabled state. The title, decline text and help label are read once,
 * at construction. The background is painted by hand from the theme's surface colour, and a
 * palette change re-applies the two labels' tones.
 */
#include "app/pairing/backgroundhelpbanner.h"

#include "app/pairing/backgroundhelppresenter.h"
#include "settings/themecolors.h"
#include "ui/pairingwidgets.h"
#include "ui/systemsymbol.h"
#include "ui/viewenvironment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace wm {

namespace {
// Takes the widget rather than a fixed colour, so the symbol's primary-label colour is resolved
// against that widget's current colour scheme.
QColor primaryOf(const QWidget *w)
{
    return ViewEnvironment::primaryLabel(ViewEnvironment::colorScheme(w));
}

// The round help button showing "questionmark.circle".
class HelpButton : public QPushButton {
public:
    // A fixed 22×22 square; paintEvent insets the symbol by 2 on every side, so it is drawn into
    // an 18×18 area.
    explicit HelpButton(QWidget *parent) : QPushButton(parent) { setFixedSize(22, 22); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        SystemSymbol::draw(painter, QRectF(rect()).adjusted(2, 2, -2, -2),
                           QStringLiteral("questionmark.circle"),
                           ViewEnvironment::secondaryLabel(ViewEnvironment::colorScheme(this)));
    }
};
} // namespace

BackgroundHelpBanner::BackgroundHelpBanner(BackgroundHelpPresenter &presenter, QWidget *parent)
    : QWidget(parent), m_presenter(presenter)
{
    using namespace PairingWidgets;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(28, 14, 28, 14);
    row->setSpacing(14);
    row->addWidget(new SymbolView(QStringLiteral("power"), 20, primaryOf, this), 0,
                   Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = label(presenter.title(), 13, QFont::DemiBold, Tone::primary, this);
    m_description = label(QString(), 11, QFont::Normal, Tone::secondary, this);
    texts->addWidget(m_title);
    texts->addWidget(m_description);
    row->addLayout(texts, 1);
    row->addSpacing(10);
    m_main = new QPushButton(this);
    connect(m_main, &QPushButton::clicked, &m_presenter, &BackgroundHelpPresenter::main);
    row->addWidget(m_main, 0, Qt::AlignVCenter);
    m_decline = new QPushButton(presenter.declineTitle(), this);
    m_decline->setFlat(true);
    connect(m_decline, &QPushButton::clicked, &m_presenter, &BackgroundHelpPresenter::decline);
    row->addWidget(m_decline, 0, Qt::AlignVCenter);
    m_help = new HelpButton(this);
    m_help->setAccessibleName(presenter.helpLabel());
    m_help->setToolTip(presenter.helpLabel());
    connect(m_help, &QPushButton::clicked, &m_presenter, &BackgroundHelpPresenter::help);
    row->addWidget(m_help, 0, Qt::AlignVCenter);

    connect(&m_presenter, &BackgroundHelpPresenter::changed, this, &BackgroundHelpBanner::refresh);
    // Applied once here so the first state, visibility included, is in place before the presenter
    // ever emits.
    refresh();
}

void BackgroundHelpBanner::refresh()
{
    // The whole banner hides while the login item does not suggest launch at login; the texts
    // below are still updated, so they are current when it shows again.
    setVisible(m_presenter.visible());
    m_description->setText(m_presenter.description());
    m_main->setText(m_presenter.mainTitle());
    m_main->setEnabled(m_presenter.mainEnabled());
}

void BackgroundHelpBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Filled on every paint from the current scheme, so the banner's colour follows a light/dark
    // switch.
    painter.fillRect(rect(), ThemeColors::surface(ViewEnvironment::colorScheme(this)));
}

void BackgroundHelpBanner::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The base handler runs first; only a palette change re-applies the labels' tones, so their
    // text colours match the new palette.
    if (event->type() == QEvent::PaletteChange) {
        PairingWidgets::applyTone(m_title);
        PairingWidgets::applyTone(m_description);
    }
}

} // namespace wm

#include "moc_backgroundhelpbanner.cpp"
