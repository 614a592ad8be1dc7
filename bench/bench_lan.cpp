// One 16 MiB packet over loopback end to end — frame, read, handler, signed receipt, receipt
// check — beside its limit in the same run: a plain socket copy of the same bytes answered by
// one byte, plus the two SHA-256 passes over the packet that the receipt needs.
#include "benchlimit.h"
#include "core/crypto.h"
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

// A listener that reads whatever arrives and answers one byte once a whole packet is in.
struct PlainListener {
    QTcpServer server;
    qint64 got = 0;

    PlainListener()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            QTcpSocket *peer = server.nextPendingConnection();
            QObject::connect(peer, &QTcpSocket::readyRead, peer, [this, peer] {
                got += peer->readAll().size();
                if (got == packetBytes) {
                    peer->write("1");
                    peer->disconnectFromHost();
                }
            });
            QObject::connect(peer, &QTcpSocket::disconnected, peer, &QObject::deleteLater);
        });
    }

    // One plain socket copy of the packet, answered by one byte.
    void copyOnce()
    {
        got = 0;
        QTcpSocket client;
        QByteArray answer;
        QObject::connect(&client, &QTcpSocket::readyRead, [&] { answer += client.readAll(); });
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QObject::connect(&client, &QTcpSocket::connected, [&] { client.write(packet()); });
        spin([&] { return answer.size() == 1; });
    }
};

// The limit of a delivery with receipt: the plain copy and the two SHA-256 passes over the
// packet that the receipt needs (the receiver signs the packet's digest, the sender checks it).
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
    PlainListener plain;
    bool confirmedAll = true;
    const auto deliver = [&] {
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
        confirmedAll = confirmedAll && confirmed;
    };
    const auto limit = [&] {
        plain.copyOnce();
        benchmark::DoNotOptimize(crypto::sha256(packet()));
        benchmark::DoNotOptimize(crypto::sha256(packet()));
    };
    bench::runBesideLimit(state, deliver, limit, false);
    if (!confirmedAll)
        state.SkipWithError("receipt not confirmed");
    state.SetBytesProcessed(state.iterations() * packetBytes);
}

void BM_PlainSocketCopy(benchmark::State &state)
{
    PlainListener plain;
    for (auto _ : state)
        plain.copyOnce();
    state.SetBytesProcessed(state.iterations() * packetBytes);
}

} // namespace

BENCHMARK(BM_FramedPacketWithReceipt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSocketCopy)->Unit(benchmark::kMillisecond);
