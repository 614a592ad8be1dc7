#pragma once

#include "platform/servicediscovery.h"

namespace wm {

// DNS-SD through the Avahi daemon. Each advertiser and browser keeps its own client connection;
// without a running daemon they report failed() and nothing else is affected.
class AvahiServiceDiscovery : public ServiceDiscovery {
public:
    std::unique_ptr<ServiceAdvertiser> makeAdvertiser() override;
    std::unique_ptr<ServiceBrowser> makeBrowser() override;

    // The process-wide instance.
    static AvahiServiceDiscovery &shared();

    // The one sentence of every discovery failure, with Avahi's own reason.
    static QString failureText(int avahiError);
};

} // namespace wm
