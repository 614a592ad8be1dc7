/*
 * Builds the setup guide's sheet content from a SetupGuidePresenter. The constructor lays out the
 * header, three step cards (each made by buildCard) and the footer once, and wires every button to
 * a presenter action. After that, refresh rewrites only texts, check marks, enabled states and
 * which buttons show, all read from the presenter's getters. The presenter's `changed` signal
 * drives refresh, `dismissRequested` closes the enclosing QDialog, and showing the view or the
 * application becoming active runs refreshPass. Return and Escape stand in for the two footer
 * buttons.
 */
#include "app/pairing/setupguideview.h"

#include "app/pairing/setupguidepresenter.h"
#include "core/localizedtext.h"
#include "settings/themecolors.h"
#include "ui/brandlogo.h"
#include "ui/pagescroll.h"
#include "ui/pairingwidgets.h"
#include "ui/roundedcard.h"
#include "ui/systemsymbol.h"
#include "ui/viewenvironment.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace wm {

namespace {
// Takes a widget rather than a scheme, so it can be handed by name to the check mark's SymbolView
// in buildCard.
QColor accentOf(const QWidget *w)
{
    return ThemeColors::accent(ViewEnvironment::colorScheme(w));
}

// The step's symbol on the accent wash.
class IconTile : public QWidget {
public:
    IconTile(const QString &symbol, QWidget *parent) : QWidget(parent), m_symbol(symbol)
    {
        // 34 points square: the 18-point symbol drawn at offset 8 leaves 8 points of wash on each
        // side (8 + 18 + 8 = 34).
        setFixedSize(34, 34);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The scheme is read on every paint, so after a scheme switch the tile repaints with the
        // new wash and accent without being rebuilt.
        const ColorScheme scheme = ViewEnvironment::colorScheme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ThemeColors::accentWash(scheme));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
        SystemSymbol::draw(painter, QRectF(8, 8, 18, 18), m_symbol, ThemeColors::accent(scheme));
    }

private:
    QString m_symbol;
};

// White with black text in the dark scheme, near-black with white text in the light one.
QColor capsuleFill(const QWidget *w)
{
    return ViewEnvironment::colorScheme(w) == ColorScheme::dark
               ? QColor(Qt::white)
               : QColor::fromRgbF(0.09, 0.09, 0.09);
}
// Always the opposite of capsuleFill's choice for the same scheme, so the primary button's label
// contrasts with its fill in both schemes.
QColor capsuleInk(const QWidget *w)
{
    return ViewEnvironment::colorScheme(w) == ColorScheme::dark ? QColor(Qt::black)
                                                                : QColor(Qt::white);
}
} // namespace

// Widgets are created only here. Each step's symbol, title and explanation are read from the
// presenter once and stay as first shown; the done mark, state line and controls are set later by
// refresh.
SetupGuideView::SetupGuideView(SetupGuidePresenter &presenter,
                                     std::shared_ptr<Preferences> preferences, QWidget *parent)
    : QWidget(parent), m_presenter(presenter)
{
    using namespace PairingWidgets;
    // 560 of content plus the 26-point margin on both sides gives 612, the same width sizeHint
    // reports.
    setFixedWidth(560 + 2 * 26);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(26, 26, 26, 26);
    column->setSpacing(0);

    // Header.
    auto *header = new QHBoxLayout;
    header->setSpacing(14);
    auto *logo = new BrandLogo(std::move(preferences), this);
    logo->setFixedSize(42, 42);
    header->addWidget(logo, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(5);
    // Title and subtitle start empty; the refresh call at the end of the constructor fills them.
    m_title = label(QString(), 23, QFont::DemiBold, Tone::primary, this);
    m_subtitle = label(QString(), 13, QFont::Normal, Tone::secondary, this);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    header->addLayout(texts, 1);
    column->addLayout(header);
    column->addSpacing(22);

    // Step cards.
    auto *scroll = new QScrollArea(this);
    PageScroll::install(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A resizable widget follows the viewport's width, so with the horizontal bar off the cards
    // never run wider than the area.
    scroll->setWidgetResizable(true);
    // Neither the viewport nor the cards widget fills its background, so the background painted in
    // paintEvent shows through behind the cards.
    scroll->viewport()->setAutoFillBackground(false);
    auto *cards = new QWidget(scroll);
    cards->setAutoFillBackground(false);
    auto *cardColumn = new QVBoxLayout(cards);
    cardColumn->setContentsMargins(0, 0, 0, 2);
    cardColumn->setSpacing(12);
    const auto screen = presenter.screenCaptureStep();
    const auto login = presenter.autostartStep();
    const auto relay = presenter.instantRelayStep();
    cardColumn->addWidget(buildCard(screen.symbol, screen.title, screen.explanation, m_screen));
    cardColumn->addWidget(buildCard(login.symbol, login.title, login.explanation, m_login));
    cardColumn->addWidget(buildCard(relay.symbol, relay.title, relay.explanation, m_relay));
    // When the area is taller than the three cards, the stretch keeps them packed at the top.
    cardColumn->addStretch(1);
    scroll->setWidget(cards);
    // Stretch factor 1 gives the scroll area all spare or missing height, so the header and footer
    // keep their size when the sheet is shorter than the content.
    column->addWidget(scroll, 1);
    column->addSpacing(20);

    // Screen capture controls.
    auto *viewSettings = new QPushButton(tr8("查看设置"));
    auto *systemSettings = new QPushButton(tr8("系统设置"));
    systemSettings->setFlat(true);
    auto *allow = new QPushButton(tr8("允许截图"));
    connect(viewSettings, &QPushButton::clicked, &m_presenter,
            &SetupGuidePresenter::openScreenCaptureSettings);
    connect(systemSettings, &QPushButton::clicked, &m_presenter,
            &SetupGuidePresenter::openScreenCaptureSettings);
    connect(allow, &QPushButton::clicked, &m_presenter,
            &SetupGuidePresenter::requestScreenCapture);
    // refresh addresses these by index: 0 is "查看设置", 1 is "系统设置", 2 is "允许截图". Reordering this
    // list changes which button each visibility rule controls.
    m_screen.buttons = {viewSettings, systemSettings, allow};
    // Launch at login controls.
    auto *approval = new QPushButton(tr8("前往系统设置"));
    auto *loginSwitch = new QPushButton;
    connect(approval, &QPushButton::clicked, &m_presenter,
            &SetupGuidePresenter::openAutostartSettings);
    connect(loginSwitch, &QPushButton::clicked, &m_presenter,
            &SetupGuidePresenter::toggleAutostart);
    // Index 0 is the approval button and index 1 the switch, as refresh expects.
    m_login.buttons = {approval, loginSwitch};
    // Instant relay control.
    auto *relaySwitch = new QPushButton;
    connect(relaySwitch, &QPushButton::clicked, &m_presenter,
            &SetupGuidePresenter::toggleInstantRelay);
    m_relay.buttons = {relaySwitch};
    // Controls go into each card's bottom row after the stretched state line, so they sit at its
    // right end. The spinner, which only the launch-at-login card has, comes before that card's
    // buttons.
    for (CardWidgets *card : {&m_screen, &m_login, &m_relay}) {
        if (card->progress)
            card->controls->addWidget(card->progress, 0, Qt::AlignVCenter);
        for (QPushButton *button : card->buttons) {
            // Without auto-default, a focused push button does not click itself on Return. The key
            // then reaches keyPressEvent here, which runs primary.
            button->setAutoDefault(false);
            card->controls->addWidget(button, 0, Qt::AlignVCenter);
        }
    }

    // Footer.
    auto *footer = new QVBoxLayout;
    footer->setSpacing(11);
    // The expired message is set once; refresh only shows or hides it.
    m_expired = label(presenter.expiredMessage(), 11, QFont::Normal, Tone::secondary, this);
    m_expired->setAlignment(Qt::AlignHCenter);
    footer->addWidget(m_expired);
    // The fill and ink are passed as functions of the widget, each choosing by the scheme at that
    // widget.
    m_primary = new FilledButton({capsuleFill, capsuleInk, -1, 44, 15}, this);
    connect(m_primary, &QAbstractButton::clicked, &m_presenter, &SetupGuidePresenter::primary);
    footer->addWidget(m_primary);
    m_later = new QPushButton(presenter.laterTitle(), this);
    m_later->setFlat(true);
    m_later->setAutoDefault(false);
    connect(m_later, &QPushButton::clicked, &m_presenter, &SetupGuidePresenter::later);
    footer->addWidget(m_later, 0, Qt::AlignHCenter);
    column->addLayout(footer);

    // Collects every QLabel child that exists at this point: header, card and footer labels.
    // Labels created after this line are not in the list that changeEvent re-tones.
    m_labels = findChildren<QLabel *>();
    connect(&m_presenter, &SetupGuidePresenter::changed, this, &SetupGuideView::refresh);
    connect(&m_presenter, &SetupGuidePresenter::dismissRequested, this,
            &SetupGuideView::closeSheet);
    // Becoming the active application again, for example after switching back from another
    // application, runs the presenter's refresh pass; any resulting `changed` then reaches
    // refresh.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    m_presenter.refreshPass();
            });
    // Fills every text and visibility before the view is first shown.
    refresh();
}

// Fills `check`, `stateLine`, `controls` and, only for the "power" symbol, `progress` in
// `widgets`. The buttons are added into `controls` afterwards by the constructor.
QWidget *SetupGuideView::buildCard(const QString &symbol, const QString &title,
                                      const QString &explanation, CardWidgets &widgets)
{
    using namespace PairingWidgets;
    auto *card = new RoundedCard({.radius = 18,
                                  .fill = RoundedCard::surface(),
                                  .border = RoundedCard::label(0.08f),
                                  .borderWidth = 0.75,
                                  .inset = 0.5,
                                  .padding = {16, 16, 16, 16}},
                                 Qt::Vertical);
    QBoxLayout *rows = card->boxLayout();
    rows->setSpacing(14);

    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(new IconTile(symbol, card), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(label(title, 15, QFont::DemiBold, Tone::primary, card));
    texts->addWidget(label(explanation, 12, QFont::Normal, Tone::secondary, card));
    top->addLayout(texts, 1);
    // Created for every card; refresh shows it only while that step is done.
    widgets.check = new SymbolView(QStringLiteral("checkmark.circle.fill"), 16, accentOf, card);
    widgets.check->setAccessibleName(tr8("已开启"));
    top->addWidget(widgets.check, 0, Qt::AlignTop);
    rows->addLayout(top);

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(12);
    widgets.stateLine = label(QString(), 11, QFont::Normal, Tone::secondary, card);
    bottom->addWidget(widgets.stateLine, 1);
    rows->addLayout(bottom);
    widgets.controls = bottom;
    // Only a card whose symbol is "power" gets a spinner. refresh uses m_login.progress without a
    // null check, so the launch-at-login step's symbol has to be "power".
    if (symbol == QStringLiteral("power")) {
        widgets.progress = new QProgressBar(card);
        // A 0..0 range puts QProgressBar into its busy state instead of showing a percentage.
        widgets.progress->setRange(0, 0);
        widgets.progress->setFixedSize(16, 16);
        widgets.progress->setTextVisible(false);
    }
    return card;
}

// Rereads every value from the presenter; runs at construction and on each `changed`.
void SetupGuideView::refresh()
{
    m_title->setText(m_presenter.title());
    setWindowTitle(m_presenter.title()); // the sheet's, too
    m_subtitle->setText(m_presenter.subtitle());

    const auto screen = m_presenter.screenCaptureStep();
    m_screen.stateLine->setText(screen.stateLine);
    m_screen.check->setVisible(screen.done);
    const bool settings = m_presenter.screenCaptureSettingsShown();
    // Example: settings page shown and access granted leaves only "查看设置". Shown but not granted
    // leaves "系统设置" and "允许截图". No settings page and not granted leaves only "允许截图". No settings
    // page and granted shows none of the three.
    m_screen.buttons[0]->setVisible(settings && m_presenter.screenCaptureGranted());
    m_screen.buttons[1]->setVisible(settings && !m_presenter.screenCaptureGranted());
    m_screen.buttons[2]->setVisible(!m_presenter.screenCaptureGranted());

    const auto login = m_presenter.autostartStep();
    m_login.stateLine->setText(login.stateLine);
    m_login.check->setVisible(login.done);
    // While awaiting approval, only the approval button shows. Otherwise the switch shows, and
    // while the step is busy the spinner appears and the switch is disabled.
    m_login.progress->setVisible(m_presenter.autostartBusy());
    m_login.buttons[0]->setVisible(m_presenter.autostartAwaitingApproval());
    m_login.buttons[1]->setVisible(!m_presenter.autostartAwaitingApproval());
    m_login.buttons[1]->setText(m_presenter.autostartSwitchTitle());
    m_login.buttons[1]->setEnabled(!m_presenter.autostartBusy());

    const auto relay = m_presenter.instantRelayStep();
    m_relay.stateLine->setText(relay.stateLine);
    m_relay.check->setVisible(relay.done);
    m_relay.buttons[0]->setText(m_presenter.instantRelaySwitchTitle());

    m_expired->setVisible(m_presenter.captureExpired());
    m_primary->setText(m_presenter.primaryTitle());
    m_primary->setSymbol(m_presenter.primarySymbol());
    // Repaints the background as well.
    update();
}

void SetupGuideView::closeSheet()
{
    // Acts only when the top-level window is a QDialog, and always closes it as accepted.
    if (auto *sheet = qobject_cast<QDialog *>(window()))
        sheet->done(QDialog::Accepted);
}

QSize SetupGuideView::sizeHint() const
{
    // The 560 × 600 content plus the 26-point margins on each side: 612 × 652.
    return {560 + 2 * 26, 600 + 2 * 26};
}

bool SetupGuideView::hasHeightForWidth() const
{
    // Its width is fixed: its height follows the room the sheet has, not its texts.
    return false;
}

void SetupGuideView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as un-minimising. Only shows the
    // program itself triggers run refreshPass here; reactivation is covered by the
    // applicationStateChanged connection.
    if (!event->spontaneous())
        m_presenter.refreshPass();
}

void SetupGuideView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Fills the whole view on each paint; the transparent scroll viewport and cards let this
    // background show.
    painter.fillRect(rect(), ThemeColors::background(ViewEnvironment::colorScheme(this)));
}

void SetupGuideView::keyPressEvent(QKeyEvent *event)
{
    // Returning without calling the base leaves the event accepted, so it does not reach the
    // enclosing QDialog. Escape therefore runs later rather than the dialog's own reject.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_presenter.primary();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        m_presenter.later();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SetupGuideView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Re-applies each collected label's tone after a palette change, for example when the colour
    // scheme switches.
    if (event->type() == QEvent::PaletteChange)
        for (QLabel *label : m_labels)
            PairingWidgets::applyTone(label);
}

} // namespace wm

#include "moc_setupguideview.cpp"
