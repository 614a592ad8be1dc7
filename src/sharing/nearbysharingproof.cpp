/*
 * Implements the nearby proof end to end: reading and writing frames, deriving the proof key and
 * message, the prover's answer, the verifier's single-connection exchange, and the prover's
 * bounded listener. The verifier makes a fresh X25519 key and nonce, sends them as a framed JSON
 * challenge through a NearbyProofExchange, and checks the frame that comes back as an HMAC of the
 * proof message. On the prover side, the listener accepts a socket, makes room under its limits
 * and hands it to a NearbyProverConnection. That connection reads one frame with a
 * NearbyFrameReader, answers through NearbySharingProof::answer and disconnects. Both sides reach
 * the same key because X25519 agreement is symmetric and both use the nonce text as the HKDF salt.
 */
#include "sharing/nearbysharingproof.h"

#include "core/apperror.h"
#include "core/base64.h"
#include "core/crypto.h"
#include "core/jsoncoding.h"
#include "core/jsonfast.h"
#include "sharing/nearbyproofexchange.h"

#include <QCoroSignal>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

namespace wm {

// ---- Frames ----

NearbyFrameReader::State NearbyFrameReader::readFrom(QIODevice &device)
{
    // Each read asks only for the bytes still missing, so nothing past the frame is consumed. When
    // the device has nothing more, the loop breaks with the state still Reading, and the next call
    // resumes where this one stopped.
    while (m_state == State::Reading) {
        if (!hasLength()) {
            // Requests only the missing header bytes: if 3 arrived in an earlier call, this reads
            // at most 1.
            const QByteArray got = device.read(4 - m_header.size());
            if (got.isEmpty())
                break;
            m_header.append(got);
            if (!hasLength())
                continue;
            m_length = qFromBigEndian<quint32>(m_header.constData());
            // Checked as soon as the 4 header bytes are present, before any payload is read. A
            // length of 0 or 1,025 is Refused, which ends the loop.
            if (m_length < 1 || m_length > NearbySharingProof::maximumFrameLength)
                m_state = State::Refused;
            continue;
        }
        // Reads the rest of the payload: for a length of 100 with 60 bytes already held, this
        // reads at most 40.
        const QByteArray got = device.read(qint64(m_length) - m_payload.size());
        if (got.isEmpty())
            break;
        m_payload.append(got);
        if (m_payload.size() == qsizetype(m_length))
            m_state = State::Complete;
    }
    return m_state;
}

// ---- Keys and messages ----

QByteArray NearbySharingProof::proofKey(const QByteArray &privateKey, const QString &publicKey,
                                        const QString &nonce)
{
    const auto invalid = [] { return AppError::invalid("无效的附近身份。"); };
    // The nonce text itself becomes the HKDF salt, so it must reach the prover exactly as the
    // verifier sent it.
    if (!json::uuidFromText(nonce))
        throw invalid();
    const std::optional<QByteArray> peer = base64::decodeStrict(publicKey);
    // 32 bytes is the size of an X25519 public key.
    if (!peer || peer->size() != 32)
        throw invalid();
    const std::optional<crypto::SecretBytes> secret = crypto::x25519SharedSecret(privateKey, *peer);
    if (!secret)
        throw invalid();
    // Returns a 32-byte key, which is the HMAC-SHA256 key used by both answer and verify.
    return crypto::hkdfSha256(secret->bytes(), nonce.toUtf8(), QByteArray(proofLabel), 32);
}

QByteArray NearbySharingProof::proofMessage(const QString &userID, const QString &nonce)
{
    // For example, user "u1" and nonce "n" give "nearby/u1/n".
    return QByteArray(proofPrefix) + userID.toUtf8() + '/' + nonce.toUtf8();
}

std::optional<QByteArray> NearbySharingProof::answer(const SharingIdentity &identity,
                                                     const QByteArray &challenge)
{
    // A payload that will not parse, a missing field or an AppError from proofKey all end in none,
    // and the prover connection then closes without answering.
    try {
        QString nonce, publicKey;
        json::fast::readDocument(challenge, [&](const auto &fields) {
            nonce = fields.requireString("nonce");
            publicKey = fields.requireString("publicKey");
        });
        const QByteArray key = proofKey(identity.privateKey.bytes(), publicKey, nonce);
        return crypto::hmacSha256(key, proofMessage(identity.user.id, nonce));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

QByteArray NearbySharingProof::framed(const QByteArray &payload)
{
    // The frame is the payload's size as a 4-byte big-endian header, then the payload; a 32-byte
    // HMAC gets a header whose value is 32.
    char header[4];
    qToBigEndian<quint32>(quint32(payload.size()), header);
    return QByteArray(header, 4) + payload;
}

// ---- Verifier ----

NearbyProofExchange::NearbyProofExchange(ServiceEndpoint endpoint,
                                         std::chrono::milliseconds deadline)
    : m_endpoint(std::move(endpoint)), m_deadline(deadline),
      m_wake(new detail::NearbyProofWake,
             [](detail::NearbyProofWake *wake) { wake->deleteLater(); })
{}

// The socket has no Qt parent, so this object deletes it. Disconnecting first keeps signals raised
// by abort from reaching an object that is being destroyed.
NearbyProofExchange::~NearbyProofExchange()
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
    }
}

QCoro::Task<std::optional<QByteArray>> NearbyProofExchange::exchange(QByteArray request)
{
    // A second call returns none at once and never touches the socket.
    if (m_started)
        co_return std::nullopt;
    m_started = true;
    m_request = std::move(request);

    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer); // a coarse timer may end up to 5 % early
    connect(m_timer, &QTimer::timeout, this, [this] { finish(std::nullopt); });
    m_timer->start(m_deadline);

    // Created without a parent; the destructor aborts it and schedules its deletion.
    m_socket = new QTcpSocket;
    // The challenge is written only once the connection is up.
    connect(m_socket, &QTcpSocket::connected, this, [this] { m_socket->write(m_request); });
    connect(m_socket, &QTcpSocket::readyRead, this, &NearbyProofExchange::readAnswer);
    // A last piece that arrives together with the end of the stream still counts.
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        readAnswer();
        finish(std::nullopt);
    });
    // Connection failures such as a refused or unreachable host arrive here. readAnswer runs first
    // so that a complete frame already buffered still counts.
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this] {
        readAnswer();
        finish(std::nullopt);
    });
    m_socket->connectToHost(QHostAddress(m_endpoint.host), m_endpoint.port);

    // finish may already have run before this point. Since done is emitted only once, waiting in
    // that case would never resume.
    if (!m_finished) {
        // The local copy keeps the wake object alive while the coroutine is suspended.
        const std::shared_ptr<detail::NearbyProofWake> wake = m_wake;
        co_await qCoro(wake.get(), &detail::NearbyProofWake::done);
    }
    std::optional<QByteArray> answer = m_answer;
    co_return answer;
}

void NearbyProofExchange::readAnswer()
{
    // Signals that arrive after the outcome is decided are ignored.
    if (m_finished || !m_socket)
        return;
    // Reading means more bytes are needed; the next readyRead continues from there.
    switch (m_reader.readFrom(*m_socket)) {
    case NearbyFrameReader::State::Complete:
        finish(m_reader.payload());
        break;
    case NearbyFrameReader::State::Refused:
        finish(std::nullopt);
        break;
    case NearbyFrameReader::State::Reading:
        break;
    }
}

void NearbyProofExchange::finish(std::optional<QByteArray> answer)
{
    if (m_finished)
        return;
    // The flag is set first so every later call returns at once; the first outcome wins.
    m_finished = true;
    m_answer = std::move(answer);
    if (m_timer)
        m_timer->stop();
    if (m_socket) {
        // Disconnecting before abort stops abort's own signals from re-entering readAnswer or
        // finish.
        m_socket->disconnect(this);
        m_socket->abort();
    }
    // Resumes the co_await in exchange.
    Q_EMIT m_wake->done();
}

QCoro::Task<bool> NearbySharingProof::verify(ServiceEndpoint endpoint, SharingUser user,
                                             std::chrono::milliseconds deadline)
{
    // A fresh key pair per verification gives every challenge its own proof key.
    const crypto::X25519KeyPair keys = crypto::x25519Generate();
    // Lower-case UUID text. The same string is the HKDF salt here and in the challenge sent to the
    // prover.
    const QString nonce = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    QByteArray key;
    try {
        // A malformed user.publicKey fails here, so the result is false before any connection is
        // opened.
        key = proofKey(keys.privateKey.bytes(), user.publicKey, nonce);
    } catch (const std::exception &) {
        co_return false;
    }
    const QJsonObject challenge{{QStringLiteral("nonce"), nonce},
                                {QStringLiteral("publicKey"), base64::encode(keys.publicKey)}};
    // Lives until verify returns; its destructor then aborts the socket.
    auto exchange = std::make_unique<NearbyProofExchange>(std::move(endpoint), deadline);
    const std::optional<QByteArray> answer =
        co_await exchange->exchange(framed(json::encode(challenge)));
    if (!answer)
        co_return false;
    // True only when the answer matches the HMAC the verifier computes itself with the same key
    // and message.
    co_return crypto::isValidHmacSha256(key, proofMessage(user.id, nonce), *answer);
}

// ---- Prover ----

// One accepted connection: reads one challenge frame, answers it and closes. Closed at the
// prover's deadline whatever it is doing, and at the first-bytes deadline when its length has
// not arrived. Owned by its listener.
class NearbyProverConnection : public QObject {
public:
    NearbyProverConnection(QTcpSocket *socket, const SharingIdentity &identity,
                           const NearbyProofLimits &limits, QObject *parent)
        : QObject(parent), m_socket(socket), m_identity(identity), m_peer(socket->peerAddress())
    {
        // The connection takes ownership of the socket, so its deleteLater also removes the
        // socket.
        m_socket->setParent(this);
        connect(m_socket, &QTcpSocket::readyRead, this, &NearbyProverConnection::read);
        connect(m_socket, &QTcpSocket::disconnected, this, &NearbyProverConnection::close);
        // Closes only once the socket is no longer connected; an error while still connected
        // leaves the deadlines in charge.
        connect(m_socket, &QTcpSocket::errorOccurred, this, [this] {
            if (m_socket->state() != QAbstractSocket::ConnectedState)
                close();
        });
        // With the defaults, a peer that has sent 3 length bytes after 2,000 ms is closed, while
        // one that has sent all 4 can stay until the 5,000 ms prover deadline.
        QTimer::singleShot(limits.firstBytesDeadline, Qt::PreciseTimer, this, [this] {
            if (!m_reader.hasLength())
                close();
        });
        QTimer::singleShot(limits.proverDeadline, Qt::PreciseTimer, this,
                           &NearbyProverConnection::close);
        // Picks up bytes that were buffered before readyRead was connected.
        read();
    }

    const QHostAddress &peer() const { return m_peer; }
    bool isOpen() const { return !m_closed; }
    // Open and has not yet sent its whole challenge.
    bool isWaiting() const { return !m_closed && !m_answered; }

    void close()
    {
        if (m_closed)
            return;
        // Deletion is deferred, so closeOldestWaiting can still use the pointer right after close.
        // The listener's QPointer becomes null once the object is deleted.
        m_closed = true;
        m_socket->disconnect(this);
        m_socket->abort();
        deleteLater();
    }

private:
    void read()
    {
        // After answering, further incoming bytes are never read.
        if (m_closed || m_answered)
            return;
        switch (m_reader.readFrom(*m_socket)) {
        case NearbyFrameReader::State::Reading:
            return;
        case NearbyFrameReader::State::Refused:
            close();
            return;
        case NearbyFrameReader::State::Complete:
            break;
        }
        const std::optional<QByteArray> answer =
            NearbySharingProof::answer(m_identity, m_reader.payload());
        if (!answer) {
            close();
            return;
        }
        // Once answered, isWaiting is false, so this connection can no longer be evicted for a
        // newcomer.
        m_answered = true;
        m_socket->write(NearbySharingProof::framed(*answer));
        // Leaves once the answer is on its way; whatever follows the frame is never read.
        m_socket->disconnectFromHost();
    }

    QTcpSocket *m_socket;
    const SharingIdentity m_identity;
    QHostAddress m_peer;
    NearbyFrameReader m_reader;
    bool m_answered = false;
    bool m_closed = false;
};

NearbyProofListener::NearbyProofListener(SharingIdentity identity, NearbyProofLimits limits,
                                         QObject *parent)
    : QObject(parent), m_identity(std::move(identity)), m_limits(limits),
      m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &NearbyProofListener::accept);
}

NearbyProofListener::~NearbyProofListener() = default;

void NearbyProofListener::listen()
{
    if (m_server->isListening())
        return;
    // Port 0 lets the system choose the port; calling listen while already listening does nothing.
    if (!m_server->listen(QHostAddress::Any, 0))
        throw AppError(AppError::Kind::Unavailable, m_server->errorString());
}

quint16 NearbyProofListener::port() const
{
    return m_server->serverPort();
}

int NearbyProofListener::openConnections() const
{
    int open = 0;
    // Entries whose object was deleted are null and are skipped.
    for (const auto &connection : m_connections)
        open += (connection && connection->isOpen()) ? 1 : 0;
    return open;
}

void NearbyProofListener::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // Pruning closed and deleted entries first keeps the list short and still oldest first.
        m_connections.removeIf(
            [](const auto &entry) { return entry.isNull() || !entry->isOpen(); });
        // A newcomer that cannot get room is aborted and deleted without being served.
        if (!makeRoom(socket->peerAddress())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_connections.append(new NearbyProverConnection(socket, m_identity, m_limits, this));
    }
}

bool NearbyProofListener::makeRoom(const QHostAddress &peer)
{
    int fromPeer = 0;
    int open = 0;
    for (const auto &connection : std::as_const(m_connections)) {
        if (!connection || !connection->isOpen())
            continue;
        ++open;
        fromPeer += connection->peer() == peer ? 1 : 0;
    }
    // With the defaults (8 total, 4 per address), a fifth connection from one address replaces
    // that address's oldest waiting connection. If all 4 have already sent their challenge, the
    // newcomer is refused.
    if (fromPeer >= m_limits.maximumConnectionsPerAddress && !closeOldestWaiting(&peer))
        return false;
    if (open >= m_limits.maximumConnections && !closeOldestWaiting(nullptr))
        return false;
    return true;
}

bool NearbyProofListener::closeOldestWaiting(const QHostAddress *peer)
{
    for (qsizetype i = 0; i < m_connections.size(); ++i) {
        NearbyProverConnection *candidate = m_connections.at(i).data();
        // Because the list is oldest first, the first match is the oldest waiting connection. It
        // is removed from the list so later counts skip it.
        if (candidate && candidate->isWaiting() && (!peer || candidate->peer() == *peer)) {
            candidate->close();
            m_connections.removeAt(i);
            return true;
        }
    }
    return false;
}

} // namespace wm

#include "moc_nearbysharingproof.cpp"

// The moc output of this folder's interface header(s) with no source of their own.
#include "moc_nearbyproofexchange.cpp"
