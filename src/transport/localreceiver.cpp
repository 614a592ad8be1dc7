/*
 * Accepts the paired device's connections on a system-chosen port and advertises that port through
 * service discovery. DescriptorServer passes each raw descriptor to accept(). accept() makes it
 * non-blocking, finds the peer, asks the shared connection pool for room, and then hands it to a
 * LocalReceiverConnection. The receiver keeps no list of those connections; they share the pool
 * with it. Listener and advertiser state changes reach onState only through reportState(), which
 * queues them on the event loop.
 */
#include "transport/localreceiver.h"

#include "core/apperror.h"
#include "platform/servicediscovery.h"
#include "transport/localframing.h"
#include "transport/localreceiverconnection.h"

#include <QTcpServer>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wm {

namespace {

// Hands every accepted descriptor to its owner instead of wrapping it in a QTcpSocket.
class DescriptorServer : public QTcpServer {
public:
    explicit DescriptorServer(std::function<void(qintptr)> onAccept)
        : m_onAccept(std::move(onAccept))
    {}

protected:
    // Accepted descriptors never enter QTcpServer's pending queue; accept() becomes their only
    // owner.
    void incomingConnection(qintptr descriptor) override { m_onAccept(descriptor); }

private:
    std::function<void(qintptr)> m_onAccept;
};

// The peer's address, an IPv4 peer of the dual-stack listener in its IPv4 form.
QHostAddress peerAddress(int fd)
{
    // sockaddr_storage is large enough for either an IPv4 or an IPv6 peer.
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&storage), &length) != 0)
        return {};
    QHostAddress address(reinterpret_cast<const sockaddr *>(&storage));
    // An IPv4 peer of the dual-stack listener arrives as an IPv4-mapped IPv6 address. Folding it
    // to plain IPv4 makes the per-address limit count one peer once.
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    return isIPv4 ? QHostAddress(ipv4) : address;
}

} // namespace

LocalReceiver::LocalReceiver(PairingConfiguration configuration, std::optional<QString> serviceName,
                             ReceiveHandler onReceive, StateHandler onState,
                             ServiceDiscovery &discovery, Limits limits, QObject *parent)
    : QObject(parent), m_configuration(std::move(configuration)),
      m_serviceName(serviceName.value_or(m_configuration.serviceName)),
      m_onReceive(std::move(onReceive)), m_onState(std::move(onState)), m_discovery(discovery),
      m_limits(limits), m_pool(std::make_shared<LocalConnectionPool>())
{}

LocalReceiver::~LocalReceiver()
{
    // Nothing is reported once the receiver is gone.
    m_onState = nullptr;
    stop();
}

quint16 LocalReceiver::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

int LocalReceiver::openConnections() const
{
    return m_pool->size();
}

int LocalReceiver::connectionsAwaitingHeader() const
{
    return m_pool->awaitingHeader();
}

void LocalReceiver::start()
{
    // The new server listens before the old one is stopped, so a failed listen throws and leaves
    // the current listener and advertiser as they were. Port 0 lets the system choose.
    auto server = std::make_unique<DescriptorServer>([this](qintptr fd) { accept(fd); });
    if (!server->listen(QHostAddress::Any, 0))
        throw AppError(AppError::Kind::Unavailable, server->errorString());
    // The old listener's (false) report is queued before the new (true), so they arrive in that
    // order.
    stop();
    m_server = server.release();
    m_server->setParent(this);

    m_advertisingFailed = false;
    m_advertiser = m_discovery.makeAdvertiser();
    // The device finds us only while the service is advertised; the advertiser keeps trying
    // and tells us when it is back.
    connect(m_advertiser.get(), &ServiceAdvertiser::failed, this, [this](const QString &message) {
        m_advertisingFailed = true;
        reportState(false, message);
    });
    connect(m_advertiser.get(), &ServiceAdvertiser::published, this, [this] {
        // Only a publish that follows a failure reports again; the first publish would repeat the
        // report queued just below.
        if (std::exchange(m_advertisingFailed, false))
            reportState(true);
    });
    m_advertiser->advertise(m_serviceName, QString::fromLatin1(LocalFraming::serviceType),
                            m_server->serverPort());
    reportState(true);
}

void LocalReceiver::stop()
{
    // The advertiser is withdrawn even when no listener is open.
    m_advertiser.reset();
    if (!m_server)
        return;
    m_server->close();
    m_server->deleteLater();
    m_server = nullptr;
    reportState(false);
}

void LocalReceiver::accept(qintptr descriptor)
{
    const int fd = int(descriptor);
    const int flags = ::fcntl(fd, F_GETFL);
    const QHostAddress peer = peerAddress(fd);
    // Any failed check closes the raw descriptor here, since nothing else owns it yet.
    // Short-circuiting means the pool is only asked for room once the descriptor is non-blocking
    // and its peer is known.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0 || peer.isNull() ||
        !m_pool->makeRoom(peer, m_limits)) {
        ::close(fd);
        return;
    }
    // The connection is not kept here. It shares the pool, which keeps counting open connections
    // after the receiver is gone.
    new LocalReceiverConnection(fd, peer, this, m_configuration, m_onReceive, m_limits, m_pool);
}

void LocalReceiver::reportState(bool listening, std::optional<QString> message)
{
    // Reported from the event loop, as listener states arrive, and only while we exist.
    QMetaObject::invokeMethod(
        this,
        [this, listening, message] {
            // The queued call is dropped if the receiver is destroyed first, because it is bound
            // to this. The handler check covers the destructor, which clears it.
            if (m_onState)
                m_onState(listening, message);
        },
        Qt::QueuedConnection);
}

} // namespace wm

#include "moc_localreceiver.cpp"
