#pragma once

#include "core/clipboardpayload.h"
#include "core/pairingconfiguration.h"
#include "phone/deliveryreceipt.h"
#include "platform/servicediscovery.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QUuid>
#include <chrono>
#include <memory>
#include <optional>

namespace wm {

class BackgroundRelayUploader;
class DeliveryRace;

// How long the local route waits for the browser, and the deadline of one local delivery.
struct TransferTiming {
    int browseAttempts = 15;
    std::chrono::milliseconds browsePause{100};
    std::chrono::milliseconds localDeadline{12'000};
};

// The phone's sending side for one pairing: delivers a clip to the paired Mac by racing a direct
// local-network delivery (to the Mac's "_wrenmantle._tcp" service named by the pairing's service
// name) against an upload to the relay, and reports the route that won.
class TransferCoordinator : public QObject {
    Q_OBJECT
public:
    // The outbox lives in the uploader's application folder.
    TransferCoordinator(PairingConfiguration configuration, ServiceDiscovery &discovery,
                        BackgroundRelayUploader &uploader, TransferTiming timing = {},
                        QObject *parent = nullptr);
    ~TransferCoordinator() override;

    const PairingConfiguration &configuration() const { return m_configuration; }
    const std::optional<ServiceEndpoint> &endpoint() const { return m_endpoint; }

    // Stores the clip in the encrypted outbox (its errors end the call before any route starts),
    // then races the routes: the relay upload when the pairing names a relay, and always the
    // local delivery, which waits up to browseAttempts × browsePause for the Mac's service
    // (else AppError::unavailable "未找到在线的 Mac，请检查 Mac App 和网络。"). Returns the
    // receipt of the first route that delivered; throws the error of the route that failed last.
    // Without a relay a local delivery removes the outbox file; with one it stays for the upload.
    QCoro::Task<DeliveryReceipt> send(ClipboardPayload payload);

    // Starts looking for the Mac; does nothing while a browser exists.
    void startBrowsing();

private:
    void handleResults(const QList<ServiceEndpoint> &results);
    QCoro::Task<> runRelayRoute(std::shared_ptr<DeliveryRace> race, QByteArray packet, QUuid id);
    QCoro::Task<> runLocalRoute(std::shared_ptr<DeliveryRace> race, QByteArray packet, QUuid id);

    PairingConfiguration m_configuration;
    ServiceDiscovery &m_discovery;
    BackgroundRelayUploader &m_uploader;
    TransferTiming m_timing;
    std::unique_ptr<ServiceBrowser> m_browser;
    std::optional<ServiceEndpoint> m_endpoint;
};

} // namespace wm
