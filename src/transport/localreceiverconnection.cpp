#include "transport/localreceiverconnection.h"

#include "core/async.h"
#include "core/cryptoenvelope.h"
#include "transport/localframing.h"

#include <QTimer>

namespace wm {

namespace {
// What Qt may hold for us beyond what we read: a sender that writes past its packet only fills
// its own socket buffers.
constexpr qint64 socketReadBuffer = 64 * 1024;
} // namespace

LocalReceiverConnection::LocalReceiverConnection(QTcpSocket *socket,
                                                 QPointer<LocalReceiver> receiver,
                                                 PairingConfiguration configuration,
                                                 LocalReceiver::ReceiveHandler onReceive,
                                                 std::chrono::milliseconds deadline,
                                                 std::shared_ptr<int> openCount)
    : m_socket(socket), m_receiver(std::move(receiver)), m_configuration(std::move(configuration)),
      m_onReceive(std::move(onReceive)), m_openCount(std::move(openCount)),
      m_expected(LocalFraming::headerSize)
{
    ++*m_openCount;
    m_socket->setParent(this);
    m_socket->setReadBufferSize(socketReadBuffer);
    connect(m_socket, &QTcpSocket::readyRead, this, &LocalReceiverConnection::readAvailable);
    connect(m_socket, &QTcpSocket::disconnected, this, &LocalReceiverConnection::streamEnded);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &LocalReceiverConnection::streamEnded);
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        if (m_phase == Phase::Answering && m_socket->bytesToWrite() == 0)
            close();
    });
    // Every connection ends at its deadline, whatever it is doing; a running handler is left to
    // finish and its late receipt goes nowhere.
    QTimer::singleShot(deadline, this, &LocalReceiverConnection::close);
    readAvailable();
}

LocalReceiverConnection::~LocalReceiverConnection()
{
    --*m_openCount;
}

void LocalReceiverConnection::readAvailable()
{
    while (m_phase == Phase::Header || m_phase == Phase::Packet) {
        // Read straight into the buffer, and only what has arrived: never past the frame.
        const qint64 wanted =
            std::min<qint64>(m_expected - m_buffer.size(), m_socket->bytesAvailable());
        if (wanted <= 0)
            return;
        const qsizetype filled = m_buffer.size();
        m_buffer.resize(filled + wanted);
        const qint64 got = m_socket->read(m_buffer.data() + filled, wanted);
        m_buffer.resize(filled + std::max<qint64>(got, 0));
        if (got <= 0)
            return;
        if (m_buffer.size() < m_expected)
            continue;
        if (m_phase == Phase::Header) {
            const quint32 length = LocalFraming::readLength(m_buffer);
            if (!m_receiver || length < LocalFraming::minimumPacketSize ||
                length > LocalFraming::maximumPacketSize) {
                close();
                return;
            }
            m_phase = Phase::Packet;
            m_expected = length;
            m_buffer.clear();
            m_buffer.reserve(length);
        } else {
            startHandling();
        }
    }
}

void LocalReceiverConnection::streamEnded()
{
    // A last chunk that completes the packet counts even when the stream ends with it.
    readAvailable();
    if (m_phase == Phase::Header || m_phase == Phase::Packet || m_phase == Phase::Answering)
        close();
}

void LocalReceiverConnection::startHandling()
{
    m_phase = Phase::Handling;
    m_handling = true;
    handle(std::exchange(m_buffer, {}));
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
    if (m_phase != Phase::Handling || receipt.isEmpty() ||
        m_socket->state() != QAbstractSocket::ConnectedState) {
        close();
        co_return;
    }
    m_phase = Phase::Answering;
    m_socket->write(receipt);
}

void LocalReceiverConnection::close()
{
    if (m_phase != Phase::Closed) {
        m_phase = Phase::Closed;
        disconnect(m_socket, nullptr, this, nullptr);
        m_socket->disconnectFromHost();
        if (m_socket->state() != QAbstractSocket::UnconnectedState)
            m_socket->abort();
    }
    finishIfIdle();
}

void LocalReceiverConnection::finishIfIdle()
{
    if (m_phase == Phase::Closed && !m_handling)
        deleteLater();
}

} // namespace wm
