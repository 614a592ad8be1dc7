// The iCloud history hand-off: passes never overlap and a request during a pass gives exactly
// one more; the offer's limits; and the merge of a remote answer into the history.
#include "core/clipboardwriter.h"
#include "core/cryptoenvelope.h"
#include "core/localizedtext.h"
#include "receiver/screens/historyselection.h"
#include "receivertesthelpers.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;

namespace {

class CloudHistory : public ::testing::Test, public ReceiverFixture {
protected:
    CloudHistory()
    {
        L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-CN")});
        // Networking on (iCloud history is in use) but no listener; the relay is not named.
        localReceivers.reset();
        cloudHistory->on = false; // switched on by each test once its history is in place
    }
    ~CloudHistory() override
    {
        model.reset();
        L10n::setPreferredLanguagesOverride(std::nullopt);
    }

    void start(int clipCount = 0)
    {
        model = makeModel(pairing, /*allowsNetworking=*/true);
        for (int i = clipCount - 1; i >= 0; --i) {
            const QUuid id = QUuid::createUuid();
            ids.prepend(id);
            // Newest first by date too: "0" is the newest.
            model->addLocalClip(
                textPayload(id, referenceTime.addSecs(100 - i), QString::number(i)));
        }
        cloudHistory->on = true;
    }

    QList<QUuid> offeredIDs(int call) const
    {
        QList<QUuid> result;
        for (const ClipboardPayload &payload : cloudHistory->calls[call].payloads)
            result.append(payload.id);
        return result;
    }

    QList<QUuid> historyIDs() const
    {
        QList<QUuid> result;
        for (const ReceivedClip &clip : model->clips())
            result.append(clip.id);
        return result;
    }

    PairingConfiguration pairing = PairingConfiguration::makeNew("Desk", std::nullopt);
    std::unique_ptr<ReceiverModel> model;
    QList<QUuid> ids;
};

} // namespace

TEST_F(CloudHistory, RequestsDuringAPassGiveExactlyOneMorePass)
{
    start(2);
    cloudHistory->hold = true;
    model->syncCloudHistory();
    ASSERT_TRUE(spinUntil([&] { return cloudHistory->running == 1; }));
    EXPECT_TRUE(model->syncingHistory());

    // Three requests and a deletion while the first pass waits for its answer.
    model->syncCloudHistory();
    model->syncCloudHistory();
    model->deleteClips({ids[1]});
    ASSERT_TRUE(spinUntil([&] { return model->syncHistoryAgain(); }));
    EXPECT_EQ(cloudHistory->calls.size(), 1);
    EXPECT_TRUE(model->deletedDuringCloudSync().contains(ids[1]));

    // The first answer still lists the deleted clip; the merge keeps it out.
    CloudHistorySyncResult stale;
    stale.payloads = {textPayload(ids[1], referenceTime.addSecs(1), "1")};
    cloudHistory->answers = {stale};
    cloudHistory->releaseOne();
    ASSERT_TRUE(spinUntil([&] { return cloudHistory->calls.size() == 2; }));
    EXPECT_EQ(historyIDs(), QList<QUuid>{ids[0]});
    // The further pass starts from the history as it stands, with the set emptied.
    EXPECT_EQ(offeredIDs(1), QList<QUuid>{ids[0]});
    EXPECT_TRUE(model->deletedDuringCloudSync().isEmpty());

    cloudHistory->releaseOne();
    ASSERT_TRUE(spinUntil([&] { return !model->syncingHistory(); }));
    spinUntil([] { return false; }, 50);
    EXPECT_EQ(cloudHistory->calls.size(), 2);
}

// Every caller only asks for a pass: the pass (and the reading of stored clips it starts with)
// runs later from the event loop, never inside the caller.
TEST_F(CloudHistory, EveryCallerStartsThePassQueued)
{
    start(1);
    const struct {
        const char *name;
        std::function<void()> run;
    } callers[] = {
        {"recorded copy",
         [&] { model->addLocalClip(textPayload(QUuid::createUuid(), referenceTime, "copy")); }},
        {"received clip",
         [&] {
             model->acceptIncoming(
                 CryptoEnvelope::seal(textPayload(QUuid::createUuid(), referenceTime.addSecs(9)),
                                      pairing),
                 pairing, std::nullopt);
         }},
        {"deletion", [&] { model->deleteClips({model->clips().last().id}); }},
        {"pairing applied", [&] { model->applyConfiguration(pairing); }},
    };
    for (const auto &caller : callers) {
        SCOPED_TRACE(caller.name);
        // The passes asked for earlier are queued; they run now, and the fake answers at once.
        QCoreApplication::sendPostedEvents();
        ASSERT_FALSE(model->syncingHistory());
        const qsizetype before = cloudHistory->calls.size();
        caller.run();
        EXPECT_EQ(cloudHistory->calls.size(), before);
        EXPECT_FALSE(model->syncingHistory());
        ASSERT_TRUE(spinUntil([&] { return cloudHistory->calls.size() > before; }));
    }
}

TEST_F(CloudHistory, NoPassWhenSwitchedOffAndNoMergeAfterAnAccountChange)
{
    start(1);
    cloudHistory->on = false;
    waitForResult(model->runCloudHistorySync());
    EXPECT_TRUE(cloudHistory->calls.isEmpty());

    cloudHistory->on = true;
    cloudHistory->hold = true;
    CloudHistorySyncResult changed;
    changed.payloads = {textPayload(QUuid::createUuid(), referenceTime.addSecs(50), "other")};
    changed.accountChanged = true;
    cloudHistory->answers = {changed};
    model->syncCloudHistory();
    ASSERT_TRUE(spinUntil([&] { return cloudHistory->running == 1; }));
    model->syncCloudHistory(); // asked again, but no further pass follows an account change
    cloudHistory->releaseOne();
    cloudHistory->releaseOne();
    ASSERT_TRUE(spinUntil([&] { return !model->syncingHistory(); }));
    spinUntil([] { return false; }, 50);
    EXPECT_EQ(cloudHistory->calls.size(), 1);
    EXPECT_EQ(historyIDs(), QList<QUuid>{ids[0]});
}

TEST_F(CloudHistory, TheOfferTakesTheThirtyNewestReadableClipsWithinTwentyFourMebibytes)
{
    start(31);
    // One stored payload goes missing; it is passed over without a word.
    QFile::remove(model->clips()[3].payloadURL.toLocalFile());
    waitForResult(model->runCloudHistorySync());
    ASSERT_EQ(cloudHistory->calls.size(), 1);
    QList<QUuid> expected = ids.mid(0, 31);
    expected.removeAt(3);
    expected = expected.mid(0, 30);
    EXPECT_EQ(offeredIDs(0), expected);
    EXPECT_EQ(cloudHistory->calls[0].localIDs->size(), 31);

    // Sizes 10, 10, 5 and 1 MiB, newest first: the 5 MiB clip does not fit, the older one does.
    ReceiverFixture sized;
    sized.localReceivers.reset();
    sized.cloudHistory->on = false;
    auto big = sized.makeModel(pairing, true);
    const QList<int> mebibytes = {1, 5, 10, 10}; // oldest first
    QList<QUuid> bigIDs;
    for (int i = 0; i < mebibytes.size(); ++i) {
        const QUuid id = QUuid::createUuid();
        bigIDs.prepend(id);
        ClipboardPayload payload = textPayload(id, referenceTime.addSecs(i));
        payload.items = {ClipboardItem{ClipboardKind::File, QStringLiteral("blob.bin"), uti::data,
                                       QByteArray(mebibytes[i] * 1024 * 1024 * 3 / 4, 'x')}};
        big->addLocalClip(payload);
    }
    sized.cloudHistory->on = true;
    waitForResult(big->runCloudHistorySync());
    ASSERT_EQ(sized.cloudHistory->calls.size(), 1);
    QList<QUuid> offered;
    for (const ClipboardPayload &payload : sized.cloudHistory->calls[0].payloads)
        offered.append(payload.id);
    EXPECT_EQ(offered, (QList<QUuid>{bigIDs[0], bigIDs[1], bigIDs[3]}));
}

TEST_F(CloudHistory, MergeAddsRemoteEntriesAndAppliesRemoteTombstones)
{
    start(3);
    const QUuid remote = QUuid::createUuid();
    const QUuid evicted = QUuid::createUuid();
    // Same date as the newest local entry but a greater id text: it goes first.
    const QUuid sameDate =
        *json::uuidFromText(QStringLiteral("FFFFFFFF-FFFF-4FFF-BFFF-FFFFFFFFFFFF"));
    // A clip whose cached files a cleanup removed here, as the ledger records it.
    ReceiverLedger withEviction = model->ledger();
    withEviction.cacheEvictedIDs = QSet<QUuid>{evicted};
    model.reset();
    writeLedger(withEviction.toJsonBytes());
    model = makeModel(pairing, /*allowsNetworking=*/true);
    HistorySelection selection(*model);
    model->toggleSaved(model->clips()[1]);
    selection.setSelectedID(ids[1]);

    CloudHistorySyncResult answer;
    answer.payloads = {textPayload(remote, referenceTime.addSecs(98).addMSecs(500), "remote"),
                       textPayload(sameDate, referenceTime.addSecs(100), "same date"),
                       textPayload(evicted, referenceTime.addSecs(110), "evicted"),
                       textPayload(ids[0], referenceTime.addSecs(100), "duplicate of local")};
    answer.deletedIDs = {ids[1]};
    cloudHistory->answers = {answer};
    const int writesBefore = pasteboard.writeCount;
    waitForResult(model->runCloudHistorySync());

    EXPECT_EQ(cloudHistory->calls[0].excludedIDs, QSet<QUuid>{evicted});
    EXPECT_EQ(historyIDs(), (QList<QUuid>{sameDate, ids[0], remote, ids[2]}));
    EXPECT_EQ(model->clips()[1].title, QStringLiteral("0")); // the local entry is unchanged
    EXPECT_TRUE(QFile::exists(ClipboardWriter::clipFolder(storage, remote) + "/payload.json"));
    EXPECT_EQ(pasteboard.writeCount, writesBefore);
    EXPECT_TRUE(model->savedIDs().isEmpty());
    EXPECT_EQ(selection.selectedID(), sameDate); // the first visible entry
    const ReceiverLedger stored = ReceiverLedger::fromJsonBytes(readFile(ledgerPath()));
    EXPECT_EQ(stored.clips.size(), 4);
    EXPECT_TRUE(stored.processedIDs.contains(remote));
    EXPECT_EQ(stored.cloudDeletedIDs, QSet<QUuid>{ids[1]}); // deletions have their own set
    EXPECT_FALSE(stored.processedIDs.contains(evicted));

    // The clip deleted elsewhere arriving from the phone is treated as processed.
    model->acceptIncoming(
        CryptoEnvelope::seal(textPayload(ids[1], referenceTime.addSecs(200), "again"), pairing),
        pairing, std::nullopt);
    EXPECT_EQ(model->clips().size(), 4);
}

// Past 3,000 deletions: the device's processed ids stay where they are, a deleted clip resent
// by the device is still refused, and a pass that learns nothing new writes nothing.
TEST_F(CloudHistory, ManyDeletionsNeverPushOutTheDevicesIdsNorRewriteTheLedger)
{
    start(0);
    const QUuid fromPhone = QUuid::createUuid();
    model->acceptIncoming(
        CryptoEnvelope::seal(textPayload(fromPhone, referenceTime.addSecs(50), "phone"), pairing),
        pairing, std::nullopt);
    ASSERT_EQ(historyIDs(), QList<QUuid>{fromPhone});
    const QList<QUuid> processed = model->ledger().processedIDs;

    CloudHistorySyncResult answer;
    for (int i = 0; i < ReceiverLedger::maximumProcessedIDs + 500; ++i)
        answer.deletedIDs.insert(QUuid::createUuid());
    const QUuid deletedElsewhere = *answer.deletedIDs.cbegin();
    cloudHistory->answers = {answer, answer, answer};

    waitForResult(model->runCloudHistorySync());
    model->drainLedgerWrites();
    const ReceiverLedger stored = ReceiverLedger::fromJsonBytes(readFile(ledgerPath()));
    EXPECT_EQ(stored.processedIDs, processed);
    EXPECT_EQ(stored.cloudDeletedIDs, answer.deletedIDs);
    EXPECT_EQ(historyIDs(), QList<QUuid>{fromPhone});

    const qint64 writes = model->ledgerWritesDone();
    const QByteArray bytes = readFile(ledgerPath());
    waitForResult(model->runCloudHistorySync());
    waitForResult(model->runCloudHistorySync());
    model->drainLedgerWrites();
    EXPECT_EQ(model->ledgerWritesDone(), writes);
    EXPECT_EQ(readFile(ledgerPath()), bytes);

    // The device resends its own clip and one deleted elsewhere: neither comes in.
    for (const QUuid &id : {fromPhone, deletedElsewhere})
        model->acceptIncoming(
            CryptoEnvelope::seal(textPayload(id, referenceTime.addSecs(300), "again"), pairing),
            pairing, std::nullopt);
    EXPECT_EQ(historyIDs(), QList<QUuid>{fromPhone});
    EXPECT_EQ(model->clips().first().title, QStringLiteral("phone"));
}

TEST_F(CloudHistory, AFailedMergeChangesNothingAndIsReported)
{
    start(1);
    CloudHistorySyncResult answer;
    answer.payloads = {textPayload(QUuid::createUuid(), referenceTime.addSecs(5), "remote")};
    answer.deletedIDs = {ids[0]};
    cloudHistory->answers = {answer};
    model->drainLedgerWrites(); // nothing queued may write the file back
    QFile::remove(ledgerPath());
    ASSERT_TRUE(QDir().mkpath(ledgerPath() + "/blocked"));

    waitForResult(model->runCloudHistorySync());

    ASSERT_TRUE(model->error().has_value());
    EXPECT_TRUE(model->error()->startsWith(QStringLiteral("无法保存同步的历史：")));
    EXPECT_EQ(historyIDs(), QList<QUuid>{ids[0]});
}
