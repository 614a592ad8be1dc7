#pragma once

#include "receiver/receiverports.h"
#include "transport/localreceiver.h"

namespace wm {

class HttpClient;
class ServiceDiscovery;
struct DeviceInboxSenderTiming;

// The receiver model's local-network listener: a LocalReceiver advertised through `discovery`.
// A listener that cannot be made is reported through the state callback with its reason.
class LanLocalReceiverFactory : public LocalReceiverFactory {
public:
    explicit LanLocalReceiverFactory(ServiceDiscovery &discovery, LocalReceiverLimits limits = {});
    std::unique_ptr<LocalReceiverHandle> start(const PairingConfiguration &configuration,
                                               LocalReceiverCallbacks callbacks) override;

private:
    ServiceDiscovery &m_discovery;
    LocalReceiverLimits m_limits;
};

// The receiver model's device inbox senders: DeviceInboxSender over `discovery` and `http`.
class LanDeviceInboxSenderFactory : public DeviceInboxSenderFactory {
public:
    LanDeviceInboxSenderFactory(ServiceDiscovery &discovery, HttpClient &http);
    LanDeviceInboxSenderFactory(ServiceDiscovery &discovery, HttpClient &http,
                                const DeviceInboxSenderTiming &timing);
    ~LanDeviceInboxSenderFactory() override;
    std::unique_ptr<DeviceInboxSenderHandle> make(const PairingConfiguration &configuration,
                                                  const QString &directory) override;
    void carryOverQueue(const PairingConfiguration &from, const PairingConfiguration &to,
                        const QString &directory) override;

private:
    ServiceDiscovery &m_discovery;
    HttpClient &m_http;
    std::unique_ptr<DeviceInboxSenderTiming> m_timing;
};

} // namespace wm
