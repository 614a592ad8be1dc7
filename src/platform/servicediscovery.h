#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <memory>

namespace wm {

// One DNS-SD service instance, resolved to an address and a port.
struct ServiceEndpoint {
    QString name;   // instance name, e.g. the pairing's service name
    QString type;   // "_wrenmantle._tcp"
    QString domain; // "local" for multicast DNS
    QString host;   // numeric address text ("192.168.1.20", "fe80::1%2")
    quint16 port = 0;

    bool operator==(const ServiceEndpoint &other) const = default;
};

// Publishes one service instance on the local network until withdrawn or destroyed.
class ServiceAdvertiser : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ServiceAdvertiser() override = default;

    // Starts publishing `name` of `type` (no TXT record) for `port` in the default domain. The
    // outcome arrives later as published() or failed(); a second call replaces the first.
    virtual void advertise(const QString &name, const QString &type, quint16 port) = 0;
    virtual void withdraw() = 0;

Q_SIGNALS:
    void published();
    // The discovery service cannot be used (no daemon, a name conflict, …); one sentence.
    void failed(const QString &message);
};

// Looks for the instances of one service type and keeps them resolved.
class ServiceBrowser : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ServiceBrowser() override = default;

    // Starts browsing; results arrive through resultsChanged() with the complete current list
    // (an instance seen on several interfaces appears once per interface and address family).
    virtual void browse(const QString &type) = 0;
    virtual void stop() = 0;
    virtual QList<ServiceEndpoint> results() const = 0;

Q_SIGNALS:
    void resultsChanged(const QList<wm::ServiceEndpoint> &results);
    void failed(const QString &message);
};

// Makes advertisers and browsers; one per process in production, a fake in tests.
class ServiceDiscovery {
public:
    virtual ~ServiceDiscovery() = default;
    virtual std::unique_ptr<ServiceAdvertiser> makeAdvertiser() = 0;
    virtual std::unique_ptr<ServiceBrowser> makeBrowser() = 0;
};

} // namespace wm
