/*
 * Exercises DeviceInboxOutbox, the on-disk queue of sealed device messages for one pairing.
 * enqueue seals a message into <directory>/<UUID>.encrypted, entries() lists what waits, packet()
 * reads one back with checks, and markSent writes the receipt to receipts.json before moving the
 * packet into Sent/. The tests cover the folder layout and its permissions, repeated ids, foreign
 * items, carrying a queue over to a changed pairing, ordering, the byte and receipt limits, broken
 * receipt lists and how long Sent/ keeps packets. Looping tests replace m_temp for each case, and
 * tests move m_now by hand to control times.
 */
#include "core/base64.h"
#include "core/jsoncoding.h"
#include "outboxfixture.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <unistd.h>

using namespace wm;
using namespace wm::test;

namespace {

// Expected error texts, compared through errorOf with the message each refusal throws.
constexpr char duplicate[] = "重复的发送标识。";
constexpr char receiptLimit[] = "发送回执已达本机保留上限，请更新 Wrenmantle 后继续。";
constexpr char queueFull[] = "待发送内容已达 128 MiB，请联网完成发送后再试。";
constexpr char badReceipts[] = "发送回执无效。";

class DeviceOutboxTest : public OutboxTest {};

TEST_F(DeviceOutboxTest, FirstMessageCreatesThePairingsPrivateFolder)
{
    const DeviceInboxOutbox box = outbox();
    const PairingConfiguration pairing = samplePairing();
    // The folder name is the hex SHA-256 of the pairing key followed by the relay URL, giving
    // DeviceOutbox/<channelID>/<digest>.
    const QString digest = QString::fromLatin1(
        crypto::sha256(pairing.encryptionKey + QByteArray("https://relay.example.com")).toHex());
    const QString folder =
        m_temp->path() + "/DeviceOutbox/" + pairing.channelID + QLatin1Char('/') + digest;
    EXPECT_EQ(box.directory(), folder);
    EXPECT_TRUE(box.entries().isEmpty());
    EXPECT_TRUE(box.loadReceipts().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(m_temp->path() + "/DeviceOutbox")); // nothing touched yet

    const DeviceInboxMessage first = message(1);
    box.enqueue(first);
    // Every level of the folder created by the first enqueue gets mode 0700, with access for the
    // owner only.
    for (const QString &path :
         QStringList{m_temp->path() + "/DeviceOutbox",
                     m_temp->path() + "/DeviceOutbox/" + pairing.channelID, folder})
        EXPECT_EQ(modeOf(path), 0700u) << path.toStdString();
    const QString file = folder + QLatin1Char('/') + json::uuidText(first.id) + ".encrypted";
    // The stored file is the sealed packet itself, and it opens with the pairing at the outbox's
    // current clock.
    EXPECT_EQ(DeviceInboxEnvelope::open(readFile(file), pairing, m_now), first);
    const QList<DeviceInboxOutbox::Entry> entries = box.entries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].id, first.id);
    EXPECT_EQ(entries[0].path, file);
    EXPECT_EQ(box.packet(entries[0]), readFile(file));

    // Without a relay, or with another key, the pairing gets a queue of its own.
    PairingConfiguration local = pairing;
    local.relayURL.reset();
    // Without a relay, the digest input ends in "local" where the URL would be.
    EXPECT_EQ(DeviceInboxOutbox::digestName(local),
              QString::fromLatin1(crypto::sha256(pairing.encryptionKey + "local").toHex()));
    PairingConfiguration rekeyed = pairing;
    rekeyed.encryptionKey = QByteArray(32, '\x33');
    // A new key gives a new digest and so a separate, empty queue.
    EXPECT_TRUE(outbox(DeviceInboxOutbox::defaultMaximumBytes,
                       DeviceInboxOutbox::defaultMaximumReceipts, rekeyed)
                    .entries()
                    .isEmpty());
}

TEST_F(DeviceOutboxTest, SameMessageIsStoredOnceAndOtherContentUnderItsIdIsRefused)
{
    // Wherever the first message now is: queued, delivered (Sent/ and receipt), or only
    // remembered by its receipt once its delivered copy is gone.
    enum class Where { Queued, Delivered, ReceiptOnly };
    // Each case starts over in a new folder with a new outbox, so state from one case cannot reach
    // the next.
    for (const Where where : {Where::Queued, Where::Delivered, Where::ReceiptOnly}) {
        SCOPED_TRACE(int(where));
        m_temp = makeTempDir();
        const DeviceInboxOutbox box = outbox();
        const DeviceInboxMessage first = message(1);
        box.enqueue(first);
        // Delivered means markSent has moved the packet into Sent/ and recorded a receipt.
        // ReceiptOnly also deletes the Sent/ copy, so that only the receipt still remembers the
        // id.
        if (where != Where::Queued)
            box.markSent(box.entries().first());
        if (where == Where::ReceiptOnly)
            QFile::remove(box.directory() + "/Sent/" + json::uuidText(first.id) + ".encrypted");

        const QStringList before = QDir(box.directory()).entryList(QDir::Files);
        // Enqueuing the identical message again raises no error and writes no file, whether the
        // first copy is queued, delivered or only receipted.
        EXPECT_EQ(errorOf([&] { box.enqueue(first); }), QString());
        EXPECT_EQ(QDir(box.directory()).entryList(QDir::Files), before);
        EXPECT_EQ(box.entries().size(), where == Where::Queued ? 1 : 0);

        // The same id with another file name, or with a creation time 1 ms later, is refused as a
        // duplicate, so any of these field differences under a known id counts as other content.
        EXPECT_EQ(errorOf([&] { box.enqueue(message(1, QStringLiteral("b.txt"))); }), duplicate);
        DeviceInboxMessage laterCopy = first;
        laterCopy.createdAt = first.createdAt.addMSecs(1);
        EXPECT_EQ(errorOf([&] { box.enqueue(laterCopy); }), duplicate);
    }
}

// One odd item in the queue's folder must not stop the queue: it is passed over, and a stray
// file of ours by a packet-like name goes.
TEST_F(DeviceOutboxTest, ForeignItemsInTheFolderAreSkipped)
{
    // Files that could be stray packets, meaning .encrypted files whose name is not an upper-case
    // UUID, are gone by the end of the checks. A file with another extension, a folder, or a
    // symbolic link under a packet name is left where it is. In every case the real entry is still
    // listed and the next enqueue succeeds.
    const struct {
        const char *name;
        const char *item;
        std::function<void(const QString &path)> place;
        bool removed;
    } cases[] = {
        {"other extension", "notes.txt", [](const QString &p) { writeFile(p, "x"); }, false},
        {"encrypted file not named by a UUID", "hello.encrypted",
         [](const QString &p) { writeFile(p, "x"); }, true},
        {"lower-case id", "6a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d.encrypted",
         [](const QString &p) { writeFile(p, "x"); }, true},
        {"folder named like a packet", "6A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D.encrypted",
         [](const QString &p) { QDir().mkpath(p); }, false},
        {"symbolic link named like a packet", "6A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D.encrypted",
         [](const QString &p) { QFile::link(QStringLiteral("/etc/hostname"), p); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_temp = makeTempDir();
        const DeviceInboxOutbox box = outbox();
        box.enqueue(message(1));
        const QString path = box.directory() + QLatin1Char('/') + QLatin1String(c.item);
        c.place(path);

        ASSERT_EQ(box.entries().size(), 1);
        EXPECT_EQ(box.entries()[0].id, message(1).id);
        EXPECT_EQ(errorOf([&] { box.enqueue(message(2)); }), QString());
        EXPECT_EQ(box.entries().size(), 2);
        const QFileInfo item(path);
        // isSymLink is checked as well because exists() follows the link, so a link whose target
        // is missing would otherwise read as removed.
        EXPECT_EQ(item.exists() || item.isSymLink(), !c.removed);
    }
}

// A new relay for the same device and key keeps what waits; another channel or key drops it.
TEST_F(DeviceOutboxTest, ChangingThePairingCarriesTheQueueOverOrDropsIt)
{
    const PairingConfiguration before = samplePairing();
    PairingConfiguration otherRelay = before;
    otherRelay.relayURL = QUrl(QStringLiteral("https://other-relay.test"));
    PairingConfiguration otherKey = otherRelay;
    otherKey.encryptionKey = QByteArray(32, 'k');
    const struct {
        const char *name;
        PairingConfiguration after;
        bool kept;
    } cases[] = {{"another relay", otherRelay, true}, {"another key", otherKey, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_temp = makeTempDir();
        const DeviceInboxOutbox old = outbox();
        old.enqueue(message(1));
        old.enqueue(message(2));

        // carryOver compares the old pairing with the new one: the same channel and key keep the
        // queue, and another key drops it. In both cases the old digest folder is gone afterwards.
        DeviceInboxOutbox::carryOver(before, c.after, m_temp->path());

        EXPECT_FALSE(QFileInfo::exists(old.directory()));
        const DeviceInboxOutbox next(c.after, m_temp->path(), DeviceInboxOutbox::defaultMaximumBytes,
                                     DeviceInboxOutbox::defaultMaximumReceipts,
                                     [this] { return m_now; });
        const QList<DeviceInboxOutbox::Entry> entries = next.entries();
        ASSERT_EQ(entries.size(), c.kept ? 2 : 0);
        if (c.kept) {
            // The carried packet still opens under the new pairing, since the channel and key it
            // was sealed with are unchanged.
            EXPECT_EQ(DeviceInboxEnvelope::open(next.packet(entries[0]), c.after, m_now).id,
                      message(1).id);
        }
    }
}

TEST_F(DeviceOutboxTest, EntriesAreOldestFirstThenById)
{
    const DeviceInboxOutbox box = outbox();
    for (int index : {3, 1, 2})
        box.enqueue(message(index));
    // Sets the packet file's modification time, which entries() orders by.
    const auto setDate = [&](int index, const QDateTime &date) {
        QFile file(box.directory() + QLatin1Char('/') + json::uuidText(message(index).id) +
                   ".encrypted");
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(date, QFileDevice::FileModificationTime));
    };
    // Messages 1 and 3 share a time and message 2 is 10 s older, so the expected order is 2 first,
    // then 1 before 3 by id, because the ids differ only in their last digits.
    setDate(1, m_now);
    setDate(2, m_now.addSecs(-10));
    setDate(3, m_now);
    QList<QUuid> order;
    for (const auto &entry : box.entries())
        order.append(entry.id);
    EXPECT_EQ(order, (QList<QUuid>{message(2).id, message(1).id, message(3).id}));
}

TEST_F(DeviceOutboxTest, MarkSentRecordsTheReceiptAndMovesThePacket)
{
    const DeviceInboxOutbox box = outbox();
    const DeviceInboxMessage first = message(1);
    box.enqueue(first);
    const DeviceInboxOutbox::Entry entry = box.entries().first();
    const QByteArray packet = box.packet(entry);
    // Moving the clock 5 s past enqueue lets the check below show that the Sent/ copy carries the
    // time of markSent, taken from the outbox clock.
    m_now = m_now.addSecs(5);
    box.markSent(entry);

    EXPECT_TRUE(box.entries().isEmpty());
    const QString sent = box.directory() + "/Sent/" + json::uuidText(first.id) + ".encrypted";
    EXPECT_EQ(readFile(sent), packet);
    EXPECT_EQ(modeOf(box.directory() + "/Sent"), 0700u);
    EXPECT_EQ(QFileInfo(sent).lastModified().toUTC(), m_now);

    // receipts.json: upper-case id → Base64 of HMAC-SHA256(pairing key, sorted message JSON).
    const QJsonObject receipts =
        QJsonDocument::fromJson(readFile(box.directory() + "/receipts.json")).object();
    ASSERT_EQ(receipts.size(), 1);
    // The receipt is HMAC-SHA256 under the pairing key over the message JSON as json::encode
    // writes it. The raw file and loadReceipts both hold its Base64 under the id text.
    const QByteArray expected =
        crypto::hmacSha256(samplePairing().encryptionKey, json::encode(first.toJson()));
    EXPECT_EQ(receipts.value(json::uuidText(first.id)).toString(), base64::encode(expected));
    EXPECT_EQ(box.loadReceipts().value(json::uuidText(first.id)), base64::encode(expected));
}

TEST_F(DeviceOutboxTest, MarkSentWithACopyAlreadyInSent)
{
    // A file already sits under the packet's name in Sent/. Identical bytes let the move complete
    // as usual. Other bytes throw a conflict and leave the queued packet where it is.
    for (const bool identical : {true, false}) {
        m_temp = makeTempDir();
        const DeviceInboxOutbox box = outbox();
        box.enqueue(message(1));
        const DeviceInboxOutbox::Entry entry = box.entries().first();
        // section('/', -1) takes the file name from the entry's path.
        const QString sent = box.directory() + "/Sent/" + entry.path.section('/', -1);
        QDir().mkpath(box.directory() + "/Sent");
        writeFile(sent, identical ? readFile(entry.path) : QByteArray("other bytes"));

        EXPECT_EQ(errorOf([&] { box.markSent(entry); }),
                  identical ? QString() : QStringLiteral("发送回执冲突。"));
        EXPECT_EQ(QFileInfo::exists(entry.path), !identical);
        EXPECT_TRUE(QFileInfo::exists(sent));
        // The receipt is written before the move, so it is there either way.
        EXPECT_TRUE(box.loadReceipts().contains(json::uuidText(entry.id)));
    }
}

TEST_F(DeviceOutboxTest, StoredPacketsAreCheckedWhenReadBack)
{
    const DeviceInboxOutbox box = outbox();
    box.enqueue(message(1));
    box.enqueue(message(2));
    const QList<DeviceInboxOutbox::Entry> entries = box.entries();
    const DeviceInboxOutbox::Entry first = entries[0];

    // A valid copy outside the outbox folder is refused by its path, in both packet() and
    // markSent.
    DeviceInboxOutbox::Entry elsewhere = first;
    elsewhere.path = m_temp->path() + "/" + first.path.section('/', -1);
    QFile::copy(first.path, elsewhere.path);
    EXPECT_EQ(errorOf([&] { box.packet(elsewhere); }), "待发送记录路径无效。");
    EXPECT_EQ(errorOf([&] { box.markSent(elsewhere); }), "待发送记录路径无效。");

    DeviceInboxOutbox::Entry swapped = first;
    swapped.id = entries[1].id;
    // A path whose file name holds another packet's id is refused, so packet() ties the file to
    // the id it was given.
    EXPECT_EQ(errorOf([&] { box.packet(swapped); }), "待发送内容标识不符。");

    // An empty file is refused as invalid, and a missing one fails at reading.
    writeFile(first.path, QByteArray());
    EXPECT_EQ(errorOf([&] { box.packet(first); }), "待发送文件无效或超过限制。");
    QFile::remove(first.path);
    EXPECT_EQ(errorOf([&] { box.packet(first); }), "待发送文件无法安全读取。");
}

TEST_F(DeviceOutboxTest, ByteBudgetOfTheQueue)
{
    // With packet size P, a budget of 2P takes two packets, 2P − 1 takes only one, and P − 1 takes
    // none. The next enqueue after those fails as queueFull.
    const qint64 packetSize = DeviceInboxEnvelope::seal(message(1), samplePairing(), m_now).size();
    // Every sample message seals to the same size: same name length, same fields.
    const struct {
        const char *name;
        qint64 budget;
        int accepted;
    } cases[] = {
        {"exactly two packets", 2 * packetSize, 2},
        {"one byte short of two", 2 * packetSize - 1, 1},
        {"less than one", packetSize - 1, 0},
    };
    for (const auto &c : cases) {
        m_temp = makeTempDir();
        const DeviceInboxOutbox box = outbox(c.budget);
        for (int index = 1; index <= c.accepted; ++index)
            EXPECT_EQ(errorOf([&] { box.enqueue(message(index)); }), QString()) << c.name;
        EXPECT_EQ(errorOf([&] { box.enqueue(message(9)); }), queueFull) << c.name;
        EXPECT_EQ(box.entries().size(), c.accepted) << c.name;
    }
}

// A receipt list of `count` delivered messages that are not in the folder any more.
QByteArray receiptList(int count)
{
    // Random ids give new receipts on each call, and each value is the Base64 of 32 bytes, a
    // length the reader accepts.
    QJsonObject object;
    for (int index = 0; index < count; ++index)
        object.insert(json::uuidText(QUuid::createUuid()), base64::encode(QByteArray(32, 'r')));
    return json::encode(object);
}

TEST_F(DeviceOutboxTest, ReceiptLimitCountsReceiptsAndQueuedEntries)
{
    // With a limit of 5, receipts plus queued entries plus the new message may reach 5 but not
    // more: 4 + 0 + 1 = 5 is accepted, while 5 + 0 + 1 and 4 + 1 + 1 both make 6 and are refused.
    const struct {
        const char *name;
        int receipts;
        int queued;
        const char *expected;
    } cases[] = {
        {"one short of the limit", 4, 0, ""},
        {"at the limit", 5, 0, receiptLimit},
        {"receipts and queue reach it", 4, 1, receiptLimit},
    };
    for (const auto &c : cases) {
        m_temp = makeTempDir();
        const DeviceInboxOutbox box = outbox(DeviceInboxOutbox::defaultMaximumBytes, 5);
        for (int index = 1; index <= c.queued; ++index)
            box.enqueue(message(index));
        // When nothing is queued, no enqueue has created the folder yet, so it is made here before
        // the receipt list is written.
        QDir().mkpath(box.directory());
        writeFile(box.directory() + "/receipts.json", receiptList(c.receipts));
        EXPECT_EQ(errorOf([&] { box.enqueue(message(9)); }), QString::fromUtf8(c.expected))
            << c.name;
    }
}

TEST_F(DeviceOutboxTest, BrokenReceiptListsAreRefusedAndKept)
{
    const QString goodValue = base64::encode(QByteArray(32, 'r'));
    const QString id = json::uuidText(QUuid::createUuid());
    const auto list = [](const QString &name, const QJsonValue &value) {
        return json::encode(QJsonObject{{name, value}});
    };
    // Exactly 16 MiB: one member padded with white space the JSON reader skips.
    QByteArray exact = list(id, goodValue);
    // Inserting spaces after the opening brace pads the list to exactly 16,777,216 bytes, and the
    // single extra space in tooLong makes it 16,777,217.
    exact.insert(1, QByteArray(16'777'216 - exact.size(), ' '));
    QByteArray tooLong = exact;
    tooLong.insert(1, ' ');
    // A value must decode to exactly 32 bytes, so 31 and 33 are refused. The name must be a UUID,
    // and 6 members exceed the limit of 5. A value that is not text, or a list that is not JSON,
    // fails in decoding. Whatever the error, the file stays byte for byte as written.
    const struct {
        const char *name;
        QByteArray bytes;
        QString expected;
    } cases[] = {
        {"exactly 16 MiB", exact, QString()},
        {"16 MiB and one byte", tooLong, badReceipts},
        {"31-byte value", list(id, base64::encode(QByteArray(31, 'r'))), badReceipts},
        {"33-byte value", list(id, base64::encode(QByteArray(33, 'r'))), badReceipts},
        {"name not a UUID", list(QStringLiteral("receipt"), goodValue), badReceipts},
        {"value not text", list(id, 7), QStringLiteral("DecodingError")},
        {"not JSON", QByteArray("{"), QStringLiteral("DecodingError")},
        {"more members than the limit", receiptList(6), badReceipts},
    };
    for (const auto &c : cases) {
        m_temp = makeTempDir();
        const DeviceInboxOutbox box = outbox(DeviceInboxOutbox::defaultMaximumBytes, 5);
        QDir().mkpath(box.directory());
        writeFile(box.directory() + "/receipts.json", c.bytes);
        // enqueue reads the receipt list first, so a broken list stops it before anything is
        // queued.
        EXPECT_EQ(errorOf([&] { box.enqueue(message(1)); }), c.expected) << c.name;
        EXPECT_EQ(readFile(box.directory() + "/receipts.json"), c.bytes) << c.name;
    }
}

TEST_F(DeviceOutboxTest, SentKeepsTheNewestPacketsForADayWithinTheBudget)
{
    const qint64 packetSize = DeviceInboxEnvelope::seal(message(1), samplePairing(), m_now).size();
    // The budget of two packets also bounds what Sent/ keeps.
    const DeviceInboxOutbox box = outbox(2 * packetSize);
    const auto deliver = [&](int index) {
        box.enqueue(message(index));
        for (const auto &entry : box.entries())
            box.markSent(entry);
    };
    const auto sentIds = [&] {
        QStringList names = QDir(box.directory() + "/Sent").entryList(QDir::Files, QDir::Name);
        // Each name is the upper-case UUID from message(index), whose 36th character is the last
        // digit of the index, 1 to 4 here.
        for (QString &name : names)
            name = name.left(36).right(1);
        return names;
    };
    deliver(1);
    m_now = m_now.addSecs(10);
    deliver(2);
    m_now = m_now.addSecs(10);
    deliver(3); // only two fit: the oldest goes
    EXPECT_EQ(sentIds(), (QStringList{"2", "3"}));

    // Message 3 was sent 10 s after message 2 and is now 86,391 s old, so it stays. The pruning
    // shows after the next enqueue, even though message 4 is never sent.
    m_now = m_now.addSecs(86'400 - 9); // message 2 is now a day and a second old
    box.enqueue(message(4));
    EXPECT_EQ(sentIds(), (QStringList{"3"}));
}

} // namespace
