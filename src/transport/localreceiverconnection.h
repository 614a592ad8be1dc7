#pragma once

#include "core/pairingconfiguration.h"
#include "transport/localreceiver.h"

#include <QByteArray>
#include <QPointer>
#include <QTcpSocket>

namespace wm {

// One accepted connection of a LocalReceiver: reads the length and exactly that many packet
// bytes, runs the handler, answers the receipt and closes. It owns itself and is deleted once
// the socket is closed and no handler runs any more, so it can outlive its receiver.
class LocalReceiverConnection : public QObject {
    Q_OBJECT
public:
    // Takes ownership of `socket`. `openCount` is incremented now and decremented on deletion.
    LocalReceiverConnection(QTcpSocket *socket, QPointer<LocalReceiver> receiver,
                            PairingConfiguration configuration,
                            LocalReceiver::ReceiveHandler onReceive,
                            std::chrono::milliseconds deadline, std::shared_ptr<int> openCount);
    ~LocalReceiverConnection() override;

private:
    enum class Phase { Header, Packet, Handling, Answering, Closed };

    void readAvailable();
    void streamEnded();
    void startHandling();
    QCoro::Task<> handle(QByteArray packet);
    void close();
    void finishIfIdle();

    QTcpSocket *m_socket;
    QPointer<LocalReceiver> m_receiver;
    PairingConfiguration m_configuration;
    LocalReceiver::ReceiveHandler m_onReceive;
    std::shared_ptr<int> m_openCount;
    Phase m_phase = Phase::Header;
    QByteArray m_buffer;
    qsizetype m_expected = 0;
    bool m_handling = false;
};

} // namespace wm
