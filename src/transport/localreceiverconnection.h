#pragma once

#include "core/pairingconfiguration.h"
#include "transport/localreceiver.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>

class QSocketNotifier;
class QTimer;

namespace wm {

class LocalReceiverConnection;

// The connections of one receiver, oldest first. Shared with the connections, which outlive the
// receiver when they still have an exchange to finish.
class LocalConnectionPool {
public:
    int size() const;
    int awaitingHeader() const;
    // Makes room for a newcomer from `peer`: when that address already holds its share, or the
    // pool is full, the oldest connection (of that address, or overall) that has not yet sent its
    // whole header is closed. False when no such connection exists and the newcomer must go.
    bool makeRoom(const QHostAddress &peer, const LocalReceiverLimits &limits);

    void add(LocalReceiverConnection *connection);
    void remove(LocalReceiverConnection *connection);

private:
    bool evictOldestWaiting(const QHostAddress *peer);

    QList<QPointer<LocalReceiverConnection>> m_connections;
};

// One accepted connection of a LocalReceiver, served on the accepted descriptor itself: reads the
// length and exactly that many packet bytes, runs the handler, answers the receipt and closes.
// A sender that shuts down its writing side after the frame still gets its receipt (a Qt socket
// would refuse to write once the peer's stream ended). It owns itself and is deleted once the
// descriptor is closed and no handler runs any more, so it can outlive its receiver.
class LocalReceiverConnection : public QObject {
    Q_OBJECT
public:
    // Takes ownership of the connected, accepted descriptor `fd` and joins `pool`.
    LocalReceiverConnection(int fd, QHostAddress peer, QPointer<LocalReceiver> receiver,
                            PairingConfiguration configuration,
                            LocalReceiver::ReceiveHandler onReceive,
                            const LocalReceiverLimits &limits,
                            std::shared_ptr<LocalConnectionPool> pool);
    ~LocalReceiverConnection() override;

    const QHostAddress &peer() const { return m_peer; }
    // Still waiting for (part of) its 4 header bytes.
    bool awaitingHeader() const { return m_phase == Phase::Header; }
    void close();

private:
    enum class Phase { Header, Packet, Handling, Answering, Closed };

    void readAvailable();
    void writePending();
    QCoro::Task<> handle(QByteArray packet);
    void finishIfIdle();

    int m_fd;
    QHostAddress m_peer;
    QPointer<LocalReceiver> m_receiver;
    PairingConfiguration m_configuration;
    LocalReceiver::ReceiveHandler m_onReceive;
    std::shared_ptr<LocalConnectionPool> m_pool;
    QSocketNotifier *m_readNotifier;
    QSocketNotifier *m_writeNotifier;
    QTimer *m_headerTimer;
    Phase m_phase = Phase::Header;
    QByteArray m_buffer; // grows with what arrives, never ahead of it
    qsizetype m_expected = 0;
    QByteArray m_answer; // receipt bytes not yet taken by the network stack
    bool m_handling = false;
};

} // namespace wm
