// Pairing: applying a pairing, and setting one up through a self-hosted relay, the hosted sync
// service or the local network only, with the pending pairing kept in the secret store until
// it is applied.
#include "receiver/receivermodel.h"

#include "core/apperror.h"
#include "core/errordescription.h"
#include "core/pairingstore.h"
#include "core/pendingrelaypairing.h"
#include "platform/httpclient.h"
#include "receiver/receivererror.h"
#include "transport/relayclient.h"

namespace wm {

namespace {

// The relay address as typed: an HTTPS root in any letter case, with or without a port. The
// scheme and host are taken in lower case, which is the form a pairing stores and checks.
QUrl readRelayAddress(const QString &typed)
{
    const QUrl parsed(typed.trimmed(), QUrl::StrictMode);
    // `compare` answers non-zero when the schemes differ, so anything other than https (in any
    // letter case) is refused.
    if (!parsed.isValid() || parsed.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive))
        throw SetupError(SetupError::Case::InvalidURL);
    // A root address only: no user info (an '@' in the authority), no query and no fragment.
    if (parsed.host().isEmpty() ||
        parsed.authority(QUrl::FullyEncoded).contains(QLatin1Char('@')) || parsed.hasQuery() ||
        parsed.hasFragment())
        throw SetupError(SetupError::Case::InvalidURL);
    // The path may be empty or a single slash; anything longer is refused.
    const QString path = parsed.path(QUrl::FullyEncoded);
    if (!path.isEmpty() && path != QLatin1String("/"))
        throw SetupError(SetupError::Case::InvalidURL);
    QUrl root;
    root.setScheme(QStringLiteral("https"));
    root.setHost(parsed.host().toLower());
    root.setPort(parsed.port());
    if (!root.isValid())
        throw SetupError(SetupError::Case::InvalidURL);
    return root;
}

} // namespace

void ReceiverModel::applyConfiguration(const PairingConfiguration &configuration)
{
    configuration.validate();
    // The stored pairing and the ledger are still being read; applying now would write over
    // them.
    if (m_loading)
        throw AppError::unavailable("正在读取已保存的设置，请稍候。");
    // The pairing is stored before the running connections stop.
    if (m_pairingStore)
        m_pairingStore->save(configuration);
    // Stopping renews the connection generation, so a relay poll loop of the old pairing hands on
    // no more items.
    stopConnections();
    // The queue is carried over only when there was a pairing before; a failure is swallowed so
    // the switch still happens.
    if (m_configuration && m_collaborators.inboxSenders) {
        try {
            m_collaborators.inboxSenders->carryOverQueue(*m_configuration, configuration,
                                                         m_storageDirectory);
        } catch (const std::exception &) {
            // What could not be carried over stays where it was; the new pairing goes ahead.
        }
    }
    // The order matters: `makeInboxSender` reads `m_configuration`, so it must follow
    // `setConfiguration`, and connections start last, once the ledger is bound and saved.
    m_ledger.bind(configuration);
    setConfiguration(configuration);
    makeInboxSender();
    saveLedger();
    if (m_usesCloudHistory)
        syncCloudHistory();
    startConnections();
}

QCoro::Task<> ReceiverModel::connectRelay(bool nearbyOnly)
{
    // A second call while one is running does nothing.
    if (m_pairingBusy)
        co_return;
    // A nearby-only pairing needs no network and is allowed even then.
    if (!m_allowsNetworking && !nearbyOnly) {
        setError(tr8("此测试实例未启用网络连接。"));
        co_return;
    }
    setPairingBusy(true);
    setError(std::nullopt);

    // Each co_await may outlive the model, so it is reached through this weak pointer after every
    // wait.
    const QPointer<ReceiverModel> weak(this);
    const PendingRelayPairing *pending = m_pendingRelayPairing;
    try {
        std::optional<QUrl> relayURL;
        if (!nearbyOnly)
            relayURL = readRelayAddress(m_relayURLText);

        // Kept to notice, after the waits, whether another pairing was applied meanwhile.
        const std::optional<QString> startChannel =
            m_configuration ? std::optional<QString>(m_configuration->channelID) : std::nullopt;

        // The candidate is the current pairing, else the pending one, else a new one; its relay is
        // then replaced, and cleared when nearby-only.
        std::optional<PairingConfiguration> candidate = m_configuration;
        if (!candidate && pending)
            candidate = pending->load();
        if (!candidate)
            candidate = PairingConfiguration::makeNew(sourceDeviceName(), relayURL);
        candidate->relayURL = relayURL;

        if (relayURL) {
            // The pending pairing is saved before the relay is asked, so a channel set up there is
            // not lost if it is never applied.
            if (pending)
                pending->save(*candidate);
            HttpClient &http = m_collaborators.http ? *m_collaborators.http : HttpClient::shared();
            const RelayClient client(*candidate, http);
            // An unknown channel is provisioned with an identity token on the hosted service, or
            // registered with the setup token on a self-hosted relay.
            auto probe = client.isChannelKnown();
            const bool known = co_await probe;
            if (!weak)
                co_return;
            if (!known) {
                if (RelayClient::isOfficialService(relayURL)) {
                    const std::shared_ptr<IdentityTokenSource> tokens =
                        weak->m_collaborators.identityTokens;
                    if (!tokens)
                        throw AppError::unavailable("请先登录已验证的邮箱账户。");
                    auto asking = tokens->currentIDToken();
                    const QString idToken = co_await asking;
                    if (!weak)
                        co_return;
                    auto provisioning = client.provisionChannel(idToken);
                    co_await provisioning;
                } else {
                    const QString setupToken = weak->m_setupToken.trimmed();
                    if (setupToken.isEmpty())
                        throw SetupError(SetupError::Case::MissingToken);
                    auto registering = client.registerChannel(setupToken);
                    co_await registering;
                }
                if (!weak)
                    co_return;
            }
        }

        ReceiverModel *model = weak.data();
        const std::optional<QString> nowChannel =
            model->m_configuration ? std::optional<QString>(model->m_configuration->channelID)
                                   : std::nullopt;
        // Comparing channel ids also catches a pairing that appeared or was removed while waiting.
        if (nowChannel != startChannel)
            throw AppError::unavailable("操作已取消。"); // the pairing changed meanwhile
        model->applyConfiguration(*candidate);
        // The pending pairing is cleared only after it was applied without throwing.
        if (pending)
            pending->clear();
        model->setSetupToken(QString());
        Q_EMIT model->relayPairingApplied();
        model->setPairingBusy(false);
    } catch (const std::exception &error) {
        // Any `std::exception` from parsing, the relay calls or applying ends here; busy is
        // cleared only when the model still exists.
        if (ReceiverModel *model = weak.data()) {
            model->setError(errorDescription(error));
            model->setPairingBusy(false);
        }
    }
}

void ReceiverModel::openConnectionSettings()
{
    // The field shows the current relay, or the hosted service's address when the pairing has
    // none.
    const std::optional<QUrl> relay = m_configuration ? m_configuration->relayURL : std::nullopt;
    setRelayURLText((relay ? *relay : RelayClient::defaultServiceURL())
                        .toString(QUrl::FullyEncoded));
    setSetupToken(QString());
    setError(std::nullopt);
    Q_EMIT connectionSettingsRequested();
}

void ReceiverModel::connectionSettingsDismissed()
{
    // The setup token is cleared when the settings close, whether or not a pairing was made.
    setSetupToken(QString());
}

} // namespace wm
