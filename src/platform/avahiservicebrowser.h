/*
 * Declares the Avahi-backed browser: the Avahi callbacks are static and find their object through
 * the userdata pointer, and the found endpoints are kept in a map keyed by where each instance was
 * seen and what it is.
 */
#pragma once

#include "platform/avahiclientconnection.h"
#include "platform/servicediscovery.h"

#include <QMap>
#include <QSet>
#include <avahi-client/lookup.h>
#include <tuple>

namespace wm {

// Browses through the Avahi daemon. While the daemon is missing it reports failed() and waits;
// when the daemon (re)appears, browsing starts again.
class AvahiServiceBrowser : public ServiceBrowser {
    Q_OBJECT
public:
    explicit AvahiServiceBrowser(QObject *parent = nullptr);
    ~AvahiServiceBrowser() override;

    void browse(const QString &type) override;
    void stop() override;
    QList<ServiceEndpoint> results() const override;

private:
    // interface index, protocol, instance name, type, domain
    using Key = std::tuple<int, int, QString, QString, QString>;

    static void onBrowse(::AvahiServiceBrowser *browser, AvahiIfIndex interface,
                         AvahiProtocol protocol, AvahiBrowserEvent event, const char *name,
                         const char *type, const char *domain, AvahiLookupResultFlags flags,
                         void *userdata);
    static void onResolve(AvahiServiceResolver *resolver, AvahiIfIndex interface,
                          AvahiProtocol protocol, AvahiResolverEvent event, const char *name,
                          const char *type, const char *domain, const char *host,
                          const AvahiAddress *address, uint16_t port, AvahiStringList *txt,
                          AvahiLookupResultFlags flags, void *userdata);
    void startBrowsing(AvahiClient *client);
    void publishResults();

    AvahiClientConnection m_connection;
    ::AvahiServiceBrowser *m_browser = nullptr;
    // Resolvers still waiting for an answer; each leaves the set when its callback runs, and the
    // set is only cleared, not freed, when the client goes.
    QSet<AvahiServiceResolver *> m_resolvers;
    QMap<Key, ServiceEndpoint> m_results;
    // The type in UTF-8, kept for the whole browse so each new client browses for it again.
    QByteArray m_type;
};

} // namespace wm
