// Receiving under faults: clips dated before the latest one or ahead of this computer's clock,
// a ledger write that fails, a refused clip, images of every type a phone sends, and the
// privacy of what is stored.
#include "core/clipboardwriter.h"
#include "core/localizedtext.h"
#include "platform/appfolders.h"
#include "receiver/receivermodel.h"
#include "receiver/screens/historyselection.h"
#include "receivertesthelpers.h"

#include <QDir>
#include <QJsonArray>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace wm;
using namespace wm::test;

namespace {

class ReceivingFaults : public ::testing::Test, public ReceiverFixture {
protected:
    ReceivingFaults()
    {
        L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-CN")});
        pairing = PairingConfiguration::makeNew(QStringLiteral("Desk"), std::nullopt);
        model = makeModel(pairing);
    }
    ~ReceivingFaults() override { L10n::setPreferredLanguagesOverride(std::nullopt); }

    void deliver(const ClipboardPayload &payload)
    {
        model->acceptIncoming(CryptoEnvelope::seal(payload, pairing), pairing, std::nullopt);
    }

    QList<QUuid> historyIDs() const
    {
        QList<QUuid> ids;
        for (const ReceivedClip &clip : model->clips())
            ids.append(clip.id);
        return ids;
    }

    static int modeOf(const QString &path)
    {
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            return -1;
        return int(info.st_mode & 07777);
    }

    PairingConfiguration pairing;
    std::unique_ptr<ReceiverModel> model;
};

ClipboardPayload imagePayload(const QString &typeIdentifier, const QString &name,
                              const QDateTime &createdAt = referenceTime)
{
    ClipboardPayload payload;
    payload.id = QUuid::createUuid();
    payload.createdAt = createdAt;
    payload.sourceDevice = QStringLiteral("Phone");
    payload.items = {ClipboardItem{ClipboardKind::Image, name, typeIdentifier,
                                   QByteArray("not really an image, but bytes all the same")}};
    return payload;
}

} // namespace

// A clip dated before the latest one is never dropped: it goes into the history at its date
// and can be copied from there; the clipboard keeps the newer clip.
TEST_F(ReceivingFaults, AnOlderClipGoesIntoTheHistoryAtItsDate)
{
    const QUuid copied = QUuid::createUuid();
    model->addLocalClip(textPayload(copied, referenceTime, QStringLiteral("desktop copy")));
    const QUuid earlier = QUuid::createUuid();
    deliver(textPayload(earlier, referenceTime.addSecs(-60), QStringLiteral("a minute ago")));
    const int writesBefore = pasteboard.writeCount;

    const QUuid older = QUuid::createUuid();
    deliver(textPayload(older, referenceTime.addSecs(-5), QStringLiteral("five seconds before")));

    EXPECT_EQ(pasteboard.writeCount, writesBefore);
    EXPECT_EQ(historyIDs(), (QList<QUuid>{copied, older, earlier}));
    EXPECT_TRUE(model->ledger().processedIDs.contains(older));
    EXPECT_EQ(ReceiverLedger::fromJsonBytes(readFile(ledgerPath())).clips.size(), 3);

    model->copy(model->clips()[1]);
    EXPECT_EQ(model->copiedID(), older);
    EXPECT_EQ(pasteboard.data(QStringLiteral("text/plain;charset=utf-8")),
              QByteArray("five seconds before"));
}

// A phone whose clock runs a day ahead does not hold back every later clip: for the latest
// marker its clip counts as dated at this computer's clock.
TEST_F(ReceivingFaults, AClipDatedAheadDoesNotBlockTheNextOne)
{
    const QUuid ahead = QUuid::createUuid();
    deliver(textPayload(ahead, referenceTime.addDays(1), QStringLiteral("tomorrow")));
    EXPECT_EQ(pasteboard.data(QStringLiteral("text/plain;charset=utf-8")), QByteArray("tomorrow"));

    clock = referenceTime.addSecs(2);
    const QUuid now = QUuid::createUuid();
    deliver(textPayload(now, clock, QStringLiteral("now")));

    EXPECT_EQ(pasteboard.data(QStringLiteral("text/plain;charset=utf-8")), QByteArray("now"));
    EXPECT_EQ(model->copiedID(), now);
    EXPECT_EQ(historyIDs(), (QList<QUuid>{now, ahead}));
}

// A clip the ledger file refuses (a full disk) changes nothing the user sees and leaves nothing
// on disk: the file is written before the clipboard, and what the clip stored goes again. Once
// the file can be written, the sender's retry is taken as a new clip.
TEST_F(ReceivingFaults, AClipTheLedgerRefusesChangesNothing)
{
    HistorySelection selection(*model);
    struct Case {
        const char *name;
        QDateTime createdAt; // after the desktop copy: newest; before it: older
    };
    const Case cases[] = {{"newest", referenceTime.addSecs(5)},
                          {"older", referenceTime.addSecs(-5)}};
    clock = referenceTime.addSecs(60);
    model->addLocalClip(textPayload(QUuid::createUuid(), referenceTime, QStringLiteral("mine")));
    PasteboardBundle before;
    before.set(QStringLiteral("text/plain;charset=utf-8"), "copied elsewhere");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pasteboard.putFromOtherApplication(before);
        const int writes = pasteboard.writeCount;
        const QList<QUuid> history = historyIDs();
        const auto selected = selection.selectedID();
        const ClipboardPayload payload =
            textPayload(QUuid::createUuid(), c.createdAt, QStringLiteral("refused"));
        // The disk refuses the ledger (a folder where the new file must go), not the clip's
        // files.
        model->drainLedgerWrites();
        const QByteArray file = readFile(ledgerPath());
        ASSERT_TRUE(QFile::rename(ledgerPath(), ledgerPath() + QStringLiteral(".kept")));
        ASSERT_TRUE(QDir().mkpath(ledgerPath() + QStringLiteral("/blocked")));

        EXPECT_ANY_THROW(deliver(payload));
        EXPECT_ANY_THROW(deliver(payload)); // the retry: still refused
        EXPECT_EQ(pasteboard.writeCount, writes);
        EXPECT_EQ(pasteboard.data(QStringLiteral("text/plain;charset=utf-8")),
                  QByteArray("copied elsewhere"));
        EXPECT_EQ(historyIDs(), history);
        EXPECT_EQ(selection.selectedID(), selected);
        EXPECT_FALSE(model->ledger().processedIDs.contains(payload.id));
        EXPECT_FALSE(QFileInfo::exists(ClipboardWriter::clipFolder(storage, payload.id)));

        ASSERT_TRUE(QDir(ledgerPath()).removeRecursively());
        ASSERT_TRUE(QFile::rename(ledgerPath() + QStringLiteral(".kept"), ledgerPath()));
        EXPECT_EQ(readFile(ledgerPath()), file);
        EXPECT_NO_THROW(deliver(payload)); // room again: taken
        EXPECT_TRUE(model->ledger().listsClip(payload.id));
        EXPECT_TRUE(ReceiverLedger::fromJsonBytes(readFile(ledgerPath()))
                        .processedIDs.contains(payload.id));
    }
    EXPECT_EQ(pasteboard.data(QStringLiteral("text/plain;charset=utf-8")),
              QByteArray("copied elsewhere")); // the older clip never goes onto the clipboard
}

// What a clip the clipboard refused wrote is removed again, the ledger file included.
TEST_F(ReceivingFaults, ARefusedClipLeavesNoFolderBehind)
{
    pasteboard.refuseWrites = true;
    const ClipboardPayload payload = imagePayload(QStringLiteral("public.png"), "shot.png");
    EXPECT_ANY_THROW(deliver(payload));
    EXPECT_FALSE(QFileInfo::exists(ClipboardWriter::clipFolder(storage, payload.id)));
    EXPECT_FALSE(model->ledger().processedIDs.contains(payload.id));
    EXPECT_TRUE(model->clips().isEmpty());
    const ReceiverLedger stored = ReceiverLedger::fromJsonBytes(readFile(ledgerPath()));
    EXPECT_FALSE(stored.listsClip(payload.id));
    EXPECT_FALSE(stored.processedIDs.contains(payload.id));
}

// Whenever the model shows a received clip, its ledger (and so every write made from it, queued
// ones included) already holds the clip's id as processed: a crash can never leave a file
// whose history lists a clip that the sender will be asked for again.
TEST_F(ReceivingFaults, AClipIsShownOnlyOnceItsIDIsProcessed)
{
    QStringList seen;
    const auto check = [this, &seen] {
        for (const ReceivedClip &clip : model->ledger().clips)
            if (!model->ledger().processedIDs.contains(clip.id))
                seen.append(clip.title);
    };
    QObject::connect(model.get(), &ReceiverModel::clipsChanged, model.get(), check);
    HistorySelection selection(*model);
    QObject::connect(&selection, &HistorySelection::selectedIDChanged, model.get(), check);
    QObject::connect(model.get(), &ReceiverModel::copiedIDChanged, model.get(), check);
    deliver(textPayload(QUuid::createUuid(), referenceTime, QStringLiteral("newest")));
    deliver(textPayload(QUuid::createUuid(), referenceTime.addSecs(-9), QStringLiteral("older")));
    model->drainLedgerWrites();
    EXPECT_TRUE(seen.isEmpty()) << seen.join(QStringLiteral(", ")).toStdString();
}

// A clip the history already lists is never taken twice, whatever became of its processed id: a
// file from before this was kept apart, or a pairing bound anew (which forgets the processed
// ids and keeps the history). The sender hears "accepted", and the id is recorded.
TEST_F(ReceivingFaults, AClipTheHistoryListsIsNeverTakenAgain)
{
    struct Case {
        const char *name;
        bool anotherChannel; // the file was bound to another pairing
        bool catchingUp;     // the relay's replay after an unreadable ledger
    };
    const Case cases[] = {{"id missing from the file", false, false},
                          {"bound anew", true, false},
                          {"relay replay", false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model.reset();
        QDir(storage).removeRecursively();
        model = makeModel(pairing);
        const ClipboardPayload payload = textPayload(QUuid::createUuid(), referenceTime);
        deliver(payload);
        model->drainLedgerWrites();
        model.reset();
        ReceiverLedger crashed = ReceiverLedger::fromJsonBytes(readFile(ledgerPath()));
        crashed.processedIDs.removeAll(payload.id);
        if (c.anotherChannel)
            crashed.channelID = QStringLiteral("another-channel");
        writeLedger(crashed.toJsonBytes());
        model = makeModel(pairing);
        const int writes = pasteboard.writeCount;

        EXPECT_NO_THROW(model->acceptIncoming(CryptoEnvelope::seal(payload, pairing), pairing,
                                              std::nullopt, c.catchingUp));
        EXPECT_EQ(historyIDs(), QList<QUuid>{payload.id});
        EXPECT_EQ(pasteboard.writeCount, writes);
        const ReceiverLedger stored = ReceiverLedger::fromJsonBytes(readFile(ledgerPath()));
        EXPECT_EQ(stored.clips.size(), 1);
        EXPECT_TRUE(stored.processedIDs.contains(payload.id));
    }
}

// A ledger file that lists a clip twice is shown, and written back at start-up, with one entry.
TEST_F(ReceivingFaults, AHistoryListingAClipTwiceKeepsOne)
{
    model.reset();
    const ReceivedClip row = storedClip(referenceTime);
    const ReceivedClip other = storedClip(referenceTime.addSecs(-1));
    ReceiverLedger doubled;
    doubled.clips = {row, other, row};
    doubled.processedIDs = {other.id, row.id, row.id};
    writeLedger(doubled.toJsonBytes());

    model = makeModel(pairing);
    EXPECT_EQ(historyIDs(), (QList<QUuid>{row.id, other.id}));
    EXPECT_EQ(readJson(ledgerPath()).value(QStringLiteral("clips")).toArray().size(), 2);
}

// Every image type a phone sends lands on the clipboard; one nobody here knows goes on as its
// bytes under the MIME type its name suggests, or as its file.
TEST_F(ReceivingFaults, ImagesOfEveryTypeLandOnTheClipboard)
{
    const struct {
        const char *identifier;
        const char *name;
        const char *mimeType; // empty: only as a file
    } cases[] = {
        {"public.png", "a.png", "image/png"},
        {"public.jpeg", "a.jpg", "image/jpeg"},
        {"public.heic", "a.heic", "image/heic"},
        {"public.heif", "a.heif", "image/heif"},
        {"public.avif", "a.avif", "image/avif"},
        {"public.jpeg-2000", "a.jp2", "image/jp2"},
        {"com.adobe.raw-image", "a.dng", "image/x-adobe-dng"},
        {"public.camera-raw-image", "a.cr2", "image/x-dcraw"},
        {"public.foo-image", "a.webp", "image/webp"},
        {"public.foo-image", "a.foo", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.identifier + std::string(" ") + c.name);
        clock = clock.addSecs(1);
        const ClipboardPayload payload =
            imagePayload(QString::fromLatin1(c.identifier), QString::fromLatin1(c.name), clock);
        ASSERT_NO_THROW(deliver(payload));
        EXPECT_EQ(model->copiedID(), payload.id);
        const QString stored = ClipboardWriter::clipFolder(storage, payload.id) +
                               QStringLiteral("/0/") + QString::fromLatin1(c.name);
        EXPECT_EQ(pasteboard.data(QStringLiteral("text/uri-list")),
                  QUrl::fromLocalFile(stored).toEncoded() + "\r\n");
        if (*c.mimeType) {
            EXPECT_EQ(pasteboard.data(QString::fromLatin1(c.mimeType)), payload.items[0].data);
        }
    }
}

// Received clips are private whatever the umask: folders 0700, files 0600.
TEST_F(ReceivingFaults, StoredClipsArePrivateWhateverTheUmask)
{
    const mode_t previous = ::umask(022);
    const ClipboardPayload payload = imagePayload(QStringLiteral("public.png"), "a.png");
    deliver(payload);
    ::umask(previous);

    const QString folder = ClipboardWriter::clipFolder(storage, payload.id);
    EXPECT_EQ(modeOf(storage), 0700);
    EXPECT_EQ(modeOf(storage + QStringLiteral("/Received")), 0700);
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(folder + QStringLiteral("/0")), 0700);
    EXPECT_EQ(modeOf(folder + QStringLiteral("/0/a.png")), 0600);
    EXPECT_EQ(modeOf(folder + QStringLiteral("/payload.json")), 0600);
    EXPECT_EQ(modeOf(ledgerPath()), 0600);
}

// A clip the phone sent over the local network that this computer cannot keep is refused, and
// the window says why (the error banner) until a clip is taken again. Bytes that are no clip of
// ours put up nothing: anybody on the network can send them.
TEST_F(ReceivingFaults, AClipRefusedOnTheLocalNetworkIsShownUntilOneIsTaken)
{
    model.reset();
    model = makeModel(pairing, /*allowsNetworking=*/true);
    ASSERT_EQ(localReceivers->started.size(), 1);
    const auto send = [this](const QByteArray &packet) {
        localReceivers->started.last().callbacks.packet(packet);
    };
    const QString received = storage + QStringLiteral("/Received");
    const QString kept = ledgerPath() + QStringLiteral(".kept");
    const struct {
        const char *name;
        std::function<void()> refuse;
        std::function<void()> room;
    } cases[] = {
        {"the ledger file",
         [&] {
             model->drainLedgerWrites();
             ASSERT_TRUE(QFile::rename(ledgerPath(), kept));
             ASSERT_TRUE(QDir().mkpath(ledgerPath() + QStringLiteral("/blocked")));
         },
         [&] {
             ASSERT_TRUE(QDir(ledgerPath()).removeRecursively());
             ASSERT_TRUE(QFile::rename(kept, ledgerPath()));
         }},
        {"the clip's files",
         [&] {
             QDir(received).removeRecursively();
             QFile blocker(received);
             ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
         },
         [&] { ASSERT_TRUE(QFile::remove(received)); }},
        {"the clipboard", [&] { pasteboard.refuseWrites = true; },
         [&] { pasteboard.refuseWrites = false; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        clock = clock.addSecs(10);
        const ClipboardPayload payload = textPayload(QUuid::createUuid(), clock, "refused");
        const QByteArray packet = CryptoEnvelope::seal(payload, pairing);
        c.refuse();
        EXPECT_ANY_THROW(send(packet));
        ASSERT_TRUE(model->error().has_value());
        // The sentence of receiving failures, with the reason after it.
        const QString prefix = QStringLiteral("有一项分享无法接收：");
        EXPECT_TRUE(model->error()->startsWith(prefix)) << model->error()->toStdString();
        EXPECT_GT(model->error()->size(), prefix.size());
        const QString shown = *model->error();
        EXPECT_ANY_THROW(send("not a packet"));
        EXPECT_EQ(model->error(), shown); // still the refusal, not the stray bytes

        c.room();
        EXPECT_NO_THROW(send(packet)); // the phone's retry
        EXPECT_EQ(model->clips().first().id, payload.id);
        EXPECT_FALSE(model->error().has_value());
    }

    // Taken as an older clip (not onto the clipboard) also ends the refusal.
    pasteboard.refuseWrites = true;
    clock = clock.addSecs(10);
    const ClipboardPayload newest = textPayload(QUuid::createUuid(), clock, "newest");
    EXPECT_ANY_THROW(send(CryptoEnvelope::seal(newest, pairing)));
    ASSERT_TRUE(model->error().has_value());
    pasteboard.refuseWrites = false;
    EXPECT_NO_THROW(send(CryptoEnvelope::seal(
        textPayload(QUuid::createUuid(), clock.addSecs(-300), "older"), pairing)));
    EXPECT_FALSE(model->error().has_value());

    // Stray bytes and a paused connection are refused without a word.
    EXPECT_ANY_THROW(send("not a packet"));
    model->togglePaused();
    EXPECT_ANY_THROW(send(CryptoEnvelope::seal(newest, pairing)));
    EXPECT_FALSE(model->error().has_value());
}
