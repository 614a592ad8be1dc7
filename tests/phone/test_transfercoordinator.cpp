/*
 * Drives TransferCoordinator::send through races between a relay upload and local delivery to a
 * LocalReceiver acting as the desktop, using a FakeRelay with scripted answers and a fake service
 * discovery. Each case fixes how both sides behave. The late behaviours wait on flags set by the
 * other side, either the call having ended or the receiver having refused with no connection left,
 * so the order is the same on every run. Checks cover the returned route or error, whether the
 * desktop got the clip, and whether the outbox file remains. A second test shows an outbox refusal
 * ends the call before any endpoint is found.
 */
#include "core/cryptoenvelope.h"
#include "phone/backgroundrelayuploader.h"
#include "phone/encryptedoutbox.h"
#include "phone/transfercoordinator.h"
#include "phonetesthelpers.h"
#include "platform/httpclient.h"
#include "support/fakerelay.h"
#include "support/fakeservicediscovery.h"
#include "support/testhelpers.h"
#include "transport/localreceiver.h"

#include <QCoroTimer>
#include <QDir>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;
using namespace std::chrono_literals;

namespace {

// None builds a pairing without a relay URL. AcceptsLate holds a scripted 201 and Fails500Late a
// scripted 500 until their conditions hold, while Refuses403 answers 403 at once.
enum class Relay { None, Accepts, AcceptsLate, Refuses403, Fails500Late };
// Offline never starts the receiver; ConfirmsLate opens the packet only after the call has ended.
enum class Mac { Offline, Confirms, ConfirmsLate, Refuses };

struct RaceCase {
    const char *name;
    Relay relay;
    Mac mac;
    QString expected; // the winning route's name, or the error of the call
    bool deliveredToMac = false;
    bool outboxFileStays = false;
};

// text holds the winning route's name, or the error message when the call fails.
struct Outcome {
    QString text;
    bool deliveredToMac = false;
};

// The call, marking `ended` once it has its result (either way).
QCoro::Task<DeliveryReceipt> sendMarkingTheEnd(TransferCoordinator &coordinator,
                                               ClipboardPayload clip, bool *ended)
{
    // Mark is destroyed when the coroutine finishes, whether send returned or threw, so *ended
    // becomes true on both paths; a null pointer is ignored.
    struct Mark {
        bool *ended;
        ~Mark()
        {
            if (ended)
                *ended = true;
        }
    } mark{ended};
    co_return co_await coordinator.send(clip);
}

Outcome deliver(TransferCoordinator &coordinator, const ClipboardPayload &clip,
                bool *ended = nullptr)
{
    // Waits up to 120 seconds; an AppError becomes its message, with deliveredToMac left false.
    try {
        const DeliveryReceipt receipt =
            waitForResult(sendMarkingTheEnd(coordinator, clip, ended), 120'000);
        return {receipt.route, receipt.deliveredToMac};
    } catch (const AppError &error) {
        return {error.message()};
    }
}

} // namespace

TEST(TransferCoordinatorTest, TheFirstRouteToDeliverDecidesAndOnlyTheLastFailureIsReported)
{
    L10n::setPreferredLanguagesOverride(QStringList{"zh-CN"});
    // Reading the outbox column: the file stays when the local route wins while a relay exists,
    // and goes when the local route wins without a relay or the relay accepts first. In the
    // failure cases the reported error is from the route that fails last: the 5-second local
    // deadline ends after the immediate 403, and the held 500 comes after the refusal.
    const RaceCase cases[] = {
        {"no relay, Mac offline", Relay::None, Mac::Offline,
         "未找到在线的电脑，请检查电脑上的 App 和网络。", false, true},
        {"no relay, the Mac confirms: the outbox copy goes", Relay::None, Mac::Confirms, "本地",
         true, false},
        {"relay, Mac offline", Relay::Accepts, Mac::Offline, "公网", false, false},
        {"relay and Mac: the local delivery is first", Relay::AcceptsLate, Mac::Confirms, "本地",
         true, true},
        {"relay and Mac: the upload is first", Relay::Accepts, Mac::ConfirmsLate, "公网", false,
         false},
        {"both fail, the local route last", Relay::Refuses403, Mac::Offline,
         "未找到在线的电脑，请检查电脑上的 App 和网络。", false, true},
        {"both fail, the relay last", Relay::Fails500Late, Mac::Refuses,
         "中转服务暂不可用（500）。", false, true},
    };

    for (const RaceCase &race : cases) {
        SCOPED_TRACE(race.name);
        FakeRelay relay;
        HttpClient http{HttpClient::Settings{{relay.certificate()}, {}}};
        FakeServiceDiscovery discovery;
        const auto base = makeTempDir();
        const PairingConfiguration pairing = PairingConfiguration::makeNew(
            "Desk", race.relay == Relay::None ? std::nullopt : std::optional(relay.rootUrl()));
        relay.addChannel(pairing.channelID, pairing.relayToken);

        // The late route answers only once the other route has decided (never by racing a
        // fixed delay): after the call ended, or after the Mac refused and hung up.
        bool ended = false;
        bool refused = false;
        QList<ClipboardPayload> received;
        LocalReceiver mac(
            pairing, std::nullopt,
            [&, mode = race.mac](QByteArray packet) -> QCoro::Task<> {
                // Polls every 10 ms until the call has its result, so this confirmation always
                // comes second.
                while (mode == Mac::ConfirmsLate && !ended)
                    co_await QCoro::sleepFor(10ms);
                if (mode == Mac::Refuses) {
                    // Set before throwing; the Fails500Late answer waits on it.
                    refused = true;
                    throw AppError::invalid("x");
                }
                received.append(CryptoEnvelope::open(packet, pairing));
            },
            [](bool, std::optional<QString>) {}, discovery);
        switch (race.relay) {
        case Relay::AcceptsLate: {
            ScriptedAnswer late = ScriptedAnswer::bare(201);
            late.answerWhen = [&] { return ended; };
            relay.server().script(late);
            break;
        }
        case Relay::Refuses403:
            relay.server().script(ScriptedAnswer::bare(403));
            break;
        case Relay::Fails500Late: {
            ScriptedAnswer late = ScriptedAnswer::bare(500);
            // Also waiting for no open connections makes sure the refusal has fully ended the
            // local attempt before the relay fails.
            late.answerWhen = [&] { return refused && mac.openConnections() == 0; };
            relay.server().script(late);
            break;
        }
        default:
            break;
        }
        // An Offline receiver is never started, so discovery finds no desktop.
        if (race.mac != Mac::Offline)
            mac.start();

        BackgroundRelayUploader uploader(QString(), http, base->path());
        // A short local deadline only where no Mac answers: its expiry is what those cases check.
        TransferTiming timing{3, 100ms, race.mac == Mac::Offline ? 5000ms : 60'000ms};
        TransferCoordinator coordinator(pairing, discovery, uploader, timing);
        const ClipboardPayload clip = textClip(race.name);
        const Outcome outcome = deliver(coordinator, clip, &ended);

        EXPECT_EQ(outcome.text, race.expected);
        EXPECT_EQ(outcome.deliveredToMac, race.deliveredToMac);
        if (outcome.deliveredToMac) {
            ASSERT_EQ(received.size(), 1);
            EXPECT_EQ(received.first(), clip);
        }
        const QString outboxFile = EncryptedOutbox::directoryURL(pairing, base->path()) + "/" +
                                   json::uuidText(clip.id) + ".encrypted";
        // Whether the outbox copy survives depends on which route won, as listed in the cases.
        EXPECT_EQ(QFile::exists(outboxFile), race.outboxFileStays);
        // Let the losing route finish before its servers go away.
        spinUntil([&] { return uploader.runningUploads() == 0; });
    }
    L10n::setPreferredLanguagesOverride(std::nullopt);
}

TEST(TransferCoordinatorTest, OutboxRefusalsEndTheCallBeforeAnyRouteStarts)
{
    L10n::setPreferredLanguagesOverride(QStringList{"zh-CN"});
    FakeServiceDiscovery discovery;
    HttpClient http;
    const auto base = makeTempDir();
    const PairingConfiguration pairing = PairingConfiguration::makeNew("Desk", std::nullopt);
    BackgroundRelayUploader uploader(QString(), http, base->path());
    TransferCoordinator coordinator(pairing, discovery, uploader);

    ClipboardPayload clip = textClip("first");
    // The outbox already holds a packet for this id with other content, so send fails with the
    // duplicate-id message.
    EncryptedOutbox::enqueue(clip, pairing, base->path());
    clip.items[0].data = "changed";
    EXPECT_EQ(deliver(coordinator, clip).text, "重复的内容标识。");
    // No local endpoint was ever set, which shows the call ended before the local route began.
    EXPECT_FALSE(coordinator.endpoint().has_value());
    L10n::setPreferredLanguagesOverride(std::nullopt);
}
