// Recording copies made on this computer and sending them to the paired device, against an
// in-memory clipboard and sender.
#include "core/concealedclipboard.h"
#include "core/cryptoenvelope.h"
#include "core/localizedtext.h"
#include "receiver/screens/historyselection.h"
#include "receivertesthelpers.h"
#include "support/receivermodeltestaccess.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;

namespace {

PasteboardBundle textBundle(const QString &text)
{
    PasteboardBundle bundle;
    bundle.set(QStringLiteral("text/plain;charset=utf-8"), text.toUtf8());
    return bundle;
}

// A clipboard whose content shows a copy before its change is counted, as on X11: the content
// comes from whoever owns the clipboard now, while the notice of the new owner waits in the
// event queue. Settling handles the waiting notices first.
class TrailingNoticeClipboard : public Pasteboard {
public:
    qint64 changeCount() const override { return m_count; }
    QStringList formats() const override { return m_bundle.formats(); }
    QByteArray data(const QString &format) const override { return m_bundle.value(format); }
    bool write(const PasteboardBundle &bundle) override
    {
        m_bundle = bundle;
        ++m_count;
        return true;
    }
    void whenSettled(QObject *, std::function<void()> then) override
    {
        handleWaitingNotices();
        then();
    }

    // Another program copies; the notice of its copy is not handled yet.
    void copyWithNoticeWaiting(const PasteboardBundle &bundle)
    {
        m_bundle = bundle;
        ++m_waitingNotices;
    }
    void handleWaitingNotices()
    {
        m_count += m_waitingNotices;
        m_waitingNotices = 0;
    }

private:
    PasteboardBundle m_bundle;
    qint64 m_count = 0;
    int m_waitingNotices = 0;
};

class Recording : public ::testing::Test, public ReceiverFixture {
protected:
    Recording() { L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-CN")}); }
    ~Recording() override { L10n::setPreferredLanguagesOverride(std::nullopt); }

    // Networking stays off so no timer polls behind the test's back; with it on, iCloud history
    // and the connections would start too.
    std::unique_ptr<ReceiverModel> recordingModel(std::optional<PairingConfiguration> pairing)
    {
        auto model = makeModel(std::move(pairing));
        model->setClipboardRecording(true);
        return model;
    }

    QStringList historyTitles(const ReceiverModel &model) const
    {
        QStringList titles;
        for (const ReceivedClip &clip : model.clips())
            titles.append(clip.title);
        return titles;
    }

    PairingConfiguration pairing = PairingConfiguration::makeNew("Desk", std::nullopt);
};

} // namespace

TEST_F(Recording, AForeignCopyBecomesTheNewestEntryAndAMessageForTheDevice)
{
    pasteboard.putFromOtherApplication(textBundle(QStringLiteral("there before")));
    auto model = recordingModel(pairing);
    HistorySelection selection(*model);
    EXPECT_EQ(preferences.boolValue(QString::fromLatin1(ReceiverModel::recordingPreferenceKey)),
              true);
    EXPECT_EQ(model->recordingStatus(), QStringLiteral("已开启，等待新的复制"));

    // What was on the clipboard when recording was switched on is not a copy.
    model->checkPasteboard();
    EXPECT_TRUE(model->clips().isEmpty());

    pasteboard.putFromOtherApplication(textBundle(QStringLiteral("first")));
    pasteboard.putFromOtherApplication(textBundle(QStringLiteral("second")));
    model->checkPasteboard();
    model->checkPasteboard(); // nothing changed since

    ASSERT_EQ(historyTitles(*model), QStringList{QStringLiteral("second")});
    const ReceivedClip entry = model->clips().first();
    EXPECT_EQ(entry.sourceDevice, QStringLiteral("Desk"));
    EXPECT_EQ(selection.selectedID(), entry.id);
    EXPECT_EQ(model->recordingStatus(), QStringLiteral("已记录并加入发送队列"));
    ASSERT_EQ(inboxSenders->last->sent.size(), 1);
    const DeviceInboxMessage &message = inboxSenders->last->sent.first();
    ASSERT_TRUE(message.clipboard.has_value());
    EXPECT_EQ(message.clipboard->id, entry.id);
    EXPECT_EQ(message.clipboard->items.first().data, "second");
    // The clipboard itself was left alone.
    EXPECT_EQ(pasteboard.writeCount, 0);

    // The ledger holds the entry and makes it the latest accepted clip.
    const ReceiverLedger stored = ReceiverLedger::fromJsonBytes(readFile(ledgerPath()));
    ASSERT_EQ(stored.clips.size(), 1);
    EXPECT_EQ(stored.latestID, entry.id);
    EXPECT_TRUE(stored.processedIDs.contains(entry.id));
}

TEST_F(Recording, WhatIsNotRecorded)
{
    struct Case {
        const char *name;
        bool recording;
        PasteboardBundle content;
        bool insideApplication;
        QString status; // empty: left as it was
    };
    const Case cases[] = {
        {"recording off", false, textBundle("copy"), false, QString()},
        {"copied inside this application", true, textBundle("copy"), true, QString()},
        {"the pairing link, marked as a secret", true,
         ConcealedClipboard::textBundle(pairing.pairingURL()), false,
         QStringLiteral("已跳过受保护或临时内容")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReceiverFixture fixture;
        bool inside = c.insideApplication;
        ReceiverModel::Collaborators parts = fixture.collaborators();
        parts.copiedInsideApplication = [&inside] { return inside; };
        ReceiverModel model(fixture.parameters(pairing), std::move(parts));
        model.setClipboardRecording(c.recording);
        const QString statusBefore = model.recordingStatus();
        ReceiverModelTestAccess(model).setCopiedID(QUuid::createUuid());

        fixture.pasteboard.putFromOtherApplication(c.content);
        model.checkPasteboard();

        EXPECT_TRUE(model.clips().isEmpty());
        EXPECT_TRUE(fixture.inboxSenders->last->sent.isEmpty());
        EXPECT_EQ(model.recordingStatus(), c.status.isEmpty() ? statusBefore : c.status);
        // Any foreign change means our last copy is no longer on the clipboard.
        EXPECT_FALSE(model.copiedID().has_value());
    }
}

TEST_F(Recording, OurOwnClipboardWritesAreIgnoredAndTheNextForeignCopyIsRecorded)
{
    auto model = recordingModel(pairing);
    pasteboard.putFromOtherApplication(textBundle(QStringLiteral("mine")));
    model->checkPasteboard();
    ASSERT_EQ(model->clips().size(), 1);

    model->copy(model->clips().first());
    ASSERT_EQ(model->copiedID(), model->clips().first().id);
    model->checkPasteboard();
    EXPECT_EQ(model->clips().size(), 1);
    EXPECT_TRUE(model->copiedID().has_value());

    model->copyPairingLink();
    model->checkPasteboard();
    EXPECT_EQ(model->clips().size(), 1);

    pasteboard.putFromOtherApplication(textBundle(QStringLiteral("theirs")));
    model->checkPasteboard();
    EXPECT_EQ(historyTitles(*model),
              (QStringList{QStringLiteral("theirs"), QStringLiteral("mine")}));
    EXPECT_FALSE(model->ownPasteboardChangeCount().has_value());
}

TEST_F(Recording, TheClipboardsAnnouncementAloneBringsADesktopCopyIntoTheHistory)
{
    auto model = makeModel(pairing, /*allowsNetworking=*/true);
    model->setClipboardRecording(true);
    QCoreApplication::sendPostedEvents();

    pasteboard.putFromOtherApplication(textBundle(QStringLiteral("copied elsewhere")));
    // Looked at from the event loop, never inside the change itself.
    EXPECT_TRUE(model->clips().isEmpty());
    // Posted events only: no timer runs here, so no poll can have found it.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(historyTitles(*model), QStringList{QStringLiteral("copied elsewhere")});
    EXPECT_EQ(inboxSenders->last->sent.size(), 1);

    // Our own write is announced too, and stays out of the history.
    model->copy(model->clips().first());
    ASSERT_EQ(pasteboard.writeCount, 1);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(model->clips().size(), 1);
    EXPECT_EQ(model->copiedID(), model->clips().first().id);

    // Several changes before the loop runs: the content then present is recorded once.
    pasteboard.putFromOtherApplication(textBundle(QStringLiteral("first")));
    pasteboard.putFromOtherApplication(textBundle(QStringLiteral("second")));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(historyTitles(*model),
              (QStringList{QStringLiteral("second"), QStringLiteral("copied elsewhere")}));
}

// A burst of copies: the look at one change reads the next copy, whose notice is still waiting.
// That copy is recorded once, at its own change, and goes to the device once.
TEST_F(Recording, ACopyReadBeforeItsChangeIsCountedIsRecordedOnce)
{
    TrailingNoticeClipboard clipboard;
    ReceiverModel::Parameters settings = parameters(pairing);
    settings.pasteboard = &clipboard;
    ReceiverModel model(std::move(settings), collaborators());
    waitUntilLoaded(model);
    model.setClipboardRecording(true);

    clipboard.copyWithNoticeWaiting(textBundle(QStringLiteral("first")));
    clipboard.handleWaitingNotices();
    clipboard.copyWithNoticeWaiting(textBundle(QStringLiteral("second")));
    model.checkPasteboard(); // the change of "first", with "second" on the clipboard
    clipboard.handleWaitingNotices();
    model.checkPasteboard(); // the change of "second"
    model.checkPasteboard();

    EXPECT_EQ(historyTitles(model), QStringList{QStringLiteral("second")});
    EXPECT_EQ(inboxSenders->last->sent.size(), 1);
    EXPECT_EQ(model.recordingStatus(), QStringLiteral("已记录并加入发送队列"));
}

TEST_F(Recording, NothingRunsOnATimerWhileNothingHappens)
{
    // A short debounce lets the one maintenance pass after start-up end before the count.
    timing.maintenanceDelay = std::chrono::milliseconds(1);
    auto model = makeModel(pairing, /*allowsNetworking=*/true);
    model->setClipboardRecording(true);
    spinUntil([] { return false; }, 300);

    TimerEventCounter timers;
    spinUntil([] { return false; }, 2000);
    EXPECT_EQ(timers.count, 0);
    EXPECT_TRUE(model->clips().isEmpty());
}

TEST_F(Recording, StatusWithoutPairingOrSenderAndWithARefusingSender)
{
    {
        auto unpaired = recordingModel(std::nullopt);
        pasteboard.putFromOtherApplication(textBundle(QStringLiteral("kept")));
        unpaired->checkPasteboard();
        EXPECT_EQ(unpaired->clips().size(), 1);
        EXPECT_EQ(unpaired->recordingStatus(),
                  QStringLiteral("已记录；连接设备后可发送新的复制内容"));
    }
    {
        auto model = recordingModel(pairing);
        inboxSenders->last->refusal = QStringLiteral("设备发件箱已满。");
        pasteboard.putFromOtherApplication(textBundle(QStringLiteral("refused")));
        model->checkPasteboard();
        // The entry stays although sending failed.
        EXPECT_EQ(historyTitles(*model).first(), QStringLiteral("refused"));
        EXPECT_EQ(model->recordingStatus(), QStringLiteral("未记录：设备发件箱已满。"));
    }
}

TEST_F(Recording, CopiesArePausedNeverAndMoveTheLatestMarkerForArrivingClips)
{
    auto model = makeModel(pairing, /*allowsNetworking=*/false);
    model->setClipboardRecording(true);
    model->togglePaused();
    pasteboard.putFromOtherApplication(textBundle(QStringLiteral("while paused")));
    model->checkPasteboard();
    EXPECT_EQ(model->clips().size(), 1);
    EXPECT_EQ(inboxSenders->last->sent.size(), 1);
    model->togglePaused();

    // A clip from the phone made before that copy goes into the history behind it and leaves
    // the clipboard alone.
    const QDateTime recordedAt = model->clips().first().createdAt;
    clock = recordedAt.addSecs(60); // the copy lies in this computer's past
    const QUuid older = QUuid::createUuid();
    model->acceptIncoming(
        CryptoEnvelope::seal(textPayload(older, recordedAt.addSecs(-60), "older"), pairing),
        pairing, std::nullopt);
    ASSERT_EQ(model->clips().size(), 2);
    EXPECT_EQ(model->clips()[1].id, older);
    EXPECT_EQ(pasteboard.bundle().value(QStringLiteral("text/plain;charset=utf-8")),
              "while paused");
    EXPECT_TRUE(model->ledger().processedIDs.contains(older));
}

// A copy made while the clock ran a day ahead (put right since) is dated beyond now: it holds
// back no clip the phone sends afterwards, and the usual order holds again from that clip on.
TEST_F(Recording, ACopyDatedAheadOfTheClockHoldsNoLaterPhoneClipBack)
{
    auto model = recordingModel(pairing);
    pasteboard.putFromOtherApplication(textBundle(QStringLiteral("copied a day ahead")));
    model->checkPasteboard();
    ASSERT_EQ(model->clips().size(), 1);
    clock = model->clips().first().createdAt.addDays(-1);

    const QUuid fromPhone = QUuid::createUuid();
    model->acceptIncoming(
        CryptoEnvelope::seal(textPayload(fromPhone, clock.addSecs(-2), "from the phone"), pairing),
        pairing, std::nullopt);
    EXPECT_EQ(pasteboard.bundle().value(QStringLiteral("text/plain;charset=utf-8")),
              "from the phone");
    EXPECT_EQ(model->clips().first().id, fromPhone);
    EXPECT_EQ(model->ledger().latestCreatedAt, clock.addSecs(-2));

    const QUuid madeBefore = QUuid::createUuid();
    model->acceptIncoming(
        CryptoEnvelope::seal(textPayload(madeBefore, clock.addSecs(-10), "made before"), pairing),
        pairing, std::nullopt);
    EXPECT_EQ(pasteboard.bundle().value(QStringLiteral("text/plain;charset=utf-8")),
              "from the phone");
    EXPECT_TRUE(model->ledger().processedIDs.contains(madeBefore));
}

TEST_F(Recording, CopiedFilesAreSetAsideUntilTheNextRecordedCopy)
{
    // A folder cannot travel inline.
    const auto files = makeTempDir();
    const QString path = files->filePath(QStringLiteral("Reports"));
    ASSERT_TRUE(QDir().mkpath(path));
    auto model = recordingModel(pairing);
    PasteboardBundle copied;
    copied.set(QStringLiteral("text/uri-list"), QUrl::fromLocalFile(path).toEncoded() + "\r\n");
    pasteboard.putFromOtherApplication(copied);
    model->checkPasteboard();

    ASSERT_EQ(model->pendingClipboardFiles().size(), 1);
    EXPECT_EQ(model->pendingClipboardFiles().first().name, QStringLiteral("Reports"));
    EXPECT_TRUE(model->pendingClipboardFiles().first().isDirectory);
    EXPECT_EQ(model->recordingStatus(), QStringLiteral("文件或文件夹可手动导入收藏"));
    EXPECT_TRUE(model->clips().isEmpty());

    pasteboard.putFromOtherApplication(textBundle(QStringLiteral("text")));
    model->checkPasteboard();
    EXPECT_TRUE(model->pendingClipboardFiles().isEmpty());
}

TEST_F(Recording, ExplicitSendReportsWhyNothingWasSent)
{
    struct Case {
        const char *name;
        bool paired;
        PasteboardBundle content;
        QString sendError;
    };
    const Case cases[] = {
        {"not paired", false, textBundle("x"), QStringLiteral("请先在设备页连接 iPhone 或 iPad。")},
        {"empty clipboard", true, PasteboardBundle{},
         QStringLiteral("没有可发送的选中内容。请在文件管理器中选中文件后，使用添加到其菜单中的「发"
                        "送到我的设备」，或用"
                        "文件或标准输入的文字运行 wrenmantle --send-to-devices。")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReceiverFixture fixture;
        auto model = fixture.makeModel(c.paired ? std::optional(pairing) : std::nullopt);
        fixture.pasteboard.putFromOtherApplication(c.content);
        model->sendCurrentClipboard();
        EXPECT_EQ(model->sendError(), c.sendError);
        EXPECT_TRUE(model->showDeviceSend());
        EXPECT_TRUE(model->clips().isEmpty());
    }

    // With something selected, the clip is stored and sent and an old failure is cleared.
    auto model = makeModel(pairing);
    model->setSendError(QStringLiteral("old"));
    pasteboard.putFromOtherApplication(textBundle(QStringLiteral("selected")));
    model->sendCurrentClipboard();
    EXPECT_FALSE(model->sendError().has_value());
    EXPECT_EQ(inboxSenders->last->sent.size(), 1);
    EXPECT_EQ(model->clips().size(), 1);
}

TEST_F(Recording, SetAsideFilesLeaveTheListOnlyWhenTheQueueTookThemInTheSameConnection)
{
    ClipboardFileCandidate a{QUrl::fromLocalFile("/tmp/a.bin"), "a.bin", 3, false};
    ClipboardFileCandidate b{QUrl::fromLocalFile("/tmp/b.bin"), "b.bin", 3, false};
    ClipboardFileCandidate late{QUrl::fromLocalFile("/tmp/late.bin"), "late.bin", 3, false};

    struct Case {
        const char *name;
        bool taken;
        bool restartMeanwhile;
        int remaining;
    };
    const Case cases[] = {
        {"taken", true, false, 1},
        {"refused", false, false, 3},
        {"taken, but the connection restarted", true, true, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReceiverFixture fixture;
        fixture.fileSender->takesFiles = c.taken;
        fixture.fileSender->holdFiles = true;
        auto model = fixture.makeModel(pairing);
        ReceiverModelTestAccess(*model).setPendingClipboardFiles({a, b});
        auto handOver = model->sendClipboardFiles();
        ASSERT_TRUE(spinUntil([&] { return bool(fixture.fileSender->release); }));
        ReceiverModelTestAccess(*model).setPendingClipboardFiles(
            {a, b, late}); // a new copy arrived meanwhile
        if (c.restartMeanwhile)
            model->stopConnections();
        fixture.fileSender->release();
        waitForResult(std::move(handOver));
        EXPECT_EQ(fixture.fileSender->enqueuedFiles.size(), 1);
        // The batch goes with the pairing it is for and this computer's name.
        EXPECT_EQ(fixture.fileSender->enqueuedChannels, QList<QString>{pairing.channelID});
        EXPECT_EQ(fixture.fileSender->enqueuedSources, QList<QString>{QStringLiteral("Desk")});
        EXPECT_EQ(model->pendingClipboardFiles().size(), c.remaining);
    }

    auto unpaired = makeModel(std::nullopt);
    ReceiverModelTestAccess(*unpaired).setPendingClipboardFiles({a});
    waitForResult(unpaired->sendClipboardFiles());
    EXPECT_EQ(unpaired->sendError(), QStringLiteral("请先连接设备。"));
    EXPECT_EQ(unpaired->pendingClipboardFiles().size(), 1);
}

TEST_F(Recording, RetryAsksTheSenderAndTheFileQueueOnlyWhileConnected)
{
    auto model = makeModel(pairing, /*allowsNetworking=*/true);
    const int updatesBefore = fileSender->updatedChannels.size();
    model->resumeDeviceSending();
    EXPECT_EQ(inboxSenders->last->deliveryPasses, 1);
    EXPECT_EQ(fileSender->updatedChannels.size(), updatesBefore + 1);

    model->togglePaused();
    model->resumeDeviceSending();
    EXPECT_EQ(inboxSenders->last->deliveryPasses, 1);
    EXPECT_EQ(fileSender->updatedChannels.size(), updatesBefore + 1);
}
