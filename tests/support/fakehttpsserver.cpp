#include "support/fakehttpsserver.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

namespace wm::test {

namespace {
constexpr qsizetype maximumHeaderBytes = 64 * 1024;
} // namespace

// Bytes received on one connection until the request is complete.
struct FakeHttpsServer::Incoming {
    QByteArray buffer;
    bool done = false;
};

QString RecordedRequest::path() const
{
    return QUrl::fromEncoded("https://h" + target).path(QUrl::FullyEncoded);
}

QUrlQuery RecordedRequest::query() const
{
    return QUrlQuery(QUrl::fromEncoded("https://h" + target));
}

std::optional<QByteArray> RecordedRequest::header(const QByteArray &name) const
{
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
    m_answered = true;
    QSslSocket *socket = m_socket;
    if (answer.neverAnswer)
        return;
    if (answer.dropConnection) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    auto write = [socket = QPointer<QSslSocket>(socket), answer] {
        if (!socket)
            return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " Scripted\r\n";
        if (!answer.omitLength)
            head += "Content-Length: " +
                    QByteArray::number(answer.declaredLength.value_or(answer.body.size())) + "\r\n";
        head += "Connection: close\r\n";
        for (const auto &[name, value] : answer.headers)
            head += name + ": " + value + "\r\n";
        socket->write(head + "\r\n" + answer.body);
        if (!answer.declaredLength)
            socket->disconnectFromHost(); // closes once everything is written
    };
    auto writeWhenAllowed = [socket = QPointer<QSslSocket>(socket), answer, write] {
        if (!socket)
            return;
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
    if (answer.delayMs > 0)
        QTimer::singleShot(answer.delayMs, socket, writeWhenAllowed);
    else
        writeWhenAllowed();
}

FakeHttpsServer::FakeHttpsServer(const QStringList &extraHostNames, QObject *parent)
    : QObject(parent), m_certificate(makeSelfSignedCertificate(extraHostNames)),
      m_server(new QSslServer(this))
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(m_certificate.certificate);
    tls.setPrivateKey(m_certificate.key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server->setSslConfiguration(tls);
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &FakeHttpsServer::accept);
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        qFatal("fake HTTPS server: cannot listen on 127.0.0.1");
}

FakeHttpsServer::~FakeHttpsServer() = default;

quint16 FakeHttpsServer::port() const
{
    return m_server->serverPort();
}

QUrl FakeHttpsServer::rootUrl() const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(port()));
}

void FakeHttpsServer::accept()
{
    while (m_server->hasPendingConnections()) {
        auto *socket = qobject_cast<QSslSocket *>(m_server->nextPendingConnection());
        if (!socket)
            continue;
        socket->setParent(this);
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        auto incoming = std::make_shared<Incoming>();
        connect(socket, &QSslSocket::readyRead, this,
                [this, socket, incoming] { readFrom(socket, *incoming); });
        if (socket->bytesAvailable() > 0)
            readFrom(socket, *incoming);
    }
}

void FakeHttpsServer::readFrom(QSslSocket *socket, Incoming &incomingRef)
{
    Incoming *incoming = &incomingRef;
    if (incoming->done) {
        socket->readAll();
        return;
    }
    incoming->buffer += socket->readAll();
    const qsizetype headerEnd = incoming->buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        if (incoming->buffer.size() > maximumHeaderBytes)
            socket->abort();
        return;
    }

    RecordedRequest request;
    const QList<QByteArray> lines = incoming->buffer.left(headerEnd).split('\n');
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
    if (incoming->buffer.size() - bodyStart < contentLength)
        return; // wait for the rest of the body
    request.body = incoming->buffer.mid(bodyStart, contentLength);
    incoming->done = true;
    incoming->buffer.clear();

    m_requests.append(request);
    auto exchange = std::make_shared<PendingExchange>(socket);
    if (!m_script.isEmpty())
        exchange->answer(m_script.takeFirst());
    else if (m_handler)
        m_handler(request, exchange);
    else
        exchange->answer(ScriptedAnswer::json(404, R"({"error":"not_found"})"));
}

} // namespace wm::test
