// One sync pass against the in-memory store: start conditions, binding, listing, tombstones,
// uploads, the download window, bad remote records and stale passes.
#include "cloudhistoryfixture.h"

#include <QSignalSpy>

using namespace wm;
using namespace wm::test;

namespace {

using Op = InMemoryCloudDatabase::Operation;
const QString zone = QStringLiteral("WrenmantleHistory");
const QString synced = QStringLiteral("历史已同步");

// Adds two small helpers to the shared fixture. Each test builds its own sync objects with
// makeSync or makeEnabledSync, drives whole passes through pass, and then checks the result, the
// status text, the ledger, the state file and the in-memory store's per-operation call counts.
class CloudHistoryPassTest : public CloudHistoryFixture {
protected:
    // Keeps the order of the payloads, so tests can compare exact sequences such as the
    // newest-first download order, not just membership.
    QList<QUuid> idsOf(const QList<ClipboardPayload> &payloads) const
    {
        QList<QUuid> ids;
        for (const ClipboardPayload &payload : payloads)
            ids.append(payload.id);
        return ids;
    }
    int totalCalls() const
    {
        int total = 0;
        for (Op op : {Op::AccountStatus, Op::UserRecordName, Op::SaveZone, Op::FetchZoneChanges,
                      Op::FetchRecord, Op::SaveRecord})
            total += database->calls(op);
        return total;
    }
};

// Three kinds of refused start: sync switched off, a pass already running, and an unconfigured
// build. None of them emits isSyncingChanged. The second leaves the running pass's status text as
// it was.
TEST_F(CloudHistoryPassTest, RefusedStartsTouchNeitherStatusNorIsSyncing)
{
    auto sync = makeSync(); // off
    QSignalSpy syncing(sync.get(), &CloudHistorySync::isSyncingChanged);
    EXPECT_TRUE(pass(*sync, {}).payloads.isEmpty());
    EXPECT_EQ(sync->status(), QStringLiteral("历史同步未开启"));

    auto running = makeEnabledSync();
    QSignalSpy runningSyncing(running.get(), &CloudHistorySync::isSyncingChanged);
    // Started but not awaited, so the first pass is still in flight when the second one is
    // requested below.
    auto first = running->sync({}, std::nullopt, {});
    EXPECT_TRUE(running->isSyncing());
    const QString during = running->status();
    // The refused pass returns an empty result at once and makes no database call, which the
    // AccountStatus count of one checks after the first pass finishes.
    const CloudHistorySyncResult second = pass(*running, {});
    EXPECT_TRUE(second.payloads.isEmpty() && second.deletedIDs.isEmpty());
    EXPECT_EQ(running->status(), during);
    EXPECT_TRUE(running->isSyncing());
    waitForResult(std::move(first));
    EXPECT_EQ(database->calls(Op::AccountStatus), 1);
    EXPECT_EQ(syncing.count(), 0);
    // The running sync changed isSyncing twice, on when the first pass began and off when it
    // ended, so the refused second pass added no change.
    EXPECT_EQ(runningSyncing.count(), 2);

    // With the fixture's configured flag cleared, the pass is refused before any database call:
    // the AccountStatus count stays at the one made by the earlier pass.
    configured = false;
    auto unsigned_ = makeEnabledSync();
    QSignalSpy neverSyncing(unsigned_.get(), &CloudHistorySync::isSyncingChanged);
    pass(*unsigned_, {});
    EXPECT_EQ(unsigned_->status(), QStringLiteral("此版本尚未设置历史同步"));
    EXPECT_EQ(neverSyncing.count(), 0);
    EXPECT_EQ(database->calls(Op::AccountStatus), 1);
}

// Every account status other than available ends the pass with a status sentence, and three of
// them share one sentence.
TEST_F(CloudHistoryPassTest, AnAccountThatIsNotAvailableEndsThePassWithItsSentence)
{
    const QList<std::pair<CloudAccountStatus, QString>> cases{
        {CloudAccountStatus::NoAccount, QStringLiteral("请先在设置中选择历史同步文件夹")},
        {CloudAccountStatus::CouldNotDetermine, QStringLiteral("同步文件夹暂时不可用，请稍后重试")},
        {CloudAccountStatus::Restricted, QStringLiteral("同步文件夹暂时不可用，请稍后重试")},
        {CloudAccountStatus::TemporarilyUnavailable,
         QStringLiteral("同步文件夹暂时不可用，请稍后重试")},
    };
    // One sync object serves all four cases, so each case also shows that the previous failed pass
    // left it able to start again with isSyncing false.
    auto sync = makeEnabledSync();
    for (const auto &[status, text] : cases) {
        database->status = status;
        const CloudHistorySyncResult result = pass(*sync, {});
        EXPECT_EQ(sync->status(), text);
        EXPECT_FALSE(sync->isSyncing());
        EXPECT_TRUE(result.payloads.isEmpty() && !result.accountChanged);
    }
    // No case got as far as asking for the user record name, so the pass stops right after the
    // account-status check.
    EXPECT_EQ(database->calls(Op::UserRecordName), 0);
}

TEST_F(CloudHistoryPassTest, AnotherAccountPausesSyncWithoutTouchingTheZone)
{
    // The state file is bound to acct-A while the database now reports acct-B. notify=false means
    // no account-change notice is emitted, so the pass itself must find the difference.
    writeState(
        R"({"enabled":true,"accountID":"acct-A","owners":[],"accounts":{},"unboundDeletions":[]})");
    database->switchAccount(QStringLiteral("acct-B"), /*notify=*/false);
    auto sync = makeSync();
    // A local item is offered, but nothing is uploaded or returned.
    const CloudHistorySyncResult result =
        pass(*sync, {textPayload(QUuid::createUuid(), referenceTime())});
    EXPECT_TRUE(result.accountChanged);
    EXPECT_TRUE(result.payloads.isEmpty() && result.deletedIDs.isEmpty());
    EXPECT_FALSE(sync->enabled());
    EXPECT_FALSE(sync->isSyncing());
    EXPECT_EQ(sync->status(),
              QStringLiteral("同步文件夹已更换，同步已暂停；重新开启后不会上传先前文件夹的历史"));
    const QJsonObject state = readState();
    // The default of true makes a missing key fail the check, so the state file must store enabled
    // as false. It must also store the new account id.
    EXPECT_FALSE(state.value(QStringLiteral("enabled")).toBool(true));
    EXPECT_EQ(state.value(QStringLiteral("accountID")).toString(), QStringLiteral("acct-B"));
    // No zone save, listing or record save happened: the pass ended right after comparing the
    // bound and reported accounts.
    EXPECT_EQ(database->calls(Op::SaveZone), 0);
    EXPECT_EQ(database->calls(Op::FetchZoneChanges), 0);
    EXPECT_EQ(database->calls(Op::SaveRecord), 0);
}

// On the first pass with no earlier binding, the zone is created, both local items are uploaded,
// and a deletion recorded before any binding is written as a tombstone.
TEST_F(CloudHistoryPassTest, AFirstPassUploadsOwnItemsWritesUnboundDeletionsAndLeavesNoAssetFile)
{
    auto sync = makeSync();
    sync->setEnabled(true);
    const QUuid gone = QUuid::createUuid();
    ASSERT_TRUE(sync->recordDeletion({gone})); // before any account is known
    const ClipboardPayload newer = textPayload(QUuid::createUuid(), referenceTime().addSecs(5));
    const ClipboardPayload older = textPayload(QUuid::createUuid(), referenceTime(), "older");

    const CloudHistorySyncResult result = pass(*sync, {newer, older});
    EXPECT_EQ(sync->status(), synced);
    EXPECT_FALSE(sync->isSyncing());
    EXPECT_TRUE(database->hasZone(zone));
    // The tombstone written in this pass is already reported back as a deletion.
    EXPECT_EQ(result.deletedIDs, QSet<QUuid>{gone});
    EXPECT_TRUE(result.payloads.isEmpty()); // nothing remote that this computer lacks

    for (const ClipboardPayload &payload : {newer, older}) {
        const std::optional<CloudRecord> record =
            database->stored(zone, json::uuidText(payload.id));
        ASSERT_TRUE(record);
        EXPECT_EQ(record->recordType, QStringLiteral("ClipboardHistory"));
        EXPECT_EQ(record->date(QStringLiteral("createdAt")), payload.createdAt);
        // byteCount is the length of the JSON encoding, and the asset holds those same bytes, as
        // the next check shows.
        EXPECT_EQ(record->integer(QStringLiteral("byteCount")), payload.toJsonBytes().size());
        EXPECT_FALSE(record->isTrueNumber(QStringLiteral("deleted")));
        EXPECT_EQ(database->storedAsset(zone, json::uuidText(payload.id)), payload.toJsonBytes());
    }
    // A new tombstone: deleted, no payload, byte count 0, no date.
    const std::optional<CloudRecord> tombstone = database->stored(zone, json::uuidText(gone));
    ASSERT_TRUE(tombstone);
    EXPECT_TRUE(tombstone->isTrueNumber(QStringLiteral("deleted")));
    EXPECT_EQ(tombstone->integer(QStringLiteral("byteCount")), 0);
    EXPECT_FALSE(tombstone->fields.contains(QStringLiteral("payload")));
    EXPECT_FALSE(tombstone->fields.contains(QStringLiteral("createdAt")));
    // Once its tombstone is saved, the id no longer waits among the account's pending deletions.
    EXPECT_TRUE(sync->ledger().accounts.value(database->account()).pendingDeletionIDs.isEmpty());
    // The temporary asset files written for the uploads are gone after the pass.
    EXPECT_TRUE(assetFiles().isEmpty());

    // The next pass uploads nothing again.
    const int saves = database->calls(Op::SaveRecord);
    // Records already in the zone are not saved again, so the SaveRecord count stays the same.
    pass(*sync, {newer, older});
    EXPECT_EQ(database->calls(Op::SaveRecord), saves);
}

TEST_F(CloudHistoryPassTest, OnlyItemsOwnedByTheBoundAccountAndNotDeletedAreUploaded)
{
    const ClipboardPayload mine = textPayload(QUuid::createUuid(), referenceTime());
    const ClipboardPayload theirs = textPayload(QUuid::createUuid(), referenceTime());
    const ClipboardPayload unowned = textPayload(QUuid::createUuid(), referenceTime());
    const ClipboardPayload deleted = textPayload(QUuid::createUuid(), referenceTime());
    const QString me = database->account();
    // owners is a flat list of id and account pairs: mine and deleted belong to this account, and
    // theirs belongs to "someone". unowned has no entry. deleted is also listed among this
    // account's deletedIDs.
    writeState(
        QStringLiteral("{\"enabled\":true,\"accountID\":\"%1\",\"owners\":[\"%2\",\"%1\","
                       "\"%3\",\"someone\",\"%4\",\"%1\"],\"accounts\":{\"%1\":"
                       "{\"deletedIDs\":[\"%4\"],\"pendingDeletionIDs\":[]}},"
                       "\"unboundDeletions\":[]}")
            .arg(me, json::uuidText(mine.id), json::uuidText(theirs.id), json::uuidText(deleted.id))
            .toUtf8());
    auto sync = makeSync();
    // The history ids name only `mine`: `unowned` gets no owner from this binding.
    pass(*sync, {mine, theirs, unowned, deleted}, QSet<QUuid>{mine.id});
    EXPECT_EQ(sync->status(), synced);
    // Only mine reaches the zone. theirs has another owner, unowned gets none, and deleted is
    // excluded by the account's deletedIDs even though this account owns it.
    EXPECT_EQ(database->recordNames(zone), QStringList{json::uuidText(mine.id)});
}

TEST_F(CloudHistoryPassTest, SelectUploadsTakesTheNewestThatFitFirstPerIdAtMostThirty)
{
    // Three payloads of about 10 MiB of JSON each: the third does not fit, the tiny fourth does.
    const QByteArray big(7'500'000, 'x');
    // Dates step down one second per payload, so p1 is newest and p4 oldest.
    const ClipboardPayload p1 = textPayload(QUuid::createUuid(), referenceTime().addSecs(4), big);
    const ClipboardPayload p2 = textPayload(QUuid::createUuid(), referenceTime().addSecs(3), big);
    const ClipboardPayload p3 = textPayload(QUuid::createUuid(), referenceTime().addSecs(2), big);
    const ClipboardPayload p4 = textPayload(QUuid::createUuid(), referenceTime().addSecs(1));
    ASSERT_GT(p1.toJsonBytes().size(), 10'000'000);
    // The input is shuffled, yet the output is newest first. p1 plus p2 come to just over
    // 20,000,000 bytes and are taken. Adding p3 would take about 30,000,000, so it is passed over,
    // while the tiny p4 still fits.
    EXPECT_EQ(idsOf(CloudHistorySync::selectUploads({p3, p1, p4, p2})),
              (QList<QUuid>{p1.id, p2.id, p4.id}));

    QList<ClipboardPayload> many;
    // The dates run 0 to 30 seconds. The newest (i=30) comes first, and the oldest (i=0) is the
    // one left out by the limit of thirty.
    for (int i = 0; i < 31; ++i)
        many.append(textPayload(QUuid::createUuid(), referenceTime().addSecs(i)));
    const QList<ClipboardPayload> selected = CloudHistorySync::selectUploads(many);
    ASSERT_EQ(selected.size(), 30);
    EXPECT_EQ(selected.first().id, many.last().id);
    EXPECT_FALSE(idsOf(selected).contains(many.first().id));

    // The same id twice: the one first in the history order counts.
    const QUuid id = QUuid::createUuid();
    const ClipboardPayload later = textPayload(id, referenceTime().addSecs(9), "later");
    const ClipboardPayload earlier = textPayload(id, referenceTime(), "earlier");
    // Both entries share one id. Only the newer one, later, is kept, although earlier comes first
    // in the list given.
    EXPECT_EQ(CloudHistorySync::selectUploads({earlier, later}), QList<ClipboardPayload>{later});
}

// Forty live records, with every two sharing one date (i/2 seconds). The expected window is built
// independently by sorting with precedes and keeping the first thirty.
TEST_F(CloudHistoryPassTest, TheDownloadWindowTakesTheThirtyNewestLiveRecords)
{
    QList<ClipboardPayload> remote;
    for (int i = 0; i < 40; ++i) {
        // Pairs of equal dates: the smaller UUID text comes first.
        remote.append(textPayload(QUuid::createUuid(), referenceTime().addSecs(i / 2)));
        putLive(remote.last());
    }
    auto sync = makeEnabledSync();
    const CloudHistorySyncResult result = pass(*sync, {});
    EXPECT_EQ(sync->status(), synced);

    QList<ClipboardPayload> expected = remote;
    std::sort(expected.begin(), expected.end(), [](const auto &a, const auto &b) {
        return CloudHistorySync::precedes(a.createdAt, a.id, b.createdAt, b.id);
    });
    expected.resize(30);
    EXPECT_EQ(result.payloads, expected);
    // Each downloaded record gains an owner entry naming the bound account.
    for (const ClipboardPayload &payload : result.payloads)
        EXPECT_EQ(sync->ledger().owners.value(payload.id), database->account());
}

TEST_F(CloudHistoryPassTest, ItemsHereOrEvictedTakeRoomUnfetchedAndBadSizesTakeNone)
{
    // Newest first: 28 offered and 1 evicted take 29 places without a fetch; the bad sizes
    // take none; `last` takes the thirtieth and `beyond` finds the window full.
    QList<ClipboardPayload> offered;
    for (int i = 0; i < 28; ++i) {
        // Offsets 100 down to 73 seconds make the offered items the newest records in the zone.
        offered.append(textPayload(QUuid::createUuid(), referenceTime().addSecs(100 - i)));
        putLive(offered.last());
    }
    const ClipboardPayload evicted = textPayload(QUuid::createUuid(), referenceTime().addSecs(60));
    putLive(evicted);
    // Recorded sizes that must not count: missing, zero, negative, one byte over 24 MiB, a string,
    // a fraction and a date.
    const QList<std::optional<CloudValue>> badSizes{std::nullopt,
                                                    qint64(0),
                                                    qint64(-5),
                                                    qint64(25'165'825),
                                                    QStringLiteral("12"),
                                                    12.5,
                                                    CloudValue(QDateTime())};
    for (int i = 0; i < badSizes.size(); ++i) {
        const ClipboardPayload bad =
            textPayload(QUuid::createUuid(), referenceTime().addSecs(50 - i));
        // Each bad record carries a valid asset, so only its recorded byteCount can keep it out of
        // the window.
        putRecord(json::uuidText(bad.id), bad.createdAt, badSizes.at(i), bad.toJsonBytes());
    }
    const ClipboardPayload last = textPayload(QUuid::createUuid(), referenceTime().addSecs(10));
    putLive(last);
    const ClipboardPayload beyond = textPayload(QUuid::createUuid(), referenceTime().addSecs(5));
    putLive(beyond);

    auto sync = makeEnabledSync();
    // The fourth argument passes evicted as already evicted from this computer, so it takes a
    // place in the window without being fetched.
    const CloudHistorySyncResult result = pass(*sync, offered, std::nullopt, {evicted.id});
    EXPECT_EQ(sync->status(), synced);
    EXPECT_EQ(idsOf(result.payloads), QList<QUuid>{last.id});
    // Only last is fetched: offered and evicted fill places without fetching, and beyond lies past
    // the thirtieth place.
    EXPECT_EQ(database->calls(Op::FetchRecord), 1);
}

TEST_F(CloudHistoryPassTest, TheWindowCountsBytesAndPassesOverWhatDoesNotFit)
{
    // 20 MiB, then 10 MiB (does not fit beside it), then 1 KiB (does): recorded sizes only.
    const ClipboardPayload huge = textPayload(QUuid::createUuid(), referenceTime().addSecs(3));
    const ClipboardPayload big = textPayload(QUuid::createUuid(), referenceTime().addSecs(2));
    const ClipboardPayload small = textPayload(QUuid::createUuid(), referenceTime().addSecs(1));
    // The real assets are tiny, so only byteCount decides. 20 MiB plus 10 MiB is refused, while 20
    // MiB plus 1 KiB is taken, and the window keeps looking after a record that does not fit.
    putRecord(json::uuidText(huge.id), huge.createdAt, qint64(20 << 20), huge.toJsonBytes());
    putRecord(json::uuidText(big.id), big.createdAt, qint64(10 << 20), big.toJsonBytes());
    putRecord(json::uuidText(small.id), small.createdAt, qint64(1024), small.toJsonBytes());
    auto sync = makeEnabledSync();
    EXPECT_EQ(idsOf(pass(*sync, {}).payloads), (QList<QUuid>{huge.id, small.id}));
}

TEST_F(CloudHistoryPassTest, RemoteTombstonesBecomeDeletionsAndAreNeverUploadedOrDownloaded)
{
    const ClipboardPayload local = textPayload(QUuid::createUuid(), referenceTime());
    // A tombstone with no date, no payload and size 0 for an item this computer still offers.
    putRecord(json::uuidText(local.id), std::nullopt, qint64(0), std::nullopt, /*deleted=*/true);
    // Listed live, a tombstone by the time it is fetched.
    const ClipboardPayload turned = textPayload(QUuid::createUuid(), referenceTime().addSecs(1));
    putLive(turned);
    // The hook turns turned into a tombstone just before the fetch is answered, so it is listed
    // live but read as deleted.
    database->beforeAnswer = [&](Op op) {
        if (op == Op::FetchRecord)
            putRecord(json::uuidText(turned.id), turned.createdAt, qint64(0), std::nullopt, true);
    };
    auto sync = makeEnabledSync();
    // local is both offered and named in the history ids, yet its remote tombstone keeps it from
    // being uploaded.
    const CloudHistorySyncResult result = pass(*sync, {local}, QSet<QUuid>{local.id});
    EXPECT_EQ(sync->status(), synced);
    EXPECT_EQ(result.deletedIDs, (QSet<QUuid>{local.id, turned.id}));
    EXPECT_TRUE(result.payloads.isEmpty());
    EXPECT_EQ(database->calls(Op::SaveRecord), 0);

    // Known deletions come back in every later result.
    database->beforeAnswer = nullptr;
    // With nothing new in the zone, both deletions are still reported, so deletedIDs reflects the
    // known set and not only this pass's changes.
    EXPECT_EQ(pass(*sync, {}).deletedIDs, (QSet<QUuid>{local.id, turned.id}));
}

TEST_F(CloudHistoryPassTest, ATombstoneIsRetriedAfterTwoConflictsButNotAfterThree)
{
    const ClipboardPayload first = textPayload(QUuid::createUuid(), referenceTime());
    const ClipboardPayload second = textPayload(QUuid::createUuid(), referenceTime());
    putLive(first);
    putLive(second);
    auto sync = makeEnabledSync();
    // Conflict errors here arrive without the server's record, so after each conflict the stored
    // record must be fetched before the tombstone is saved again.
    const CloudError conflict(14, QStringLiteral("Server record changed"));
    database->conflictsCarryServerRecord = false; // the stored record is fetched instead

    ASSERT_TRUE(sync->recordDeletion({first.id}));
    // Two conflicts, then a third attempt that succeeds.
    database->failNext(Op::SaveRecord, conflict);
    database->failNext(Op::SaveRecord, conflict);
    pass(*sync, {});
    EXPECT_EQ(sync->status(), synced);
    EXPECT_TRUE(
        database->stored(zone, json::uuidText(first.id))->isTrueNumber(QStringLiteral("deleted")));
    const std::optional<CloudRecord> saved = database->stored(zone, json::uuidText(first.id));
    // This differs from the fresh tombstone of the first-pass test, which had no createdAt: a
    // tombstone over an existing record keeps its date.
    EXPECT_EQ(saved->date(QStringLiteral("createdAt")), first.createdAt); // kept from the record
    EXPECT_FALSE(saved->fields.contains(QStringLiteral("payload")));

    ASSERT_TRUE(sync->recordDeletion({second.id}));
    // Three conflicts in a row exceed the retries, and the pass fails with the error's message.
    for (int i = 0; i < 3; ++i)
        database->failNext(Op::SaveRecord, conflict);
    const CloudHistorySyncResult result = pass(*sync, {});
    EXPECT_EQ(sync->status(), QStringLiteral("历史同步失败：Server record changed"));
    EXPECT_FALSE(sync->isSyncing());
    // The deletion stays pending for a later pass, and the stored record is still live.
    EXPECT_TRUE(
        sync->ledger().accounts.value(database->account()).pendingDeletionIDs.contains(second.id));
    EXPECT_FALSE(
        database->stored(zone, json::uuidText(second.id))->isTrueNumber(QStringLiteral("deleted")));
    EXPECT_TRUE(result.deletedIDs.contains(second.id)); // known deletions still answered
}

TEST_F(CloudHistoryPassTest, AnUploadThatMeetsAnotherComputersRecordKeepsTheirs)
{
    const ClipboardPayload mine = textPayload(QUuid::createUuid(), referenceTime(), "mine");
    const ClipboardPayload theirs = textPayload(mine.id, referenceTime(), "theirs");
    auto sync = makeEnabledSync();
    // Saved elsewhere between the listing and the upload.
    database->beforeAnswer = [&](Op op) {
        if (op == Op::SaveRecord && !database->stored(zone, json::uuidText(mine.id)))
            putLive(theirs);
    };
    const CloudHistorySyncResult result = pass(*sync, {mine});
    EXPECT_EQ(sync->status(), synced);
    // After the conflict, the stored asset is theirs, not the bytes this computer tried to upload.
    EXPECT_EQ(database->storedAsset(zone, json::uuidText(mine.id)), theirs.toJsonBytes());
    EXPECT_TRUE(result.payloads.isEmpty()); // offered here, so not fetched either
    EXPECT_TRUE(assetFiles().isEmpty());
}

TEST_F(CloudHistoryPassTest, AFailedUploadEndsThePassWithItsSentenceAndLeavesNoAssetFile)
{
    auto sync = makeEnabledSync();
    const ClipboardPayload payload = textPayload(QUuid::createUuid(), referenceTime());
    // Error code 25 is expected to produce the storage-full status sentence.
    database->failNext(Op::SaveRecord, CloudError(25, QStringLiteral("quota")));
    pass(*sync, {payload});
    EXPECT_EQ(sync->status(), QStringLiteral("同步文件夹空间不足，请腾出空间后重试"));
    EXPECT_TRUE(assetFiles().isEmpty());

    // No private temporary folder: the upload fails, nothing is written anywhere else.
    temporaryDirectory.clear();
    pass(*sync, {payload});
    EXPECT_EQ(sync->status(),
              QStringLiteral("历史同步失败：没有可用的私有临时文件夹，无法上传历史。"));
    EXPECT_FALSE(database->stored(zone, json::uuidText(payload.id)));

    // A payload that breaks the payload rules is never uploaded.
    temporaryDirectory = assetFolder();
    ClipboardPayload tooMany = textPayload(QUuid::createUuid(), referenceTime());
    // Twenty-one items, one more than the twenty the status text allows, so this payload is
    // refused before upload.
    tooMany.items = QList<ClipboardItem>(21, payload.items.first());
    pass(*sync, {tooMany});
    EXPECT_EQ(sync->status(), QStringLiteral("历史同步失败：每次支持 1–20 项内容。"));
}

TEST_F(CloudHistoryPassTest, TheAssetFileIsPrivateWhileItExists)
{
    auto sync = makeEnabledSync();
    std::optional<QFileDevice::Permissions> seen;
    // Reads the asset file's permissions while the save is being answered, which is the only
    // moment the file exists.
    database->beforeAnswer = [&](Op op) {
        if (op == Op::SaveRecord && !assetFiles().isEmpty())
            seen = QFileInfo(QDir(assetFolder()).filePath(assetFiles().first())).permissions();
    };
    pass(*sync, {textPayload(QUuid::createUuid(), referenceTime())});
    ASSERT_TRUE(seen);
    // None of the group or other read and write bits may be set.
    EXPECT_EQ(*seen & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                       QFileDevice::WriteOther),
              QFileDevice::Permissions{});
    EXPECT_TRUE(assetFiles().isEmpty());
}

// A record that cannot be read is passed over, however new: the records after it still come
// down (one of them takes its room in the window), and the status names its file.
TEST_F(CloudHistoryPassTest, ABadRemoteRecordIsSkippedAndNamedAndTheOthersStillComeDown)
{
    // other supplies a valid payload whose id differs from the record name in the "another id"
    // case.
    const ClipboardPayload other = textPayload(QUuid::createUuid(), referenceTime());
    const ClipboardPayload tooMany = [&] {
        ClipboardPayload payload = textPayload(QUuid::createUuid(), referenceTime());
        payload.items = QList<ClipboardItem>(21, payload.items.first());
        return payload;
    }();
    struct Case {
        const char *name;
        QByteArray asset; // null: no asset at all
        QUuid id;
        QString reason;
    };
    const QString incomplete = QStringLiteral("一项已同步的历史内容不完整");
    const QList<Case> cases{
        {"no asset", QByteArray(), QUuid::createUuid(), incomplete},
        {"another id", other.toJsonBytes(), QUuid::createUuid(),
         QStringLiteral("一项已同步的历史与其名称不符")},
        {"too many items", tooMany.toJsonBytes(), tooMany.id,
         QStringLiteral("每次支持 1–20 项内容。")},
        {"not JSON", QByteArray("{not json"), QUuid::createUuid(),
         QStringLiteral("数据格式不正确，无法读取。")},
        // Over the limit however small its recorded size: refused before it is read.
        {"too large", QByteArray(25'165'825, ' '), QUuid::createUuid(), incomplete},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh state file, asset folder and store, so no record or call count
        // carries over from the previous case.
        CloudHistoryFixture::dir = makeTempDir(); // a fresh state file each time
        QDir(dir->path()).mkpath(QStringLiteral("assets"));
        temporaryDirectory = assetFolder();
        database = std::make_shared<InMemoryCloudDatabase>();
        // The bad record is the newest; thirty good ones follow it.
        for (int i = 0; i < CloudHistorySync::maximumItems; ++i)
            putLive(textPayload(QUuid::createUuid(), referenceTime().addSecs(-i)));
        auto sync = makeEnabledSync();
        // Dated 60 seconds after the good records, so the bad record is the newest. Its recorded
        // size is 100 whatever the asset really holds.
        putRecord(json::uuidText(c.id), referenceTime().addSecs(60), qint64(100),
                  c.asset.isNull() ? std::nullopt : std::optional<QByteArray>(c.asset));
        CloudHistorySyncResult result = pass(*sync, {});
        const QString status = sync->status();
        EXPECT_FALSE(sync->isSyncing());
        EXPECT_EQ(result.payloads.size(), CloudHistorySync::maximumItems);
        EXPECT_FALSE(idsOf(result.payloads).contains(c.id));

        // It stays where it is and is skipped again; nothing else is fetched twice.
        const QList<ClipboardPayload> here = result.payloads;
        const int fetches = database->calls(Op::FetchRecord);
        // Offering the thirty downloaded payloads leaves only the bad record to be fetched, which
        // adds exactly one FetchRecord.
        result = pass(*sync, here);
        EXPECT_EQ(sync->status(), status);
        EXPECT_TRUE(result.payloads.isEmpty());
        EXPECT_EQ(database->calls(Op::FetchRecord), fetches + 1);

        // The status names the asset that holds the payload, or the record's own file when it
        // names none, and says why.
        const std::optional<CloudAsset> asset =
            waitForResult(database->fetchRecord({zone, json::uuidText(c.id)}))
                .asset(QStringLiteral("payload"));
        const QString file = asset ? QFileInfo(asset->filePath).fileName()
                                   : json::uuidText(c.id) + QStringLiteral(".record.json");
        EXPECT_EQ(status, QStringLiteral("同步文件夹中的“WrenmantleHistory/%1”无法读取（%2），已跳过。")
                              .arg(file, c.reason));
    }
}

// Thirty dated records fill the window. The undated one is left out even though its payload is
// five years newer.
TEST_F(CloudHistoryPassTest, RecordsWithoutADateSortLast)
{
    QList<QUuid> dated;
    for (int i = 0; i < 30; ++i) {
        const ClipboardPayload payload =
            textPayload(QUuid::createUuid(), referenceTime().addSecs(i));
        putLive(payload);
        dated.append(payload.id);
    }
    const ClipboardPayload undated = textPayload(QUuid::createUuid(), referenceTime().addYears(5));
    // createdAt is stored as a string, not a date, so the record counts as having no date.
    putRecord(json::uuidText(undated.id), QStringLiteral("tomorrow"), qint64(100),
              undated.toJsonBytes());
    auto sync = makeEnabledSync();
    const QList<QUuid> downloaded = idsOf(pass(*sync, {}).payloads);
    EXPECT_EQ(downloaded.size(), 30);
    EXPECT_FALSE(downloaded.contains(undated.id));
}

TEST_F(CloudHistoryPassTest, TheListingReadsEveryPageSkipsForeignRecordsAndNamesAFailedOne)
{
    // 450 tombstones plus two records that must be ignored: one whose name is not a UUID and one
    // of another record type.
    for (int i = 0; i < 450; ++i)
        putRecord(json::uuidText(QUuid::createUuid()), std::nullopt, qint64(0), std::nullopt, true);
    putRecord(QStringLiteral("not-a-uuid"), std::nullopt, qint64(0), std::nullopt, true);
    putRecord(json::uuidText(QUuid::createUuid()), std::nullopt, qint64(0), std::nullopt, true,
              QStringLiteral("SomethingElse"));
    auto sync = makeEnabledSync();
    const CloudHistorySyncResult result = pass(*sync, {});
    EXPECT_EQ(sync->status(), synced);
    EXPECT_EQ(result.deletedIDs.size(), 450);
    // Reading these 452 records takes three listing requests, so the pass follows every page. Only
    // the 450 tombstones count as deletions.
    EXPECT_EQ(database->calls(Op::FetchZoneChanges), 3);

    // One record that cannot be listed is left out and named; the rest of the zone counts, a
    // live record after it still comes down, and nothing is uploaded over it.
    const ClipboardPayload live = textPayload(QUuid::createUuid(), referenceTime());
    putLive(live);
    const ClipboardPayload mine = textPayload(QUuid::createUuid(), referenceTime().addSecs(5));
    putLive(mine); // there, but not readable in the listing
    // mine's entry comes back from the listing as an error with this message instead of a record.
    database->failInListing(json::uuidText(mine.id),
                            CloudError(1, QStringLiteral("“x.record.json” is broken")));
    const int saves = database->calls(Op::SaveRecord);
    // mine is offered and named in the history ids, yet nothing is saved over its unreadable
    // remote record.
    const CloudHistorySyncResult second = pass(*sync, {mine}, QSet<QUuid>{mine.id});
    EXPECT_EQ(sync->status(), QStringLiteral("历史同步失败：“x.record.json” is broken"));
    EXPECT_EQ(idsOf(second.payloads), QList<QUuid>{live.id});
    EXPECT_EQ(second.deletedIDs.size(), 450);
    EXPECT_EQ(database->calls(Op::SaveRecord), saves);
}

// Three ways a pass becomes stale mid-flight. Each ends with no uploads and isSyncing false, and
// the status comes from whatever made the pass stale.
TEST_F(CloudHistoryPassTest, StalePassesEndQuietlyAndLeaveTheStatusOfWhatMadeThemStale)
{
    const ClipboardPayload payload = textPayload(QUuid::createUuid(), referenceTime());
    auto sync = makeEnabledSync();

    // Switched off while a page is in flight.
    database->beforeAnswer = [&](Op op) {
        if (op == Op::FetchZoneChanges)
            sync->setEnabled(false);
    };
    CloudHistorySyncResult result = pass(*sync, {payload});
    EXPECT_TRUE(result.payloads.isEmpty() && result.deletedIDs.isEmpty());
    EXPECT_EQ(sync->status(), QStringLiteral("历史同步未开启"));
    EXPECT_FALSE(sync->isSyncing());
    EXPECT_EQ(database->calls(Op::SaveRecord), 0);

    // The account notice during the pass.
    sync->setEnabled(true);
    // The account notice arrives during the zone save, and the status becomes the waiting
    // sentence.
    database->beforeAnswer = [&](Op op) {
        if (op == Op::SaveZone)
            Q_EMIT database->accountChanged();
    };
    result = pass(*sync, {payload});
    EXPECT_FALSE(sync->isSyncing());
    EXPECT_EQ(database->calls(Op::SaveRecord), 0);
    EXPECT_EQ(sync->status(), QStringLiteral("同步文件夹已变化，等待重新检查"));

    // The second user-record request names another account.
    int names = 0;
    // names counts only this pass's requests, so the pass asks for the user record name at least
    // twice and fails the second check.
    database->beforeAnswer = [&](Op op) {
        if (op == Op::UserRecordName && ++names == 2)
            database->switchAccount(QStringLiteral("elsewhere"), false);
    };
    result = pass(*sync, {payload});
    EXPECT_TRUE(result.payloads.isEmpty() && result.deletedIDs.isEmpty());
    // The in-progress sentence is left as it was, although the pass has ended.
    EXPECT_EQ(sync->status(), QStringLiteral("正在同步历史…"));
    EXPECT_FALSE(sync->isSyncing());
    EXPECT_EQ(database->calls(Op::SaveRecord), 0);
}

TEST_F(CloudHistoryPassTest, AFailedSaveAtTheEndReturnsNothingAndPausesSync)
{
    putLive(textPayload(QUuid::createUuid(), referenceTime()));
    auto sync = makeEnabledSync();
    // Acts on the first record fetch, after the pass has started but before it saves its state.
    database->beforeAnswer = [&](Op op) {
        if (op != Op::FetchRecord)
            return;
        // A file where the state folder was: every later save fails, also for root.
        QDir(QFileInfo(statePath()).path()).removeRecursively();
        QFile blocker(QFileInfo(statePath()).path());
        blocker.open(QIODevice::WriteOnly);
    };
    // A failed state save discards the whole result and switches sync off.
    const CloudHistorySyncResult result = pass(*sync, {});
    EXPECT_TRUE(result.payloads.isEmpty() && result.deletedIDs.isEmpty());
    EXPECT_EQ(sync->status(), QStringLiteral("无法保存历史同步记录，已暂停同步"));
    EXPECT_FALSE(sync->enabled());
    EXPECT_FALSE(sync->isSyncing());
}

} // namespace
