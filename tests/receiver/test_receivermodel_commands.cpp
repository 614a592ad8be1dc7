// The history commands: pausing, copying back, favourites, multi-selection, deleting with
// tombstones for the other computers, the pairing link and showing a file.
#include "core/clipboardcapture.h"
#include "core/clipboardwriter.h"
#include "core/cryptoenvelope.h"
#include "core/localizedtext.h"
#include "receiver/receivererror.h"
#include "receiver/screens/historyselection.h"
#include "receivertesthelpers.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;

namespace {

// The model factory, fake listeners, cloud history, pasteboard, file manager and ledger helpers
// used below all come from ReceiverFixture; this class adds pairing-bound delivery and a prepared
// history.
class Commands : public ::testing::Test, public ReceiverFixture {
protected:
    // Fixes the language to zh-CN so the error texts compared below are the Chinese ones; the
    // destructor clears the override so later tests see the normal language preference.
    Commands() { L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-CN")}); }
    ~Commands() override { L10n::setPreferredLanguagesOverride(std::nullopt); }

    // A model whose history holds `count` text clips, newest first, named "0", "1", …
    std::unique_ptr<ReceiverModel> modelWithHistory(int count, bool allowsNetworking = false)
    {
        auto model = makeModel(pairing, allowsNetworking);
        // Counts down so clip "0" is added last with the latest date. With count 3, clip 2 gets
        // +98 s, clip 1 gets +99 s and clip 0 gets +100 s. Prepending keeps ids[i] on the clip
        // named i, so ids[0] matches clips()[0].
        for (int i = count - 1; i >= 0; --i) {
            const QUuid id = QUuid::createUuid();
            ids.prepend(id);
            model->addLocalClip(
                textPayload(id, referenceTime.addSecs(100 - i), QString::number(i)));
        }
        return model;
    }

    // Plays the phone sending a clip over the local network; returns what the receipt says.
    QString deliver(const QUuid &id, const QDateTime &createdAt)
    {
        // With networking off no listener was started, and calling last() on an empty list must be
        // avoided.
        if (localReceivers->started.isEmpty())
            return QStringLiteral("no listener");
        try {
            // Calls the newest listener's packet callback the way the transport would. A refusal
            // arrives as a ReceiverError, and its localized description is returned for
            // comparison.
            localReceivers->started.last().callbacks.packet(
                CryptoEnvelope::seal(textPayload(id, createdAt, "from the phone"), pairing));
            return QStringLiteral("accepted");
        } catch (const ReceiverError &error) {
            return error.description();
        }
    }

    // The model and every sealed packet use this same pairing, so deliveries decrypt and match its
    // channel.
    PairingConfiguration pairing = PairingConfiguration::makeNew("Desk", std::nullopt);
    // Filled by modelWithHistory, in history order.
    QList<QUuid> ids;
};

} // namespace

TEST_F(Commands, PauseRefusesArrivingClipsAndResumeTakesTheNextOne)
{
    // Networking on: building the model starts exactly one local listener.
    auto model = makeModel(pairing, /*allowsNetworking=*/true);
    ASSERT_EQ(localReceivers->started.size(), 1);
    EXPECT_EQ(deliver(QUuid::createUuid(), referenceTime), QStringLiteral("accepted"));
    ASSERT_EQ(model->clips().size(), 1);

    // Pausing stops the running listener through its stopped flag.
    model->togglePaused();
    EXPECT_TRUE(model->paused());
    EXPECT_TRUE(*localReceivers->started.last().stopped);
    // Even a packet that the old listener still hands over is refused.
    EXPECT_EQ(deliver(QUuid::createUuid(), referenceTime.addSecs(1)),
              QStringLiteral("这台电脑已暂停接收。"));
    EXPECT_EQ(model->clips().size(), 1);

    // Resuming starts a second listener, and deliver() uses last(), so the next packet goes
    // through the new one.
    model->togglePaused();
    EXPECT_FALSE(model->paused());
    ASSERT_EQ(localReceivers->started.size(), 2);
    const QUuid next = QUuid::createUuid();
    EXPECT_EQ(deliver(next, referenceTime.addSecs(2)), QStringLiteral("accepted"));
    EXPECT_EQ(model->clips().first().id, next);
}

TEST_F(Commands, DeletingRecordsTombstonesAndKeepsTheIdsProcessed)
{
    auto model = modelWithHistory(3, /*allowsNetworking=*/true);
    cloudHistory->on = false; // no passes; deletions are still recorded for the other computers
    HistorySelection selection(*model);
    // The clip is made a favourite, selected and copied, so the deletion has to clear all three.
    model->toggleSaved(model->clips()[1]);
    selection.setSelectedID(ids[1]);
    model->copy(model->clips()[1]);
    ASSERT_EQ(model->copiedID(), ids[1]);

    // One id is unknown; only ids[1], which is in the history, appears in the recorded tombstone
    // set.
    model->deleteClips({ids[1], QUuid::createUuid()});

    ASSERT_EQ(cloudHistory->recordedDeletions.size(), 1);
    EXPECT_EQ(cloudHistory->recordedDeletions.first(), QSet<QUuid>{ids[1]});
    EXPECT_EQ(model->clips().size(), 2);
    EXPECT_TRUE(model->savedIDs().isEmpty());
    EXPECT_EQ(selection.selectedID(), ids[0]); // the first visible entry
    EXPECT_FALSE(model->copiedID().has_value());
    // The deleted id is also kept as deleted during cloud sync.
    EXPECT_TRUE(model->deletedDuringCloudSync().contains(ids[1]));
    const ReceiverLedger stored = ReceiverLedger::fromJsonBytes(readFile(ledgerPath()));
    EXPECT_EQ(stored.clips.size(), 2);
    EXPECT_TRUE(stored.savedIDs.isEmpty());
    // The id stays processed, which is why the re-delivery below adds nothing.
    EXPECT_TRUE(stored.processedIDs.contains(ids[1]));

    // The same clip arriving again from the phone is not taken in again.
    model->acceptIncoming(CryptoEnvelope::seal(textPayload(ids[1], referenceTime.addSecs(99)),
                                               pairing),
                          pairing, std::nullopt);
    EXPECT_EQ(model->clips().size(), 2);

    // Ids none of which is in the history: nothing happens at all.
    const QByteArray before = readFile(ledgerPath());
    // Deleting ids none of which are in the history records no second tombstone set, and the
    // ledger file stays byte for byte the same.
    model->deleteClips({QUuid::createUuid()});
    EXPECT_EQ(cloudHistory->recordedDeletions.size(), 1);
    EXPECT_EQ(readFile(ledgerPath()), before);
}

TEST_F(Commands, ADeletionThatCannotBeRecordedOrWrittenKeepsTheEntries)
{
    auto model = modelWithHistory(2, /*allowsNetworking=*/true);
    cloudHistory->on = false;
    // Storage not ready means the tombstones cannot be recorded. The deletion is then abandoned:
    // the cloud status text becomes the error and both clips remain.
    cloudHistory->storageReady = false;
    model->deleteClips({ids[0]});
    EXPECT_EQ(model->error(), cloudHistory->statusText);
    EXPECT_EQ(model->clips().size(), 2);

    cloudHistory->storageReady = true;
    // The ledger's place is taken by a folder: the write fails.
    model->drainLedgerWrites(); // nothing queued may write the file back
    QFile::remove(ledgerPath());
    // mkpath of a child makes the ledger path a non-empty folder, so writing the ledger file there
    // fails.
    ASSERT_TRUE(QDir().mkpath(ledgerPath() + "/blocked"));
    model->deleteClips({ids[0]});
    ASSERT_TRUE(model->error().has_value());
    EXPECT_TRUE(model->error()->startsWith(QStringLiteral("无法删除历史：")));
    EXPECT_EQ(model->clips().size(), 2);
    // A failed ledger write also leaves no tombstone in the deleted-during-sync set.
    EXPECT_FALSE(model->deletedDuringCloudSync().contains(ids[0]));
}

TEST_F(Commands, MultiSelectionFollowsWhatIsVisible)
{
    auto model = modelWithHistory(5);
    HistorySelection selection(*model);
    // Outside selection mode, toggling an entry selects nothing.
    selection.toggleSelection(ids[0]); // not in selection mode
    EXPECT_TRUE(selection.historySelection().isEmpty());

    selection.toggleHistorySelectionMode();
    for (int i : {0, 1, 2})
        selection.toggleSelection(ids[i]);
    // With 3 of 5 selected, the first call selects all 5 visible entries and the second call
    // clears them.
    selection.toggleSelectAllVisible();
    EXPECT_EQ(selection.historySelection().size(), 5);
    selection.toggleSelectAllVisible();
    EXPECT_TRUE(selection.historySelection().isEmpty());

    // The search "3" leaves only clip "3" visible, so toggling the hidden ids[0] has no effect.
    model->setSearch(QStringLiteral("3"));
    selection.toggleSelection(ids[0]); // hidden by the search
    EXPECT_TRUE(selection.historySelection().isEmpty());
    model->setSearch(QString());

    // In the favourites section, unmarking a selected favourite drops it from the selection.
    model->toggleSaved(model->clips()[0]);
    model->toggleSaved(model->clips()[1]);
    // The favourites section, under its zh-CN name; only ids[0] and ids[1] are visible there.
    model->setSection(QStringLiteral("收藏"));
    selection.toggleHistorySelectionMode();
    selection.toggleSelection(ids[0]);
    selection.toggleSelection(ids[1]);
    // Unmarks ids[0] while it is selected.
    model->toggleSaved(model->clips()[0]);
    EXPECT_EQ(selection.historySelection(), QSet<QUuid>{ids[1]});

    // Deleting the last visible entries leaves selection mode.
    selection.deleteSelectedHistory();
    EXPECT_TRUE(model->visibleClips().isEmpty());
    EXPECT_FALSE(selection.isSelectingHistory());
    EXPECT_TRUE(selection.historySelection().isEmpty());
    // Only ids[1] was deleted: 5 − 1 = 4 clips remain in the full history.
    EXPECT_EQ(model->clips().size(), 4);
}

TEST_F(Commands, CopyingBackAndFavouritesReportFailuresInError)
{
    auto model = modelWithHistory(2);
    const ReceivedClip gone = model->clips()[1];
    // Removing the stored payload file makes the copy fail. It reports through error() and sets no
    // copied id.
    QFile::remove(gone.payloadURL.toLocalFile());
    model->copy(gone);
    EXPECT_TRUE(model->error().has_value());
    EXPECT_FALSE(model->copiedID().has_value());

    model->copy(model->clips()[0]);
    EXPECT_FALSE(model->error().has_value());
    EXPECT_EQ(model->copiedID(), ids[0]);
    // The clip named "0" goes onto the clipboard as UTF-8 text.
    EXPECT_EQ(pasteboard.bundle().value(QStringLiteral("text/plain;charset=utf-8")), "0");

    // An entry no longer in the history cannot become a favourite.
    ReceivedClip stranger = model->clips()[0];
    // Same content, but an id the history does not hold.
    stranger.id = QUuid::createUuid();
    model->toggleSaved(stranger);
    EXPECT_TRUE(model->savedIDs().isEmpty());

    model->toggleSaved(model->clips()[0]);
    // The favourite is written through to the ledger file.
    EXPECT_EQ(ReceiverLedger::fromJsonBytes(readFile(ledgerPath())).savedIDs,
              QSet<QUuid>{ids[0]});
}

TEST_F(Commands, ThePairingLinkGoesOnTheClipboardMarkedAsSecret)
{
    // Without a pairing there is no link to copy, so the pasteboard is never written.
    auto unpaired = makeModel(std::nullopt);
    unpaired->copyPairingLink();
    EXPECT_EQ(pasteboard.writeCount, 0);

    auto model = modelWithHistory(1);
    // Copying a clip first sets a copied id, so the test can check that copying the link clears
    // it.
    model->copy(model->clips()[0]);
    model->copyPairingLink();
    const PasteboardBundle &bundle = pasteboard.bundle();
    EXPECT_EQ(bundle.value(QStringLiteral("text/plain")), pairing.pairingURL().toUtf8());
    // The link is written as plain text, together with a concealed-type marker and a
    // password-manager hint set to "secret".
    EXPECT_TRUE(bundle.contains(QStringLiteral("org.nspasteboard.ConcealedType")));
    EXPECT_EQ(bundle.value(ClipboardCapture::passwordManagerHintFormat()), "secret");
    EXPECT_FALSE(model->copiedID().has_value());
    // The model records this change count as its own write.
    EXPECT_EQ(model->ownPasteboardChangeCount(), pasteboard.changeCount());
}

TEST_F(Commands, RevealShowsThePreviewFileOnly)
{
    auto model = makeModel(pairing);
    ClipboardPayload image = textPayload(QUuid::createUuid(), referenceTime);
    // Replaces the text item with a single PNG image item.
    image.items = {ClipboardItem{ClipboardKind::Image, QStringLiteral("shot.png"), uti::png,
                                 QByteArray("\x89PNG\r\n\x1a\n", 8)}};
    model->addLocalClip(image);
    // The text clip is one second newer, so it becomes clips()[0] and the image becomes
    // clips()[1].
    model->addLocalClip(textPayload(QUuid::createUuid(), referenceTime.addSecs(1)));

    model->showInFileManager(model->clips()[0]); // text: no preview file
    EXPECT_TRUE(fileManager->revealed.isEmpty());
    const ReceivedClip shot = model->clips()[1];
    ASSERT_TRUE(shot.previewURL.has_value());
    model->showInFileManager(shot);
    EXPECT_EQ(fileManager->revealed, QStringList{shot.previewURL->toLocalFile()});
}
