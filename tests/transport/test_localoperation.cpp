/*
 * Tests LocalOperation, which sends one packet to a peer over TCP and succeeds only on a
 * confirming receipt for that packet and pairing. ScriptedPeer plays the peer: it reads a 4-byte
 * big-endian length and that many bytes, then writes whatever its answer function returns and
 * closes. outcome() turns each send into text, either "ok", the error message or "cancelled", so
 * cases compare as strings. The tests cover receipt checks, a real LocalReceiver end to end, the
 * deadline, the size limit, a refused connection and cancellation.
 */
#include "core/apperror.h"
#include "core/cryptoenvelope.h"
#include "core/pairingtestdata.h"
#include "lantesthelpers.h"
#include "support/fakeservicediscovery.h"
#include "transport/localoperation.h"
#include "transport/localreceiver.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;
using namespace std::chrono_literals;

namespace {

// A peer that reads the whole frame and then answers whatever `answer` makes of the packet
// (nothing at all when it returns an empty array, just closing).
class ScriptedPeer {
public:
    // Called with the packet body, without its 4-byte length prefix.
    std::function<QByteArray(const QByteArray &packet)> answer;
    bool answers = true; // false: read and keep the connection open, silent
    // Counts accepted connections, so a test can show that no connection was made.
    int connections = 0;

    ScriptedPeer()
    {
        // Port 0 lets the system pick a free port, which endpoint() reports.
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            QTcpSocket *socket = server.nextPendingConnection();
            ++connections;
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                if (buffer->size() < 4)
                    return;
                // The frame is a 4-byte big-endian length followed by the packet; the 13-byte
                // "sealed packet", for example, arrives as 00 00 00 0D and then its 13 bytes.
                const quint32 length = qFromBigEndian<quint32>(buffer->constData());
                // Keeps reading until the whole packet is in; when answers is false, it never
                // replies.
                if (buffer->size() < 4 + qsizetype(length) || !answers)
                    return;
                socket->write(answer(buffer->mid(4, length)));
                // An empty answer writes nothing and only closes, so the client sees a close with
                // no receipt.
                socket->disconnectFromHost();
            });
        });
    }
    ServiceEndpoint endpoint() const
    {
        return {"phone", "_wrenmantle._tcp", "local", "127.0.0.1", server.serverPort()};
    }

    QTcpServer server;
};

QString outcome(LocalOperation &operation, const QByteArray &packet)
{
    try {
        // Errors other than AppError and LocalOperationCancelled leave the helper and fail the
        // test.
        waitForResult(operation.send(packet), 20000);
        return QStringLiteral("ok");
    } catch (const AppError &error) {
        return error.message();
    } catch (const LocalOperationCancelled &) {
        return QStringLiteral("cancelled");
    }
}

} // namespace

TEST(LocalOperationTest, AcceptsOnlyAConfirmingReceiptForThisPacketAndPairing)
{
    // Chinese messages are forced so that the expected strings match; the override is reset at the
    // end.
    L10n::setPreferredLanguagesOverride(QStringList{"zh-CN"});
    const PairingConfiguration pairing = samplePairing();
    PairingConfiguration other = pairing;
    // The same pairing with a different key: a receipt made with it must not count.
    other.encryptionKey = QByteArray(32, '\x22');
    struct Case {
        const char *name;
        std::function<QByteArray(const QByteArray &)> answer;
        QString expected;
    };
    // Every case but the first must end in the same not-confirmed error: a refusing receipt, a
    // receipt for another packet, one under another key, one cut to 32 bytes, and a close with no
    // reply.
    const Case cases[] = {
        {"accepted", [&](const QByteArray &p) { return CryptoEnvelope::receipt(p, true, pairing); },
         "ok"},
        {"refused", [&](const QByteArray &p) { return CryptoEnvelope::receipt(p, false, pairing); },
         "设备尚未确认接收。"},
        {"another packet",
         [&](const QByteArray &) { return CryptoEnvelope::receipt("other", true, pairing); },
         "设备尚未确认接收。"},
        {"another pairing",
         [&](const QByteArray &p) { return CryptoEnvelope::receipt(p, true, other); },
         "设备尚未确认接收。"},
        {"short reply",
         [&](const QByteArray &p) { return CryptoEnvelope::receipt(p, true, pairing).left(32); },
         "设备尚未确认接收。"},
        {"closed without a word", [](const QByteArray &) { return QByteArray(); },
         "设备尚未确认接收。"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer;
        peer.answer = c.answer;
        LocalOperation operation(peer.endpoint(), pairing);
        EXPECT_EQ(outcome(operation, "sealed packet"), c.expected);
    }
    L10n::setPreferredLanguagesOverride(std::nullopt);
}

TEST(LocalOperationTest, DeliversToALocalReceiverEndToEnd)
{
    const PairingConfiguration pairing = samplePairing();
    FakeServiceDiscovery discovery;
    QList<QByteArray> received;
    LocalReceiver receiver(
        pairing, QStringLiteral("phone-mobile"),
        [&](QByteArray packet) -> QCoro::Task<> {
            received.append(packet);
            co_return;
        },
        [](bool, std::optional<QString>) {}, discovery);
    receiver.start();
    ASSERT_TRUE(spinUntil([&] { return !discovery.services().isEmpty(); }));

    // The packet is sealed with the same pairing the receiver was given, and the callback must
    // receive it unchanged.
    const QByteArray packet = CryptoEnvelope::seal(samplePayload(), pairing);
    // The endpoint is the one the receiver announced through the fake discovery.
    LocalOperation operation(discovery.services().first(), pairing);
    EXPECT_EQ(outcome(operation, packet), QStringLiteral("ok"));
    EXPECT_EQ(received, QList<QByteArray>{packet});
}

TEST(LocalOperationTest, ASilentPeerEndsAtTheDeadline)
{
    L10n::setPreferredLanguagesOverride(QStringList{"zh-CN"});
    ScriptedPeer peer;
    peer.answers = false;
    // The deadline is 300 ms; the elapsed bounds below show the operation ends near it and not at
    // the helper's own wait limit.
    LocalOperation operation(peer.endpoint(), samplePairing(), 300ms);
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(outcome(operation, "sealed packet"), QStringLiteral("本地接收超时。"));
    EXPECT_GE(elapsed.elapsed(), 250);
    EXPECT_LT(elapsed.elapsed(), 5000);
    L10n::setPreferredLanguagesOverride(std::nullopt);
}

TEST(LocalOperationTest, RefusesAPacketOver16MiBWithoutConnecting)
{
    L10n::setPreferredLanguagesOverride(QStringList{"zh-CN"});
    ScriptedPeer peer;
    LocalOperation operation(peer.endpoint(), samplePairing());
    // 16'777'217 is 16 MiB plus one byte, just over the limit, so the send fails before any
    // connection.
    EXPECT_EQ(outcome(operation, QByteArray(16'777'217, 'x')),
              QStringLiteral("内容超过传输限制。"));
    // Handles any pending connection event, so a connection made by mistake would be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(peer.connections, 0);
    L10n::setPreferredLanguagesOverride(std::nullopt);
}

TEST(LocalOperationTest, NoListenerIsAFailureWithTheSystemReason)
{
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    LocalOperation operation({"phone", "_wrenmantle._tcp", "local", "127.0.0.1", port},
                             samplePairing());
    const QString result = outcome(operation, "sealed packet");
    // The exact message comes from the system, so only that there is one is checked.
    EXPECT_NE(result, QStringLiteral("ok"));
    EXPECT_FALSE(result.isEmpty());
}

TEST(LocalOperationTest, IsUsedOnceAndCanBeCancelled)
{
    ScriptedPeer peer;
    peer.answers = false;
    const PairingConfiguration pairing = samplePairing();

    LocalOperation running(peer.endpoint(), pairing);
    // Cancels while the silent peer holds the connection open.
    QTimer::singleShot(100ms, [&] { running.cancel(); });
    EXPECT_EQ(outcome(running, "sealed packet"), QStringLiteral("cancelled"));
    // A second send on an operation that was cancelled gives the cancelled result again, because
    // an operation is used only once.
    EXPECT_EQ(outcome(running, "sealed packet"), QStringLiteral("cancelled"));

    LocalOperation cancelledFirst(peer.endpoint(), pairing);
    // Cancelling before the first send also ends it as cancelled.
    cancelledFirst.cancel();
    EXPECT_EQ(outcome(cancelledFirst, "sealed packet"), QStringLiteral("cancelled"));
}
