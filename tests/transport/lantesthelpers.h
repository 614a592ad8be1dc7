#pragma once

#include "support/testhelpers.h"

#include <QByteArray>
#include <QHostAddress>
#include <QTcpSocket>
#include <QtEndian>

namespace wm::test {

// A raw client of the local-network framing, driven by the event loop.
class RawLanClient {
public:
    // `from` picks the local address, so one test can play several machines (127.0.0.x).
    explicit RawLanClient(quint16 port, const QHostAddress &from = {})
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
        if (!from.isNull())
            socket.bind(from);
        socket.connectToHost(QHostAddress::LocalHost, port);
        // A connection the listener refuses at once may never be seen as connected here.
        spinUntil([this] {
            return socket.state() == QAbstractSocket::ConnectedState ||
                   socket.state() == QAbstractSocket::UnconnectedState;
        });
    }

    bool connected() const { return socket.state() == QAbstractSocket::ConnectedState; }
    void write(const QByteArray &bytes)
    {
        socket.write(bytes);
        socket.flush();
    }
    // Waits until the other side closed; true when it did within the time.
    bool waitForClose(int timeoutMs = 60000)
    {
        return spinUntil([this] { return socket.state() == QAbstractSocket::UnconnectedState; },
                         timeoutMs);
    }
    void abort() { socket.abort(); }

    QTcpSocket socket;
    QByteArray received;
};

inline QByteArray lengthHeader(quint32 length)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(length, bytes.data());
    return bytes;
}

inline QByteArray frame(const QByteArray &packet)
{
    return lengthHeader(quint32(packet.size())) + packet;
}

} // namespace wm::test
