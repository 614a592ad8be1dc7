#pragma once

#include "platform/avahiclientconnection.h"
#include "platform/servicediscovery.h"

#include <avahi-client/publish.h>

namespace wm {

// Publishes through the Avahi daemon. While the daemon is missing it reports failed() and waits;
// when the daemon (re)appears, the service is published again and published() follows.
class AvahiServiceAdvertiser : public ServiceAdvertiser {
    Q_OBJECT
public:
    explicit AvahiServiceAdvertiser(QObject *parent = nullptr);
    ~AvahiServiceAdvertiser() override;

    void advertise(const QString &name, const QString &type, quint16 port) override;
    void withdraw() override;

private:
    static void onGroup(AvahiEntryGroup *group, AvahiEntryGroupState state, void *userdata);
    void publish(AvahiClient *client);

    AvahiClientConnection m_connection;
    AvahiEntryGroup *m_group = nullptr;
    QByteArray m_name;
    QByteArray m_type;
    quint16 m_port = 0;
};

} // namespace wm
