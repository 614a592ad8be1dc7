#include "platform/avahiserviceadvertiser.h"

#include "platform/avahiservicediscovery.h"

#include <avahi-common/error.h>

namespace wm {

AvahiServiceAdvertiser::AvahiServiceAdvertiser(QObject *parent) : ServiceAdvertiser(parent) {}

AvahiServiceAdvertiser::~AvahiServiceAdvertiser()
{
    withdraw();
}

void AvahiServiceAdvertiser::advertise(const QString &name, const QString &type, quint16 port)
{
    withdraw();
    m_name = name.toUtf8();
    m_type = type.toUtf8();
    m_port = port;
    m_wanted = true;
    connectClient();
}

void AvahiServiceAdvertiser::connectClient()
{
    int error = 0;
    // Without a daemon the client waits for one (CONNECTING) instead of failing. The state
    // callback may run inside avahi_client_new, before m_client is set; it works on the client
    // it is handed.
    m_client = avahi_client_new(m_poll.api(), AVAHI_CLIENT_NO_FAIL, &onClient, this, &error);
    if (!m_client)
        fail(error);
}

void AvahiServiceAdvertiser::withdraw()
{
    m_wanted = false;
    freeClient();
}

void AvahiServiceAdvertiser::freeClient()
{
    if (m_client) {
        avahi_client_free(m_client); // frees the entry group too
        m_client = nullptr;
        m_group = nullptr;
    }
}

void AvahiServiceAdvertiser::reconnect()
{
    // Not from inside the client's own callback: the client is freed here.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_wanted)
                return;
            freeClient();
            connectClient();
        },
        Qt::QueuedConnection);
}

void AvahiServiceAdvertiser::onClient(AvahiClient *client, AvahiClientState state, void *userdata)
{
    auto *self = static_cast<AvahiServiceAdvertiser *>(userdata);
    switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
        self->publish(client);
        break;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
        // The host name is being settled again; publish anew once the server runs.
        if (self->m_group)
            avahi_entry_group_reset(self->m_group);
        break;
    case AVAHI_CLIENT_FAILURE:
        self->fail(avahi_client_errno(client));
        // The daemon went away (stopped or restarted): a new client waits for it and publishes
        // the service again once it is back.
        if (avahi_client_errno(client) == AVAHI_ERR_DISCONNECTED)
            self->reconnect();
        break;
    case AVAHI_CLIENT_CONNECTING:
        // No daemon yet; the service is not visible until one appears.
        self->fail(AVAHI_ERR_NO_DAEMON);
        break;
    }
}

void AvahiServiceAdvertiser::onGroup(AvahiEntryGroup *group, AvahiEntryGroupState state,
                                     void *userdata)
{
    auto *self = static_cast<AvahiServiceAdvertiser *>(userdata);
    switch (state) {
    case AVAHI_ENTRY_GROUP_ESTABLISHED:
        Q_EMIT self->published();
        break;
    case AVAHI_ENTRY_GROUP_COLLISION:
        self->fail(AVAHI_ERR_COLLISION);
        break;
    case AVAHI_ENTRY_GROUP_FAILURE:
        self->fail(avahi_client_errno(avahi_entry_group_get_client(group)));
        break;
    default:
        break;
    }
}

void AvahiServiceAdvertiser::publish(AvahiClient *client)
{
    if (!m_group) {
        m_group = avahi_entry_group_new(client, &onGroup, this);
        if (!m_group) {
            fail(avahi_client_errno(client));
            return;
        }
    }
    if (!avahi_entry_group_is_empty(m_group))
        return;
    int result = avahi_entry_group_add_service(
        m_group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), m_name.constData(),
        m_type.constData(), nullptr, nullptr, m_port, nullptr);
    if (result >= 0)
        result = avahi_entry_group_commit(m_group);
    if (result < 0)
        fail(result);
}

void AvahiServiceAdvertiser::fail(int avahiError)
{
    // Reported from the event loop: the caller may still be inside advertise().
    const QString message = AvahiServiceDiscovery::failureText(avahiError);
    QMetaObject::invokeMethod(
        this, [this, message] { Q_EMIT failed(message); }, Qt::QueuedConnection);
}

} // namespace wm

#include "moc_avahiserviceadvertiser.cpp"
