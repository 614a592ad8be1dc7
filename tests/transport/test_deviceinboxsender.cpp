#include "core/localizedtext.h"
#include "core/pairingtestdata.h"
#include "lantesthelpers.h"
#include "platform/httpclient.h"
#include "support/fakerelay.h"
#include "support/fakeservicediscovery.h"
#include "transport/deviceinboxenvelope.h"
#include "transport/deviceinboxsender.h"
#include "transport/localreceiver.h"

#include <QCoroTimer>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;
using namespace std::chrono_literals;

namespace {

// The sender against a phone made of a real LocalReceiver advertised in the fake discovery, and
// a fake relay on 127.0.0.1.
class DeviceInboxSenderTest : public ::testing::Test {
protected:
    DeviceInboxSenderTest() { L10n::setPreferredLanguagesOverride(QStringList{"zh-CN"}); }
    ~DeviceInboxSenderTest() override
    {
        sender.reset();
        phone.reset();
        L10n::setPreferredLanguagesOverride(std::nullopt);
    }

    void makeSender(bool withRelay)
    {
        pairing = PairingConfiguration::makeNew(
            QStringLiteral("Desk"), withRelay ? std::optional(relay.rootUrl()) : std::nullopt);
        if (withRelay)
            relay.addChannel(pairing.channelID, pairing.relayToken);
        sender = std::make_unique<DeviceInboxSender>(pairing, folder->path(), discovery, http,
                                                     DeviceInboxSenderTiming{150ms, 60'000ms});
        QObject::connect(sender.get(), &DeviceInboxSender::statusChanged,
                         [this] { statuses.append(sender->status()); });
    }

    // The phone's listener, named as the sender looks for it.
    void showPhone()
    {
        phone = std::make_unique<LocalReceiver>(
            pairing, pairing.serviceName + QStringLiteral("-mobile"),
            [this](QByteArray packet) -> QCoro::Task<> {
                if (phoneDelay > 0ms) {
                    QCoro::Task<> waiting = QCoro::sleepFor(phoneDelay);
                    co_await std::move(waiting);
                }
                while (phoneAnswersWhen && !phoneAnswersWhen()) {
                    QCoro::Task<> waiting = QCoro::sleepFor(10ms);
                    co_await std::move(waiting);
                }
                if (phoneRefuses)
                    throw AppError::invalid("设备尚未确认接收。");
                phoneGot.append(DeviceInboxEnvelope::open(packet, pairing).id);
            },
            [](bool, std::optional<QString>) {}, discovery);
        phone->start();
    }

    DeviceInboxMessage message()
    {
        ClipboardPayload payload = samplePayload();
        payload.id = QUuid::createUuid();
        payload.createdAt = QDateTime::currentDateTimeUtc().addSecs(-5);
        return DeviceInboxMessage(payload);
    }

    QList<QUuid> relayGot() const
    {
        QList<QUuid> ids;
        for (const auto &record : relay.records(pairing.channelID))
            ids.append(QUuid(record.id));
        return ids;
    }

    std::unique_ptr<QTemporaryDir> folder = makeTempDir();
    FakeServiceDiscovery discovery;
    FakeRelay relay;
    HttpClient http{HttpClient::Settings{{relay.certificate()}, {}}};
    PairingConfiguration pairing;
    std::unique_ptr<DeviceInboxSender> sender;
    std::unique_ptr<LocalReceiver> phone;
    std::chrono::milliseconds phoneDelay{0};
    std::function<bool()> phoneAnswersWhen; // the phone answers once this holds
    bool phoneRefuses = false;
    QList<QUuid> phoneGot;
    QStringList statuses;
};

} // namespace

TEST_F(DeviceInboxSenderTest, LocalOnlyWaitsForThePhoneThenDeliversAndEmptiesTheOutbox)
{
    makeSender(false);
    EXPECT_EQ(sender->status(), QStringLiteral("等待发送"));
    const DeviceInboxMessage waiting = message();
    sender->send(waiting); // stopped: queued and counted only
    EXPECT_EQ(sender->pendingCount(), 1);
    EXPECT_EQ(sender->status(), QStringLiteral("正在发送到我的设备…"));
    // A new launch counts what was left.
    EXPECT_EQ(DeviceInboxSender(pairing, folder->path(), discovery, http).pendingCount(), 1);

    sender->start();
    EXPECT_EQ(sender->status(), QStringLiteral("已排队，等待手机打开 Wrenmantle"));

    // Another pairing's phone, or the bare service name, is not ours.
    discovery.publish(pairing.serviceName, QStringLiteral("_wrenmantle._tcp"), 1);
    discovery.publish(QUuid::createUuid().toString(QUuid::WithoutBraces) + "-mobile",
                      QStringLiteral("_wrenmantle._tcp"), 1);
    QTest::qWait(300);
    EXPECT_EQ(sender->pendingCount(), 1);

    showPhone();
    ASSERT_TRUE(spinUntil([&] { return sender->pendingCount() == 0; }));
    EXPECT_EQ(phoneGot, QList<QUuid>{waiting.id});
    EXPECT_EQ(sender->status(), QStringLiteral("手机已通过本地连接接收"));
    EXPECT_EQ(sender->error(), std::nullopt);
    EXPECT_TRUE(relayGot().isEmpty());

    // The same message again stores nothing.
    sender->send(waiting);
    EXPECT_EQ(sender->status(), QStringLiteral("此内容已发送"));
}

// Nothing runs on a timer while the outbox is empty; a message queued through another handle of
// the same outbox is noticed by the folder's change (first with no outbox folder yet, then with
// an empty one) and delivered; the wake-up loop runs only while that message waits.
TEST_F(DeviceInboxSenderTest, AnEmptyOutboxSleepsUntilItsFolderChanges)
{
    makeSender(false); // wakes every 150 ms while something waits
    int announcements = 0;
    QObject::connect(sender.get(), &DeviceInboxSender::pendingCountChanged,
                     [&] { ++announcements; });
    sender->start();
    {
        TimerEventCounter timers;
        spinUntil([] { return false; }, 600);
        EXPECT_EQ(timers.count, 0) << "an empty outbox woke the sender";
    }
    EXPECT_EQ(announcements, 0) << "an unchanged count was announced";

    for (const char *step : {"no outbox folder yet", "an emptied outbox folder"}) {
        SCOPED_TRACE(step);
        DeviceInboxOutbox(pairing, folder->path()).enqueue(message()); // no phone yet: it waits
        ASSERT_TRUE(spinUntil([&] { return sender->pendingCount() == 1; }, 5000));
        {
            TimerEventCounter timers;
            spinUntil([] { return false; }, 600);
            EXPECT_GT(timers.count, 0) << "a waiting message is not tried again";
        }
        showPhone();
        ASSERT_TRUE(spinUntil([&] { return sender->pendingCount() == 0; }));
        phone.reset();
        spinUntil([] { return false; }, 300); // the wake-up in flight, if any
        TimerEventCounter timers;
        spinUntil([] { return false; }, 600);
        EXPECT_EQ(timers.count, 0) << "the emptied outbox still wakes the sender";
    }
}

TEST_F(DeviceInboxSenderTest, RelayOnlyUploadsEveryMessage)
{
    makeSender(true);
    sender->start();
    const DeviceInboxMessage first = message();
    const DeviceInboxMessage second = message();
    sender->send(first);
    sender->send(second);
    ASSERT_TRUE(spinUntil([&] { return sender->pendingCount() == 0 && relayGot().size() == 2; }));
    EXPECT_EQ(relayGot(), (QList<QUuid>{first.id, second.id}));
    EXPECT_EQ(sender->status(), QStringLiteral("已上传，手机打开后接收"));
    EXPECT_EQ(sender->error(), std::nullopt);
    for (const auto &record : relay.records(pairing.channelID))
        EXPECT_TRUE(DeviceInboxEnvelope::isDeviceMessage(record.body, pairing));
}

TEST_F(DeviceInboxSenderTest, BothRoadsCarryTheSameMessage)
{
    makeSender(true);
    // The upload ends first here (the phone answers only after it), so the local receipt of the
    // latest message has the last word.
    phoneAnswersWhen = [this] {
        return statuses.contains(QStringLiteral("已上传，手机打开后接收"));
    };
    showPhone();
    sender->start();
    const DeviceInboxMessage only = message();
    sender->send(only);
    ASSERT_TRUE(spinUntil([&] { return phoneGot.size() == 1 && sender->pendingCount() == 0; }));
    EXPECT_EQ(relayGot(), QList<QUuid>{only.id});
    EXPECT_EQ(phoneGot, QList<QUuid>{only.id});
    ASSERT_TRUE(spinUntil([&] { return statuses.last() == "手机已通过本地连接接收"; }));
    EXPECT_TRUE(statuses.contains(QStringLiteral("已上传，手机打开后接收")));

    // Delivered locally first, uploaded afterwards (the relay answers only after the local
    // receipt): both facts are joined in one line.
    phoneAnswersWhen = {};
    const qsizetype localBefore = statuses.count(QStringLiteral("手机已通过本地连接接收"));
    ScriptedAnswer slowUpload;
    slowUpload.status = 201;
    slowUpload.answerWhen = [this, localBefore] {
        return statuses.count(QStringLiteral("手机已通过本地连接接收")) > localBefore;
    };
    relay.server().script(slowUpload);
    const DeviceInboxMessage next = message();
    sender->send(next);
    ASSERT_TRUE(spinUntil([&] { return phoneGot.size() == 2 && sender->pendingCount() == 0; }));
    EXPECT_EQ(sender->status(), QStringLiteral("手机已接收，云端已保存"));
}

TEST_F(DeviceInboxSenderTest, ARefusedReceiptKeepsTheMessageUntilTheWakeUpLoopDeliversIt)
{
    makeSender(false);
    phoneRefuses = true;
    showPhone();
    sender->start();
    sender->send(message());
    ASSERT_TRUE(spinUntil([&] { return sender->error().has_value(); }));
    EXPECT_EQ(sender->error(), QStringLiteral("设备尚未确认接收。"));
    EXPECT_EQ(sender->status(), QStringLiteral("已排队，等待手机重新连接"));
    EXPECT_EQ(sender->pendingCount(), 1);

    // Nothing else happens but the wake-up loop.
    phoneRefuses = false;
    ASSERT_TRUE(spinUntil([&] { return sender->pendingCount() == 0; }));
    EXPECT_EQ(phoneGot.size(), 1);
    EXPECT_EQ(sender->error(), std::nullopt);
}

TEST_F(DeviceInboxSenderTest, AFailedUploadStaysQueuedAndIsRetried)
{
    makeSender(true);
    ScriptedAnswer unavailable;
    unavailable.status = 503;
    relay.server().script(unavailable);
    sender->start();
    const DeviceInboxMessage only = message();
    sender->send(only);
    ASSERT_TRUE(spinUntil([&] { return sender->error().has_value(); }));
    EXPECT_EQ(sender->status(), QStringLiteral("已保留待发送内容，将自动重试"));
    EXPECT_EQ(sender->pendingCount(), 1);

    ASSERT_TRUE(spinUntil([&] { return sender->pendingCount() == 0; }));
    EXPECT_EQ(relayGot(), QList<QUuid>{only.id});
    EXPECT_EQ(sender->error(), std::nullopt);
}

TEST_F(DeviceInboxSenderTest, StopDropsWorkInFlightAndStartPicksTheMessageUpAgain)
{
    makeSender(false);
    phoneDelay = 400ms;
    showPhone();
    sender->start();
    sender->send(message());
    ASSERT_TRUE(spinUntil([&] { return phone->openConnections() == 1; }));
    sender->stop();
    const QString statusAtStop = sender->status();
    // The phone answers and closes; the stale run must record nothing.
    ASSERT_TRUE(spinUntil([&] { return phoneGot.size() == 1 && phone->openConnections() == 0; }));
    spinUntil([] { return false; }, 100);
    EXPECT_EQ(phoneGot.size(), 1);
    EXPECT_EQ(sender->pendingCount(), 1);
    EXPECT_EQ(sender->status(), statusAtStop);

    phoneDelay = 0ms;
    sender->start();
    ASSERT_TRUE(spinUntil([&] { return sender->pendingCount() == 0; }));
    EXPECT_EQ(phoneGot.size(), 2);
}

TEST_F(DeviceInboxSenderTest, ADamagedEntryIsSkippedAndKeptWhileTheOthersGoOut)
{
    makeSender(true);
    const DeviceInboxMessage good = message();
    sender->send(good);
    // A file that names a message but does not open with the pairing key.
    const QUuid damagedID = QUuid::createUuid();
    QFile damaged(sender->outbox().directory() + "/" +
                  damagedID.toString(QUuid::WithoutBraces).toUpper() + ".encrypted");
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a packet");
    damaged.close();

    sender->start();
    ASSERT_TRUE(spinUntil([&] { return relayGot().size() == 1 && sender->pendingCount() == 1; }));
    EXPECT_EQ(relayGot(), QList<QUuid>{good.id});
    ASSERT_TRUE(spinUntil([&] { return sender->error().has_value(); }));
    EXPECT_EQ(sender->error(), QStringLiteral("一项待发送内容损坏，已保留本机副本。"));
    EXPECT_TRUE(damaged.exists());
}

// A relay that refuses the pairing (401, 403) would refuse every retry: the message stays queued
// with the relay's error shown, and is not uploaded again on the following wake-ups.
TEST_F(DeviceInboxSenderTest, ARefusingRelayIsNotAskedAgain)
{
    for (const int status : {401, 403}) {
        SCOPED_TRACE(status);
        makeSender(true);
        relay.server().script(ScriptedAnswer::json(status, R"({"error":"unauthorized"})"));
        relay.server().clearRequests();
        sender->start();
        const DeviceInboxMessage refused = message();
        sender->send(refused);
        ASSERT_TRUE(spinUntil([&] { return sender->error().has_value(); }));
        EXPECT_EQ(sender->error(), QStringLiteral("服务配对失效，请重新配对。"));

        // About five more wake-ups (150 ms apart), a stop and a start: no new upload.
        spinUntil([] { return false; }, 800);
        sender->stop();
        sender->start();
        spinUntil([] { return false; }, 800);
        EXPECT_EQ(relay.requests().size(), 1);
        EXPECT_EQ(sender->pendingCount(), 1);
        EXPECT_EQ(sender->error(), QStringLiteral("服务配对失效，请重新配对。"));

        // A new message still gets its own try.
        sender->send(message());
        ASSERT_TRUE(
            spinUntil([&] { return sender->pendingCount() == 1 && relayGot().size() == 1; }));
        EXPECT_FALSE(relayGot().contains(refused.id));
        sender->stop();
    }
}
