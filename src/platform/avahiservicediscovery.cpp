/*
 * Hands out a new Avahi advertiser or browser on each call, keeps one process-wide instance made
 * on first use, and words every discovery failure as one localized sentence with Avahi's own error
 * text in its placeholder.
 */
#include "platform/avahiservicediscovery.h"

#include "core/localizedtext.h"
#include "platform/avahiserviceadvertiser.h"
#include "platform/avahiservicebrowser.h"

#include <avahi-common/error.h>

namespace wm {

std::unique_ptr<ServiceAdvertiser> AvahiServiceDiscovery::makeAdvertiser()
{
    return std::make_unique<AvahiServiceAdvertiser>();
}

std::unique_ptr<ServiceBrowser> AvahiServiceDiscovery::makeBrowser()
{
    return std::make_unique<AvahiServiceBrowser>();
}

AvahiServiceDiscovery &AvahiServiceDiscovery::shared()
{
    static AvahiServiceDiscovery instance;
    return instance;
}

QString AvahiServiceDiscovery::failureText(int avahiError)
{
    return LocalizedText(QStringLiteral("局域网发现服务不可用（{{0}}）。"),
                           {QString::fromUtf8(avahi_strerror(avahiError))})
        .resolved();
}

} // namespace wm

// The moc output of this folder's interface header(s) with no source of their own.
#include "moc_servicediscovery.cpp"
