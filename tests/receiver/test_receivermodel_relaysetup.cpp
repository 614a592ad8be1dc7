// Pairing through a self-hosted relay (the loopback fake), the local network only, and the
// connection settings around it. Inside the private test session the pairings are kept by the
// real Secret Service; elsewhere by the in-memory store.
#include "core/apperror.h"
#include "core/localizedtext.h"
#include "core/pairingstore.h"
#include "core/pendingrelaypairing.h"
#include "platform/httpclient.h"
#include "platform/libsecretstore.h"
#include "receiver/screens/receiversheets.h"
#include "receivertesthelpers.h"
#include "support/fakerelay.h"
#include "transport/relayclient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;

namespace {

// The set from RelayClient::officialHosts() is copied into a list; the order is the set's
// iteration order, which neither caller relies on.
QStringList hostedServiceNames()
{
    const QSet<QString> &hosts = RelayClient::officialHosts();
    return QStringList(hosts.begin(), hosts.end());
}

// The hosted service's names are routed to the loopback relay, whose certificate carries them.
HttpClient::Settings routedTo(FakeRelay &relay)
{
    HttpClient::Settings settings{{relay.certificate()}, {}};
    for (const QString &host : hostedServiceNames())
        settings.routes.append({host, 443, QStringLiteral("127.0.0.1"), relay.server().port()});
    return settings;
}

// Builds a ReceiverModel over a pairing store and a pending-pairing store that share one secret
// store, so each test can check what the model saved and what it left pending.
class RelaySetup : public ::testing::Test, public ReceiverFixture {
protected:
    // Error texts are compared with their Chinese wording, so the language override must be set
    // before any model is built.
    RelaySetup()
    {
        L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-CN")});
        if (qEnvironmentVariableIsSet("WM_TEST_SESSION"))
            realSecrets = std::make_unique<LibSecretStore>();
        // Both stores below write through this one pointer; it does not own the store.
        store = realSecrets ? static_cast<SecretStore *>(realSecrets.get()) : &secrets;
        activeStore = std::make_unique<PairingStore>(*store);
        pending = std::make_unique<PendingRelayPairing>(*store);
        // The real Secret Service keeps entries between runs, so leftovers are cleared before the
        // model can load them.
        clearStores();
        localReceivers.reset();
        inboxSenders.reset();
        cloudHistory->on = false;
    }
    // The model goes first, then 50 ms of event processing lets its pending work settle, and only
    // then are the stores cleared so no test pairing stays in the keyring.
    ~RelaySetup() override
    {
        model.reset();
        spinUntil([] { return false; }, 50);
        clearStores();
        L10n::setPreferredLanguagesOverride(std::nullopt);
    }

    // Clears both the pending relay pairing and the entry named primary under the pairing store's
    // service; the order of the two does not matter.
    void clearStores()
    {
        pending->clear();
        store->remove(PairingStore::service(), QStringLiteral("primary"));
    }

    // With no pairing given, the model starts unpaired. The sheets are built over the running
    // model, and the call returns only once the model has loaded, so tests act on a settled state.
    void start(std::optional<PairingConfiguration> pairing = std::nullopt)
    {
        ReceiverModel::Parameters params = parameters(std::move(pairing), true);
        params.pairingStore = activeStore.get();
        params.pendingRelayPairing = pending.get();
        ReceiverModel::Collaborators parts = collaborators();
        parts.http = &http;
        model = std::make_unique<ReceiverModel>(std::move(params), std::move(parts));
        sheets = std::make_unique<ReceiverSheets>(*model);
        waitUntilLoaded(*model);
    }

    // Waits until connectRelay has finished; with nearbyOnly set, the pairing is made for the
    // local network and no relay is contacted.
    void connect(bool nearbyOnly = false) { waitForResult(model->connectRelay(nearbyOnly)); }

    // Declared before http because members are built in declaration order: routedTo needs the
    // relay's certificate and port.
    FakeRelay relay{hostedServiceNames()};
    HttpClient http{routedTo(relay)};
    std::unique_ptr<LibSecretStore> realSecrets;
    SecretStore *store = nullptr;
    std::unique_ptr<PairingStore> activeStore;
    std::unique_ptr<PendingRelayPairing> pending;
    std::unique_ptr<ReceiverModel> model;
    // The window's sheets over the model: which one the relay setup leads to.
    std::unique_ptr<ReceiverSheets> sheets;
};

} // namespace

// The first attempt has no setup key: it leaves a pending pairing that is not yet registered; the
// second attempt, with a key, registers that same pending channel instead of a new one.
TEST_F(RelaySetup, AnUnknownChannelAsksForTheSetupKeyAndTheRetryRegistersIt)
{
    start();
    // Typed in capitals with spaces around: still this relay.
    model->setRelayURLText(QStringLiteral("  HTTPS://") + relay.rootUrl().authority() + "/  ");
    connect();

    EXPECT_EQ(model->error(), QStringLiteral("请输入服务器的配对创建密钥。"));
    EXPECT_FALSE(model->pairingBusy());
    EXPECT_FALSE(model->isPaired());
    const std::optional<PairingConfiguration> waiting = pending->load();
    ASSERT_TRUE(waiting.has_value());
    EXPECT_EQ(waiting->relayURL->scheme(), QStringLiteral("https"));
    EXPECT_EQ(waiting->relayURL->port(), relay.rootUrl().port());
    EXPECT_FALSE(relay.hasChannel(waiting->channelID));
    EXPECT_FALSE(activeStore->load().has_value());

    // The key is padded with a space and a newline, yet the relay still registers the channel, so
    // the key is trimmed before use.
    model->setSetupToken(QStringLiteral(" ") + relay.setupToken + QStringLiteral("\n"));
    connect();

    EXPECT_FALSE(model->error().has_value());
    ASSERT_TRUE(model->isPaired());
    // The pending pairing was taken up again: same channel and token.
    EXPECT_EQ(model->configuration()->channelID, waiting->channelID);
    EXPECT_EQ(model->configuration()->relayToken, waiting->relayToken);
    EXPECT_TRUE(relay.hasChannel(waiting->channelID));
    EXPECT_EQ(relay.tokenOf(waiting->channelID), waiting->relayToken);
    EXPECT_FALSE(pending->load().has_value());
    const std::optional<PairingConfiguration> active = activeStore->load();
    ASSERT_TRUE(active.has_value());
    EXPECT_EQ(active->toJsonBytes(), model->configuration()->toJsonBytes());
    EXPECT_TRUE(model->setupToken().isEmpty());
    EXPECT_TRUE(sheets->showPairing());
    EXPECT_TRUE(model->hasRelayTask());
    EXPECT_EQ(model->ledger().channelID, waiting->channelID);
}

// Each address breaks one rule of an HTTPS root: plain http, a path, user info, a query, a
// fragment, no URL at all, or no host.
TEST_F(RelaySetup, RelayAddressesThatAreNoHttpsRootAreRefusedBeforeAnyRequest)
{
    const QString authority = relay.rootUrl().authority();
    const QStringList refused = {
        "http://" + authority,        "https://" + authority + "/relay", "https://user@" + authority,
        "https://" + authority + "/?a=1", "https://" + authority + "/#x", "not a url", "https://",
    };
    start();
    for (const QString &address : refused) {
        SCOPED_TRACE(address.toStdString());
        model->setRelayURLText(address);
        connect();
        EXPECT_EQ(model->error(), QStringLiteral("请输入有效的 HTTPS 服务地址。"));
    }
    // All refusals happen before any network call, and none of them leaves a pending pairing.
    EXPECT_TRUE(relay.requests().isEmpty());
    EXPECT_FALSE(pending->load().has_value());
}

// The pending channel is already registered on the relay, so connecting needs no key and reuses
// its channel.
TEST_F(RelaySetup, AKnownPendingChannelNeedsNoKeyAndTheSettingsSheetClosesFirst)
{
    PairingConfiguration earlier = PairingConfiguration::makeNew("Desk", relay.rootUrl());
    relay.addChannel(earlier.channelID, earlier.relayToken);
    pending->save(earlier);
    start();
    model->openConnectionSettings();
    EXPECT_EQ(model->relayURLText(),
              RelayClient::defaultServiceURL().toString(QUrl::FullyEncoded));
    EXPECT_TRUE(sheets->showConnectionSettings());
    EXPECT_FALSE(sheets->showPairing());
    model->setRelayURLText(relay.rootUrl().toString());
    connect();

    ASSERT_TRUE(model->isPaired());
    EXPECT_EQ(model->configuration()->channelID, earlier.channelID);
    // Pairing does not open over the settings sheet: it is marked to follow once settings close.
    EXPECT_FALSE(sheets->showConnectionSettings());
    EXPECT_FALSE(sheets->showPairing());
    EXPECT_TRUE(sheets->pairingAfterSettings());
    // Both the sheets' and the model's close notices are sent; only after them does the pairing
    // sheet show and the flag clear.
    sheets->connectionSettingsClosed();
    model->connectionSettingsDismissed();
    EXPECT_TRUE(sheets->showPairing());
    EXPECT_FALSE(sheets->pairingAfterSettings());
    EXPECT_FALSE(pending->load().has_value());
}

TEST_F(RelaySetup, LocalNetworkOnlyTalksToNoRelayAndKeepsThePairingsKeyOnARepeat)
{
    start();
    model->setRelayURLText(QStringLiteral("https://unused.invalid"));
    // The typed address is ignored in this mode: the pairing gets no relay URL and no request goes
    // out.
    connect(/*nearbyOnly=*/true);
    ASSERT_TRUE(model->isPaired());
    EXPECT_FALSE(model->configuration()->relayURL.has_value());
    EXPECT_TRUE(relay.requests().isEmpty());
    EXPECT_FALSE(pending->load().has_value());
    EXPECT_FALSE(model->hasRelayTask());

    // Adding a relay later keeps the channel, token and key.
    const PairingConfiguration before = *model->configuration();
    // The channel is registered ahead so the second connect needs no setup key.
    relay.addChannel(before.channelID, before.relayToken);
    model->setRelayURLText(relay.rootUrl().toString());
    connect();
    ASSERT_TRUE(model->isPaired());
    EXPECT_EQ(model->configuration()->channelID, before.channelID);
    EXPECT_EQ(model->configuration()->encryptionKey, before.encryptionKey);
    EXPECT_EQ(model->configuration()->relayURL, relay.rootUrl());
}

TEST_F(RelaySetup, ASecondRequestWhileOneRunsIsIgnoredAndAPairingChangedMeanwhileCancels)
{
    start();
    model->setRelayURLText(relay.rootUrl().toString());
    model->setSetupToken(relay.setupToken);
    // This first setup is left running; the second call returns while it is busy and changes
    // nothing.
    auto first = model->connectRelay(false);
    ASSERT_TRUE(model->pairingBusy());
    auto second = model->connectRelay(true);
    waitForResult(std::move(second));
    EXPECT_TRUE(model->pairingBusy());
    // Another pairing is applied while the first setup waits for the relay.
    model->applyConfiguration(PairingConfiguration::makeNew("Elsewhere", std::nullopt));
    const QString appliedChannel = model->configuration()->channelID;
    waitForResult(std::move(first));

    EXPECT_FALSE(model->pairingBusy());
    EXPECT_EQ(model->error(), QStringLiteral("操作已取消。"));
    EXPECT_EQ(model->configuration()->channelID, appliedChannel);
}

TEST_F(RelaySetup, TheHostedServiceProvisionsTheChannelForTheSignedInAccount)
{
    start();
    EXPECT_EQ(model->relayURLText(),
              RelayClient::defaultServiceURL().toString(QUrl::FullyEncoded));
    // The hosted path registers through POST /v2/auth/channels with an identity token fetched
    // once, not through /v1/channels with this key.
    model->setSetupToken(relay.setupToken); // not used for the hosted service
    connect();

    EXPECT_FALSE(model->error().has_value());
    ASSERT_TRUE(model->isPaired());
    EXPECT_EQ(identityTokens->requests, 1);
    EXPECT_TRUE(relay.hasChannel(model->configuration()->channelID));
    QStringList paths;
    for (const RecordedRequest &request : relay.requests())
        paths.append(QString::fromLatin1(request.method) + " " + request.path());
    EXPECT_TRUE(paths.contains(QStringLiteral("POST /v2/auth/channels")));
    EXPECT_FALSE(paths.contains(QStringLiteral("POST /v1/channels")));
    for (const RecordedRequest &request : relay.requests()) {
        if (request.path() == QStringLiteral("/v2/auth/channels")) {
            EXPECT_EQ(QJsonDocument::fromJson(request.body).object().value("idToken").toString(),
                      identityTokens->token);
        }
    }
}

TEST_F(RelaySetup, ApplyingRefusesABrokenPairingAndReapplyingKeepsTheProgress)
{
    const PairingConfiguration current = PairingConfiguration::makeNew("Desk", relay.rootUrl());
    relay.addChannel(current.channelID, current.relayToken);
    start(current);
    // One accepted clip puts one entry in the processed list, which must survive the reapply
    // below.
    model->acceptIncoming(
        CryptoEnvelope::seal(textPayload(QUuid::createUuid(), referenceTime), current), current,
        std::nullopt);
    model->advanceRelayCursor(7);
    const QUuid generation = model->connectionGeneration();

    PairingConfiguration broken = PairingConfiguration::makeNew("Desk", std::nullopt);
    // Dropping one character makes the key invalid, so applying throws AppError and leaves
    // configuration, stored pairing and connection generation as they were.
    broken.encryptionKey.chop(1);
    EXPECT_THROW(model->applyConfiguration(broken), AppError);
    EXPECT_EQ(model->configuration()->channelID, current.channelID);
    // Starting with a pairing does not save it to the store; only applyConfiguration below does.
    EXPECT_FALSE(activeStore->load().has_value()); // nothing was stored
    EXPECT_EQ(model->connectionGeneration(), generation);

    // Reapplying the same pairing starts a new connection generation and a relay task, yet keeps
    // the ledger's processed list and cursor 7.
    model->applyConfiguration(current);
    EXPECT_NE(model->connectionGeneration(), generation);
    EXPECT_EQ(activeStore->load()->channelID, current.channelID);
    const ReceiverLedger stored = ReceiverLedger::fromJsonBytes(readFile(ledgerPath()));
    EXPECT_EQ(stored.processedIDs.size(), 1);
    EXPECT_EQ(stored.relayCursor, 7);
    EXPECT_TRUE(model->hasRelayTask());
}
