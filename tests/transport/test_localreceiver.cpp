/*
 * Drives a LocalReceiver over real loopback TCP sockets and checks framing, receipts, deadlines,
 * connection limits and how it reports its discovery state. Each test calls startReceiver first,
 * which builds the receiver with a handler and a state callback that both write into fixture
 * fields. The handler counts and keeps every packet it gets, may sleep, and then opens the packet
 * with the pairing key. The shared FakeServiceDiscovery lets a test switch discovery on and off
 * and look at what is advertised. Clients are RawLanClient sockets that read whatever comes back
 * until the receiver closes them.
 */
#include "core/apperror.h"
#include "core/cryptoenvelope.h"
#include "core/pairingtestdata.h"
#include "lantesthelpers.h"
#include "support/fakeservicediscovery.h"
#include "transport/localreceiver.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace wm;
using namespace wm::test;
using namespace std::chrono_literals;

namespace {

// A receiver whose handler does what the receiver model does with a clip packet: open it with
// the pairing key. Garbage throws and earns a refused receipt.
class LocalReceiverTest : public ::testing::Test {
protected:
    // The limits are default-constructed unless a test passes its own. The receiver must be
    // started before any test reads receiver or its port.
    void startReceiver(LocalReceiverLimits limits = {})
    {
        receiver = std::make_unique<LocalReceiver>(
            pairing, std::nullopt,
            [this](QByteArray packet) -> QCoro::Task<> {
                // handlerCalls goes up as soon as a packet arrives, and handlerFinished only after
                // open returns. So a packet that fails to open shows up in the first count but not
                // the second.
                ++handlerCalls;
                handled.append(packet);
                if (handlerDelay > 0ms)
                    co_await QCoro::sleepFor(handlerDelay);
                // The opened result is thrown away. All that matters here is whether open throws,
                // and a throw skips the handlerFinished increment.
                CryptoEnvelope::open(packet, pairing);
                ++handlerFinished;
            },
            [this](bool listening, std::optional<QString> message) {
                // Keeps every report in arrival order, so tests can check whole sequences by
                // index.
                states.append({listening, message});
            },
            discovery, limits);
        receiver->start();
        // A port of 0 means not listening; the first test sees the same value after stop.
        ASSERT_NE(receiver->port(), 0);
    }

    PairingConfiguration pairing = samplePairing();
    // Sealed once per fixture with the same pairing, so the receipts the receiver writes can be
    // checked against this packet.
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
    // The first report is listening, with no message.
    EXPECT_EQ(states.first(), std::make_pair(true, std::optional<QString>()));
    ASSERT_EQ(discovery.services().size(), 1);
    const ServiceEndpoint service = discovery.services().first();
    EXPECT_EQ(service.name, pairing.serviceName);
    EXPECT_EQ(service.type, QStringLiteral("_wrenmantle._tcp"));
    EXPECT_EQ(service.port, receiver->port());

    // stop takes the advertisement down before it returns, which is checked at once. The
    // not-listening report may come later, which is why the test waits for it.
    receiver->stop();
    EXPECT_TRUE(discovery.services().isEmpty());
    ASSERT_TRUE(spinUntil([&] { return states.size() == 2; }));
    EXPECT_EQ(states.last(), std::make_pair(false, std::optional<QString>()));
    EXPECT_EQ(receiver->port(), 0);
}

TEST_F(LocalReceiverTest, ListensEvenWhenDiscoveryIsUnavailable)
{
    // With discovery down the socket still accepts and answers, so a failed advertisement never
    // blocks local delivery.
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
    // Parses as JSON with the expected members, so it gets through framing and reaches the
    // handler. There open throws, and the receiver sends a refused receipt.
    const QByteArray garbage = "{\"version\":1,\"sealed\":\"not a box\"}";
    struct Case {
        const char *name;
        QByteArray bytes;
        bool answered;      // 33 bytes came back
        bool accepted;      // their status byte
        QByteArray handled; // what the handler got (empty: not called)
    };
    // A length of 0, and 16,777,217 (one more than the 16,777,216 accepted elsewhere), are both
    // closed with no answer and without calling the handler, even though 64 bytes follow the
    // larger one. Only one frame is read per connection, so trailing bytes change nothing.
    const Case cases[] = {
        {"length 0", lengthHeader(0), false, false, {}},
        {"length 16777217", lengthHeader(16'777'217) + QByteArray(64, 'x'), false, false, {}},
        {"valid packet", frame(validPacket), true, true, validPacket},
        {"bad packet", frame(garbage), true, false, garbage},
        {"bytes after the packet are never read", frame(validPacket) + "trailing", true, true,
         validPacket},
    };
    // One receiver serves every case in turn, so each case also shows that the connections before
    // it left nothing behind. handled is cleared for each case.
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
            // Byte 0 of the 33-byte receipt carries the status: 1 for accepted, 0 for refused.
            EXPECT_EQ(client.received.at(0), c.accepted ? 1 : 0);
            EXPECT_EQ(client.received, CryptoEnvelope::receipt(c.handled, c.accepted, pairing));
        } else {
            EXPECT_TRUE(client.received.isEmpty());
        }
        // The handler runs exactly once with the framed packet, or not at all.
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
        // Running the event loop between bytes gives the receiver a chance to read the frame in
        // many small pieces instead of one.
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(client.waitForClose());
    EXPECT_TRUE(CryptoEnvelope::isValidReceipt(client.received, validPacket, pairing));
}

TEST_F(LocalReceiverTest, ReadsAndAnswersThe16MiBLimit)
{
    startReceiver();
    // 16,777,216 bytes is the largest length the receiver accepts. The filler is not a sealed
    // envelope, so the handler gets the whole packet, open throws, and the receipt says refused.
    const QByteArray largest(16'777'216, 'p');
    RawLanClient client(receiver->port());
    client.write(frame(largest));
    // A 60 s bound leaves room to move 16 MiB over loopback.
    ASSERT_TRUE(client.waitForClose(60'000));
    ASSERT_EQ(handled.size(), 1);
    EXPECT_EQ(handled.first().size(), largest.size());
    EXPECT_EQ(client.received, CryptoEnvelope::receipt(largest, false, pairing));
}

TEST_F(LocalReceiverTest, ASenderThatDiesHalfWayDoesNotDisturbTheNextExchange)
{
    startReceiver();
    const QByteArray whole = frame(validPacket);
    // One cut falls 3 bytes into the frame and the other halfway through. abort drops each broken
    // connection before the next full exchange begins.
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
    // Partial frames never reach the handler, and the aborted connections are released in the end.
    EXPECT_EQ(handlerCalls, 2); // only the two whole frames
    EXPECT_TRUE(spinUntil([&] { return receiver->openConnections() == 0; }));
}

TEST_F(LocalReceiverTest, ASilentSenderIsClosedAtTheDeadline)
{
    // The deadline is 300 ms. The 250 ms lower bound allows for timer slack and shows the close
    // came from the deadline, not at once.
    startReceiver({.connectionDeadline = 300ms});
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
    // The handler sleeps 400 ms, well past the 150 ms deadline. The client is closed with no
    // receipt, but the handler still finishes because the packet opens.
    handlerDelay = 400ms;
    startReceiver({.connectionDeadline = 150ms});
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
    // The receiver is destroyed while the handler is still sleeping. The exchange already under
    // way still writes a valid receipt and closes the client.
    receiver.reset(); // the owner drops the receiver altogether
    ASSERT_TRUE(client.waitForClose());
    EXPECT_TRUE(CryptoEnvelope::isValidReceipt(client.received, validPacket, pairing));
}

// Idle connections never lock the device out: a newcomer over a limit takes the place of the
// oldest connection still waiting for its header, of its own address or of all.
TEST_F(LocalReceiverTest, ANewcomerOverALimitReplacesTheOldestIdleConnection)
{
    // Deadlines of 60 s mean nothing in this test closes on time. Only the limits of 4 connections
    // in all and 2 per address come into play.
    startReceiver({.connectionDeadline = 60s,
                   .headerDeadline = 60s,
                   .maximumConnections = 4,
                   .maximumConnectionsPerAddress = 2});
    // These are distinct loopback source addresses, and the receiver counts its per-address limit
    // for each one separately.
    const QHostAddress neighbour(QStringLiteral("127.0.0.2"));
    const QHostAddress other(QStringLiteral("127.0.0.3"));
    const QHostAddress phone(QStringLiteral("127.0.0.1"));

    // Two idle connections from the neighbour fill its share; a third replaces its first.
    RawLanClient idle1(receiver->port(), neighbour);
    RawLanClient idle2(receiver->port(), neighbour);
    // Waiting until both are open makes idle1 the oldest for certain before idle3 goes over the
    // neighbour's limit of 2.
    ASSERT_TRUE(spinUntil([&] { return receiver->openConnections() == 2; }));
    RawLanClient idle3(receiver->port(), neighbour);
    ASSERT_TRUE(idle1.waitForClose());
    EXPECT_EQ(idle2.socket.state(), QAbstractSocket::ConnectedState);

    // Two from another address fill the pool; the phone's newcomer replaces the oldest idle one
    // of all (the neighbour's second) and is served.
    RawLanClient idle4(receiver->port(), other);
    RawLanClient idle5(receiver->port(), other);
    // The pool now holds idle2, idle3, idle4 and idle5. The phone has no connections of its own,
    // so only the total limit is hit, and the oldest idle connection of all, idle2, gives way.
    ASSERT_TRUE(spinUntil([&] { return receiver->openConnections() == 4; }));
    RawLanClient device(receiver->port(), phone);
    device.write(frame(validPacket));
    ASSERT_TRUE(device.waitForClose());
    EXPECT_TRUE(CryptoEnvelope::isValidReceipt(device.received, validPacket, pairing));
    EXPECT_TRUE(idle2.waitForClose());
    EXPECT_EQ(idle3.socket.state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(idle4.socket.state(), QAbstractSocket::ConnectedState);
}

// Connections that carry a packet keep their place: a newcomer that finds only those is closed.
TEST_F(LocalReceiverTest, ConnectionsCarryingPacketsKeepTheirPlace)
{
    // Both limits are 2, with the default deadlines.
    startReceiver({.maximumConnections = 2, .maximumConnectionsPerAddress = 2});
    RawLanClient first(receiver->port());
    RawLanClient second(receiver->port());
    // Both announce the packet and send part of it.
    first.write(frame(validPacket).left(10));
    second.write(frame(validPacket).left(10));
    // No connection is waiting for its header, so both have read their length and are in the
    // middle of the body. That means neither can be replaced.
    ASSERT_TRUE(spinUntil([&] {
        return receiver->openConnections() == 2 && receiver->connectionsAwaitingHeader() == 0;
    }));
    RawLanClient newcomer(receiver->port());
    newcomer.write(frame(validPacket));
    ASSERT_TRUE(newcomer.waitForClose());
    // The newcomer is closed without a receipt, and the count stays at 2.
    EXPECT_TRUE(newcomer.received.isEmpty());
    EXPECT_EQ(receiver->openConnections(), 2);
    // Sending the rest of each frame completes both exchanges, which are served normally.
    first.write(frame(validPacket).mid(10));
    second.write(frame(validPacket).mid(10));
    ASSERT_TRUE(first.waitForClose());
    ASSERT_TRUE(second.waitForClose());
    EXPECT_TRUE(CryptoEnvelope::isValidReceipt(first.received, validPacket, pairing));
    EXPECT_TRUE(CryptoEnvelope::isValidReceipt(second.received, validPacket, pairing));
}

// A sender that trickles its header is closed at the header deadline, long before the
// connection's own one, though it never falls silent.
TEST_F(LocalReceiverTest, ATricklingHeaderIsClosedAtTheHeaderDeadline)
{
    // The header deadline is 300 ms, while the connection deadline is 60 s.
    startReceiver({.connectionDeadline = 60s, .headerDeadline = 300ms});
    RawLanClient loris(receiver->port());
    QTimer trickle;
    qsizetype sent = 0;
    const QByteArray header = lengthHeader(quint32(validPacket.size()));
    QObject::connect(&trickle, &QTimer::timeout, [&] {
        // One byte goes out every 50 ms and stops after three, so the header is never complete.
        if (sent < 3)
            loris.write(header.mid(sent++, 1));
    });
    trickle.start(50);
    // Closing well within 10 s, long before 60 s, can only come from the header deadline.
    ASSERT_TRUE(loris.waitForClose(10000));
    EXPECT_TRUE(loris.received.isEmpty());
    EXPECT_TRUE(spinUntil([&] { return receiver->openConnections() == 0; }));
    EXPECT_EQ(handlerCalls, 0);
}

// The announced length is a claim, not memory: buffers grow with the bytes that arrive.
TEST_F(LocalReceiverTest, AnnouncedLengthsReserveNoMemory)
{
    // Four connections each claim 16,777,216 bytes but send only 1,024.
    startReceiver({.maximumConnections = 4, .maximumConnectionsPerAddress = 4});
    // mallinfo2 is the glibc call, and hblkhd counts bytes in separately mapped blocks, where very
    // large allocations go.
    const size_t before = mallinfo2().hblkhd; // large blocks are mapped on their own
    std::vector<std::unique_ptr<RawLanClient>> claims;
    for (int i = 0; i < 4; ++i) {
        claims.push_back(std::make_unique<RawLanClient>(receiver->port()));
        claims.back()->write(lengthHeader(16'777'216) + QByteArray(1024, 'x'));
    }
    ASSERT_TRUE(spinUntil([&] {
        return receiver->openConnections() == 4 && receiver->connectionsAwaitingHeader() == 0;
    }));
    const size_t after = mallinfo2().hblkhd;
    // If each connection reserved the 16 MiB it claims, mapped memory would grow by about 64 MiB.
    // The 4 MiB bound allows only for growth that follows the bytes that actually arrived.
    EXPECT_LT(after, before + 4 * 1024 * 1024) << "mapped before " << before << ", after " << after;
}

// A sender may shut down its writing side once the frame is out; it still gets its receipt.
TEST_F(LocalReceiverTest, AHalfClosingSenderGetsItsReceipt)
{
    startReceiver();
    // A raw POSIX socket gives direct control over shutdown(SHUT_WR) after the frame is sent.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(receiver->port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    const QByteArray bytes = frame(validPacket);
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE in the test process.
    ASSERT_EQ(::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL), bytes.size());
    ASSERT_EQ(::shutdown(fd, SHUT_WR), 0);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

    QByteArray reply;
    bool ended = false;
    ASSERT_TRUE(spinUntil([&] {
        char chunk[64];
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got > 0)
            reply.append(chunk, got);
        ended = got == 0;
        // Returns 0 at end of stream, which means the receiver closed after its receipt. Stops on
        // a real error. EAGAIN or EWOULDBLOCK means no data yet, so keep polling.
        return ended || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }));
    ::close(fd);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(CryptoEnvelope::isValidReceipt(reply, validPacket, pairing));
    EXPECT_EQ(handled, QList<QByteArray>{validPacket});
}

// The listener says when the device cannot find it, and when it can again.
TEST_F(LocalReceiverTest, ReportsWhenItCannotBeFoundAndWhenItCanAgain)
{
    discovery.available = false;
    startReceiver();
    // Listening is reported first, then not-listening with the discovery failure message, even
    // though the socket still accepts connections.
    ASSERT_TRUE(spinUntil([&] { return states.size() >= 2; }));
    EXPECT_EQ(states.at(0), std::make_pair(true, std::optional<QString>()));
    EXPECT_EQ(states.at(1),
              std::make_pair(false, std::optional<QString>(FakeServiceDiscovery::failureMessage)));

    // The daemon comes back: advertised again, listening again; and it goes away again.
    discovery.setAvailable(true);
    ASSERT_TRUE(spinUntil([&] { return states.size() == 3; }));
    EXPECT_EQ(states.at(2), std::make_pair(true, std::optional<QString>()));
    EXPECT_EQ(discovery.services().size(), 1);
    discovery.setAvailable(false);
    ASSERT_TRUE(spinUntil([&] { return states.size() == 4; }));
    EXPECT_FALSE(states.at(3).first);
    EXPECT_TRUE(discovery.services().isEmpty());
}
