/*
 * Builds the relay form's widgets once and keeps them in step with a RelaySetupPresenter. Every
 * edit and click calls the presenter, and the presenter's changed signal runs refresh, which
 * rewrites visibility, texts and enabled states from presenter values. The account sheet is opened
 * and closed only in answer to accountPresentedChanged, and its finished signal reports back to
 * the presenter. Only a non-spontaneous show tells the presenter the form appeared.
 */
#include "app/pairing/relaysetupform.h"

#include "app/pairing/relaysetuppresenter.h"
#include "app/pairing/sharingaccountaccess.h"
#include "core/localizedtext.h"
#include "ui/disclosureaccessibility.h"
#include "ui/pairingwidgets.h"
#include "ui/settingslabels.h"
#include "ui/viewenvironment.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace wm {

namespace {
// clang-format off
const char hostedNote[] = "首次公网连接需登录已验证的邮箱账户。附近设备与跨网络传输会自动选择。";
const char keyNote[] = "仅用于你自行管理的服务器；Wrenmantle 账户凭据不会发送到此地址。";
// clang-format on

QColor primaryFill(const QWidget *w)
{
    // Near-white fill in the dark scheme and near-black in the light one, so the primary button
    // contrasts with either background.
    return ViewEnvironment::colorScheme(w) == ColorScheme::dark
               ? QColor::fromRgbF(0.94, 0.94, 0.94)
               : QColor::fromRgbF(0.12, 0.12, 0.12);
}

QColor primaryInk(const QWidget *w)
{
    // The opposite of primaryFill: black text on the light fill of the dark scheme, white on the
    // dark fill of the light scheme.
    return ViewEnvironment::colorScheme(w) == ColorScheme::dark ? QColor(Qt::black)
                                                                : QColor(Qt::white);
}
} // namespace

RelaySetupForm::RelaySetupForm(RelaySetupPresenter &presenter, SharingAccountAccess &account,
                               QWidget *parent)
    : QWidget(parent), m_presenter(presenter), m_account(account)
{
    using namespace PairingWidgets;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    // Hosted sync service.
    m_hosted = new QWidget(this);
    auto *hosted = new QVBoxLayout(m_hosted);
    hosted->setContentsMargins(0, 0, 0, 0);
    hosted->setSpacing(18);
    auto *hostedTitleRow = new QHBoxLayout;
    hostedTitleRow->setSpacing(6);
    // The colour is given as a function of the widget rather than a fixed value, so it can follow
    // that widget's colour scheme.
    hostedTitleRow->addWidget(new SymbolView(
        QStringLiteral("network"), 15,
        [](const QWidget *w) {
            return ViewEnvironment::primaryLabel(ViewEnvironment::colorScheme(w));
        },
        m_hosted));
    QLabel *hostedTitle =
        label(tr8("Wrenmantle 同步服务"), 13, QFont::Medium, Tone::primary, m_hosted);
    hostedTitleRow->addWidget(hostedTitle, 1);
    hosted->addLayout(hostedTitleRow);
    QLabel *note = label(tr8(hostedNote), 11, QFont::Normal, Tone::secondary, m_hosted);
    hosted->addWidget(note);
    auto *accountRow = new QHBoxLayout;
    // Left empty here; refresh fills it with the account status text.
    m_accountStatus = label(QString(), 11, QFont::Normal, Tone::secondary, m_hosted);
    accountRow->addWidget(m_accountStatus, 1);
    accountRow->addSpacing(8);
    m_accountButton = new QPushButton(m_hosted);
    connect(m_accountButton, &QPushButton::clicked, &m_presenter,
            &RelaySetupPresenter::showAccount);
    accountRow->addWidget(m_accountButton);
    hosted->addLayout(accountRow);
    column->addWidget(m_hosted);

    // Self-hosted section.
    m_advancedToggle = new QToolButton(this);
    m_advancedToggle->setText(tr8("自建服务器设置"));
    m_advancedToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_advancedToggle->setAutoRaise(true);
    m_advancedToggle->setCheckable(true);
    SettingsLabels::follow(m_advancedToggle, 11);
    DisclosureAccessibility::markAsDisclosure(m_advancedToggle);
    // clicked carries the new checked state. The presenter stores it, and refresh then sets the
    // check, the arrow and the section's visibility back from presenter state.
    connect(m_advancedToggle, &QToolButton::clicked, this,
            [this](bool open) { m_presenter.setAdvanced(open); });
    column->addWidget(m_advancedToggle, 0, Qt::AlignLeft);

    m_advancedSection = new QWidget(this);
    auto *advanced = new QVBoxLayout(m_advancedSection);
    advanced->setContentsMargins(0, 0, 0, 0);
    advanced->setSpacing(9);
    advanced->addWidget(
        label(tr8("HTTPS 服务地址"), 11, QFont::Normal, Tone::primary, m_advancedSection));
    m_address = new QLineEdit(m_advancedSection);
    m_address->setAccessibleName(tr8("HTTPS 服务地址"));
    m_address->setPlaceholderText(m_presenter.addressPlaceholder());
    // textEdited fires only for user edits, not for setText, so refresh writing the model's text
    // back does not loop into the model again.
    connect(m_address, &QLineEdit::textEdited, &m_presenter, &RelaySetupPresenter::setRelayURLText);
    advanced->addWidget(m_address);
    m_keyBlock = new QWidget(m_advancedSection);
    auto *keyColumn = new QVBoxLayout(m_keyBlock);
    keyColumn->setContentsMargins(0, 0, 0, 0);
    keyColumn->setSpacing(9);
    m_key = new QLineEdit(m_keyBlock);
    // Password echo keeps the pairing-creation key hidden on screen.
    m_key->setEchoMode(QLineEdit::Password);
    m_key->setPlaceholderText(tr8("自建服务器的配对创建密钥"));
    connect(m_key, &QLineEdit::textEdited, &m_presenter, &RelaySetupPresenter::setSetupToken);
    keyColumn->addWidget(m_key);
    keyColumn->addWidget(label(tr8(keyNote), 11, QFont::Normal, Tone::secondary, m_keyBlock));
    advanced->addWidget(m_keyBlock);
    m_useHosted = new QPushButton(tr8("使用 Wrenmantle 同步服务"), m_advancedSection);
    SettingsLabels::follow(m_useHosted, 11);
    connect(m_useHosted, &QPushButton::clicked, &m_presenter,
            &RelaySetupPresenter::useHostedService);
    advanced->addWidget(m_useHosted, 0, Qt::AlignLeft);
    column->addWidget(m_advancedSection);

    m_error = label(QString(), 11, QFont::Normal, Tone::primary, this);
    column->addWidget(m_error);

    // Takes the two colour functions above, so its fill and text follow the current colour scheme.
    m_primary = new FilledButton({primaryFill, primaryInk, 12, 44, 14}, this);
    connect(m_primary, &QAbstractButton::clicked, &m_presenter, &RelaySetupPresenter::connect);
    column->addWidget(m_primary);

    m_nearby = new QPushButton(tr8("先连接附近设备"), this);
    m_nearby->setFlat(true);
    connect(m_nearby, &QPushButton::clicked, &m_presenter,
            &RelaySetupPresenter::connectNearbyFirst);
    column->addWidget(m_nearby, 0, Qt::AlignHCenter);
    // A sheet taller than the form (the self-hosted section just closed) keeps the rows
    // together at the top instead of spreading them apart.
    column->addStretch(1);

    // Gathered once, after every label above exists, so changeEvent can re-tone all of them.
    m_toned = findChildren<QLabel *>();
    connect(&m_presenter, &RelaySetupPresenter::changed, this, &RelaySetupForm::refresh);
    connect(&m_presenter, &RelaySetupPresenter::accountPresentedChanged, this,
            &RelaySetupForm::presentAccount);
    // The first refresh shows the model's current address, key and error before any signal
    // arrives.
    refresh();
}

void RelaySetupForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system; only shows the application triggers count as
    // appearing, so the section choice and the account refresh run only then.
    if (!event->spontaneous())
        m_presenter.appeared();
}

void RelaySetupForm::refresh()
{
    const bool enabled = m_presenter.controlsEnabled();
    const bool hosted = m_presenter.hostedSelected();
    // The hosted block shows only while the typed address is the official service.
    m_hosted->setVisible(hosted);
    m_accountStatus->setText(m_presenter.accountStatusText());
    m_accountButton->setText(m_presenter.accountButtonTitle());
    m_accountButton->setEnabled(enabled);

    m_advancedToggle->setChecked(m_presenter.advanced());
    m_advancedToggle->setArrowType(m_presenter.advanced() ? Qt::DownArrow : Qt::RightArrow);
    m_advancedToggle->setEnabled(enabled);
    m_advancedSection->setVisible(m_presenter.advanced());
    m_advancedSection->setEnabled(enabled);
    // Comparing first avoids resetting the text, and the cursor with it, while the user types,
    // because each edit reaches the model and comes back through changed.
    if (m_address->text() != m_presenter.relayURLText())
        m_address->setText(m_presenter.relayURLText());
    // The pairing-creation key belongs only to self-hosted addresses.
    m_keyBlock->setVisible(!hosted);
    if (m_key->text() != m_presenter.setupToken())
        m_key->setText(m_presenter.setupToken());
    m_useHosted->setEnabled(m_presenter.useHostedEnabled());

    const auto error = m_presenter.error();
    m_error->setVisible(error.has_value());
    m_error->setText(error.value_or(QString()));
    QPalette red = m_error->palette();
    // The red is applied on every refresh, and changeEvent skips this label, so a palette change
    // does not overwrite it.
    red.setColor(QPalette::WindowText, QColor(0xE5, 0x48, 0x4D));
    m_error->setPalette(red);

    m_primary->setText(m_presenter.primaryTitle());
    // The spinner follows only the model's pairing work, while dimming follows busy(), which also
    // counts account work. Account activity therefore dims the button without showing progress.
    m_primary->setBusy(m_presenter.showsProgress());
    m_primary->setDimmed(m_presenter.busy());
    m_primary->setEnabled(enabled);
    m_nearby->setVisible(m_presenter.showsNearbyButton());
    m_nearby->setEnabled(enabled);
}

void RelaySetupForm::presentAccount()
{
    // The QPointer becomes null once the dialog is destroyed, so a later presentation makes a new
    // sheet; an existing sheet is never opened twice.
    if (m_presenter.accountPresented() && !m_accountSheet) {
        m_accountSheet = PairingWidgets::makeSheet(m_account.makeAccountView(nullptr), this);
        // finished fires however the dialog closes, which accountSheetDismissed relies on to clear
        // the flag and possibly start the connection.
        connect(m_accountSheet, &QDialog::finished, &m_presenter,
                &RelaySetupPresenter::accountSheetDismissed);
        m_accountSheet->open();
    } else if (!m_presenter.accountPresented() && m_accountSheet) {
        // Closing a visible dialog also emits finished, so accountSheetDismissed still runs; the
        // presenter's flag is already false, and no second signal fires.
        m_accountSheet->close();
    }
}

void RelaySetupForm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        for (QLabel *label : m_toned)
            if (label != m_error)
                PairingWidgets::applyTone(label);
    }
}

} // namespace wm

#include "moc_relaysetupform.cpp"
