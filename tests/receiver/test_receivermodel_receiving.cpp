/*
 * Drives ReceiverModel::acceptIncoming with packets sealed by the fixture's pairing and checks the
 * clipboard, the history and the ledger file afterwards. Incoming clips are ordered by date and
 * then by id: only a newer clip is written to the clipboard, while any clip not yet processed
 * still enters the history. The tests also cover refusals, which must leave everything unchanged,
 * the 300-clip and 3000-id limits, and cloud pass requests raised outside the call. They further
 * check that each listener's reports only count for its own connection generation, and that the
 * relay echoing this computer's own device message is ignored. outcome() turns each refusal into a
 * short label for comparison.
 */
#include "core/localizedtext.h"
#include "receiver/deviceinboxenvelopeprobe.h"
#include "receiver/receivererror.h"
#include "receiver/receivermodel.h"
#include "receiver/screens/historyselection.h"
#include "receivertesthelpers.h"
#include "support/receivermodeltestaccess.h"
#include "transport/deviceinboxenvelope.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;

namespace {

// What a refusal reads like to a transport: the case, or "" when it returned normally.
QString outcome(const std::function<void()> &call)
{
    // Returns "" when the call comes back normally, or a label for each ReceiverError case. Only
    // the invalid case appends the description. Exceptions of any other type propagate to the
    // test.
    try {
        call();
        return {};
    } catch (const ReceiverError &error) {
        switch (error.which()) {
        case ReceiverError::Case::Paused:
            return QStringLiteral("paused");
        case ReceiverError::Case::Unavailable:
            return QStringLiteral("unavailable");
        case ReceiverError::Case::InvalidPayload:
            return QStringLiteral("invalid: ") + error.description();
        }
    }
    // Reached only by a ReceiverError whose case is none of the three handled above.
    return QStringLiteral("other");
}

class Receiving : public ::testing::Test, public ReceiverFixture {
protected:
    void SetUp() override
    {
        L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-CN")});
        // A new pairing for every test. Both the model and deliver() use it, so packets decrypt.
        pairing = PairingConfiguration::makeNew(QStringLiteral("Desk"), std::nullopt);
    }
    void TearDown() override { L10n::setPreferredLanguagesOverride(std::nullopt); }

    void deliver(ReceiverModel &model, const ClipboardPayload &payload,
                 std::optional<QUuid> generation = std::nullopt)
    {
        // Passes no generation by default, as the Commands tests do for non-listener deliveries.
        model.acceptIncoming(CryptoEnvelope::seal(payload, pairing), pairing, generation);
    }

    PairingConfiguration pairing;
};

} // namespace

TEST_F(Receiving, OnlyNewerClipsReachTheClipboardAndHistory)
{
    // Judged by the cases below, dates decide first and ids only break ties: at the same date "7…"
    // beats "6F…" and "5…" loses. One second earlier loses even with "A…", and one second later
    // wins even with "0…".
    const QUuid latest = idWithPrefix(QStringLiteral("6F"));
    struct Case {
        const char *name;
        QUuid id;
        QDateTime createdAt;
        bool accepted;
        bool ledgerWritten;
    };
    const Case cases[] = {
        {"same date, larger id", idWithPrefix(QStringLiteral("7")), referenceTime, true, true},
        {"same date, smaller id", idWithPrefix(QStringLiteral("5")), referenceTime, false, true},
        {"a second earlier", idWithPrefix(QStringLiteral("A")), referenceTime.addSecs(-1), false,
         true},
        {"a second later", idWithPrefix(QStringLiteral("0")), referenceTime.addSecs(1), true, true},
        {"the same clip again", latest, referenceTime, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture per case gives each case empty storage, its own pasteboard and a new
        // ledger; the test's own fixture is not used.
        ReceiverFixture fixture;
        fixture.clock = referenceTime.addSecs(60); // every date here is in this computer's past
        auto model = fixture.makeModel(pairing);
        // Seeds the clip that later deliveries must beat.
        model->acceptIncoming(CryptoEnvelope::seal(textPayload(latest, referenceTime), pairing),
                              pairing, std::nullopt);
        const int writesBefore = fixture.pasteboard.writeCount;
        const QByteArray ledgerBefore = readFile(fixture.ledgerPath());
        const qint64 revisionBefore = model->cacheRevision();

        model->acceptIncoming(
            CryptoEnvelope::seal(textPayload(c.id, c.createdAt, QStringLiteral("new")), pairing),
            pairing, std::nullopt);

        // Accepted means exactly one clipboard write; a clip that is not newer causes none.
        EXPECT_EQ(fixture.pasteboard.writeCount - writesBefore, c.accepted ? 1 : 0);
        // A clip that is not newer still goes into the history, only the same one does not.
        EXPECT_EQ(model->clips().size(), c.ledgerWritten ? 2 : 1);
        const ReceiverLedger stored = ReceiverLedger::fromJsonBytes(readFile(fixture.ledgerPath()));
        // The latest marker advances only for an accepted clip.
        EXPECT_EQ(stored.latestID, c.accepted ? c.id : latest);
        // Every case ends with the id processed, the repeated clip included.
        EXPECT_EQ(stored.processedIDs.contains(c.id), true);
        // Only the repeated clip leaves the ledger file identical and, below, the cache revision
        // unchanged.
        EXPECT_EQ(readFile(fixture.ledgerPath()) != ledgerBefore, c.ledgerWritten);
        if (!c.ledgerWritten) {
            EXPECT_EQ(model->cacheRevision(), revisionBefore);
        }
        if (c.accepted) {
            EXPECT_EQ(model->clips().first().id, c.id);
            EXPECT_EQ(fixture.pasteboard.bundle().value(QStringLiteral("text/plain;charset=utf-8")),
                      "new");
        }
    }
}

TEST_F(Receiving, AcceptedClipBecomesSelectedCopiedAndLeased)
{
    // The clock is 60 s ahead, so referenceTime counts as this computer's past.
    clock = referenceTime.addSecs(60);
    auto model = makeModel(pairing);
    HistorySelection selection(*model);
    // Acceptance must clear this earlier notice.
    model->setError(QStringLiteral("old notice"));
    const QUuid id = QUuid::createUuid();

    deliver(*model, textPayload(id, referenceTime));

    EXPECT_EQ(selection.selectedID(), id);
    EXPECT_EQ(model->clipOnScreen(), id);
    EXPECT_EQ(model->copiedID(), id);
    EXPECT_EQ(model->ownPasteboardChangeCount(), pasteboard.changeCount());
    EXPECT_FALSE(model->error().has_value());
    const ReceiverLedger stored = ReceiverLedger::fromJsonBytes(readFile(ledgerPath()));
    // The lease runs one day past the clock: (referenceTime + 60 s) + 86 400 s. cacheLeases is
    // optional, so it is dereferenced.
    EXPECT_EQ(stored.cacheLeases->value(id), clock.addSecs(86'400));
    EXPECT_EQ(stored.clips.first().id, id);

    // In selection mode the selection stays; the copied clip still follows.
    selection.toggleHistorySelectionMode();
    const QUuid second = QUuid::createUuid();
    deliver(*model, textPayload(second, referenceTime.addSecs(5)));
    // The selection stays on the first clip, but the copied id moves to the new one.
    EXPECT_EQ(selection.selectedID(), id);
    EXPECT_EQ(model->copiedID(), second);
}

TEST_F(Receiving, RefusalsChangeNothing)
{
    auto model = makeModel(pairing, /*allowsNetworking=*/true);
    // The current generation; any other generation marks a packet from a stale listener.
    const QUuid generation = model->connectionGeneration();
    const QByteArray packet =
        CryptoEnvelope::seal(textPayload(QUuid::createUuid(), referenceTime), pairing);
    PairingConfiguration otherKey = pairing;
    otherKey.encryptionKey = QByteArray(32, 'k');
    PairingConfiguration otherChannel = pairing;
    otherChannel.channelID = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QByteArray ledgerBefore = readFile(ledgerPath());

    // A generation the model did not issue is refused as unavailable.
    EXPECT_EQ(outcome([&] { model->acceptIncoming(packet, pairing, QUuid::createUuid()); }),
              QStringLiteral("unavailable"));
    // A pairing with a different key, or below a different channel, is also refused as unavailable
    // rather than as an invalid payload.
    EXPECT_EQ(outcome([&] { model->acceptIncoming(packet, otherKey, generation); }),
              QStringLiteral("unavailable"));
    EXPECT_EQ(outcome([&] { model->acceptIncoming(packet, otherChannel, generation); }),
              QStringLiteral("unavailable"));
    EXPECT_EQ(outcome([&] {
                  // Bytes that are not a packet are reported as invalid, with a description.
                  model->acceptIncoming("not a packet", pairing, generation);
              }).startsWith(QStringLiteral("invalid: ")),
              true);
    // Not recorded: the same bytes are examined again.
    EXPECT_EQ(outcome([&] {
                  model->acceptIncoming("not a packet", pairing, generation);
              }).startsWith(QStringLiteral("invalid: ")),
              true);
    // Our own device message coming back is dropped without a word.
    devicePackets->ownPackets.insert(packet);
    // The empty label means acceptIncoming returned normally.
    EXPECT_EQ(outcome([&] { model->acceptIncoming(packet, pairing, generation); }), QString());
    devicePackets->ownPackets.clear();

    // While paused, even a packet with no generation is refused as paused.
    model->togglePaused();
    EXPECT_EQ(outcome([&] { model->acceptIncoming(packet, pairing, std::nullopt); }),
              QStringLiteral("paused"));

    // After all the refusals above, the ledger file is unchanged, nothing was written and the
    // history is empty.
    EXPECT_EQ(readFile(ledgerPath()), ledgerBefore);
    EXPECT_EQ(pasteboard.writeCount, 0);
    EXPECT_TRUE(model->clips().isEmpty());

    // An unpaired model refuses everything.
    auto unpaired = makeModel(std::nullopt);
    // A model without a pairing refuses as unavailable.
    EXPECT_EQ(outcome([&] { unpaired->acceptIncoming(packet, pairing, std::nullopt); }),
              QStringLiteral("unavailable"));
}

TEST_F(Receiving, HistoryKeeps300ClipsAndTheLedger3000Ids)
{
    ReceiverLedger full;
    full.channelID = pairing.channelID;
    // Rows are listed with rising dates, starting 1000 s before referenceTime.
    for (int i = 0; i < 300; ++i) {
        ReceivedClip row;
        row.id = QUuid::createUuid();
        row.createdAt = referenceTime.addSecs(-1000 + i);
        // All rows share one payload file, created below, so each row's clip exists on disk.
        row.payloadURL = QUrl::fromLocalFile(dir->filePath(QStringLiteral("stored.json")));
        full.clips.append(row);
    }
    for (int i = 0; i < 3000; ++i)
        full.processedIDs.append(QUuid::createUuid());
    // An empty lease table, not an unset one.
    full.cacheLeases = QHash<QUuid, QDateTime>();
    writeLedger(full.toJsonBytes());
    QFile clipFile(dir->filePath(QStringLiteral("stored.json")));
    ASSERT_TRUE(clipFile.open(QIODevice::WriteOnly)); // the rows' clip is there
    clipFile.close();
    auto model = makeModel(pairing);

    const QUuid id = QUuid::createUuid();
    deliver(*model, textPayload(id, referenceTime));

    const ReceiverLedger stored = ReceiverLedger::fromJsonBytes(readFile(ledgerPath()));
    // 1 + 300 = 301 entries, trimmed to 300. The new clip goes in front and the last listed row,
    // full.clips[299], is dropped, so the list now ends at full.clips[298].
    ASSERT_EQ(stored.clips.size(), 300);
    EXPECT_EQ(stored.clips.first().id, id);
    EXPECT_EQ(stored.clips.last().id, full.clips[298].id);
    ASSERT_EQ(stored.processedIDs.size(), 3000);
    // 3000 + 1 = 3001 ids, trimmed from the front: the oldest id, full.processedIDs[0], is dropped
    // and the new id is appended last.
    EXPECT_EQ(stored.processedIDs.first(), full.processedIDs[1]);
    EXPECT_EQ(stored.processedIDs.last(), id);
    EXPECT_EQ(model->clips().size(), 300);
}

TEST_F(Receiving, EveryStoredClipAsksForAnICloudPass)
{
    auto model = makeModel(pairing, /*allowsNetworking=*/true);
    // Counts each cloudHistoryPassRequested emission.
    QSignalSpy passes(model.get(), &ReceiverModel::cloudHistoryPassRequested);

    deliver(*model, textPayload(QUuid::createUuid(), referenceTime));
    EXPECT_EQ(passes.count(), 0); // started in a task of its own, not inside the call
    ASSERT_TRUE(spinUntil([&] { return passes.count() == 1; }));

    // A clip that is not newer is recorded and asks as well.
    deliver(*model, textPayload(QUuid::createUuid(), referenceTime.addSecs(-60)));
    EXPECT_TRUE(spinUntil([&] { return passes.count() == 2; }));

    // An isolated model never asks.
    auto isolated = makeModel(pairing);
    QSignalSpy none(isolated.get(), &ReceiverModel::cloudHistoryPassRequested);
    deliver(*isolated, textPayload(QUuid::createUuid(), referenceTime.addSecs(60)));
    QCoreApplication::processEvents();
    EXPECT_EQ(none.count(), 0);
}

TEST_F(Receiving, LocalReceiverPacketsAndStateReportsCarryTheirGeneration)
{
    auto model = makeModel(pairing, /*allowsNetworking=*/true);
    ASSERT_EQ(localReceivers->started.size(), 1);
    // Keeps a copy of the first listener's callbacks, so they can still be called after that
    // listener is replaced.
    const LocalReceiverCallbacks first = localReceivers->started[0].callbacks;

    // State reports are (ready, error) and take effect asynchronously, hence the spinning.
    first.state(true, std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return model->localReady(); }));
    EXPECT_EQ(model->statusText().resolved(), QStringLiteral("等待新的分享"));
    // A failed report's reason is shown after the zh-CN prefix for nearby connections being
    // unavailable.
    first.state(false, QStringLiteral("端口被占用"));
    ASSERT_TRUE(spinUntil([&] { return model->error().has_value(); }));
    EXPECT_EQ(*model->error(), QStringLiteral("附近设备连接暂不可用：端口被占用"));
    // Reachable again (the discovery daemon is back): the listener's error goes with it.
    first.state(true, std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return !model->error().has_value(); }));

    const QUuid id = QUuid::createUuid();
    // The packet is handled inside the call, so the clip is listed without spinning.
    first.packet(CryptoEnvelope::seal(textPayload(id, referenceTime), pairing));
    EXPECT_EQ(model->clips().first().id, id);

    // After a pause and resume, the old listener's packets and reports are stale.
    model->togglePaused();
    first.state(true, std::nullopt); // reported while paused: ignored
    QCoreApplication::processEvents();
    EXPECT_FALSE(model->localReady());
    model->togglePaused();
    const QByteArray late =
        CryptoEnvelope::seal(textPayload(QUuid::createUuid(), referenceTime.addSecs(9)), pairing);
    // Resuming starts a new generation, so the first listener's packet is refused as unavailable,
    // while the same bytes through the newest listener are accepted.
    EXPECT_EQ(outcome([&] { first.packet(late); }), QStringLiteral("unavailable"));
    EXPECT_EQ(model->clips().size(), 1);
    EXPECT_EQ(outcome([&] { localReceivers->started.last().callbacks.packet(late); }), QString());
    EXPECT_EQ(model->clips().size(), 2);
}

TEST_F(Receiving, OwnDevicePacketEchoedByTheRelayIsDroppedSilently)
{
    ReceiverModel::Collaborators parts = collaborators();
    // Swaps in a real DeviceInboxEnvelopeProbe, whose clock is fixed at referenceTime, in place of
    // the fixture's packet probe.
    parts.devicePackets = std::make_shared<DeviceInboxEnvelopeProbe>([] { return referenceTime; });
    ReceiverModel model(parameters(pairing), std::move(parts));
    const QByteArray ledgerBefore = readFile(ledgerPath());

    const ClipboardPayload copied = textPayload(QUuid::createUuid(), referenceTime);
    // The device message this computer sealed itself, as the relay would echo it back.
    const QByteArray own =
        DeviceInboxEnvelope::seal(DeviceInboxMessage(copied), pairing, referenceTime);
    // Returns normally but stores nothing and writes nothing to the clipboard.
    EXPECT_EQ(outcome([&] { model.acceptIncoming(own, pairing, std::nullopt); }), QString());
    EXPECT_EQ(readFile(ledgerPath()), ledgerBefore);
    EXPECT_EQ(pasteboard.writeCount, 0);

    // A clip packet is not mistaken for one.
    model.acceptIncoming(CryptoEnvelope::seal(copied, pairing), pairing, std::nullopt);
    EXPECT_EQ(model.clips().size(), 1);
}
