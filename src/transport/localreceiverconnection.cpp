#include "transport/localreceiverconnection.h"

#include "core/async.h"
#include "core/cryptoenvelope.h"
#include "core/roomybytes.h"
#include "transport/localframing.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace wm {

namespace {
// The most one read asks for: the buffer fills with what arrives, in steps of at most this.
constexpr qsizetype readChunk = 64 * 1024;
} // namespace

int LocalConnectionPool::size() const
{
    int open = 0;
    for (const auto &connection : m_connections)
        open += connection ? 1 : 0;
    return open;
}

int LocalConnectionPool::awaitingHeader() const
{
    int waiting = 0;
    for (const auto &connection : m_connections)
        waiting += (connection && connection->awaitingHeader()) ? 1 : 0;
    return waiting;
}

bool LocalConnectionPool::makeRoom(const QHostAddress &peer, const LocalReceiverLimits &limits)
{
    int fromPeer = 0;
    for (const auto &connection : m_connections)
        fromPeer += (connection && connection->peer() == peer) ? 1 : 0;
    if (fromPeer >= limits.maximumConnectionsPerAddress && !evictOldestWaiting(&peer))
        return false;
    if (size() >= limits.maximumConnections && !evictOldestWaiting(nullptr))
        return false;
    return true;
}

bool LocalConnectionPool::evictOldestWaiting(const QHostAddress *peer)
{
    for (const auto &connection : m_connections) {
        LocalReceiverConnection *candidate = connection.data();
        if (candidate && candidate->awaitingHeader() && (!peer || candidate->peer() == *peer)) {
            candidate->close(); // leaves the pool; nothing here touches the list afterwards
            return true;
        }
    }
    return false;
}

void LocalConnectionPool::add(LocalReceiverConnection *connection)
{
    m_connections.removeIf([](const auto &entry) { return entry.isNull(); });
    m_connections.append(connection);
}

void LocalConnectionPool::remove(LocalReceiverConnection *connection)
{
    m_connections.removeIf(
        [connection](const auto &entry) { return entry.isNull() || entry.data() == connection; });
}

LocalReceiverConnection::LocalReceiverConnection(int fd, QHostAddress peer,
                                                 QPointer<LocalReceiver> receiver,
                                                 PairingConfiguration configuration,
                                                 LocalReceiver::ReceiveHandler onReceive,
                                                 const LocalReceiverLimits &limits,
                                                 std::shared_ptr<LocalConnectionPool> pool)
    : m_fd(fd), m_peer(std::move(peer)), m_receiver(std::move(receiver)),
      m_configuration(std::move(configuration)), m_onReceive(std::move(onReceive)),
      m_pool(std::move(pool)), m_readNotifier(new QSocketNotifier(fd, QSocketNotifier::Read, this)),
      m_writeNotifier(new QSocketNotifier(fd, QSocketNotifier::Write, this)),
      m_headerTimer(new QTimer(this)), m_expected(LocalFraming::headerSize)
{
    m_pool->add(this);
    m_writeNotifier->setEnabled(false);
    connect(m_readNotifier, &QSocketNotifier::activated, this,
            &LocalReceiverConnection::readAvailable);
    connect(m_writeNotifier, &QSocketNotifier::activated, this,
            &LocalReceiverConnection::writePending);
    // A sender has a few seconds for its header; once it delivers a packet the connection's own
    // deadline applies. Every connection ends at that deadline, whatever it is doing; a running
    // handler is left to finish and its late receipt goes nowhere.
    m_headerTimer->setSingleShot(true);
    connect(m_headerTimer, &QTimer::timeout, this, &LocalReceiverConnection::close);
    m_headerTimer->start(limits.headerDeadline);
    QTimer::singleShot(limits.connectionDeadline, this, &LocalReceiverConnection::close);
    readAvailable();
}

LocalReceiverConnection::~LocalReceiverConnection()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_pool->remove(this);
}

void LocalReceiverConnection::readAvailable()
{
    while (m_phase == Phase::Header || m_phase == Phase::Packet) {
        // Only what has arrived, and never past the frame.
        const qsizetype filled = m_buffer.size();
        const qsizetype wanted = std::min(m_expected - filled, readChunk);
        m_buffer.resize(filled + wanted);
        const ssize_t got = ::recv(m_fd, m_buffer.data() + filled, size_t(wanted), 0);
        m_buffer.resize(filled + std::max<ssize_t>(got, 0));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (got <= 0) {
            close(); // the stream ended or failed before the frame was whole
            return;
        }
        if (m_buffer.size() < m_expected)
            continue;
        if (m_phase == Phase::Header) {
            const quint32 length = LocalFraming::readLength(m_buffer);
            if (!m_receiver || length < LocalFraming::minimumPacketSize ||
                length > LocalFraming::maximumPacketSize) {
                close();
                return;
            }
            m_headerTimer->stop();
            m_phase = Phase::Packet;
            m_expected = length;
            // Address space for the whole frame and the parser's read-ahead, so the packet
            // is neither moved while it grows nor copied when it is parsed; pages are only
            // taken as bytes arrive.
            m_buffer = QByteArray();
            m_buffer.reserve(length + readAheadRoom);
        } else {
            // Nothing after the packet is read; the peer may also end its stream now.
            m_readNotifier->setEnabled(false);
            m_phase = Phase::Handling;
            m_handling = true;
            handle(std::exchange(m_buffer, {}));
        }
    }
}

QCoro::Task<> LocalReceiverConnection::handle(QByteArray packet)
{
    // This object is not deleted while m_handling is set, so `this` stays valid throughout.
    bool accepted = true;
    try {
        QCoro::Task<> handling = m_onReceive(packet);
        co_await std::move(handling);
    } catch (...) {
        accepted = false; // the device learns it from the receipt; the reason stays here
    }
    QByteArray receipt;
    try {
        // Hashing 16 MiB is kept off the event loop. The work is a named variable: GCC 12
        // destroys lambda temporaries inside a co_await expression twice.
        auto sign = [packet, accepted, configuration = m_configuration] {
            return CryptoEnvelope::receipt(packet, accepted, configuration);
        };
        QCoro::Task<QByteArray> signing = runInBackground(std::move(sign));
        receipt = co_await std::move(signing);
    } catch (...) {
    }
    m_handling = false;
    if (m_phase != Phase::Handling || receipt.isEmpty()) {
        close();
        co_return;
    }
    m_phase = Phase::Answering;
    m_answer = receipt;
    writePending();
}

void LocalReceiverConnection::writePending()
{
    while (m_phase == Phase::Answering && !m_answer.isEmpty()) {
        const ssize_t sent =
            ::send(m_fd, m_answer.constData(), size_t(m_answer.size()), MSG_NOSIGNAL);
        if (sent > 0) {
            m_answer.remove(0, sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            m_writeNotifier->setEnabled(true);
            return;
        }
        break; // the connection is gone; nothing to report
    }
    close(); // the receipt is with the network stack, or cannot be sent
}

void LocalReceiverConnection::close()
{
    if (m_phase != Phase::Closed) {
        m_phase = Phase::Closed;
        m_readNotifier->setEnabled(false);
        m_writeNotifier->setEnabled(false);
        m_headerTimer->stop();
        ::close(m_fd);
        m_fd = -1;
        m_buffer = QByteArray();
        m_pool->remove(this);
    }
    finishIfIdle();
}

void LocalReceiverConnection::finishIfIdle()
{
    if (m_phase == Phase::Closed && !m_handling)
        deleteLater();
}

} // namespace wm

#include "moc_localreceiverconnection.cpp"
