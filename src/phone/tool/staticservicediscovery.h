#pragma once

#include "platform/servicediscovery.h"

namespace wm {

// Discovery that "finds" one endpoint given on the command line: every browser reports it, for
// any service type. Advertising publishes nothing.
class StaticServiceDiscovery : public ServiceDiscovery {
public:
    explicit StaticServiceDiscovery(ServiceEndpoint endpoint) : m_endpoint(std::move(endpoint)) {}

    std::unique_ptr<ServiceAdvertiser> makeAdvertiser() override;
    std::unique_ptr<ServiceBrowser> makeBrowser() override;

private:
    ServiceEndpoint m_endpoint;
};

} // namespace wm
