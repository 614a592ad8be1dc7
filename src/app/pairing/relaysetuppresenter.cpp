/*
 * Derives everything the relay form shows from the receiver model and the sharing account. It
 * keeps only three flags of its own: the open section, the shown account sheet and a pending
 * connect-after-sign-in. Each model or account signal it listens to is forwarded as changed.
 * Connecting either starts the model's relay connection at once or, when the hosted service needs
 * a sign-in, first shows the account sheet and connects when that sheet closes with a session.
 */
#include "app/pairing/relaysetuppresenter.h"

#include "app/pairing/pairingoperations.h"
#include "app/pairing/sharingaccountaccess.h"
#include "core/localizedtext.h"
#include "receiver/receivermodel.h"
#include "transport/relayclient.h"

#include <QCoroTask>

namespace wm {

namespace {
std::optional<QUrl> parsedAddress(const QString &text)
{
    // StrictMode makes malformed text invalid instead of tolerating it, so such input counts as no
    // address.
    const QUrl url(text, QUrl::StrictMode);
    // Empty or malformed text gives nullopt, which isOfficialService then receives as no address.
    if (text.isEmpty() || !url.isValid())
        return std::nullopt;
    return url;
}
} // namespace

RelaySetupPresenter::RelaySetupPresenter(ReceiverModel &model, PairingOperations &operations,
                                         SharingAccountAccess &account, bool initialSetup,
                                         QObject *parent)
    : QObject(parent), m_model(model), m_operations(operations), m_account(account),
      m_initialSetup(initialSetup)
{
    // These five signals cover every model value this presenter reads, so a change to any of them
    // refreshes the form.
    for (auto signal : {&ReceiverModel::relayURLTextChanged, &ReceiverModel::setupTokenChanged,
                        &ReceiverModel::pairingBusyChanged, &ReceiverModel::errorChanged,
                        &ReceiverModel::configurationChanged})
        QObject::connect(&m_model, signal, this, &RelaySetupPresenter::changed);
    QObject::connect(&m_account, &SharingAccountAccess::changed, this,
                     &RelaySetupPresenter::changed);
}

QString RelaySetupPresenter::typedAddress() const
{
    return m_model.relayURLText().trimmed();
}

bool RelaySetupPresenter::hostedSelected() const
{
    // The trimmed text is parsed, so surrounding spaces or line breaks do not stop the hosted
    // address from matching.
    return RelayClient::isOfficialService(parsedAddress(typedAddress()));
}

bool RelaySetupPresenter::isUpdatingHostedPairing() const
{
    const auto &configuration = m_model.configuration();
    // True only when both the typed address and the existing pairing's relay are the official
    // service, that is, when a hosted pairing is being renewed.
    return hostedSelected() && configuration &&
           RelayClient::isOfficialService(configuration->relayURL);
}

bool RelaySetupPresenter::requiresSignIn() const
{
    // Renewing a hosted pairing needs no sign-in, so a missing session blocks only a new hosted
    // pairing.
    return hostedSelected() && !m_account.hasFirebaseSession() && !isUpdatingHostedPairing();
}

bool RelaySetupPresenter::busy() const
{
    // Either the model's pairing work or the account's own work counts as busy, which disables the
    // form's controls.
    return m_model.pairingBusy() || m_account.isBusy();
}

QString RelaySetupPresenter::relayURLText() const
{
    return m_model.relayURLText();
}
void RelaySetupPresenter::setRelayURLText(const QString &text)
{
    m_model.setRelayURLText(text);
}
QString RelaySetupPresenter::setupToken() const
{
    return m_model.setupToken();
}
void RelaySetupPresenter::setSetupToken(const QString &text)
{
    m_model.setSetupToken(text);
}

QString RelaySetupPresenter::addressPlaceholder() const
{
    return RelayClient::defaultServiceURL().toString();
}

std::optional<QString> RelaySetupPresenter::error() const
{
    return m_model.error();
}

QString RelaySetupPresenter::accountStatusText() const
{
    if (!m_account.hasFirebaseSession())
        return tr8("登录后即可开通，无需服务器密钥");
    const auto email = m_account.bindingEmail();
    // An absent or empty email falls back to the generic signed-in text.
    return email && !email->isEmpty() ? *email : tr8("账户已登录");
}

QString RelaySetupPresenter::accountButtonTitle() const
{
    return m_account.hasFirebaseSession() ? tr8("账户") : tr8("登录 / 注册");
}

QString RelaySetupPresenter::primaryTitle() const
{
    // The sign-in wording takes precedence over both the initial-setup and the update wording.
    if (requiresSignIn())
        return tr8("登录并连接");
    return m_initialSetup ? tr8("连接并配对 iPhone") : tr8("连接并更新配对码");
}

bool RelaySetupPresenter::showsProgress() const
{
    return m_model.pairingBusy();
}

void RelaySetupPresenter::setAdvanced(bool open)
{
    // Equal values return early, so repeated calls emit nothing.
    if (open == m_advanced)
        return;
    m_advanced = open;
    Q_EMIT changed();
}

void RelaySetupPresenter::setAccountPresented(bool shown)
{
    if (shown == m_accountPresented)
        return;
    m_accountPresented = shown;
    // accountPresentedChanged makes the form open or close the sheet, and changed follows so the
    // rest of the form refreshes.
    Q_EMIT accountPresentedChanged();
    Q_EMIT changed();
}

void RelaySetupPresenter::appeared()
{
    // Opens the self-hosted section exactly when the typed address is not the hosted service,
    // replacing whatever was open before.
    setAdvanced(!hostedSelected());
    // The empty continuation only starts the task with this object as context; its result is not
    // used.
    QCoro::connect(m_account.refreshConfiguration(), this, [] {});
}

void RelaySetupPresenter::startConnection(bool localOnly)
{
    QCoro::connect(m_operations.connectRelay(localOnly), this, [] {});
}

void RelaySetupPresenter::connect()
{
    if (requiresSignIn()) {
        // Remembered so that closing the account sheet with a session starts the connection.
        m_connectAfterSignIn = true;
        if (!m_account.hasFirebaseSession())
            m_account.startReauthentication();
        setAccountPresented(true);
        return;
    }
    startConnection(false);
}

void RelaySetupPresenter::connectNearbyFirst()
{
    startConnection(true);
}

void RelaySetupPresenter::useHostedService()
{
    // Writes the default address and clears the key in the model; the model's signals then refresh
    // the form.
    m_model.setRelayURLText(RelayClient::defaultServiceURL().toString());
    m_model.setSetupToken(QString());
    setAdvanced(false);
}

void RelaySetupPresenter::showAccount()
{
    // Opening the account from its own button never connects afterwards, which cancels any pending
    // connect-after-sign-in.
    m_connectAfterSignIn = false;
    if (!m_account.hasFirebaseSession())
        m_account.startReauthentication();
    setAccountPresented(true);
}

void RelaySetupPresenter::accountSheetDismissed()
{
    // Read before the flag is cleared. For example, connect() without a session shows the sheet;
    // if the user then signs in and closes it, the connection starts, but closing it without
    // signing in drops the request.
    const bool connectNow = m_connectAfterSignIn && m_account.hasFirebaseSession();
    m_connectAfterSignIn = false;
    // When the sheet closed because the presenter lowered the flag itself, the flag is already
    // false and no second signal fires.
    if (m_accountPresented)
        setAccountPresented(false);
    if (connectNow)
        startConnection(false);
}

} // namespace wm

#include "moc_relaysetuppresenter.cpp"
