// Receiving under faults: clips dated before the latest one or ahead of this computer's clock,
// a ledger write that fails, a refused clip, images of every type a phone sends, and the
// privacy of what is stored.
#include "core/clipboardwriter.h"
#include "core/localizedtext.h"
#include "platform/appfolders.h"
#include "receiver/receivermodel.h"
#include "receivertesthelpers.h"

#include <QDir>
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

// "Accepted" only once the id is in the ledger file: a retry after a failed ledger write writes
// it again first, and is refused again while that still fails.
TEST_F(ReceivingFaults, ADuplicateIsAcceptedOnlyWhenTheIdIsOnDisk)
{
    const ClipboardPayload payload = textPayload(QUuid::createUuid(), referenceTime);
    // The disk refuses the ledger (a folder where the new file must go), not the clip's files.
    model->drainLedgerWrites(); // nothing queued may write the file back
    QFile::remove(ledgerPath());
    ASSERT_TRUE(QDir().mkpath(ledgerPath() + QStringLiteral("/blocked")));

    EXPECT_ANY_THROW(deliver(payload));
    EXPECT_TRUE(model->ledger().processedIDs.contains(payload.id)); // in memory only
    EXPECT_ANY_THROW(deliver(payload));                             // the retry: still refused

    ASSERT_TRUE(QDir(ledgerPath()).removeRecursively());
    EXPECT_NO_THROW(deliver(payload)); // written now, then accepted
    EXPECT_TRUE(ReceiverLedger::fromJsonBytes(readFile(ledgerPath()))
                    .processedIDs.contains(payload.id));
    EXPECT_EQ(model->clips().size(), 1);
}

// What a refused clip wrote is removed again.
TEST_F(ReceivingFaults, ARefusedClipLeavesNoFolderBehind)
{
    pasteboard.refuseWrites = true;
    const ClipboardPayload payload = imagePayload(QStringLiteral("public.png"), "shot.png");
    EXPECT_ANY_THROW(deliver(payload));
    EXPECT_FALSE(QFileInfo::exists(ClipboardWriter::clipFolder(storage, payload.id)));
    EXPECT_FALSE(model->ledger().processedIDs.contains(payload.id));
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
