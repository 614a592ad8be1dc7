#include "app/singleinstance.h"

#include "app/commandline.h"
#include "core/localizedtext.h"
#include "platform/appfolders.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QtEndian>
#include <sys/socket.h>
#include <unistd.h>

namespace wm {

namespace {

constexpr char acknowledgement = 'k';
constexpr char answerMark = 'r';

// True when the process at the other end of a connected local socket runs as this user.
bool peerIsSameUser(const QLocalSocket &socket)
{
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    const auto fd = static_cast<int>(socket.socketDescriptor());
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}

QByteArray frame(const QStringList &arguments)
{
    const QByteArray body =
        QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    QByteArray message(4, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(body.size()), message.data());
    return message + body;
}

} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject *parent)
    : QObject(parent), m_socketPath(std::move(socketPath))
{}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close(); // removes the socket file
}

QString SingleInstance::defaultSocketPath()
{
    const QString folder = platform::privateTemporaryDirectory();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/instance");
}

QStringList SingleInstance::forwardedArguments(const QStringList &commandLine)
{
    // Read as the launch was: Qt's own options and their values ("-display :1") are no links.
    const CommandLine line = CommandLine::parse(commandLine.mid(1));
    if (line.kind == CommandLine::Kind::sendToDevices)
        return {QString::fromLatin1(sendToDevicesRequest)};
    return line.urls.isEmpty() ? QStringList{QStringLiteral("reopen")} : line.urls;
}

bool SingleInstance::listen()
{
    if (m_socketPath.isEmpty())
        return false;
    m_server = new QLocalServer(this);
    if (!m_server->listen(m_socketPath)) {
        if (m_server->serverError() != QAbstractSocket::AddressInUseError)
            return false;
        // Someone answers: that is the running instance. Otherwise the file is a leftover.
        QLocalSocket probe;
        probe.connectToServer(m_socketPath);
        if (probe.waitForConnected(1000)) {
            m_anotherAnswers = true;
            return false;
        }
        QLocalServer::removeServer(m_socketPath);
        if (!m_server->listen(m_socketPath))
            return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsSameUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A peer that stalls is dropped, so it cannot keep connections open forever.
        auto *stall = new QTimer(socket);
        stall->setObjectName(QStringLiteral("stall"));
        stall->setSingleShot(true);
        connect(stall, &QTimer::timeout, socket, [socket] { socket->abort(); });
        stall->start(peerTimeoutMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket *socket)
{
    if (socket->bytesAvailable() < 4)
        return;
    char header[4];
    socket->peek(header, 4);
    const quint32 length = qFromBigEndian<quint32>(header);
    if (length > maximumMessageBytes) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < 4 + static_cast<qint64>(length)) {
        // Still arriving: a peer that keeps sending is not stalling.
        if (auto *stall = socket->findChild<QTimer *>(QStringLiteral("stall")))
            stall->start(peerTimeoutMs);
        return;
    }
    socket->read(4);
    const QJsonDocument document = QJsonDocument::fromJson(socket->read(length));
    QStringList arguments;
    bool valid = document.isArray();
    for (const QJsonValue &value : document.array()) {
        valid = valid && value.isString();
        arguments.append(value.toString());
    }
    if (!valid) {
        socket->abort();
        return;
    }
    const bool send = arguments.value(0) == QLatin1String(sendToDevicesRequest);
    const bool action = arguments.size() == 2 && arguments[0] == QLatin1String(actionRequest);
    if (send || action) {
        // The sender waits for the answer as long as the send takes.
        if (auto *stall = socket->findChild<QTimer *>(QStringLiteral("stall")))
            stall->stop();
        disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
        const QPointer<QLocalSocket> peer(socket);
        const Answer answer = [peer](const std::optional<QString> &failure) {
            if (!peer)
                return;
            const QByteArray text = failure.value_or(QString()).toUtf8();
            QByteArray message(1, answerMark);
            message.append(4, '\0');
            qToBigEndian<quint32>(static_cast<quint32>(text.size()), message.data() + 1);
            peer->write(message + text);
            peer->flush();
            peer->disconnectFromServer();
        };
        if (send)
            Q_EMIT sendRequested(arguments, answer);
        else
            Q_EMIT actionRequested(arguments[1], answer);
        return;
    }
    socket->write(&acknowledgement, 1);
    socket->flush();
    socket->disconnectFromServer();
    Q_EMIT argumentsReceived(arguments);
}

namespace {

enum class HandOver {
    NoneRunning, // nothing answered as this user within the bound
    Written,     // the running instance has the whole message
    Lost,        // it went away before taking all of it
};

// Connects to the instance on `socketPath`, checks that it runs as this user and writes the
// arguments. Only the connection is bounded by `timeoutMs`: once a running instance answered,
// the message is written whole however long a busy one takes to read it (a large text can
// take seconds on a loaded machine), so a slow instance never makes this launch a second one.
// The running instance drops a peer that stops sending, and this side notices when it ends: the
// message is therefore made before connecting (encoding a large text can take seconds on a
// loaded machine, and a peer that sends nothing for that long is dropped as a stalled one).
HandOver handOver(QLocalSocket &socket, const QString &socketPath, const QStringList &arguments,
                  int timeoutMs)
{
    if (socketPath.isEmpty())
        return HandOver::NoneRunning;
    const QByteArray message = frame(arguments);
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs) || !peerIsSameUser(socket))
        return HandOver::NoneRunning;
    socket.write(message);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(-1))
            return HandOver::Lost;
    }
    return HandOver::Written;
}

} // namespace

bool SingleInstance::forward(const QString &socketPath, const QStringList &arguments, int timeoutMs)
{
    QLocalSocket socket;
    if (handOver(socket, socketPath, arguments, timeoutMs) != HandOver::Written)
        return false;
    // The acknowledgement comes once the running instance's loop gets to the message: waited for
    // until it comes or the connection ends.
    char answer = 0;
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(-1))
            return false;
    }
    return socket.read(&answer, 1) == 1 && answer == acknowledgement;
}

SingleInstance::Reply SingleInstance::forwardAndWait(const QString &socketPath,
                                                     const QStringList &arguments, int timeoutMs)
{
    Reply reply;
    QLocalSocket socket;
    if (handOver(socket, socketPath, arguments, timeoutMs) != HandOver::Written)
        return reply;
    reply.running = true;
    // The answer: its mark, the length of the failure's sentence and the sentence (empty: none).
    QByteArray received;
    const auto complete = [&received] {
        return received.size() >= 5 &&
               received.size() >= 5 + qint64(qFromBigEndian<quint32>(received.constData() + 1));
    };
    bool more = true;
    while (!complete() && more) {
        more = socket.waitForReadyRead(-1);
        received += socket.readAll();
        if (!received.isEmpty() && received.at(0) != answerMark)
            break;
    }
    if (!complete() || received.at(0) != answerMark) {
        // It ended without answering.
        reply.failure = tr8("操作未完成");
        return reply;
    }
    const QString text =
        QString::fromUtf8(received.mid(5, qFromBigEndian<quint32>(received.constData() + 1)));
    if (!text.isEmpty())
        reply.failure = text;
    return reply;
}

} // namespace wm

#include "moc_singleinstance.cpp"
