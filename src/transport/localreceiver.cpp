#include "transport/localreceiver.h"

#include "core/tarnerror.h"
#include "platform/servicediscovery.h"
#include "transport/localframing.h"
#include "transport/localreceiverconnection.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace wm {

LocalReceiver::LocalReceiver(PairingConfiguration configuration, std::optional<QString> serviceName,
                             ReceiveHandler onReceive, StateHandler onState,
                             ServiceDiscovery &discovery, Limits limits, QObject *parent)
    : QObject(parent), m_configuration(std::move(configuration)),
      m_serviceName(serviceName.value_or(m_configuration.serviceName)),
      m_onReceive(std::move(onReceive)), m_onState(std::move(onState)), m_discovery(discovery),
      m_limits(limits)
{}

LocalReceiver::~LocalReceiver()
{
    // Nothing is reported once the receiver is gone.
    m_onState = nullptr;
    stop();
}

quint16 LocalReceiver::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

void LocalReceiver::start()
{
    auto server = std::make_unique<QTcpServer>();
    if (!server->listen(QHostAddress::Any, 0))
        throw TarnError(TarnError::Kind::Unavailable, server->errorString());
    stop();
    m_server = server.release();
    m_server->setParent(this);
    connect(m_server, &QTcpServer::newConnection, this, &LocalReceiver::acceptPending);

    m_advertiser = m_discovery.makeAdvertiser();
    m_advertiser->advertise(m_serviceName, QString::fromLatin1(LocalFraming::serviceType),
                            m_server->serverPort());
    reportState(true);
}

void LocalReceiver::stop()
{
    m_advertiser.reset();
    if (!m_server)
        return;
    m_server->close();
    m_server->deleteLater();
    m_server = nullptr;
    reportState(false);
}

void LocalReceiver::acceptPending()
{
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        if (*m_openConnections >= m_limits.maximumConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        new LocalReceiverConnection(socket, this, m_configuration, m_onReceive,
                                    m_limits.connectionDeadline, m_openConnections);
    }
}

void LocalReceiver::reportState(bool listening)
{
    // Reported from the event loop, as listener states arrive, and only while we exist.
    QMetaObject::invokeMethod(
        this,
        [this, listening] {
            if (m_onState)
                m_onState(listening, std::nullopt);
        },
        Qt::QueuedConnection);
}

} // namespace wm
