#pragma once

#include "core/pairingconfiguration.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTcpServer;

namespace wm {

class LocalConnectionPool;
class ServiceAdvertiser;
class ServiceDiscovery;

// How long one connection may stay open, and how many may be open at once.
struct LocalReceiverLimits {
    std::chrono::milliseconds connectionDeadline{35'000}; // from acceptance, answered or not
    std::chrono::milliseconds headerDeadline{5'000};      // for the 4 length bytes
    int maximumConnections = 8;
    int maximumConnectionsPerAddress = 4;
};

// Listens for the paired device on a port the system chooses and advertises it as
// "_wrenmantle._tcp" under the pairing's service name. Each connection carries one framed
// packet (see localframing.h); the packet goes to `onReceive` and the device gets a receipt
// signed with the pairing's receipt key: accepted when the handler returned, refused when it
// threw.
//
// Every connection is closed `connectionDeadline` after it was accepted, answered or not, and
// `headerDeadline` after it was accepted when its length has not arrived by then. A packet may
// be 16 MiB and anyone on the network can connect, so at most `maximumConnections` are open at a
// time and at most `maximumConnectionsPerAddress` from one address. A newcomer over either limit
// takes the place of the oldest connection (of that address, or of all) still waiting for its
// header; idle connections therefore never lock the device out. Only when every connection
// concerned is already carrying a packet is the newcomer closed at once.
//
// The listener reports listening (true) once it listens. When the service cannot be advertised
// (no discovery daemon, or it went away) it reports (false, the reason): the device cannot find
// it, though connections are still served. It reports listening again once the service is
// advertised anew.
//
// Connections live on their own: stop() or destroying the receiver closes the listener, while
// an exchange whose header was read still runs its handler and sends its receipt.
class LocalReceiver : public QObject {
    Q_OBJECT
public:
    using ReceiveHandler = std::function<QCoro::Task<>(QByteArray packet)>;
    using StateHandler = std::function<void(bool listening, std::optional<QString> message)>;

    using Limits = LocalReceiverLimits;

    // No service name means the pairing's own (`configuration.serviceName`).
    LocalReceiver(PairingConfiguration configuration, std::optional<QString> serviceName,
                  ReceiveHandler onReceive, StateHandler onState, ServiceDiscovery &discovery,
                  Limits limits = {}, QObject *parent = nullptr);
    ~LocalReceiver() override;

    const QString &serviceName() const { return m_serviceName; }
    // The listening port; 0 while not listening.
    quint16 port() const;
    // Connections accepted and not yet closed (including those that outlived stop()).
    int openConnections() const;
    // Of those, the ones still waiting for their 4 header bytes.
    int connectionsAwaitingHeader() const;

    // Listens on every address and advertises the service. A listener that cannot be made
    // throws AppError::unavailable with the system's reason and keeps nothing. Listening is
    // reported through `onState` (true, no message) from the event loop. A discovery failure
    // does not stop the listener.
    void start();
    // Closes the listener and withdraws the service; `onState` later gets (false, no message)
    // if the receiver still exists. Accepted connections finish on their own.
    void stop();

private:
    void accept(qintptr descriptor);
    void reportState(bool listening, std::optional<QString> message = std::nullopt);

    PairingConfiguration m_configuration;
    QString m_serviceName;
    ReceiveHandler m_onReceive;
    StateHandler m_onState;
    ServiceDiscovery &m_discovery;
    Limits m_limits;
    QTcpServer *m_server = nullptr; // child while listening
    std::unique_ptr<ServiceAdvertiser> m_advertiser;
    bool m_advertisingFailed = false;
    std::shared_ptr<LocalConnectionPool> m_pool;
};

} // namespace wm
