#include "platform/avahiclientconnection.h"

#include "platform/avahiservicediscovery.h"

#include <QObject>
#include <avahi-common/error.h>

namespace wm {

AvahiClientConnection::AvahiClientConnection(QObject *context, Handlers handlers)
    : m_context(context), m_handlers(std::move(handlers))
{
}

AvahiClientConnection::~AvahiClientConnection()
{
    close();
}

void AvahiClientConnection::open()
{
    close();
    m_wanted = true;
    connectClient();
}

void AvahiClientConnection::close()
{
    m_wanted = false;
    freeClient();
}

void AvahiClientConnection::connectClient()
{
    int error = 0;
    // Without a daemon the client waits for one (CONNECTING) instead of failing. The state
    // callback may run inside avahi_client_new, before m_client is set; it works on the client
    // it is handed.
    m_client = avahi_client_new(m_poll.api(), AVAHI_CLIENT_NO_FAIL, &onClient, this, &error);
    if (!m_client)
        fail(error);
}

void AvahiClientConnection::freeClient()
{
    if (m_client) {
        // Frees the entry groups, browsers and resolvers made through the client as well.
        avahi_client_free(m_client);
        m_client = nullptr;
        m_handlers.freed();
    }
}

void AvahiClientConnection::reconnect()
{
    // Not from inside the client's own callback: the client is freed here.
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            if (!m_wanted)
                return;
            freeClient();
            if (m_handlers.lost)
                m_handlers.lost();
            connectClient();
        },
        Qt::QueuedConnection);
}

void AvahiClientConnection::onClient(AvahiClient *client, AvahiClientState state, void *userdata)
{
    auto *self = static_cast<AvahiClientConnection *>(userdata);
    switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
        self->m_handlers.running(client);
        break;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
        self->m_handlers.registering();
        break;
    case AVAHI_CLIENT_FAILURE:
        self->fail(avahi_client_errno(client));
        // The daemon went away: a new client waits for it.
        if (avahi_client_errno(client) == AVAHI_ERR_DISCONNECTED)
            self->reconnect();
        break;
    case AVAHI_CLIENT_CONNECTING:
        // No daemon yet; nothing is published or found until one appears.
        self->fail(AVAHI_ERR_NO_DAEMON);
        break;
    }
}

void AvahiClientConnection::fail(int avahiError)
{
    const QString message = AvahiServiceDiscovery::failureText(avahiError);
    QMetaObject::invokeMethod(
        m_context, [this, message] { m_handlers.failed(message); }, Qt::QueuedConnection);
}

} // namespace wm
