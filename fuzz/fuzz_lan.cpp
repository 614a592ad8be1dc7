// The local-network exchange, both ends. The first byte chooses (even or odd) and gives the size
// of the pieces the bytes arrive in (1 + byte / 2 modulo 128):
//   even: the bytes a peer sends to the desktop's local receiver, then ends its stream; they go
//         through the connection's framing state machine, the packet to a handler that opens it;
//   odd:  the bytes the device answers to the desktop's own delivery of a packet (the receipt
//         reader), then closes.
// The receiver answers exactly one whole frame with the receipt of that packet (accepted when it
// opens) and anything else with nothing, and lets go of every connection; a delivery succeeds
// exactly when the answer begins with the accepted receipt of its packet.
#include "core/apperror.h"
#include "core/cryptoenvelope.h"
#include "fuzzsupport.h"
#include "platform/servicediscovery.h"
#include "transport/localframing.h"
#include "transport/localoperation.h"
#include "transport/localreceiver.h"
#include "transport/localreceiverconnection.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Drives the desktop's local-network code from both ends against fuzzed bytes, with service
// discovery stubbed out by the Quiet classes. On the receiving side, one end of a socket pair goes
// to a LocalReceiverConnection that shares a process-wide LocalReceiver and gets a fresh
// connection pool. The other end feeds the bytes in pieces, half-closes, and collects the reply
// until the stream ends and the pool is empty. On the sending side, a loopback QTcpServer plays
// the device and answers once a whole frame has arrived, while a LocalOperation delivers the
// example packet. Both sides compare what happens with the receipt CryptoEnvelope computes for the
// packet.
class QuietAdvertiser : public wm::ServiceAdvertiser {
public:
    void advertise(const QString &, const QString &, quint16) override {}
    void withdraw() override {}
};

class QuietBrowser : public wm::ServiceBrowser {
public:
    void browse(const QString &) override {}
    void stop() override {}
    QList<wm::ServiceEndpoint> results() const override { return {}; }
};

class QuietDiscovery : public wm::ServiceDiscovery {
public:
    std::unique_ptr<wm::ServiceAdvertiser> makeAdvertiser() override
    {
        return std::make_unique<QuietAdvertiser>();
    }
    std::unique_ptr<wm::ServiceBrowser> makeBrowser() override
    {
        return std::make_unique<QuietBrowser>();
    }
};

// The packet handler the receiver runs for each framed packet; nothing is caught here, so whatever
// open throws escapes into the returned task.
QCoro::Task<> openPacket(QByteArray packet)
{
    wm::CryptoEnvelope::open(packet, wm::fuzz::pairing());
    co_return;
}

// An independent verdict on the packet; catching everything makes any failure count as not opened,
// which selects the refused receipt expected below.
bool opens(const QByteArray &packet)
{
    try {
        wm::CryptoEnvelope::open(packet, wm::fuzz::pairing());
        return true;
    } catch (...) {
        return false;
    }
}

// Waits in event-loop turns of at most 2 ms until done holds or the shared clock passes the bound.
// Deferred deletes are dispatched explicitly so objects released with deleteLater are destroyed
// during the wait.
void spin(QElapsedTimer &clock, int boundMs, const std::function<bool()> &done)
{
    while (!done() && clock.elapsed() < boundMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void receiver(const QByteArray &bytes, qsizetype piece)
{
    static QuietDiscovery discovery;
    // Created once and never deleted; every input's connection refers to this same receiver.
    static wm::LocalReceiver *listener = new wm::LocalReceiver(
        wm::fuzz::pairing(), std::nullopt, openPacket, [](bool, std::optional<QString>) {},
        discovery);
    wm::LocalReceiverLimits limits;
    // Both deadlines, 15000 ms, sit below the 20000 ms wait, so a connection that runs out of time
    // still ends inside it.
    limits.headerDeadline = std::chrono::milliseconds(15000);
    limits.connectionDeadline = std::chrono::milliseconds(15000);
    int ends[2];
    // Non-blocking, so send and recv on this thread get EAGAIN instead of stalling the event loop
    // that runs the receiver.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0)
        std::abort();
    auto pool = std::make_shared<wm::LocalConnectionPool>();
    // The connection is deliberately not kept; the pool reaching size 0 is the only sign that it
    // let go.
    new wm::LocalReceiverConnection(ends[0], QHostAddress(QHostAddress::LocalHost), listener,
                                    wm::fuzz::pairing(), openPacket, limits, pool);
    QElapsedTimer clock;
    clock.start();
    // With piece 4, ten bytes go out as 4, 4 and 2, with events processed after each send so the
    // framing sees partial frames.
    for (qsizetype at = 0; at < bytes.size();) {
        const ssize_t sent = ::send(ends[1], bytes.constData() + at,
                                    size_t(std::min(piece, bytes.size() - at)), MSG_NOSIGNAL);
        if (sent > 0)
            at += sent;
        else if (sent < 0 && errno != EAGAIN && errno != EINTR)
            break; // the receiver closed: the rest goes nowhere
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    ::shutdown(ends[1], SHUT_WR);
    QByteArray reply;
    bool ended = false;
    spin(clock, 20000, [&] {
        char buffer[64];
        const ssize_t got = ::recv(ends[1], buffer, sizeof buffer, 0);
        if (got > 0)
            reply.append(buffer, got);
        ended = ended || got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR);
        return ended && pool->size() == 0;
    });
    ::close(ends[1]);
    WM_FUZZ_EXPECT(ended && pool->size() == 0);

    // The first four bytes are a big-endian length. For 00 00 00 05 followed by at least five
    // bytes, the packet is bytes 4 to 8 and the reply must be its receipt. A zero length, one over
    // the maximum, or a short input must get no reply.
    const qsizetype length = bytes.size() >= 4 ? qFromBigEndian<quint32>(bytes.constData()) : 0;
    if (length >= 1 && length <= wm::LocalFraming::maximumPacketSize && bytes.size() - 4 >= length) {
        const QByteArray packet = bytes.mid(4, length);
        WM_FUZZ_EXPECT(reply == wm::CryptoEnvelope::receipt(packet, opens(packet), wm::fuzz::pairing()));
    } else {
        WM_FUZZ_EXPECT(reply.isEmpty());
    }
}

QCoro::Task<bool> delivered(wm::LocalOperation *operation, QByteArray packet)
{
    try {
        co_await operation->send(std::move(packet));
        co_return true;
    } catch (const wm::AppError &error) {
        WM_FUZZ_EXPECT(!error.description().isEmpty());
        co_return false;
    }
}

void receipt(const QByteArray &answer, qsizetype piece)
{
    static const QByteArray packet = wm::fuzz::examplePacket();
    static QTcpServer *peer = [] {
        wm::fuzz::application();
        auto *server = new QTcpServer;
        if (!server->listen(QHostAddress::LocalHost))
            std::abort();
        return server;
    }();
    // The fake device answers only after reading this many bytes, one whole frame.
    const qsizetype frame = wm::LocalFraming::headerSize + packet.size();
    // Connected anew for each input and disconnected after the delivery, so an earlier input's
    // answer never serves a later connection.
    QObject::connect(peer, &QTcpServer::newConnection, peer, [answer, piece, frame] {
        QTcpSocket *socket = peer->nextPendingConnection();
        // Shared between calls so the count adds up across readyRead signals; the "answered"
        // property stops a second answer.
        auto read = std::make_shared<qsizetype>(0);
        auto answerOnce = [socket, read, answer, piece, frame] {
            *read += socket->readAll().size();
            if (*read < frame || socket->property("answered").toBool())
                return;
            socket->setProperty("answered", true);
            for (qsizetype at = 0; at < answer.size(); at += piece) {
                socket->write(answer.mid(at, piece));
                socket->flush();
            }
            socket->disconnectFromHost();
        };
        QObject::connect(socket, &QTcpSocket::readyRead, socket, answerOnce);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Called once at once, because the frame may already be buffered before readyRead was
        // connected.
        answerOnce();
    });
    wm::ServiceEndpoint endpoint;
    endpoint.host = QStringLiteral("127.0.0.1");
    endpoint.port = peer->serverPort();
    auto *operation = new wm::LocalOperation(endpoint, wm::fuzz::pairing(),
                                             std::chrono::milliseconds(15000));
    const bool sent = wm::fuzz::finish(delivered(operation, packet), 20000);
    delete operation;
    QObject::disconnect(peer, &QTcpServer::newConnection, nullptr, nullptr);
    const QByteArray accepted = wm::CryptoEnvelope::receipt(packet, true, wm::fuzz::pairing());
    // The delivery must succeed exactly when the answer begins with the accepted receipt, and the
    // receipt check on the answer's first receiptSize bytes must agree.
    WM_FUZZ_EXPECT(sent == answer.startsWith(accepted));
    WM_FUZZ_EXPECT(wm::CryptoEnvelope::isValidReceipt(answer.left(wm::LocalFraming::receiptSize),
                                                      packet, wm::fuzz::pairing()) ==
                   answer.startsWith(accepted));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const wm::fuzz::Input input = wm::fuzz::split(data, size);
    wm::fuzz::application();
    // Selector 7 gives pieces of 1 + 3 = 4 bytes; selector 255 gives 1 + 127 = 128.
    const qsizetype piece = 1 + (input.selector / 2) % 128;
    if (input.selector % 2 == 0)
        receiver(input.rest, piece);
    else
        receipt(input.rest, piece);
    return 0;
}
