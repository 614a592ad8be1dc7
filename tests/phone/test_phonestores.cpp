/*
 * Exercises the phone's three file-backed stores, each against a fresh temporary folder per test.
 * The stores are clipboard history, kept as one JSON file per clip; the encrypted outbox, keyed by
 * channel and clip id; and a single last-failure record. Every test in the fixture forces the
 * preferred language to zh-CN so that AppError texts can be compared with tr8 strings, and clears
 * the override afterwards. Refusals are checked by message through appErrorMessageOf, and file
 * effects by looking straight into the folders.
 */
#include "core/cryptoenvelope.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"
#include "phone/actionfailurestore.h"
#include "phone/encryptedoutbox.h"
#include "phone/historystore.h"
#include "phonetesthelpers.h"
#include "support/testhelpers.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;

namespace {

class PhoneStores : public ::testing::Test {
protected:
    // Forcing zh-CN makes the translated error texts match the expectations; TearDown puts the
    // system choice back so later tests are unaffected.
    void SetUp() override { L10n::setPreferredLanguagesOverride(QStringList{"zh-CN"}); }
    void TearDown() override { L10n::setPreferredLanguagesOverride(std::nullopt); }

    // Created when the fixture is constructed, so each test gets its own directory; folder() is
    // the base path that every store call takes.
    std::unique_ptr<QTemporaryDir> base = makeTempDir();
    QString folder() const { return base->path(); }
};

} // namespace

TEST_F(PhoneStores, HistoryLoadsNewestFirstAndSkipsWhatDoesNotDecode)
{
    // A base with no History folder yields an empty list rather than an error.
    EXPECT_TRUE(HistoryStore::load(folder()).isEmpty()); // no "History" folder yet

    ClipboardPayload older = textClip("older");
    // Moving older back by 60 seconds gives the two clips a definite order that does not depend on
    // how fast they were created.
    older.createdAt = older.createdAt.addSecs(-60);
    const ClipboardPayload newer = textClip("newer");
    // Saved in the other order: load sorts by createdAt, not by file date.
    HistoryStore::save(newer, folder());
    HistoryStore::save(older, folder());
    // The name has the shape of a clip file (fresh UUID plus .json), but the content is broken
    // JSON, so load must skip it instead of failing the whole list.
    QFile damaged(HistoryStore::directory(folder()) + "/" + json::uuidText(QUuid::createUuid()) +
                  ".json");
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{not json");
    damaged.close();

    const QList<ClipboardPayload> loaded = HistoryStore::load(folder());
    // Only the two valid clips come back, newer first, even though older was written last.
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded[0], newer);
    EXPECT_EQ(loaded[1], older);
    // A clip's file name is its id in uuidText form plus ".json".
    EXPECT_TRUE(QFile::exists(HistoryStore::directory(folder()) + "/" + json::uuidText(newer.id) +
                              ".json"));
}

TEST_F(PhoneStores, HistoryRefusesAnInvalidClipBeforeWriting)
{
    ClipboardPayload empty = textClip("x");
    // With no items the clip breaks the 1–20 item rule, so save must refuse it.
    empty.items.clear();
    EXPECT_EQ(appErrorMessageOf([&] { HistoryStore::save(empty, folder()); }),
              tr8("每次支持 1–20 项内容。"));
    // Validation runs before the History directory is created, so a refused save leaves nothing on
    // disk.
    EXPECT_FALSE(QFileInfo::exists(HistoryStore::directory(folder())));
}

TEST_F(PhoneStores, HistoryDeleteIgnoresMissingFilesAndReportsTheFirstRealFailure)
{
    const ClipboardPayload kept = textClip("kept");
    const ClipboardPayload gone = textClip("gone");
    HistoryStore::save(kept, folder());
    HistoryStore::save(gone, folder());
    // A folder named like a clip file cannot be unlinked.
    const QUuid stuck = QUuid::createUuid();
    const QString stuckPath =
        HistoryStore::directory(folder()) + "/" + json::uuidText(stuck) + ".json";
    // mkpath makes stuckPath a directory holding "inner", so removing it as a file fails while its
    // name still matches a clip id.
    ASSERT_TRUE(QDir().mkpath(stuckPath + "/inner"));

    // Deleting an id that has no file is not an error.
    EXPECT_NO_THROW(HistoryStore::deleteIDs({QUuid::createUuid()}, folder()));
    // stuck is listed first, so its failure is the one reported, and gone.id after it is still
    // processed.
    const QString failure = appErrorMessageOf([&] {
        HistoryStore::deleteIDs({stuck, gone.id}, folder());
    });
    EXPECT_TRUE(failure.startsWith(u"无法删除文件“" + json::uuidText(stuck)))
        << failure.toStdString();
    // The failure did not stop the other id.
    const QList<ClipboardPayload> left = HistoryStore::load(folder());
    // The stuck directory does not load as a clip, so only kept remains.
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].id, kept.id);
}

TEST_F(PhoneStores, OutboxStoresOnePacketPerClipAndRefusesAChangedClipWithTheSameId)
{
    // No relay URL is given; the generated channelID names the outbox subfolder.
    const PairingConfiguration pairing = PairingConfiguration::makeNew("Desk", std::nullopt);
    const ClipboardPayload clip = textClip("hello");

    const QByteArray first = EncryptedOutbox::enqueue(clip, pairing, folder());
    const QByteArray again = EncryptedOutbox::enqueue(clip, pairing, folder());
    EXPECT_EQ(again, first); // the stored packet, not a second sealing
    const QString dir = EncryptedOutbox::directoryURL(pairing, folder());
    EXPECT_EQ(dir, folder() + "/Outbox/" + pairing.channelID);
    // One packet per clip: a single "<uuid>.encrypted" file in the channel folder after two
    // enqueues.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files),
              QStringList{json::uuidText(clip.id) + ".encrypted"});
    // The stored packet opens with the same pairing into a clip equal to the original.
    EXPECT_EQ(CryptoEnvelope::open(first, pairing), clip);

    // Same id with different content counts as a duplicate id and is refused, not overwritten.
    ClipboardPayload changed = clip;
    changed.items[0].data = "changed";
    EXPECT_EQ(appErrorMessageOf([&] { EncryptedOutbox::enqueue(changed, pairing, folder()); }),
              tr8("重复的内容标识。"));
}

TEST_F(PhoneStores, OutboxNeverMakesAFolderForAChannelThatIsNotAUuid)
{
    PairingConfiguration forged = PairingConfiguration::makeNew("Desk", std::nullopt);
    // Traced through the path, Outbox/../../escaped under folder() would end at
    // folder()/../escaped, so enqueue must reject a non-UUID channel before building any path from
    // it.
    forged.channelID = "../../escaped";
    forged.serviceName = forged.channelID;
    EXPECT_EQ(appErrorMessageOf([&] { EncryptedOutbox::enqueue(textClip("x"), forged, folder()); }),
              tr8("配对信息无效。"));
    // Not even the Outbox folder is created.
    EXPECT_TRUE(QDir(folder()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    // The location the ../ path would have reached is also untouched.
    EXPECT_FALSE(QFileInfo::exists(QDir(folder()).filePath("../escaped")));
}

TEST_F(PhoneStores, FailureMessageIsCutToFiveHundredCharacters)
{
    // 600 user-perceived characters, each two UTF-16 units and a combining mark.
    QString message;
    // Each iteration adds three UTF-16 units, so message is 1,800 units long; keeping 500 such
    // characters means the first 1,500 units, which is exactly left(500 * 3).
    for (int i = 0; i < 600; ++i)
        message += QString::fromUtf8("👍\u0301");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // record takes the timestamp as a parameter, so the tests can choose ages when they read it
    // back.
    ActionFailureStore::record(message, folder(), now);

    QFile file(ActionFailureStore::filePath(folder()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Decoding the file back checks the stored form, not only what record was given.
    const auto stored = ActionFailureStore::Failure::fromJsonBytes(file.readAll());
    EXPECT_EQ(stored.message, message.left(500 * 3));
}

TEST_F(PhoneStores, FailureNoticeIsHandedOutOnceWhileFresh)
{
    const QDateTime recorded = QDateTime::currentDateTimeUtc();
    // ageSeconds is how long after recording takeMessage is called; fileStays is whether the
    // record file still exists afterwards.
    struct Case {
        const char *name;
        qint64 ageSeconds;
        qint64 fileBytes; // 0: the record as written
        bool noticed;
        bool fileStays;
    };
    // Boundaries traced: 86,399 s is still fresh and 86,400 s (a full day) is not; a file of 8,192
    // bytes is still read and removed, while 8,193 bytes is left in place.
    const Case cases[] = {
        {"fresh record", 10, 0, true, false},
        {"just under a day", 86'399, 0, true, false},
        {"a day old", 86'400, 0, false, false},
        {"8,192 bytes is read", 10, 8192, false, false}, // padded, so it no longer decodes
        {"one byte more stays untouched", 10, 8193, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ActionFailureStore::record("网络不可用。", folder(), recorded);
        const QString path = ActionFailureStore::filePath(folder());
        // When fileBytes is non-zero, makeFiller makes the record file that many bytes long before
        // it is taken.
        if (c.fileBytes)
            makeFiller(path, c.fileBytes, 0);

        const auto notice =
            ActionFailureStore::takeMessage(folder(), recorded.addSecs(c.ageSeconds));
        if (c.noticed) {
            ASSERT_TRUE(notice.has_value());
            EXPECT_EQ(*notice,
                      QString::fromUtf8("上次“复制到 Wrenmantle”未能确认发送完成：\n网络不可用。"));
            // Handed out only once: a second take at the recording time finds nothing, because the
            // first take removed the file.
            EXPECT_FALSE(ActionFailureStore::takeMessage(folder(), recorded).has_value());
        } else {
            EXPECT_FALSE(notice.has_value());
        }
        // Except for the oversized file, takeMessage removes the record whether or not it produced
        // a notice.
        EXPECT_EQ(QFile::exists(path), c.fileStays);
        // Each case then starts again from a newly recorded file.
        QFile::remove(path);
    }
}

// No fixture is needed here, because decoding uses no folder and no language setting.
TEST(PhoneFailureRecord, ReadsTheDateAndMessageOrNamesTheFault)
{
    struct Case {
        QByteArray bytes;
        const char *expected; // "milliseconds message", or the error text
    };
    // createdAt counts seconds from a reference instant 978,307,200,000 ms after the Unix epoch,
    // so 0.25 gives …250 and -1 gives 978,307,199,000. Key order and extra keys do not matter. A
    // quoted number, an out-of-range value, a null or non-string message, and truncated JSON each
    // throw DecodingError naming the key or the JSON fault.
    const Case cases[] = {
        {R"({"createdAt":0.25,"message":"断开"})", "978307200250 断开"},
        {R"({"message":"m","createdAt":-1,"extra":[]})", "978307199000 m"},
        {R"({"createdAt":"0","message":"m"})", "\"createdAt\": expected a number, found a string"},
        {R"({"createdAt":1e300,"message":"m"})", "\"createdAt\": date out of range"},
        {R"({"createdAt":0,"message":null})", "\"message\": missing"},
        {R"({"createdAt":0,"message":["m"]})", "\"message\": expected a string, found an array"},
        {R"({"createdAt":0,)", "not valid JSON: unterminated object"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes.constData());
        std::string verdict;
        // Both branches reduce the outcome to one string, so successes and errors are compared in
        // the same way.
        try {
            const auto failure = ActionFailureStore::Failure::fromJsonBytes(c.bytes);
            verdict = std::to_string(failure.createdAt.toMSecsSinceEpoch()) + " " +
                      failure.message.toStdString();
        } catch (const json::DecodingError &error) {
            verdict = error.what();
        }
        EXPECT_EQ(verdict, c.expected);
    }
}
