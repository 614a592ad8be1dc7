/*
 * Tests how the receiver model starts up: what it writes to the ledger file on a first start, how
 * it reconciles a stored ledger with the clip folders on disk and with the current pairing, and
 * how it handles an unreadable ledger or a refused pairing read. They also cover which connections
 * a paired model starts, and how the file-send hook checks the pairing of each job. Each test
 * builds a model through the fixture's helpers, then usually reads the ledger back with
 * ReceiverLedger::fromJsonBytes and compares fields. The language is forced to zh-CN around every
 * test, so status texts are compared as resolved Chinese strings.
 */
#include "core/clipboardwriter.h"
#include "core/localizedtext.h"
#include "receiver/receivermodel.h"
#include "receiver/screens/historyselection.h"
#include "receivertesthelpers.h"
#include "transport/deviceinboxmessage.h"
#include "transport/relayclient.h"

#include <QDir>
#include <QJsonArray>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;

namespace {

// Joins gtest with ReceiverFixture, which supplies the storage folder, ledger path, fake
// collaborators and model-building helpers used below.
class ReceiverStartUp : public ::testing::Test, public ReceiverFixture {
protected:
    void SetUp() override
    {
        // Set before any model is built, because the expected status and error strings below are
        // the zh-CN texts.
        L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-CN")});
    }
    // Clearing the override keeps the forced language from leaking into other suites.
    void TearDown() override { L10n::setPreferredLanguagesOverride(std::nullopt); }

    // A fresh pairing named Desk with no relay by default; the empty relayURLText checked later
    // relies on that default.
    PairingConfiguration pairing(std::optional<QUrl> relay = std::nullopt)
    {
        return PairingConfiguration::makeNew(QStringLiteral("Desk"), std::move(relay));
    }
};

} // namespace

TEST_F(ReceiverStartUp, FirstStartWritesTheEmptyLedgerWithLeasesAndProtection)
{
    auto model = makeModel(std::nullopt);

    EXPECT_FALSE(model->isPaired());
    EXPECT_FALSE(model->error().has_value());
    EXPECT_TRUE(model->clips().isEmpty());
    EXPECT_TRUE(model->cacheLedgerReadable());
    // With no pairing, the relay field falls back to the default service URL.
    EXPECT_EQ(model->relayURLText(), RelayClient::defaultServiceURL().toString());
    EXPECT_EQ(model->section(), QStringLiteral("剪贴板"));
    EXPECT_EQ(model->category(), QStringLiteral("全部"));
    EXPECT_EQ(model->recordingStatus(), QStringLiteral("自动发送已关闭"));
    EXPECT_EQ(model->sendStatus(), QStringLiteral("准备发送到已配对设备"));
    EXPECT_EQ(model->cacheStatus(), QStringLiteral("尚未检查缓存"));

    const QJsonObject written = readJson(ledgerPath());
    // QJsonObject::keys() comes back sorted, so the list is alphabetical; a first ledger carries
    // no channelID or relayOrigin key.
    EXPECT_EQ(written.keys(), (QStringList{"cacheLeases", "cacheMigrationProtectionUntil", "clips",
                                           "processedIDs", "relayCursor", "savedIDs"}));
    EXPECT_EQ(written.value("cacheLeases").toObject(), QJsonObject());
    // The protection window ends one day (86'400 seconds) after referenceTime, stored as a
    // reference-date number.
    EXPECT_EQ(written.value("cacheMigrationProtectionUntil").toDouble(),
              json::dateToReference(referenceTime.addSecs(86'400)));
    EXPECT_EQ(written.value("relayCursor").toInteger(), 0);
    EXPECT_EQ(written.value("clips").toArray().size(), 0);
    EXPECT_EQ(written.value("processedIDs").toArray().size(), 0);
    EXPECT_EQ(written.value("savedIDs").toArray().size(), 0);
}

// The start-up rewrite runs on the writer's worker; a change made right after start-up is what
// the file holds in the end, never the older start-up state written over it.
TEST_F(ReceiverStartUp, AChangeRightAfterStartUpOutlastsTheStartUpRewrite)
{
    const ReceivedClip old = storedClip(referenceTime.addSecs(-10));
    ReceiverLedger ledger;
    ledger.clips = {old};
    writeLedger(ledger.toJsonBytes());

    // Built directly rather than through makeModel, so a clip can be added before the writer has
    // finished the start-up rewrite.
    auto model = std::make_unique<ReceiverModel>(parameters(pairing()), collaborators());
    ASSERT_FALSE(model->loading());
    // This write is queued behind the start-up rewrite on the same worker; if it ran first, the
    // older start-up state would overwrite it and the file would hold one clip.
    model->addLocalClip(textPayload(QUuid::createUuid(), referenceTime, QStringLiteral("copied")));
    waitUntilLoaded(*model);

    const ReceiverLedger written = ReceiverLedger::fromJsonBytes(readFile(ledgerPath()));
    // The stored clip plus the copied one.
    EXPECT_EQ(written.clips.size(), 2);
    EXPECT_EQ(written.channelID, model->configuration()->channelID);
    EXPECT_TRUE(model->cacheLedgerReadable());
    EXPECT_FALSE(model->error().has_value());
}

TEST_F(ReceiverStartUp, StoredHistoryShowsOnlyClipsWithFilesAndMigratesLeases)
{
    const ReceivedClip kept = storedClip(referenceTime.addSecs(-10));
    const ReceivedClip gone = storedClip(referenceTime.addSecs(-20));
    // Deleting the folder leaves a ledger entry whose files are gone.
    QDir(ClipboardWriter::clipFolder(storage, gone.id)).removeRecursively();
    ReceiverLedger ledger;
    ledger.clips = {gone, kept};
    ledger.savedIDs = {kept.id};
    writeLedger(ledger.toJsonBytes()); // written before leases existed

    // The selection is made while the secret store still waits, as in the application.
    WaitingSecretStore waiting;
    // The pairing read blocks on the gate, so the model is still loading when the selection is
    // created.
    PairingStore store(waiting);
    ReceiverModel::Parameters params = parameters(std::nullopt);
    params.pairingStore = &store;
    auto model = std::make_unique<ReceiverModel>(std::move(params), collaborators());
    ASSERT_TRUE(model->loading());
    // The selection exists before any clips are shown and must still end up on the surviving clip.
    HistorySelection selection(*model);
    // Releasing the gate lets the pairing read answer and start-up continue.
    waiting.gate.release();
    waitUntilLoaded(*model);

    ASSERT_EQ(model->clips().size(), 1);
    EXPECT_EQ(model->clips()[0].id, kept.id);
    EXPECT_EQ(selection.selectedID(), kept.id);
    EXPECT_EQ(model->clipOnScreen(), kept.id);
    EXPECT_EQ(model->savedIDs(), QSet<QUuid>{kept.id});
    const ReceiverLedger stored = ReceiverLedger::fromJsonBytes(readFile(ledgerPath()));
    EXPECT_EQ(stored.clips.size(), 1); // the missing one left the file with the start-up write
    EXPECT_EQ(stored.savedIDs, QSet<QUuid>{kept.id});
    ASSERT_TRUE(stored.cacheLeases.has_value());
    EXPECT_EQ(stored.cacheLeases->keys(), QList<QUuid>{kept.id}); // no lease for the missing one
    // A ledger without leases gets one lease per shown clip, ending one day after referenceTime,
    // the same as the new protection date.
    EXPECT_EQ(stored.cacheLeases->value(kept.id), referenceTime.addSecs(86'400));
    EXPECT_EQ(stored.cacheMigrationProtectionUntil, referenceTime.addSecs(86'400));
}

TEST_F(ReceiverStartUp, ExistingLeasesStayExceptTheSelectedClipsRenewal)
{
    const ReceivedClip first = storedClip(referenceTime.addSecs(-10));
    const ReceivedClip second = storedClip(referenceTime.addSecs(-20));
    const QDateTime old = referenceTime.addDays(-3);
    ReceiverLedger ledger;
    ledger.clips = {first, second};
    ledger.cacheLeases = QHash<QUuid, QDateTime>{{first.id, old}, {second.id, old}};
    ledger.cacheMigrationProtectionUntil = old;
    writeLedger(ledger.toJsonBytes());

    auto model = makeModel(std::nullopt);

    const ReceiverLedger stored = ReceiverLedger::fromJsonBytes(readFile(ledgerPath()));
    // The first clip is the newest (−10 s), so it is the one selected at start-up, and only its
    // lease is renewed to one day ahead.
    EXPECT_EQ(stored.cacheLeases->value(first.id), referenceTime.addSecs(86'400));
    // The other clip's three-day-old lease and the old protection date are left as they were,
    // because the ledger already had leases.
    EXPECT_EQ(stored.cacheLeases->value(second.id), old);
    EXPECT_EQ(stored.cacheMigrationProtectionUntil, old);
}

TEST_F(ReceiverStartUp, BindsTheLedgerToThePairingAtStartUp)
{
    const QUrl relay(QStringLiteral("https://relay.example.test"));
    const PairingConfiguration current = pairing(relay);
    struct Case {
        const char *name;
        QString ledgerChannel;
        std::optional<QString> ledgerOrigin;
        bool progressKept;
        qint64 cursor;
    };
    // A different channel wipes relay progress (processedIDs, latestID, cursor back to 0). A
    // different relay origin alone keeps processedIDs and latestID but resets the cursor. A match
    // on both keeps cursor 77.
    const Case cases[] = {
        {"another channel", QStringLiteral("other-channel"), relay.toString(), false, 0},
        {"only another relay", current.channelID, QStringLiteral("https://old.test"), true, 0},
        {"same channel and relay", current.channelID, relay.toString(), true, 77},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ReceivedClip row = storedClip(referenceTime);
        ReceiverLedger ledger;
        ledger.channelID = c.ledgerChannel;
        ledger.relayOrigin = c.ledgerOrigin;
        ledger.processedIDs = {row.id};
        ledger.latestCreatedAt = row.createdAt;
        ledger.latestID = row.id;
        // Every case starts at cursor 77, so the expected cursor alone shows whether the reset
        // happened.
        ledger.relayCursor = 77;
        ledger.clips = {row};
        ledger.savedIDs = {row.id};
        writeLedger(ledger.toJsonBytes());

        // Isolated, so no relay loop moves the cursor during the test.
        auto model = makeModel(current);

        const ReceiverLedger stored = ReceiverLedger::fromJsonBytes(readFile(ledgerPath()));
        EXPECT_EQ(stored.channelID, current.channelID);
        EXPECT_EQ(stored.relayOrigin, relay.toString());
        // In every case clips and savedIDs survive, and channel and origin are rebound to the
        // current pairing.
        EXPECT_EQ(stored.processedIDs.isEmpty(), !c.progressKept);
        EXPECT_EQ(stored.latestID.has_value(), c.progressKept);
        EXPECT_EQ(stored.relayCursor, c.cursor);
        EXPECT_EQ(stored.clips.size(), 1);
        EXPECT_EQ(stored.savedIDs, QSet<QUuid>{row.id});
        EXPECT_EQ(model->relayURLText(), relay.toString());
    }
}

TEST_F(ReceiverStartUp, UnreadableLedgerIsKeptAsideBeforeTheNextWrite)
{
    // Valid JSON that lacks a required key; the error message names that key, as checked below.
    const QByteArray damaged = R"({"processedIDs":[],"relayCursor":0,"clips":[]})"; // no savedIDs
    writeLedger(damaged);
    const PairingConfiguration current = pairing();

    auto model = makeModel(current);

    ASSERT_TRUE(model->error().has_value());
    EXPECT_TRUE(model->error()->startsWith(QStringLiteral("无法读取已保存的设置：")));
    EXPECT_TRUE(model->error()->contains(QStringLiteral("savedIDs")));
    EXPECT_TRUE(model->isPaired());
    EXPECT_TRUE(model->clips().isEmpty());
    EXPECT_FALSE(model->cacheLedgerReadable());
    // An unreadable ledger is never rewritten at start-up.
    EXPECT_EQ(readFile(ledgerPath()), damaged); // start-up leaves it untouched

    // The first write of any operation must not destroy what could not be read.
    model->acceptIncoming(
        CryptoEnvelope::seal(textPayload(QUuid::createUuid(), referenceTime), current), current,
        std::nullopt);

    // The first write moves the damaged file aside under a new name before writing the new ledger.
    const QStringList asides = QDir(storage).entryList(
        QStringList{QStringLiteral("receiver-ledger.unreadable-*.json")}, QDir::Files);
    ASSERT_EQ(asides.size(), 1);
    // The expected name is fixed, so the time in it comes from the fixture's clock rather than the
    // wall clock.
    EXPECT_EQ(asides[0], QStringLiteral("receiver-ledger.unreadable-20260301-120000.json"));
    EXPECT_EQ(readFile(QDir(storage).filePath(asides[0])), damaged);
    // The new ledger holds only the accepted clip; nothing is taken over from the damaged one.
    EXPECT_EQ(ReceiverLedger::fromJsonBytes(readFile(ledgerPath())).clips.size(), 1);

    // Later writes replace the new file as usual; the kept copy stays alone.
    model->saveLedger();
    // The pattern has no .json suffix, so any further aside file of any kind would be counted.
    EXPECT_EQ(
        QDir(storage)
            .entryList(QStringList{QStringLiteral("receiver-ledger.unreadable-*")}, QDir::Files)
            .size(),
        1);
}

TEST_F(ReceiverStartUp, InvalidJsonAndAFailedKeychainReadLeaveTheMessage)
{
    writeLedger("{not json");
    {
        auto model = makeModel(std::nullopt);
        ASSERT_TRUE(model->error().has_value());
        EXPECT_TRUE(model->error()->startsWith(QStringLiteral("无法读取已保存的设置：")));
        // Invalid JSON is also left as it was.
        EXPECT_EQ(readFile(ledgerPath()), "{not json");
    }

    // The second half uses a readable empty ledger, so only the failed pairing read can cause the
    // error.
    writeLedger(ReceiverLedger().toJsonBytes());
    pairingStore.save(pairing());
    // A non-zero read status makes the pairing read fail; the message shows the code in
    // parentheses.
    secrets.readStatus = 9; // the Secret Service refuses
    auto model = makeModel(std::nullopt);
    EXPECT_FALSE(model->isPaired());
    ASSERT_TRUE(model->error().has_value());
    EXPECT_EQ(*model->error(), QStringLiteral("无法读取已保存的设置：无法读取配对信息（9）。"));
    // When the pairing cannot be read, the ledger counts as unreadable and is not rewritten, even
    // though its bytes are valid.
    EXPECT_FALSE(model->cacheLedgerReadable());
    EXPECT_EQ(readFile(ledgerPath()), ReceiverLedger().toJsonBytes()); // not rewritten
}

TEST_F(ReceiverStartUp, PairingFromTheStoreStartsItsConnections)
{
    const PairingConfiguration stored = pairing();
    pairingStore.save(stored);
    // The recording preference must be set before construction, because the model reads it at
    // start-up.
    preferences.setBool(QString::fromLatin1(ReceiverModel::recordingPreferenceKey), true);

    auto model = makeModel(std::nullopt, /*allowsNetworking=*/true);

    ASSERT_TRUE(model->isPaired());
    EXPECT_EQ(model->configuration()->channelID, stored.channelID);
    // The stored pairing has no relay, so the relay field is empty and no relay task starts.
    EXPECT_EQ(model->relayURLText(), QString()); // a pairing without relay
    EXPECT_TRUE(model->clipboardRecordingEnabled());
    EXPECT_EQ(model->recordingStatus(), QStringLiteral("已开启，等待新的复制"));
    ASSERT_EQ(localReceivers->started.size(), 1);
    EXPECT_EQ(localReceivers->started[0].configuration.serviceName, stored.serviceName);
    EXPECT_FALSE(model->hasRelayTask());
    ASSERT_NE(inboxSenders->last, nullptr);
    EXPECT_EQ(inboxSenders->directories, QList<QString>{storage});
    EXPECT_EQ(inboxSenders->last->starts, 1);
    EXPECT_EQ(fileSender->updatedChannels, QList<QString>{stored.channelID});

    // The sender's state is mirrored.
    inboxSenders->last->publish(QStringLiteral("sending"), 3, QStringLiteral("late"));
    EXPECT_EQ(model->sendStatus(), QStringLiteral("sending"));
    EXPECT_EQ(model->sendPendingCount(), 3);
    EXPECT_EQ(model->sendError(), QStringLiteral("late"));

    // An isolated instance ignores the switch and starts nothing.
    localReceivers->started.clear();
    // With networking off, the stored recording preference is ignored and no receiver starts.
    auto isolated = makeModel(std::nullopt, /*allowsNetworking=*/false);
    EXPECT_FALSE(isolated->clipboardRecordingEnabled());
    EXPECT_TRUE(localReceivers->started.isEmpty());
    EXPECT_EQ(isolated->cacheTemporaryDirectory(), dir->filePath(QStringLiteral("Temporary")));
}

TEST_F(ReceiverStartUp, PausingStopsConnectionsAndRenewsTheGeneration)
{
    auto model = makeModel(pairing(), /*allowsNetworking=*/true);
    const QUuid before = model->connectionGeneration();
    ASSERT_EQ(localReceivers->started.size(), 1);

    // Pausing stops the running receiver and replaces the connection generation.
    model->togglePaused();
    EXPECT_TRUE(model->paused());
    EXPECT_TRUE(*localReceivers->started[0].stopped);
    EXPECT_NE(model->connectionGeneration(), before);
    EXPECT_EQ(model->statusText().resolved(), QStringLiteral("设备连接已暂停"));

    // Resuming starts a fresh receiver, so two starts are recorded.
    model->togglePaused();
    EXPECT_EQ(localReceivers->started.size(), 2);
    EXPECT_EQ(model->statusText().resolved(), QStringLiteral("正在连接…"));
}

TEST_F(ReceiverStartUp, FileSendHookDeliversOnlyForTheCurrentPairing)
{
    const PairingConfiguration current = pairing(QUrl(QStringLiteral("https://relay.test")));
    auto model = makeModel(current);
    ASSERT_TRUE(fileSender->enqueue);
    const DeviceInboxMessage message(textPayload(QUuid::createUuid(), referenceTime));
    // Turns a thrown exception into its message; an empty string means the job was handed on.
    auto attempt = [&](const PairingConfiguration &job) -> QString {
        try {
            fileSender->enqueue(message, job);
            return {};
        } catch (const std::exception &error) {
            return QString::fromUtf8(error.what());
        }
    };

    PairingConfiguration newToken = current;
    newToken.relayToken = QString(40, QLatin1Char('t'));
    newToken.receiverName = QStringLiteral("Renamed");
    PairingConfiguration otherChannel = current;
    otherChannel.channelID = QUuid::createUuid().toString(QUuid::WithoutBraces);
    PairingConfiguration otherRelay = current;
    otherRelay.relayURL = QUrl(QStringLiteral("https://other.test"));
    PairingConfiguration noRelay = current;
    noRelay.relayURL.reset();
    PairingConfiguration otherKey = current;
    otherKey.encryptionKey = QByteArray(32, 'x');
    struct Case {
        const char *name;
        PairingConfiguration job;
        QString expected;
    };
    // Only the relay token and receiver name may differ. A different channel, relay URL, missing
    // relay or key is refused with the unavailable message.
    const Case cases[] = {
        {"same pairing, new token and name", newToken, QString()},
        {"another channel", otherChannel, QStringLiteral("这台电脑的接收服务不可用。")},
        {"another relay", otherRelay, QStringLiteral("这台电脑的接收服务不可用。")},
        {"relay removed", noRelay, QStringLiteral("这台电脑的接收服务不可用。")},
        {"another key", otherKey, QStringLiteral("这台电脑的接收服务不可用。")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(attempt(c.job), c.expected);
    }
    // Only the first case reached the sender.
    EXPECT_EQ(inboxSenders->last->sent.size(), 1);

    // A refusal from the sender comes back as the thrown message, unchanged.
    inboxSenders->last->refusal = QStringLiteral("发件箱已满。");
    EXPECT_EQ(attempt(current), QStringLiteral("发件箱已满。"));

    // Without a sender, and once the model is gone.
    inboxSenders.reset();
    auto senderless = makeModel(current);
    EXPECT_EQ(attempt(current), QStringLiteral("请先连接你的设备。"));
    senderless.reset();
    model.reset();
    // After every model is destroyed, the hook reports the service unavailable instead of using a
    // dead model.
    EXPECT_EQ(attempt(current), QStringLiteral("这台电脑的接收服务不可用。"));
    auto unpaired = makeModel(std::nullopt);
    // An unpaired model refuses any job with the same message.
    EXPECT_EQ(attempt(current), QStringLiteral("这台电脑的接收服务不可用。"));
}
