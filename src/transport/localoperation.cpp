/*
 * Sends one packet to a peer's listener and waits for its signed receipt, all driven by socket and
 * timer signals. send() checks the size, arms a single-shot deadline timer, opens a TCP socket and
 * suspends on the wake object. The socket's signals then run writeFrame() on connect,
 * readReceipt() as bytes arrive, and connectionEnded() on close or error. Every outcome, including
 * the deadline and cancel(), goes through finish(). finish() records the first result only, tears
 * down the socket and timer, and resumes send() from the event loop so it can rethrow the error.
 */
#include "transport/localoperation.h"

#include "core/apperror.h"
#include "core/cryptoenvelope.h"
#include "transport/localframing.h"

#include <QCoroSignal>
#include <QTcpSocket>
#include <QTimer>

namespace wm {

// The wake object is deleted later rather than at once, so it survives the very emission that
// resumes a caller who then destroys this operation.
LocalOperation::LocalOperation(ServiceEndpoint endpoint, PairingConfiguration configuration,
                               std::chrono::milliseconds deadline, QObject *parent)
    : QObject(parent), m_endpoint(std::move(endpoint)), m_configuration(std::move(configuration)),
      m_deadline(deadline), m_wake(new detail::LocalOperationWake,
                                   [](detail::LocalOperationWake *wake) { wake->deleteLater(); })
{}

LocalOperation::~LocalOperation()
{
    // Disconnecting before abort() keeps the socket's closing signals from calling into an object
    // being destroyed.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
    }
}

QCoro::Task<> LocalOperation::send(QByteArray packet)
{
    // cancel() also sets m_started, so a send after cancel() throws here before anything opens.
    if (m_started || m_finished)
        throw LocalOperationCancelled();
    m_started = true;
    // Refused before framing: the length field and the peer both stop at 16 MiB.
    if (packet.size() > LocalFraming::maximumPacketSize) {
        m_finished = true;
        throw AppError::invalid("内容超过传输限制。");
    }
    m_packet = std::move(packet);

    // The timer is a child of this operation. Its timeout is just another outcome passed to
    // finish().
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this,
            [this] { finish(std::make_exception_ptr(AppError::unavailable("本地接收超时。"))); });
    m_timer->start(m_deadline);

    // The socket has no parent; finish() or the destructor abort it and delete it later.
    m_socket = new QTcpSocket;
    connect(m_socket, &QTcpSocket::connected, this, &LocalOperation::writeFrame);
    connect(m_socket, &QTcpSocket::readyRead, this, &LocalOperation::readReceipt);
    connect(m_socket, &QTcpSocket::disconnected, this, &LocalOperation::connectionEnded);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &LocalOperation::connectionEnded);
    m_socket->connectToHost(m_endpoint.host, m_endpoint.port);

    // A socket error raised synchronously inside connectToHost() may already have finished the
    // operation; the wait is then skipped.
    if (!m_finished) {
        const std::shared_ptr<detail::LocalOperationWake> wake = m_wake;
        co_await qCoro(wake.get(), &detail::LocalOperationWake::done);
        // `this` is still alive: the caller is suspended in this very call.
    }
    if (m_error)
        std::rethrow_exception(m_error);
}

void LocalOperation::cancel()
{
    m_started = true;
    finish(std::make_exception_ptr(LocalOperationCancelled()));
}

void LocalOperation::writeFrame()
{
    // The size was checked against 16 MiB above, so the cast cannot truncate; a 1000-byte packet
    // gets the header bytes 00 00 03 E8.
    m_socket->write(LocalFraming::header(quint32(m_packet.size())));
    m_socket->write(m_packet);
}

void LocalOperation::readReceipt()
{
    // Only the bytes still missing are read, so a receipt split over reads adds up to 33 bytes:
    // after 20, the next read asks for 13.
    m_reply.append(m_socket->read(LocalFraming::receiptSize - m_reply.size()));
    if (m_reply.size() < LocalFraming::receiptSize)
        return;
    // The receipt is checked against this exact packet and the pairing; a receipt that fails the
    // check is reported like a missing one.
    if (CryptoEnvelope::isValidReceipt(m_reply, m_packet, m_configuration))
        finish(nullptr);
    else
        finish(std::make_exception_ptr(AppError::unavailable("设备尚未确认接收。")));
}

void LocalOperation::connectionEnded()
{
    if (m_finished)
        return;
    // A receipt that arrived together with the end of the stream still counts.
    if (m_socket->bytesAvailable() > 0) {
        // readReceipt() may finish the operation with a complete receipt; otherwise the end of the
        // connection decides.
        readReceipt();
        if (m_finished)
            return;
    }
    // Other socket errors carry the system's own text.
    const QAbstractSocket::SocketError error = m_socket->error();
    // The peer closing without (a whole) receipt is a missing confirmation, not a fault.
    if (error == QAbstractSocket::RemoteHostClosedError ||
        error == QAbstractSocket::UnknownSocketError)
        finish(std::make_exception_ptr(AppError::unavailable("设备尚未确认接收。")));
    else
        finish(std::make_exception_ptr(
            AppError(AppError::Kind::Unavailable, m_socket->errorString())));
}

void LocalOperation::finish(std::exception_ptr error)
{
    if (m_finished)
        return;
    // Marking the operation finished first makes every later timeout, socket signal or cancel() a
    // no-op.
    m_finished = true;
    m_error = std::move(error);
    if (m_timer)
        m_timer->stop();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        // Clearing the pointer keeps the destructor from aborting the socket a second time.
        m_socket = nullptr;
    }
    // Resume the caller from the event loop, never from inside a socket signal.
    QMetaObject::invokeMethod(
        m_wake.get(), [wake = m_wake] { Q_EMIT wake->done(); }, Qt::QueuedConnection);
}

} // namespace wm

#include "moc_localoperation.cpp"
