#pragma once

#include "platform/servicediscovery.h"

#include <QList>
#include <QPointer>

namespace wm::test {

// DNS-SD inside the test process: advertised services are seen by every browser of the same
// type, always at 127.0.0.1. Changes reach browsers from the event loop, as they would from a
// daemon. A test can also publish and withdraw services itself (a phone that appears and
// disappears), or switch the whole service off to see the failure paths.
class FakeServiceDiscovery : public ServiceDiscovery {
public:
    FakeServiceDiscovery();
    ~FakeServiceDiscovery() override;

    std::unique_ptr<ServiceAdvertiser> makeAdvertiser() override;
    std::unique_ptr<ServiceBrowser> makeBrowser() override;

    // Services published by the test rather than by an advertiser.
    void publish(const QString &name, const QString &type, quint16 port);
    void withdraw(const QString &name, const QString &type);

    // Everything currently visible.
    QList<ServiceEndpoint> services() const;

    // While false, advertise() and browse() report failed() and nothing is published.
    bool available = true;
    // The daemon goes away (advertisers withdraw their services and report failed()) or comes
    // back (they publish again and report published()), as the Avahi advertiser does.
    void setAvailable(bool available);
    static inline const QString failureMessage = QStringLiteral("fake discovery unavailable");

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace wm::test
