/*
 * A local HTTPS server, or plain HTTP with the second constructor, that records requests and
 * answers them as a test says. accept takes each new connection, and readFrom gathers its bytes
 * until the header block and a body of Content-Length bytes have arrived. It then records the
 * request and answers it from the queued script first, then the handler, else with a JSON 404.
 * PendingExchange writes at most one answer per request: after a delay or a gate, in timed chunks,
 * never, or by dropping the connection. With throttling set, connections accepted afterwards are
 * read by a timer at a fixed pace instead of on readyRead.
 */
#include "support/fakehttpsserver.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

namespace wm::test {

namespace {
// A connection that sends more than 64 KiB without a blank line ending its headers is aborted.
constexpr qsizetype maximumHeaderBytes = 64 * 1024;
} // namespace

// Bytes received on one connection until the request is complete.
struct FakeHttpsServer::Incoming {
    QByteArray buffer;
    // Set once one request is parsed; any later bytes on the connection are read and thrown away.
    bool done = false;
};

QString RecordedRequest::path() const
{
    // The target holds only path and query, so a dummy scheme and host let QUrl parse it;
    // "/a%20b?x=1" gives the path "/a%20b", still encoded.
    return QUrl::fromEncoded("https://h" + target).path(QUrl::FullyEncoded);
}

QUrlQuery RecordedRequest::query() const
{
    return QUrlQuery(QUrl::fromEncoded("https://h" + target));
}

std::optional<QByteArray> RecordedRequest::header(const QByteArray &name) const
{
    // Names match case-insensitively, and the first of repeated headers wins.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

ScriptedAnswer ScriptedAnswer::json(int status, const QByteArray &body)
{
    ScriptedAnswer answer;
    answer.status = status;
    answer.body = body;
    // Content-Length is not listed here because the writer adds it when it sends the answer.
    answer.headers = {{"Content-Type", "application/json"}};
    return answer;
}

ScriptedAnswer ScriptedAnswer::bare(int status, int delayMs)
{
    ScriptedAnswer answer;
    answer.status = status;
    answer.delayMs = delayMs;
    return answer;
}

bool PendingExchange::isOpen() const
{
    return !m_answered && m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void PendingExchange::answer(const ScriptedAnswer &answer)
{
    if (m_answered || !m_socket)
        return;
    // Marked before any branch, so a second call does nothing even when this one writes nothing.
    m_answered = true;
    QTcpSocket *socket = m_socket;
    if (answer.neverAnswer)
        return;
    if (answer.dropConnection) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    // The socket is held weakly, so a write that runs after the connection closed and the socket
    // was deleted does nothing.
    auto write = [socket = QPointer<QTcpSocket>(socket), answer] {
        if (!socket)
            return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " Scripted\r\n";
        if (!answer.omitLength)
            head += "Content-Length: " +
                    QByteArray::number(answer.declaredLength.value_or(answer.body.size())) + "\r\n";
        head += "Connection: close\r\n";
        for (const auto &[name, value] : answer.headers)
            head += name + ": " + value + "\r\n";
        if (answer.chunkBytes <= 0) {
            socket->write(head + "\r\n" + answer.body);
            // With a declared length the connection stays open, so the client keeps waiting for
            // the bytes it was promised.
            if (!answer.declaredLength)
                socket->disconnectFromHost(); // closes once everything is written
            return;
        }
        socket->write(head + "\r\n");
        auto *pace = new QTimer(socket);
        // The count is shared so every tick of the timer adds to the same total.
        auto sent = std::make_shared<qint64>(0);
        QObject::connect(pace, &QTimer::timeout, socket, [socket, pace, sent, answer] {
            socket->write(answer.body.mid(*sent, answer.chunkBytes));
            *sent += answer.chunkBytes;
            // A 10-byte body sent in 4-byte chunks goes out as 4, 4 and 2 bytes over three ticks,
            // and then the timer stops.
            if (*sent >= answer.body.size()) {
                pace->stop();
                if (!answer.declaredLength)
                    socket->disconnectFromHost();
            }
        });
        pace->start(answer.chunkIntervalMs);
    };
    auto writeWhenAllowed = [socket = QPointer<QTcpSocket>(socket), answer, write] {
        if (!socket)
            return;
        // Without a gate, or with one already open, the answer goes out at once; otherwise the
        // gate is polled every 10 ms.
        if (!answer.answerWhen || answer.answerWhen()) {
            write();
            return;
        }
        auto *poll = new QTimer(socket);
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, socket, [poll, gate = answer.answerWhen, write] {
            if (!gate())
                return;
            poll->stop();
            poll->deleteLater();
            write();
        });
        poll->start();
    };
    // The delay timer uses the socket as its context, so it is dropped if the socket is destroyed
    // first.
    if (answer.delayMs > 0)
        QTimer::singleShot(answer.delayMs, socket, writeWhenAllowed);
    else
        writeWhenAllowed();
}

FakeHttpsServer::FakeHttpsServer(const QStringList &extraHostNames, QObject *parent)
    : QObject(parent), m_certificate(makeSelfSignedCertificate(extraHostNames))
{
    auto *server = new QSslServer(this);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(m_certificate.certificate);
    tls.setPrivateKey(m_certificate.key);
    // Clients are not asked for certificates.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(tls);
    m_server = server;
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &FakeHttpsServer::accept);
    // Port 0 lets the system choose a free port, which port() reports afterwards.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        qFatal("fake HTTPS server: cannot listen on 127.0.0.1");
}

FakeHttpsServer::FakeHttpsServer(PlainHttp plain, QObject *parent)
    : QObject(parent), m_server(new QTcpServer(this)), m_plain(true)
{
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &FakeHttpsServer::accept);
    // A failure to listen is not fatal here; callers check isListening().
    m_server->listen(QHostAddress::LocalHost, plain.port); // see isListening()
}

bool FakeHttpsServer::isListening() const
{
    return m_server->isListening();
}

FakeHttpsServer::~FakeHttpsServer() = default;

quint16 FakeHttpsServer::port() const
{
    return m_server->serverPort();
}

QUrl FakeHttpsServer::rootUrl() const
{
    return QUrl(
        (m_plain ? QStringLiteral("http://127.0.0.1:%1") : QStringLiteral("https://127.0.0.1:%1"))
            .arg(port()));
}

// Only connections accepted after this call are throttled.
void FakeHttpsServer::throttleRequests(qint64 bytes, int intervalMs)
{
    m_throttleBytes = bytes;
    m_throttleIntervalMs = intervalMs;
}

void FakeHttpsServer::accept()
{
    while (m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        if (!socket)
            continue;
        // Each socket is deleted with the server or by itself when it disconnects.
        socket->setParent(this);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // One shared state per connection, kept alive by the lambdas that read into it.
        auto incoming = std::make_shared<Incoming>();
        if (m_throttleBytes > 0) {
            // Qt stops reading from the network while its buffer is full, so the peer can send
            // no faster than the pace at which we empty it.
            // The system's buffers are kept small too: a peer sees its bytes leave only as we
            // take them in, as over a slow link.
            socket->setReadBufferSize(m_throttleBytes);
            socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 64 * 1024);
            auto *pace = new QTimer(socket);
            connect(pace, &QTimer::timeout, this, [this, socket, incoming] {
                if (socket->bytesAvailable() > 0)
                    readFrom(socket, *incoming, m_throttleBytes);
            });
            pace->start(m_throttleIntervalMs);
            continue;
        }
        connect(socket, &QTcpSocket::readyRead, this,
                [this, socket, incoming] { readFrom(socket, *incoming); });
        // Bytes that arrived before readyRead was connected would otherwise wait until more data
        // came.
        if (socket->bytesAvailable() > 0)
            readFrom(socket, *incoming);
    }
}

void FakeHttpsServer::readFrom(QTcpSocket *socket, Incoming &incomingRef, qint64 limit)
{
    Incoming *incoming = &incomingRef;
    if (incoming->done) {
        socket->readAll();
        return;
    }
    // The limit caps each read; 1024 bytes every 50 ms admits about 20 KiB a second.
    incoming->buffer += limit > 0 ? socket->read(limit) : socket->readAll();
    const qsizetype headerEnd = incoming->buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        if (incoming->buffer.size() > maximumHeaderBytes)
            socket->abort();
        return;
    }

    RecordedRequest request;
    // Splitting on '\n' and trimming each line also removes the '\r'.
    const QList<QByteArray> lines = incoming->buffer.left(headerEnd).split('\n');
    // For "GET /a HTTP/1.1" this gives method GET and target /a; missing parts become empty.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    qint64 contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            contentLength = value.toLongLong();
    }
    const qsizetype bodyStart = headerEnd + 4;
    // With headerEnd 100 and a length of 20, the buffer must hold at least 124 bytes.
    if (incoming->buffer.size() - bodyStart < contentLength)
        return; // wait for the rest of the body
    request.body = incoming->buffer.mid(bodyStart, contentLength);
    incoming->done = true;
    // Only one request is served per connection; anything sent after its body is discarded.
    incoming->buffer.clear();

    m_requests.append(request);
    auto exchange = std::make_shared<PendingExchange>(socket);
    // Scripted answers are used first, in the order they were queued.
    if (!m_script.isEmpty())
        exchange->answer(m_script.takeFirst());
    else if (m_handler)
        m_handler(request, exchange);
    else
        exchange->answer(ScriptedAnswer::json(404, R"({"error":"not_found"})"));
}

} // namespace wm::test

#include "moc_fakehttpsserver.cpp"
