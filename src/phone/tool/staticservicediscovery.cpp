/*
 * Fakes service discovery with one preset endpoint: every browser made reports that endpoint for
 * whatever type it browses, and advertisers do nothing.
 */
#include "phone/tool/staticservicediscovery.h"

#include <QTimer>

namespace wm {

namespace {

class StaticAdvertiser : public ServiceAdvertiser {
public:
    void advertise(const QString &, const QString &, quint16) override {}
    void withdraw() override {}
};

class StaticBrowser : public ServiceBrowser {
public:
    explicit StaticBrowser(ServiceEndpoint endpoint) : m_endpoint(std::move(endpoint)) {}

    void browse(const QString &type) override
    {
        // Taking over the requested type makes the endpoint match any browse.
        m_endpoint.type = type;
        m_browsing = true;
        // Reported from the event loop, as a real browser would.
        QTimer::singleShot(0, this, [this] {
            if (m_browsing)
                Q_EMIT resultsChanged(results());
        });
    }
    void stop() override { m_browsing = false; }
    QList<ServiceEndpoint> results() const override
    {
        return m_browsing ? QList<ServiceEndpoint>{m_endpoint} : QList<ServiceEndpoint>{};
    }

private:
    ServiceEndpoint m_endpoint;
    bool m_browsing = false;
};

} // namespace

std::unique_ptr<ServiceAdvertiser> StaticServiceDiscovery::makeAdvertiser()
{
    return std::make_unique<StaticAdvertiser>();
}

std::unique_ptr<ServiceBrowser> StaticServiceDiscovery::makeBrowser()
{
    // Each browser gets its own copy, so one browser's type change does not touch the others.
    return std::make_unique<StaticBrowser>(m_endpoint);
}

} // namespace wm
