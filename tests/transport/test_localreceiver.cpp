#include "core/cryptoenvelope.h"
#include "core/pairingtestdata.h"
#include "core/tarnerror.h"
#include "lantesthelpers.h"
#include "support/fakeservicediscovery.h"
#include "transport/localreceiver.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;
using namespace std::chrono_literals;

namespace {

// A receiver whose handler does what the receiver model does with a clip packet: open it with
// the pairing key. Garbage throws and earns a refused receipt.
class LocalReceiverTest : public ::testing::Test {
protected:
    void startReceiver(LocalReceiverLimits limits = {})
    {
        receiver = std::make_unique<LocalReceiver>(
            pairing, std::nullopt,
            [this](QByteArray packet) -> QCoro::Task<> {
                ++handlerCalls;
                handled.append(packet);
                if (handlerDelay > 0ms)
                    co_await QCoro::sleepFor(handlerDelay);
                CryptoEnvelope::open(packet, pairing);
                ++handlerFinished;
            },
            [this](bool listening, std::optional<QString> message) {
                states.append({listening, message});
            },
            discovery, limits);
        receiver->start();
        ASSERT_NE(receiver->port(), 0);
    }

    PairingConfiguration pairing = samplePairing();
    QByteArray validPacket = CryptoEnvelope::seal(samplePayload(), pairing);
    FakeServiceDiscovery discovery;
    std::unique_ptr<LocalReceiver> receiver;
    int handlerCalls = 0;
    int handlerFinished = 0;
    QList<QByteArray> handled;
    std::chrono::milliseconds handlerDelay{0};
    QList<std::pair<bool, std::optional<QString>>> states;
};

} // namespace

TEST_F(LocalReceiverTest, AdvertisesUnderThePairingServiceNameAndReportsListening)
{
    startReceiver();
    ASSERT_TRUE(spinUntil([&] { return !states.isEmpty(); }));
    EXPECT_EQ(states.first(), std::make_pair(true, std::optional<QString>()));
    ASSERT_EQ(discovery.services().size(), 1);
    const ServiceEndpoint service = discovery.services().first();
    EXPECT_EQ(service.name, pairing.serviceName);
    EXPECT_EQ(service.type, QStringLiteral("_wrenmantle._tcp"));
    EXPECT_EQ(service.port, receiver->port());

    receiver->stop();
    EXPECT_TRUE(discovery.services().isEmpty());
    ASSERT_TRUE(spinUntil([&] { return states.size() == 2; }));
    EXPECT_EQ(states.last(), std::make_pair(false, std::optional<QString>()));
    EXPECT_EQ(receiver->port(), 0);
}

TEST_F(LocalReceiverTest, ListensEvenWhenDiscoveryIsUnavailable)
{
    discovery.available = false;
    startReceiver();
    RawLanClient client(receiver->port());
    client.write(frame(validPacket));
    ASSERT_TRUE(client.waitForClose());
    EXPECT_TRUE(CryptoEnvelope::isValidReceipt(client.received, validPacket, pairing));
}

// Every way a frame can go wrong or right, seen from the sender's side of the socket.
TEST_F(LocalReceiverTest, FramingAsSeenByASender)
{
    const QByteArray garbage = "{\"version\":1,\"sealed\":\"not a box\"}";
    struct Case {
        const char *name;
        QByteArray bytes;
        bool answered;      // 33 bytes came back
        bool accepted;      // their status byte
        QByteArray handled; // what the handler got (empty: not called)
    };
    const Case cases[] = {
        {"length 0", lengthHeader(0), false, false, {}},
        {"length 16777217", lengthHeader(16'777'217) + QByteArray(64, 'x'), false, false, {}},
        {"valid packet", frame(validPacket), true, true, validPacket},
        {"bad packet", frame(garbage), true, false, garbage},
        {"bytes after the packet are never read", frame(validPacket) + "trailing", true, true,
         validPacket},
    };
    startReceiver();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        handled.clear();
        RawLanClient client(receiver->port());
        ASSERT_TRUE(client.connected());
        client.write(c.bytes);
        ASSERT_TRUE(client.waitForClose());
        if (c.answered) {
            ASSERT_EQ(client.received.size(), 33);
            EXPECT_EQ(client.received.at(0), c.accepted ? 1 : 0);
            EXPECT_EQ(client.received, CryptoEnvelope::receipt(c.handled, c.accepted, pairing));
        } else {
            EXPECT_TRUE(client.received.isEmpty());
        }
        EXPECT_EQ(handled, c.handled.isEmpty() ? QList<QByteArray>{} : QList{c.handled});
    }
}

TEST_F(LocalReceiverTest, ReadsAFrameThatArrivesOneByteAtATime)
{
    startReceiver();
    RawLanClient client(receiver->port());
    const QByteArray bytes = frame(validPacket);
    for (char byte : bytes) {
        client.write(QByteArray(1, byte));
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(client.waitForClose());
    EXPECT_TRUE(CryptoEnvelope::isValidReceipt(client.received, validPacket, pairing));
}

TEST_F(LocalReceiverTest, ReadsAndAnswersThe16MiBLimit)
{
    startReceiver();
    const QByteArray largest(16'777'216, 'p');
    RawLanClient client(receiver->port());
    client.write(frame(largest));
    ASSERT_TRUE(client.waitForClose(60'000));
    ASSERT_EQ(handled.size(), 1);
    EXPECT_EQ(handled.first().size(), largest.size());
    EXPECT_EQ(client.received, CryptoEnvelope::receipt(largest, false, pairing));
}

TEST_F(LocalReceiverTest, ASenderThatDiesHalfWayDoesNotDisturbTheNextExchange)
{
    startReceiver();
    const QByteArray whole = frame(validPacket);
    for (qsizetype cut : {qsizetype(3), whole.size() / 2}) {
        SCOPED_TRACE(cut);
        RawLanClient broken(receiver->port());
        broken.write(whole.left(cut));
        QCoreApplication::processEvents();
        broken.abort();

        RawLanClient next(receiver->port());
        next.write(whole);
        ASSERT_TRUE(next.waitForClose());
        EXPECT_TRUE(CryptoEnvelope::isValidReceipt(next.received, validPacket, pairing));
    }
    EXPECT_EQ(handlerCalls, 2); // only the two whole frames
    EXPECT_TRUE(spinUntil([&] { return receiver->openConnections() == 0; }));
}

TEST_F(LocalReceiverTest, ASilentSenderIsClosedAtTheDeadline)
{
    startReceiver({300ms, 8});
    RawLanClient silent(receiver->port());
    QElapsedTimer elapsed;
    elapsed.start();
    ASSERT_TRUE(silent.waitForClose(60'000));
    EXPECT_GE(elapsed.elapsed(), 250);
    EXPECT_TRUE(silent.received.isEmpty());
    EXPECT_TRUE(spinUntil([&] { return receiver->openConnections() == 0; }));
}

TEST_F(LocalReceiverTest, AHandlerOutlastingTheDeadlineRunsToItsEndButIsNotAnswered)
{
    handlerDelay = 400ms;
    startReceiver({150ms, 8});
    RawLanClient client(receiver->port());
    client.write(frame(validPacket));
    ASSERT_TRUE(client.waitForClose(60'000));
    EXPECT_TRUE(client.received.isEmpty());
    EXPECT_TRUE(spinUntil([&] { return handlerFinished == 1; }));
    EXPECT_TRUE(spinUntil([&] { return receiver->openConnections() == 0; }));
}

TEST_F(LocalReceiverTest, StopWhileHandlingStillSendsTheReceipt)
{
    handlerDelay = 200ms;
    startReceiver();
    RawLanClient client(receiver->port());
    client.write(frame(validPacket));
    ASSERT_TRUE(spinUntil([&] { return handlerCalls == 1; }));
    receiver.reset(); // the owner drops the receiver altogether
    ASSERT_TRUE(client.waitForClose());
    EXPECT_TRUE(CryptoEnvelope::isValidReceipt(client.received, validPacket, pairing));
}

TEST_F(LocalReceiverTest, ConnectionsOverTheCapAreClosedAtOnce)
{
    startReceiver({60'000ms, 2});
    RawLanClient first(receiver->port());
    RawLanClient second(receiver->port());
    ASSERT_TRUE(spinUntil([&] { return receiver->openConnections() == 2; }));

    RawLanClient third(receiver->port());
    third.write(frame(validPacket));
    ASSERT_TRUE(third.waitForClose(60'000));
    EXPECT_TRUE(third.received.isEmpty());
    EXPECT_EQ(receiver->openConnections(), 2);

    // The two admitted ones are served; afterwards there is room again.
    first.write(frame(validPacket));
    second.write(frame(validPacket));
    ASSERT_TRUE(first.waitForClose());
    ASSERT_TRUE(second.waitForClose());
    EXPECT_TRUE(CryptoEnvelope::isValidReceipt(first.received, validPacket, pairing));
    EXPECT_TRUE(CryptoEnvelope::isValidReceipt(second.received, validPacket, pairing));
    ASSERT_TRUE(spinUntil([&] { return receiver->openConnections() == 0; }));
    RawLanClient fourth(receiver->port());
    fourth.write(frame(validPacket));
    ASSERT_TRUE(fourth.waitForClose());
    EXPECT_TRUE(CryptoEnvelope::isValidReceipt(fourth.received, validPacket, pairing));
}
