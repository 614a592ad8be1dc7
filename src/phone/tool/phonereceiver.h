#pragma once

#include "core/pairingconfiguration.h"
#include "platform/servicediscovery.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QUuid>
#include <chrono>
#include <memory>

namespace wm {

class HttpClient;
class LocalReceiver;

// The listening side of the phone: a local-network listener advertised as the pairing's service
// name followed by "-mobile" (framing and receipts as the desktop's own listener), and, when the
// pairing names a relay, a long-poll loop on the channel. Device packets that open for the
// pairing are printed once each as JSON lines; anything else on the listener is answered with a
// refusing receipt, and on the relay (the phone's own clip packets among them) skipped.
class PhoneReceiver : public QObject {
    Q_OBJECT
public:
    struct Timing {
        int pollWait = 20;                              // seconds the relay may hold a poll
        std::chrono::milliseconds emptyPause{500};      // after an empty batch
        std::chrono::milliseconds firstRetry{1000};     // after a failed poll, doubling …
        std::chrono::milliseconds longestRetry{30'000}; // … up to this
    };

    PhoneReceiver(PairingConfiguration configuration, ServiceDiscovery &discovery, HttpClient &http,
                  Timing timing, QObject *parent = nullptr);
    PhoneReceiver(PairingConfiguration configuration, ServiceDiscovery &discovery, HttpClient &http,
                  QObject *parent = nullptr)
        : PhoneReceiver(std::move(configuration), discovery, http, Timing{}, parent)
    {}
    ~PhoneReceiver() override;

    // Starts listening (prints {"event": "listening", "service", "port"} once it listens) and
    // polling. Throws AppError::unavailable when no listener can be made.
    void start();

private:
    QCoro::Task<> handleLocalPacket(QByteArray packet);
    QCoro::Task<> pollRelay();
    // Opens a device packet and prints it unless already printed; throws when it does not open.
    void deliver(const QByteArray &packet, const QString &route);

    PairingConfiguration m_configuration;
    ServiceDiscovery &m_discovery;
    HttpClient &m_http;
    Timing m_timing;
    std::unique_ptr<LocalReceiver> m_listener;
    QSet<QUuid> m_printed;
    bool m_polling = false;
};

} // namespace wm
