/*
 * Tests the receiver's ledger: how it is written to and strictly read from JSON, salvage of a
 * cut-off file, rebinding to a pairing, the caps on ids and clips, keeping one history entry per
 * id, the file writer's refusal to store what the reader would refuse, and HistoryOrder's
 * newest-first comparison. The helpers build a fixed instant T, UUIDs from literal text, a sample
 * clip, a pairing with a chosen channel and relay, and a ledger with every progress field set.
 * Most tests are tables of cases, and SCOPED_TRACE makes each failure name its case.
 */
#include "core/apperror.h"
#include "core/jsoncoding.h"
#include "core/pairingconfiguration.h"
#include "receiver/historyorder.h"
#include "receiver/ledgerfilewriter.h"
#include "receiver/receiverledger.h"
#include "support/testhelpers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <gtest/gtest.h>

using namespace wm;

namespace {

// A fixed UTC instant, so that dates compare exactly and survive the round trip through the
// reference-date encoding.
const QDateTime T = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

QUuid uuid(const char *text)
{
    // The optional is dereferenced directly, so callers pass only well-formed UUID text.
    return *json::uuidFromText(QString::fromLatin1(text));
}

ReceivedClip clip(const QUuid &id, const QDateTime &createdAt = T)
{
    // Fills every field the reader requires; removing one, such as title in the reader test, makes
    // the read fail. An empty payloadURL is how the writer test makes a row the reader refuses.
    ReceivedClip row;
    row.id = id;
    row.createdAt = createdAt;
    row.sourceDevice = QStringLiteral("Phone");
    row.title = QStringLiteral("hello");
    row.itemCount = 1;
    row.payloadURL = QUrl::fromLocalFile(QStringLiteral("/tmp/x/payload.json"));
    return row;
}

PairingConfiguration pairing(const QString &channel, std::optional<QUrl> relay)
{
    // Channel and service name are overwritten with the same text, so each test chooses the
    // channel that bind compares.
    PairingConfiguration configuration =
        PairingConfiguration::makeNew(QStringLiteral("Desk"), std::move(relay));
    configuration.channelID = channel;
    configuration.serviceName = channel;
    return configuration;
}

ReceiverLedger progressed(const QString &channel, const std::optional<QString> &origin)
{
    // Sets every progress field, using one id and cursor 42, so the bind test can see exactly
    // which fields are reset.
    ReceiverLedger ledger;
    ledger.channelID = channel;
    ledger.relayOrigin = origin;
    ledger.processedIDs = {uuid("11111111-1111-4111-8111-111111111111")};
    ledger.latestCreatedAt = T;
    ledger.latestID = uuid("11111111-1111-4111-8111-111111111111");
    ledger.relayCursor = 42;
    ledger.clips = {clip(uuid("11111111-1111-4111-8111-111111111111"))};
    ledger.savedIDs = {uuid("11111111-1111-4111-8111-111111111111")};
    // cacheLeases is optional; giving it a value lets the round trip and bind tests tell a kept
    // map apart from an absent one.
    ledger.cacheLeases = QHash<QUuid, QDateTime>{{ledger.clips[0].id, T}};
    return ledger;
}

} // namespace

TEST(ReceiverLedger, EmptyLedgerWritesOnlyTheRequiredKeys)
{
    // Unset optionals and an empty deletion set are left out. QJsonObject::keys returns keys in
    // sorted order, so the comparison does not depend on the order of writing.
    const QJsonObject object = QJsonDocument::fromJson(ReceiverLedger().toJsonBytes()).object();
    EXPECT_EQ(object.keys(), (QStringList{"clips", "processedIDs", "relayCursor", "savedIDs"}));
}

TEST(ReceiverLedger, RoundTripKeepsEveryFieldAndWritesLeasesAsAnObject)
{
    ReceiverLedger ledger = progressed(QStringLiteral("abc"), QStringLiteral("https://relay.test"));
    // Sets the fields that progressed leaves unset, so that every optional key is written.
    ledger.cacheEvictedIDs = QSet<QUuid>{uuid("22222222-2222-4222-8222-222222222222")};
    ledger.cacheMigrationProtectionUntil = T.addDays(1);
    // Inserted out of text order, to show that the writer sorts them.
    ledger.cloudDeletedIDs = {uuid("44444444-4444-4444-8444-444444444444"),
                              uuid("33333333-3333-4333-8333-333333333333")};

    const QByteArray bytes = ledger.toJsonBytes();
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    // Leases are written as an object keyed by the clip's UUID text, not as an array of pairs.
    EXPECT_EQ(object.value("cacheLeases").toObject().keys(),
              QStringList{"11111111-1111-4111-8111-111111111111"});
    // Dates are written as seconds from json's reference date. The lease case below reads 0.5 as
    // 978307200500 ms since the Unix epoch.
    EXPECT_EQ(object.value("latestCreatedAt").toDouble(), json::dateToReference(T));
    // Sorted, so that the same sets always give the same bytes (and a skipped write).
    EXPECT_EQ(object.value("cloudDeletedIDs").toArray(),
              (QJsonArray{"33333333-3333-4333-8333-333333333333",
                          "44444444-4444-4444-8444-444444444444"}));

    // Reading the same bytes must give back every field set above.
    const ReceiverLedger back = ReceiverLedger::fromJsonBytes(bytes);
    EXPECT_EQ(back.channelID, ledger.channelID);
    EXPECT_EQ(back.relayOrigin, ledger.relayOrigin);
    EXPECT_EQ(back.processedIDs, ledger.processedIDs);
    EXPECT_EQ(back.cloudDeletedIDs, ledger.cloudDeletedIDs);
    EXPECT_EQ(back.latestCreatedAt, ledger.latestCreatedAt);
    EXPECT_EQ(back.latestID, ledger.latestID);
    EXPECT_EQ(back.relayCursor, 42);
    ASSERT_EQ(back.clips.size(), 1);
    EXPECT_EQ(back.clips[0].id, ledger.clips[0].id);
    EXPECT_EQ(back.savedIDs, ledger.savedIDs);
    EXPECT_EQ(back.cacheEvictedIDs, ledger.cacheEvictedIDs);
    EXPECT_EQ(back.cacheLeases, ledger.cacheLeases);
    EXPECT_EQ(back.cacheMigrationProtectionUntil, ledger.cacheMigrationProtectionUntil);
}

TEST(ReceiverLedger, ReaderRefusesMissingRequiredKeysAndWrongTypes)
{
    // The smallest object the reader accepts; each case changes its own copy.
    const QJsonObject complete = ReceiverLedger().toJson();
    const QString lease = QStringLiteral("11111111-1111-4111-8111-111111111111");
    // The error text, or nullptr where the ledger reads; the same from the decoded object and
    // from the bytes.
    struct Case {
        const char *name;
        std::function<void(QJsonObject &)> change;
        const char *error;
    };
    const Case cases[] = {
        {"complete", [](QJsonObject &) {}, nullptr},
        {"no savedIDs", [](QJsonObject &o) { o.remove("savedIDs"); }, "\"savedIDs\": missing"},
        {"no processedIDs", [](QJsonObject &o) { o.remove("processedIDs"); },
         "\"processedIDs\": missing"},
        {"no relayCursor", [](QJsonObject &o) { o.remove("relayCursor"); },
         "\"relayCursor\": missing"},
        {"no clips", [](QJsonObject &o) { o.remove("clips"); }, "\"clips\": missing"},
        {"cursor as text", [](QJsonObject &o) { o["relayCursor"] = "1"; },
         "\"relayCursor\": expected a number, found a string"},
        {"id not a UUID", [](QJsonObject &o) { o["processedIDs"] = QJsonArray{"nope"}; },
         "\"processedIDs\" holds a value that is not a UUID"},
        {"id not text", [](QJsonObject &o) { o["savedIDs"] = QJsonArray{1}; },
         "\"savedIDs\" holds a value that is not a UUID"},
        {"deletions not an array", [](QJsonObject &o) { o["cloudDeletedIDs"] = "x"; },
         "\"cloudDeletedIDs\" is not an array"},
        {"deletion not a UUID", [](QJsonObject &o) { o["cloudDeletedIDs"] = QJsonArray{"nope"}; },
         "\"cloudDeletedIDs\" holds a value that is not a UUID"},
        {"evictions not an array", [](QJsonObject &o) { o["cacheEvictedIDs"] = QJsonObject{}; },
         "\"cacheEvictedIDs\" is not an array"},
        {"leases not an object", [](QJsonObject &o) { o["cacheLeases"] = QJsonArray{}; },
         "\"cacheLeases\" is not an object"},
        {"lease not a date",
         [&lease](QJsonObject &o) {
             // The key is valid, but the value is text instead of a number.
             o["cacheLeases"] = QJsonObject{{lease, "x"}};
         },
         "\"cacheLeases\" holds a bad entry"},
        {"lease not keyed by a UUID",
         [](QJsonObject &o) {
             // A key that is not UUID text gives the same message as a bad value, so the message
             // does not tell the two apart.
             o["cacheLeases"] = QJsonObject{{"clip", 1.5}};
         },
         "\"cacheLeases\" holds a bad entry"},
        {"clip not an object", [](QJsonObject &o) { o["clips"] = QJsonArray{1}; },
         "\"clips\" holds a value that is not an object"},
        {"clip without a title",
         [](QJsonObject &o) {
             // The error for a bad row names only the row's own key ("title"), not the path
             // through "clips".
             QJsonObject row = clip(uuid("22222222-2222-4222-8222-222222222222")).toJson();
             row.remove("title");
             o["clips"] = QJsonArray{row};
         },
         "\"title\": missing"},
        {"date out of range", [](QJsonObject &o) { o["latestCreatedAt"] = 1e300; },
         "\"latestCreatedAt\": date out of range"},
        {"null optionals read as absent",
         [](QJsonObject &o) {
             // Null in an optional key reads as if the key were absent, not as a type error.
             o["channelID"] = QJsonValue::Null;
             o["cacheLeases"] = QJsonValue::Null;
             o["cloudDeletedIDs"] = QJsonValue::Null;
         },
         nullptr},
        {"unknown key ignored", [](QJsonObject &o) { o["future"] = 1; }, nullptr},
    };
    // Each case goes through both entry points, and both must give the same message. The bytes
    // come from json::encode of the same changed object.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject object = complete;
        c.change(object);
        // The object reader and the byte reader are wrapped alike, so one check covers both.
        for (const auto &read : std::initializer_list<std::function<void()>>{
                 [&] { ReceiverLedger::fromJson(object); },
                 [&] { ReceiverLedger::fromJsonBytes(json::encode(object)); }}) {
            try {
                read();
                // A successful read where an error was expected fails the case. A throw where
                // nullptr was expected fails too, because EXPECT_STREQ against nullptr fails for
                // any message text.
                if (c.error)
                    ADD_FAILURE() << "read, expected: " << c.error;
            } catch (const json::DecodingError &error) {
                EXPECT_STREQ(error.what(), c.error);
            }
        }
    }
    // A lease reads as its date.
    QJsonObject leased = complete;
    // 0.5 seconds after the reference date, so the millisecond part of the result checks the
    // fraction.
    leased["cacheLeases"] = QJsonObject{{lease, 0.5}};
    EXPECT_EQ(ReceiverLedger::fromJsonBytes(json::encode(leased)).cacheLeases,
              (QHash<QUuid, QDateTime>{{uuid("11111111-1111-4111-8111-111111111111"),
                                        QDateTime::fromMSecsSinceEpoch(978307200500, Qt::UTC)}}));
    // A present but empty lease map is not the same as none.
    QJsonObject withEmptyLeases = complete;
    withEmptyLeases["cacheLeases"] = QJsonObject{};
    // An empty object reads as a present, empty map, while a missing key reads as nullopt, as the
    // next line shows.
    EXPECT_TRUE(ReceiverLedger::fromJson(withEmptyLeases).cacheLeases.has_value());
    EXPECT_FALSE(ReceiverLedger::fromJson(complete).cacheLeases.has_value());
}

// Files stay readable both ways: a file written before the deletions had their own key reads
// with none, and a file that has the key still holds every key an older reader requires, the
// deletions apart (an older reader ignores keys it does not know).
TEST(ReceiverLedger, DeletionsThroughHistorySyncKeepAKeyOfTheirOwn)
{
    // No relay origin, so the written bytes depend only on the progress fields.
    ReceiverLedger ledger = progressed(QStringLiteral("abc"), std::nullopt);
    const QByteArray before = ledger.toJsonBytes();
    // An empty deletion set writes no key, so the bytes match what a file from before the key
    // would hold.
    EXPECT_FALSE(before.contains("cloudDeletedIDs"));
    EXPECT_TRUE(ReceiverLedger::fromJsonBytes(before).cloudDeletedIDs.isEmpty());

    const QUuid deleted = uuid("55555555-5555-4555-8555-555555555555");
    ledger.cloudDeletedIDs = {deleted};
    QJsonObject object = ledger.toJson();
    EXPECT_EQ(object.value("processedIDs").toArray(),
              QJsonArray{"11111111-1111-4111-8111-111111111111"});
    // Once the deletions key is removed, the bytes equal the earlier write: adding deletions
    // changes no other key, processedIDs included.
    object.remove("cloudDeletedIDs");
    EXPECT_EQ(json::encode(object), before);

    // A file cut short just after the deletion still gives it back.
    const QByteArray bytes = ledger.toJsonBytes();
    // indexOf finds the start of the deleted id's text. Its 36 characters plus the closing quote
    // make 37, so the cut ends just after that string.
    const QByteArray cut = bytes.left(bytes.indexOf("55555555") + 37);
    EXPECT_THROW(ReceiverLedger::fromJsonBytes(cut), json::DecodingError);
    // salvage still recovers the deletion from bytes that fromJsonBytes refuses.
    EXPECT_EQ(ReceiverLedger::salvage(cut).cloudDeletedIDs, QSet<QUuid>{deleted});
}

TEST(ReceiverLedger, DeletionsThroughHistorySyncAreWrittenInTheOrderOfTheirText)
{
    // QUuid's own order puts the variant first: the second id sorts before the first there.
    ReceiverLedger ledger = progressed(QStringLiteral("abc"), std::nullopt);
    ledger.cloudDeletedIDs = {uuid("00000000-0000-4000-c000-000000000001"),
                              uuid("10000000-0000-4000-0000-000000000002"),
                              uuid("0f000000-0000-4000-8000-000000000003")};
    // Written in upper case and sorted as text: "00…" comes before "0F…", which comes before
    // "10…".
    EXPECT_EQ(
        ledger.toJson().value("cloudDeletedIDs").toArray(),
        (QJsonArray{"00000000-0000-4000-C000-000000000001", "0F000000-0000-4000-8000-000000000003",
                    "10000000-0000-4000-0000-000000000002"}));
}

// What a start would refuse to read is never written: the file keeps the ledger it holds, and
// the write fails as any failed write does.
TEST(LedgerFileWriter, NeverWritesWhatTheNextStartWouldRefuse)
{
    const struct {
        const char *what;
        std::function<void(ReceivedClip &)> spoil;
    } cases[] = {
        // Rows made by the program are bounded; this one stands for anything that outgrows the
        // read limit.
        {"larger than the read limit",
         [](ReceivedClip &row) {
             // A title this many characters long makes the encoded file too big to read back on
             // its own.
             row.title = QString(ReceiverLedger::maximumFileBytes, QLatin1Char('x'));
         }},
        {"a row the reader refuses", [](ReceivedClip &row) { row.payloadURL = QUrl(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto dir = test::makeTempDir();
        LedgerFileWriter writer(dir->path());
        ReceiverLedger ledger = progressed(QStringLiteral("c1"), std::nullopt);
        // The first write sets the baseline bytes and brings the count of completed writes to one.
        ASSERT_TRUE(writer.write(ledger));
        QFile file(writer.path());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();

        ReceivedClip row = clip(QUuid::createUuid(), T.addSecs(1));
        c.spoil(row);
        // Inserting accepts the spoiled row; only write refuses it.
        ledger.insertClipAtFront(row);
        EXPECT_THROW(writer.write(ledger), AppError);

        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before);
        // Hidden files are counted too, so a temporary file left behind by the refused write would
        // show up here.
        EXPECT_EQ(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
        // The refused write is not counted as a completed write.
        EXPECT_EQ(writer.writesDone(), 1);
    }
}

TEST(ReceiverLedger, BindingForgetsOnlyWhatBelongsToTheOldChannelOrRelay)
{
    const QString channel = QStringLiteral("5b7c1f6e-6c1d-4a43-9f0c-1c1e3f1a0b11");
    const QUrl relayA(QStringLiteral("https://a.relay.test"));
    const QUrl relayB(QStringLiteral("https://b.relay.test"));
    struct Case {
        const char *name;
        std::optional<QString> ledgerOrigin;
        QString pairingChannel;
        std::optional<QUrl> pairingRelay;
        bool progressKept; // processed ids and latest markers
        // Whether relayCursor stays at 42; when it is not kept it is reset to 0.
        bool cursorKept;
    };
    const Case cases[] = {
        {"another channel", relayA.toString(), QStringLiteral("other"), relayA, false, false},
        {"same channel and relay", relayA.toString(), channel, relayA, true, true},
        {"same channel, neither has a relay", std::nullopt, channel, std::nullopt, true, true},
        {"relay changed", relayA.toString(), channel, relayB, true, false},
        {"relay removed", relayA.toString(), channel, std::nullopt, true, false},
        {"relay added", std::nullopt, channel, relayA, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReceiverLedger ledger = progressed(channel, c.ledgerOrigin);
        const ReceiverLedger before = ledger;
        // bind takes the pairing's channel and its relay's text as the ledger's relay origin.
        ledger.bind(pairing(c.pairingChannel, c.pairingRelay));

        EXPECT_EQ(ledger.channelID, c.pairingChannel);
        EXPECT_EQ(ledger.relayOrigin, c.pairingRelay
                                          ? std::optional<QString>(c.pairingRelay->toString())
                                          : std::nullopt);
        EXPECT_EQ(ledger.processedIDs.isEmpty(), !c.progressKept);
        EXPECT_EQ(ledger.latestCreatedAt.has_value(), c.progressKept);
        EXPECT_EQ(ledger.latestID.has_value(), c.progressKept);
        // A channel change resets progress and the cursor. Any relay change, including adding or
        // removing one, resets only the cursor.
        EXPECT_EQ(ledger.relayCursor, c.cursorKept ? 42 : 0);
        // History, favourites and leases never change.
        EXPECT_EQ(ledger.clips.size(), before.clips.size());
        EXPECT_EQ(ledger.savedIDs, before.savedIDs);
        EXPECT_EQ(ledger.cacheLeases, before.cacheLeases);
    }
}

TEST(ReceiverLedger, WritersKeepTheNewest300ClipsAnd3000Ids)
{
    ReceiverLedger ledger;
    QList<QUuid> ids;
    // 3001 ids, one over the cap. The oldest is dropped from the front, so ids[1] becomes the
    // first.
    for (int i = 0; i < 3001; ++i) {
        ids.append(QUuid::createUuid());
        ledger.appendProcessedID(ids.last());
    }
    ASSERT_EQ(ledger.processedIDs.size(), 3000);
    EXPECT_EQ(ledger.processedIDs.first(), ids[1]); // the oldest went
    EXPECT_EQ(ledger.processedIDs.last(), ids.last());

    // Uses the first 301 ids again. Each clip goes to the front, so the cap of 300 drops the
    // oldest insert from the back.
    for (int i = 0; i < 301; ++i)
        ledger.insertClipAtFront(clip(ids[i]));
    ASSERT_EQ(ledger.clips.size(), 300);
    EXPECT_EQ(ledger.clips.first().id, ids[300]); // newest in front
    EXPECT_EQ(ledger.clips.last().id, ids[1]);    // the first one inserted dropped out
}

// An id is in the history once, whichever way a clip comes in again: in front or at its date,
// the earlier entry of that id goes.
TEST(ReceiverLedger, InsertingAClipAgainKeepsOneEntryOfItsID)
{
    const QUuid a = uuid("AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA");
    const QUuid b = uuid("BBBBBBBB-BBBB-4BBB-8BBB-BBBBBBBBBBBB");
    const QUuid c = uuid("CCCCCCCC-CCCC-4CCC-8CCC-CCCCCCCCCCCC");
    const auto idsOf = [](const ReceiverLedger &ledger) {
        QList<QUuid> ids;
        for (const ReceivedClip &row : ledger.clips)
            ids.append(row.id);
        return ids;
    };
    ReceiverLedger ledger;
    // Newest first by date: c at T+2, b at T+1, a at T.
    ledger.clips = {clip(c, T.addSecs(2)), clip(b, T.addSecs(1)), clip(a, T)};

    // At the front, whatever its date: the old b goes, giving {b, c, a}.
    ledger.insertClipAtFront(clip(b, T.addSecs(1)));
    EXPECT_EQ(idsOf(ledger), (QList<QUuid>{b, c, a}));
    // Placed by date, T+1 falls between c and a; the front b is removed, giving {c, b, a}.
    ledger.insertClipAtDate(clip(b, T.addSecs(1)));
    EXPECT_EQ(idsOf(ledger), (QList<QUuid>{c, b, a}));
    // Inserting a again at its own date replaces it in place, so the order stays the same.
    ledger.insertClipAtDate(clip(a, T));
    EXPECT_EQ(idsOf(ledger), (QList<QUuid>{c, b, a}));
    EXPECT_TRUE(ledger.listsClip(a));
    EXPECT_FALSE(ledger.listsClip(QUuid::createUuid()));
}

// A file that lists a clip id twice (as crashes could leave one) is read with the first entry
// only; the rest of the history and its order stay.
TEST(ReceiverLedger, ReaderKeepsOneEntryOfAClipListedTwice)
{
    const QUuid a = uuid("AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA");
    const QUuid b = uuid("BBBBBBBB-BBBB-4BBB-8BBB-BBBBBBBBBBBB");
    ReceiverLedger written;
    // Entries at index 2 (a) and 3 (b at T) repeat earlier ids and are dropped.
    written.clips = {clip(a, T.addSecs(2)), clip(b, T.addSecs(1)), clip(a, T.addSecs(2)),
                     clip(b, T)};
    const ReceiverLedger read = ReceiverLedger::fromJsonBytes(written.toJsonBytes());
    ASSERT_EQ(read.clips.size(), 2);
    EXPECT_EQ(read.clips[0].id, a);
    EXPECT_EQ(read.clips[1].id, b);
    // The first b entry, dated T+1, is kept, not the later one dated T.
    EXPECT_EQ(read.clips[1].createdAt, T.addSecs(1));
}

TEST(HistoryOrder, NewerByDateThenByIdentifierText)
{
    // Ids that differ in their first or last hex digit, so ties on date test the comparison of id
    // text.
    const QUuid zero = uuid("0AAAAAAA-0000-4000-8000-000000000000");
    const QUuid f = uuid("FAAAAAAA-0000-4000-8000-000000000000");
    const QUuid last1 = uuid("6F000000-0000-4000-8000-000000000001");
    const QUuid last9 = uuid("6F000000-0000-4000-8000-000000000009");
    const QUuid digit = uuid("9F000000-0000-4000-8000-000000000000");
    const QUuid letter = uuid("AF000000-0000-4000-8000-000000000000");
    struct Case {
        const char *name;
        QDateTime aDate;
        QUuid a;
        QDateTime bDate;
        QUuid b;
        bool aNewer;
    };
    const Case cases[] = {
        {"same date, F beats 0", T, f, T, zero, true},
        {"same date, 0 loses to F", T, zero, T, f, false},
        {"only the last character differs", T, last9, T, last1, true},
        {"digits sort before letters", T, letter, T, digit, true},
        {"itself", T, f, T, f, false},
        {"a later date wins whatever the id", T.addSecs(1), zero, T, f, true},
        {"an earlier date loses whatever the id", T.addSecs(-1), f, T, zero, false},
        {"a millisecond counts", T.addMSecs(1), zero, T, f, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // On equal dates the greater id text is newer, and in text order digits come before
        // letters. An id is never newer than itself.
        EXPECT_EQ(HistoryOrder::isNewer(c.aDate, c.a, c.bDate, c.b), c.aNewer);
    }
    // With no latest entry recorded, any clip counts as newer.
    EXPECT_TRUE(HistoryOrder::isNewerThanLatest(T, zero, std::nullopt, std::nullopt));
    // With a latest date but no latest id, a clip on that same date counts as newer.
    EXPECT_TRUE(HistoryOrder::isNewerThanLatest(T, zero, T, std::nullopt));
}

TEST(HistoryOrder, SortIsNewestFirstAndStable)
{
    const QUuid a = uuid("AAAAAAAA-0000-4000-8000-000000000000");
    const QUuid b = uuid("BBBBBBBB-0000-4000-8000-000000000000");
    // Entries 0 and 3 share an id and a date; only their titles tell them apart after sorting.
    QList<ReceivedClip> clips = {clip(a, T), clip(b, T), clip(a, T.addSecs(5)), clip(a, T)};
    clips[3].title = QStringLiteral("second copy");
    // T+5 comes first. Among the clips dated T, b beats a on id text, and the two a entries keep
    // their original order.
    HistoryOrder::sortNewestFirst(clips);
    EXPECT_EQ(clips[0].createdAt, T.addSecs(5));
    EXPECT_EQ(clips[1].id, b);
    EXPECT_EQ(clips[2].title, QStringLiteral("hello")); // equal entries keep their order
    EXPECT_EQ(clips[3].title, QStringLiteral("second copy"));
}
