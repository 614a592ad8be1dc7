/*
 * Finds services of one type through an Avahi service browser and turns each found instance into a
 * ServiceEndpoint by resolving it. Each new instance starts a resolver held in m_resolvers; a
 * successful resolve stores the endpoint in m_results under its interface, protocol, name, type
 * and domain, and a removal drops it, each change emitting resultsChanged with the ordered list.
 * Browsing starts when the client is running and no browser exists, and freeing the client forgets
 * the browser and the resolvers, which Avahi frees along with it.
 */
#include "platform/avahiservicebrowser.h"

#include <avahi-common/address.h>

namespace wm {

AvahiServiceBrowser::AvahiServiceBrowser(QObject *parent)
    : ServiceBrowser(parent),
      m_connection(this, {.running =
                              [this](AvahiClient *client) {
                                  // Only one browser is made per client; the freed handler clears
                                  // m_browser, so the next client browses again.
                                  if (!m_browser)
                                      startBrowsing(client);
                              },
                          .registering = [] {},
                          .freed =
                              [this] {
                                  m_browser = nullptr;
                                  m_resolvers.clear();
                              },
                          .failed = [this](const QString &message) { Q_EMIT failed(message); },
                          // What the old daemon reported is gone with it; the new one
                          // reports afresh.
                          .lost =
                              [this] {
                                  if (!m_results.isEmpty()) {
                                      m_results.clear();
                                      publishResults();
                                  }
                              }})
{
}

AvahiServiceBrowser::~AvahiServiceBrowser()
{
    stop();
}

void AvahiServiceBrowser::browse(const QString &type)
{
    stop();
    m_type = type.toUtf8();
    m_connection.open();
}

void AvahiServiceBrowser::stop()
{
    m_connection.close();
    // Clearing here emits nothing: resultsChanged is only sent after a resolve, a removal or a
    // lost daemon.
    m_results.clear();
}

QList<ServiceEndpoint> AvahiServiceBrowser::results() const
{
    // IPv4 entries first: their addresses need no interface scope.
    QList<ServiceEndpoint> ordered;
    for (auto it = m_results.cbegin(); it != m_results.cend(); ++it) {
        // Within each protocol group the QMap's key order holds: interface index first, then name,
        // type and domain.
        if (std::get<1>(it.key()) == AVAHI_PROTO_INET)
            ordered.append(it.value());
    }
    for (auto it = m_results.cbegin(); it != m_results.cend(); ++it) {
        if (std::get<1>(it.key()) != AVAHI_PROTO_INET)
            ordered.append(it.value());
    }
    return ordered;
}

void AvahiServiceBrowser::startBrowsing(AvahiClient *client)
{
    m_browser =
        avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, m_type.constData(),
                                  nullptr, AvahiLookupFlags(0), &onBrowse, this);
    if (!m_browser)
        m_connection.fail(avahi_client_errno(client));
}

void AvahiServiceBrowser::onBrowse(::AvahiServiceBrowser *browser, AvahiIfIndex interface,
                                   AvahiProtocol protocol, AvahiBrowserEvent event,
                                   const char *name, const char *type, const char *domain,
                                   AvahiLookupResultFlags, void *userdata)
{
    auto *self = static_cast<AvahiServiceBrowser *>(userdata);
    switch (event) {
    case AVAHI_BROWSER_NEW: {
        AvahiServiceResolver *resolver = avahi_service_resolver_new(
            avahi_service_browser_get_client(browser), interface, protocol, name, type, domain,
            protocol, AvahiLookupFlags(0), &onResolve, self);
        // A resolver that could not be made is skipped without a failure report, so that instance
        // yields no endpoint.
        if (resolver)
            self->m_resolvers.insert(resolver);
        break;
    }
    case AVAHI_BROWSER_REMOVE: {
        const Key key{interface, protocol, QString::fromUtf8(name), QString::fromUtf8(type),
                      QString::fromUtf8(domain)};
        // Only removing an entry that was already resolved emits; an instance that was never
        // resolved leaves the list as it is.
        if (self->m_results.remove(key) > 0)
            self->publishResults();
        break;
    }
    case AVAHI_BROWSER_FAILURE:
        self->m_connection.fail(avahi_client_errno(avahi_service_browser_get_client(browser)));
        break;
    default:
        break;
    }
}

void AvahiServiceBrowser::onResolve(AvahiServiceResolver *resolver, AvahiIfIndex interface,
                                    AvahiProtocol protocol, AvahiResolverEvent event,
                                    const char *name, const char *type, const char *domain,
                                    const char *, const AvahiAddress *address, uint16_t port,
                                    AvahiStringList *, AvahiLookupResultFlags, void *userdata)
{
    auto *self = static_cast<AvahiServiceBrowser *>(userdata);
    // The resolver is forgotten and freed on every event, found or failed, so each one answers
    // once; a failed resolve adds nothing.
    self->m_resolvers.remove(resolver);
    if (event == AVAHI_RESOLVER_FOUND && address) {
        char text[AVAHI_ADDRESS_STR_MAX] = {};
        avahi_address_snprint(text, sizeof text, address);
        QString host = QString::fromLatin1(text);
        // A link-local IPv6 address is only usable together with its interface.
        if (address->proto == AVAHI_PROTO_INET6 &&
            host.startsWith(QLatin1String("fe80"), Qt::CaseInsensitive))
            host += QLatin1Char('%') + QString::number(interface);
        const Key key{interface, protocol, QString::fromUtf8(name), QString::fromUtf8(type),
                      QString::fromUtf8(domain)};
        // Resolving the same key again replaces the endpoint stored for it.
        self->m_results.insert(
            key, ServiceEndpoint{std::get<2>(key), std::get<3>(key), std::get<4>(key), host, port});
        self->publishResults();
    }
    avahi_service_resolver_free(resolver);
}

void AvahiServiceBrowser::publishResults()
{
    Q_EMIT resultsChanged(results());
}

} // namespace wm

#include "moc_avahiservicebrowser.cpp"
