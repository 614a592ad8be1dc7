// One 16 MiB packet over loopback end to end — frame, read, handler, signed receipt, receipt
// check — beside a plain socket copy of the same bytes answered by one byte. The difference is
// what the framing and the two SHA-256 passes (receiver and sender) cost.
#include "core/pairingconfiguration.h"
#include "platform/servicediscovery.h"
#include "transport/localoperation.h"
#include "transport/localreceiver.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <benchmark/benchmark.h>

using namespace wm;

namespace {

constexpr qsizetype packetBytes = 16'777'216;

const QByteArray &packet()
{
    static const QByteArray bytes = [] {
        QByteArray b(packetBytes, Qt::Uninitialized);
        QRandomGenerator generator(11);
        generator.fillRange(reinterpret_cast<quint32 *>(b.data()), packetBytes / 4);
        return b;
    }();
    return bytes;
}

// The listener needs somewhere to advertise; the benchmark publishes nothing.
class SilentAdvertiser : public ServiceAdvertiser {
public:
    void advertise(const QString &, const QString &, quint16) override {}
    void withdraw() override {}
};

class NoDiscovery : public ServiceDiscovery {
public:
    std::unique_ptr<ServiceAdvertiser> makeAdvertiser() override
    {
        return std::make_unique<SilentAdvertiser>();
    }
    std::unique_ptr<ServiceBrowser> makeBrowser() override { return nullptr; }
};

void spin(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void BM_FramedPacketWithReceipt(benchmark::State &state)
{
    const PairingConfiguration pairing = PairingConfiguration::makeNew("Mac", std::nullopt);
    NoDiscovery discovery;
    LocalReceiver receiver(
        pairing, std::nullopt, [](QByteArray) -> QCoro::Task<> { co_return; },
        [](bool, std::optional<QString>) {}, discovery);
    receiver.start();
    const ServiceEndpoint endpoint{"Mac", "_wrenmantle._tcp", "local", "127.0.0.1",
                                   receiver.port()};
    for (auto _ : state) {
        LocalOperation operation(endpoint, pairing);
        bool done = false;
        bool confirmed = false;
        auto run = [&]() -> QCoro::Task<> {
            try {
                QCoro::Task<> sending = operation.send(packet());
                co_await std::move(sending);
                confirmed = true;
            } catch (...) {
            }
            done = true;
        };
        auto task = run();
        spin([&] { return done; });
        if (!confirmed)
            state.SkipWithError("receipt not confirmed");
    }
    state.SetBytesProcessed(state.iterations() * packetBytes);
}

void BM_PlainSocketCopy(benchmark::State &state)
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    qint64 serverGot = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket *peer = server.nextPendingConnection();
        QObject::connect(peer, &QTcpSocket::readyRead, peer, [&, peer] {
            serverGot += peer->readAll().size();
            if (serverGot == packetBytes) {
                peer->write("1");
                peer->disconnectFromHost();
            }
        });
        QObject::connect(peer, &QTcpSocket::disconnected, peer, &QObject::deleteLater);
    });
    for (auto _ : state) {
        serverGot = 0;
        QTcpSocket client;
        QByteArray answer;
        QObject::connect(&client, &QTcpSocket::readyRead, [&] { answer += client.readAll(); });
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QObject::connect(&client, &QTcpSocket::connected, [&] { client.write(packet()); });
        spin([&] { return answer.size() == 1; });
    }
    state.SetBytesProcessed(state.iterations() * packetBytes);
}

} // namespace

BENCHMARK(BM_FramedPacketWithReceipt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSocketCopy)->Unit(benchmark::kMillisecond);
