#include "core/clipboardwriter.h"
#include "core/localizedtext.h"
#include "platform/httpclient.h"
#include "receiver/receivermodel.h"
#include "receiver/screens/historyselection.h"
#include "receivertesthelpers.h"
#include "support/fakerelay.h"

#include <QCoroTimer>
#include <QJsonArray>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;

namespace {

using std::chrono::milliseconds;

// The model polls the loopback relay; the loop's sleeps are recorded and last a moment only.
class RelayPolling : public ::testing::Test, public ReceiverFixture {
protected:
    RelayPolling()
    {
        L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-CN")});
        pairing = PairingConfiguration::makeNew(QStringLiteral("Desk"), relay.rootUrl());
        relay.addChannel(pairing.channelID, pairing.relayToken);
        localReceivers.reset();
        timing.relayWaitSeconds = 0;
        timing.relaySleep = [this](milliseconds delay) -> QCoro::Task<> {
            if (holdPauses) {
                ++heldPauses;
                while (holdPauses)
                    co_await QCoro::sleepFor(milliseconds(2));
                --heldPauses;
                co_return;
            }
            sleeps.append(delay);
            sleepsWhileReady.append(model && model->cloudReady());
            if (onSleep)
                onSleep();
            co_await QCoro::sleepFor(milliseconds(2));
        };
    }
    ~RelayPolling() override
    {
        model.reset();
        // Let a poll still on its way come back before the client and relay go.
        spinUntil([] { return false; }, 100);
        L10n::setPreferredLanguagesOverride(std::nullopt);
    }

    // Ends the running model while its poll loop rests in a pause: every poll it sent has been
    // answered then, so none of its polls can reach the relay after the next model's.
    void stopBetweenPolls()
    {
        holdPauses = true;
        ASSERT_TRUE(spinUntil([&] { return heldPauses > 0; }));
        model.reset();
        holdPauses = false;
        // The released loop finds its model gone and ends without another poll.
        ASSERT_TRUE(spinUntil([&] { return heldPauses == 0; }));
    }

    void start()
    {
        ReceiverModel::Collaborators parts = collaborators();
        parts.http = &http;
        model = std::make_unique<ReceiverModel>(parameters(pairing, true), std::move(parts));
    }

    QByteArray sealed(const QUuid &id, const QDateTime &createdAt, const QString &text)
    {
        return CryptoEnvelope::seal(textPayload(id, createdAt, text), pairing);
    }

    // The cursor in the file once the queued ledger writes are made.
    qint64 storedCursor() const
    {
        if (model)
            model->drainLedgerWrites();
        return readJson(ledgerPath()).value("relayCursor").toInteger();
    }

    static QByteArray batch(qint64 cursor, const QList<std::pair<qint64, QByteArray>> &items)
    {
        QJsonArray array;
        for (const auto &[sequence, body] : items)
            array.append(QJsonObject{{"sequence", sequence},
                                     {"id", QString::number(sequence)},
                                     {"body", QString::fromLatin1(body.toBase64())}});
        return QJsonDocument(QJsonObject{{"cursor", cursor}, {"items", array}})
            .toJson(QJsonDocument::Compact);
    }

    FakeRelay relay;
    HttpClient http{HttpClient::Settings{{relay.certificate()}, {}}};
    PairingConfiguration pairing;
    std::unique_ptr<ReceiverModel> model;
    QList<milliseconds> sleeps;
    QList<bool> sleepsWhileReady;
    std::function<void()> onSleep;
    bool holdPauses = false;
    int heldPauses = 0;
};

} // namespace

TEST_F(RelayPolling, ItemsAreHandledInSequenceOrderAndTheCursorOnlyMovesForward)
{
    const QUuid five = QUuid::createUuid();
    const QUuid six = QUuid::createUuid();
    relay.server().script(ScriptedAnswer::json(
        200, batch(9, {{7, "garbage"},
                       {5, sealed(five, referenceTime, QStringLiteral("five"))},
                       {6, sealed(six, referenceTime.addSecs(1), QStringLiteral("six"))}})));

    // What the file says at the moment each item is handled.
    QList<std::pair<QString, qint64>> seen;
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    start();
    QObject::connect(model.get(), &ReceiverModel::clipsChanged, context.get(), [&] {
        seen.append({model->clips().first().title, storedCursor()});
    });
    QObject::connect(model.get(), &ReceiverModel::errorChanged, context.get(), [&] {
        if (model->error())
            seen.append({QStringLiteral("error"), storedCursor()});
    });

    ASSERT_TRUE(spinUntil([&] { return sleeps.size() >= 1; }));
    context.reset();

    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[0], std::make_pair(QStringLiteral("five"), qint64(0)));
    EXPECT_EQ(seen[1], std::make_pair(QStringLiteral("six"), qint64(5)));
    EXPECT_EQ(seen[2], std::make_pair(QStringLiteral("error"), qint64(6)));
    ASSERT_TRUE(model->error().has_value());
    EXPECT_TRUE(model->error()->startsWith(QStringLiteral("有一项分享无法接收：")));
    // The relay's later empty answers report cursor 0: the stored position stays at 9.
    EXPECT_EQ(storedCursor(), 9);
    EXPECT_EQ(model->clips().size(), 2);
    EXPECT_EQ(model->clips().first().id, six);
    EXPECT_TRUE(model->cloudReady());
    EXPECT_EQ(sleeps.first(), milliseconds(500)); // the pause after an empty answer

    const QList<RecordedRequest> &requests = relay.requests();
    ASSERT_GE(requests.size(), 2);
    EXPECT_EQ(requests[0].query().queryItemValue("after"), QStringLiteral("0"));
    EXPECT_EQ(requests[1].query().queryItemValue("after"), QStringLiteral("9"));
}

TEST_F(RelayPolling, BackOffDoublesToThirtySecondsAndStartsOverAfterASuccess)
{
    for (int i = 0; i < 7; ++i)
        relay.server().script(ScriptedAnswer::json(503, R"({"error":"busy"})"));
    relay.server().script(ScriptedAnswer::json(200, batch(0, {})));
    relay.server().script(ScriptedAnswer::json(401, R"({"error":"unauthorized"})"));
    onSleep = [this] {
        if (sleeps.size() == 9)
            model->togglePaused(); // ends the loop after this wait
    };
    start();

    ASSERT_TRUE(spinUntil([&] { return sleeps.size() == 9; }));
    const QList<milliseconds> expected = {
        milliseconds(1000),  milliseconds(2000),  milliseconds(4000),
        milliseconds(8000),  milliseconds(16000), milliseconds(30000),
        milliseconds(30000), milliseconds(500),   milliseconds(1000)};
    EXPECT_EQ(sleeps, expected);
    EXPECT_EQ(sleepsWhileReady,
              (QList<bool>{false, false, false, false, false, false, false, true, false}));
    EXPECT_FALSE(model->error().has_value()); // fetch failures show no text

    // Paused: no further poll once the last wait ended.
    const qsizetype requests = relay.requests().size();
    spinUntil([] { return false; }, 100);
    EXPECT_EQ(relay.requests().size(), requests);
    EXPECT_EQ(requests, 9);
}

TEST_F(RelayPolling, TheLongPollAsksTheRelayToWaitTwentySeconds)
{
    timing.relayWaitSeconds = ReceiverTiming().relayWaitSeconds;
    relay.store(pairing.channelID, QStringLiteral("one"),
                sealed(QUuid::createUuid(), referenceTime, QStringLiteral("one")));
    start();
    // Stop before the next poll, which the relay would hold.
    QObject::connect(model.get(), &ReceiverModel::clipsChanged, model.get(),
                     [this] { model->togglePaused(); });

    ASSERT_TRUE(spinUntil([&] { return model->paused(); }));
    ASSERT_EQ(relay.requests().size(), 1);
    EXPECT_EQ(relay.requests()[0].query().queryItemValue("wait"), QStringLiteral("20"));
    // The handled item still moves the stored position past it.
    EXPECT_EQ(storedCursor(), 1);
}

TEST_F(RelayPolling, ClipFromThePhoneLandsOnTheClipboardAndSurvivesARestart)
{
    const QUuid id = QUuid::createUuid();
    relay.store(pairing.channelID, json::uuidText(id).toLower(),
                sealed(id, referenceTime, QStringLiteral("from the phone")));
    start();

    ASSERT_TRUE(spinUntil([&] { return !model->clips().isEmpty() && storedCursor() == 1; }));
    EXPECT_EQ(pasteboard.bundle().value(QStringLiteral("text/plain;charset=utf-8")),
              "from the phone");
    EXPECT_EQ(model->clips().first().title, QStringLiteral("from the phone"));
    const ReceiverLedger stored = ReceiverLedger::fromJsonBytes(readFile(ledgerPath()));
    ASSERT_EQ(stored.clips.size(), 1);
    EXPECT_EQ(stored.clips[0].id, id);
    EXPECT_EQ(stored.processedIDs, QList<QUuid>{id});
    EXPECT_EQ(stored.latestID, id);

    // A new run over the same folder shows the same history and does not take the clip again.
    ASSERT_NO_FATAL_FAILURE(stopBetweenPolls());
    const int writes = pasteboard.writeCount;
    const qsizetype polls = relay.requests().size();
    start();
    ASSERT_EQ(model->clips().size(), 1);
    EXPECT_EQ(model->clips()[0].id, id);
    EXPECT_EQ(HistorySelection(*model).selectedID(), id);
    ASSERT_TRUE(spinUntil([&] { return relay.requests().size() > polls; }));
    EXPECT_EQ(relay.requests()[polls].query().queryItemValue("after"), QStringLiteral("1"));
    EXPECT_EQ(pasteboard.writeCount, writes);
}

// An image of a type the desktop did not know used to block the relay for good; now it lands,
// and the text behind it too.
TEST_F(RelayPolling, AnAvifImageAndATextBehindItBothArrive)
{
    ClipboardPayload image;
    image.id = QUuid::createUuid();
    image.createdAt = referenceTime;
    image.sourceDevice = QStringLiteral("Phone");
    image.items = {ClipboardItem{ClipboardKind::Image, QStringLiteral("photo.avif"),
                                 QStringLiteral("public.avif"), QByteArray("avif bytes")}};
    relay.store(pairing.channelID, QStringLiteral("image"), CryptoEnvelope::seal(image, pairing));
    const QUuid text = QUuid::createUuid();
    relay.store(pairing.channelID, QStringLiteral("text"),
                sealed(text, referenceTime.addSecs(1), QStringLiteral("after the image")));
    clock = referenceTime.addSecs(60);
    start();

    ASSERT_TRUE(spinUntil([&] { return model->clips().size() == 2; }));
    EXPECT_EQ(model->clips()[0].id, text);
    EXPECT_EQ(model->clips()[1].id, image.id);
    EXPECT_EQ(pasteboard.bundle().value(QStringLiteral("text/plain;charset=utf-8")),
              "after the image");
    EXPECT_EQ(storedCursor(), 2);
}

// One item that cannot be stored is tried three times in a run, then reported and passed over.
TEST_F(RelayPolling, AnItemThatKeepsFailingIsPassedOverAfterThreeAttempts)
{
    const QUuid stuck = QUuid::createUuid();
    // A file where the clip's folder must go: storing this clip fails every time.
    QDir().mkpath(storage + QStringLiteral("/Received"));
    QFile blocker(ClipboardWriter::clipFolder(storage, stuck));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    relay.store(pairing.channelID, QStringLiteral("stuck"),
                sealed(stuck, referenceTime, QStringLiteral("stuck")));
    const QUuid next = QUuid::createUuid();
    relay.store(pairing.channelID, QStringLiteral("next"),
                sealed(next, referenceTime.addSecs(1), QStringLiteral("next")));
    start();
    QStringList errors;
    QObject::connect(model.get(), &ReceiverModel::errorChanged, model.get(), [&] {
        if (model->error())
            errors.append(*model->error());
    });

    ASSERT_TRUE(spinUntil([&] { return model->clips().size() == 1; }));
    EXPECT_EQ(model->clips()[0].id, next);
    ASSERT_EQ(errors.size(), 1); // reported once; the next accepted clip clears it
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("有一项分享无法接收：")));
    int askedForTheStuckItem = 0;
    for (const RecordedRequest &request : relay.requests())
        askedForTheStuckItem += request.query().queryItemValue("after") == QStringLiteral("0");
    EXPECT_EQ(askedForTheStuckItem, 3);
    // Each fetch succeeded, so each failure waits the first back-off.
    EXPECT_EQ(sleeps.mid(0, 2), (QList<milliseconds>{milliseconds(1000), milliseconds(1000)}));
    EXPECT_EQ(storedCursor(), 2);
}

// A relay that keeps answering with an item at or below the position already reached: the item
// is not handled again, and the loop waits as after an empty answer instead of asking at once.
TEST_F(RelayPolling, ARelayRepeatingAnOldItemIsNotAskedAgainAtOnce)
{
    const QByteArray body = sealed(QUuid::createUuid(), referenceTime, QStringLiteral("once"));
    relay.server().script(ScriptedAnswer::json(200, batch(5, {{5, body}})));
    for (int i = 0; i < 3; ++i)
        relay.server().script(ScriptedAnswer::json(200, batch(5, {{5, body}, {4, "garbage"}})));
    onSleep = [this] {
        if (sleeps.size() == 3)
            model->togglePaused();
    };
    start();

    ASSERT_TRUE(spinUntil([&] { return sleeps.size() == 3; }));
    EXPECT_EQ(sleeps, (QList<milliseconds>{milliseconds(500), milliseconds(500),
                                           milliseconds(500)}));
    EXPECT_EQ(model->clips().size(), 1);
    EXPECT_FALSE(model->error().has_value()); // the garbage below the cursor was not opened
    EXPECT_EQ(pasteboard.writeCount, 1);
}

// After a ledger cut off by a crash, the clips the relay still holds were handled long ago:
// none of them comes back onto the clipboard or into the history.
TEST_F(RelayPolling, OldClipsAreNotReplayedAfterATruncatedLedger)
{
    // The three clips the relay still holds are the newest of a longer history.
    ReceiverLedger ledger;
    ledger.channelID = pairing.channelID;
    ledger.relayOrigin = ReceiverLedger::originOf(pairing);
    ledger.relayCursor = 3;
    ledger.cacheLeases = QHash<QUuid, QDateTime>();
    for (int i = 0; i < 43; ++i) {
        ReceivedClip clip;
        clip.id = QUuid::createUuid();
        clip.createdAt = referenceTime.addSecs(-i);
        clip.title = QStringLiteral("history");
        clip.payloadURL = QUrl::fromLocalFile(storage + QStringLiteral("/x.json"));
        ledger.clips.append(clip);
        ledger.processedIDs.prepend(clip.id);
        ledger.savedIDs.insert(clip.id);
        ledger.cacheLeases->insert(clip.id, referenceTime);
    }
    for (int i = 0; i < 3; ++i)
        relay.store(pairing.channelID, QString::number(i),
                    sealed(ledger.clips[2 - i].id, ledger.clips[2 - i].createdAt,
                           QStringLiteral("old")));
    ledger.latestCreatedAt = ledger.clips[0].createdAt;
    ledger.latestID = ledger.clips[0].id;
    const QByteArray whole = ledger.toJsonBytes();

    const struct {
        const char *name;
        const char *cutAfterKey; // the file ends a little after this key
        bool positionKept;
    } cases[] = {{"cut in the favourites, the position still readable", "\"savedIDs\"", true},
                 {"cut in the history, the position lost", "\"clips\"", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (model) {
            ASSERT_NO_FATAL_FAILURE(stopBetweenPolls());
        }
        QDir(storage).removeRecursively();
        const QByteArray bytes = whole.left(whole.indexOf(c.cutAfterKey) + 200);
        writeLedger(bytes);
        const int writes = pasteboard.writeCount;
        const qsizetype polls = relay.requests().size();
        sleeps.clear();
        start();

        ASSERT_TRUE(spinUntil([&] { return sleeps.size() >= 2; }));
        EXPECT_EQ(pasteboard.writeCount, writes);
        EXPECT_TRUE(model->clips().isEmpty());
        EXPECT_EQ(relay.requests()[polls].query().queryItemValue("after"),
                  c.positionKept ? QStringLiteral("3") : QStringLiteral("0"));
        EXPECT_EQ(storedCursor(), 3);
        EXPECT_EQ(readFile(QDir(storage).filePath(
                      QDir(storage).entryList({QStringLiteral("receiver-ledger.unreadable-*")})
                          .value(0))),
                  bytes);
    }
}

// A clip the phone sent while the desktop was off is new, even after an unreadable ledger
// without a position: it goes into the history, but not onto the clipboard.
TEST_F(RelayPolling, NewClipsOfTheReplayGoIntoTheHistoryOnly)
{
    const QUuid known = QUuid::createUuid();
    relay.store(pairing.channelID, QStringLiteral("known"),
                sealed(known, referenceTime, QStringLiteral("known")));
    const QUuid sentMeanwhile = QUuid::createUuid();
    relay.store(pairing.channelID, QStringLiteral("new"),
                sealed(sentMeanwhile, referenceTime.addSecs(1), QStringLiteral("meanwhile")));
    writeLedger("{\"channelID\":\"" + pairing.channelID.toUtf8() + "\",\"processedIDs\":[\"" +
                json::uuidText(known).toUtf8() + "\",\"0000");
    start();

    ASSERT_TRUE(spinUntil([&] { return sleeps.size() >= 1; }));
    ASSERT_EQ(model->clips().size(), 1);
    EXPECT_EQ(model->clips()[0].id, sentMeanwhile);
    EXPECT_EQ(pasteboard.writeCount, 0);
    EXPECT_FALSE(model->relayCatchUpPending());
}
