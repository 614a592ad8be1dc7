/*
 * Publishes one DNS-SD service through an Avahi entry group that lives on the client kept by
 * m_connection. advertise stores the name, type and port and opens the connection; each time the
 * client reaches the running state, publish adds the service to the group and commits it, and the
 * group's callback reports published() or a failure. A host name collision or a new registration
 * resets the group, so the next running state publishes it anew, and freeing the client clears the
 * group pointer.
 */
#include "platform/avahiserviceadvertiser.h"

#include <avahi-common/error.h>

namespace wm {

AvahiServiceAdvertiser::AvahiServiceAdvertiser(QObject *parent)
    : ServiceAdvertiser(parent),
      m_connection(this, {.running = [this](AvahiClient *client) { publish(client); },
                          .registering =
                              [this] {
                                  // Publish anew once the server runs again.
                                  if (m_group)
                                      avahi_entry_group_reset(m_group);
                              },
                          .freed = [this] { m_group = nullptr; },
                          .failed = [this](const QString &message) { Q_EMIT failed(message); },
                          .lost = {}})
{
}

AvahiServiceAdvertiser::~AvahiServiceAdvertiser()
{
    withdraw();
}

void AvahiServiceAdvertiser::advertise(const QString &name, const QString &type, quint16 port)
{
    // Closing first frees the old client together with its group, so the new name, type and port
    // start from an empty group.
    withdraw();
    m_name = name.toUtf8();
    m_type = type.toUtf8();
    m_port = port;
    m_connection.open();
}

void AvahiServiceAdvertiser::withdraw()
{
    m_connection.close();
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
        self->m_connection.fail(AVAHI_ERR_COLLISION);
        break;
    case AVAHI_ENTRY_GROUP_FAILURE:
        self->m_connection.fail(avahi_client_errno(avahi_entry_group_get_client(group)));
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
            m_connection.fail(avahi_client_errno(client));
            return;
        }
    }
    // A group that still holds the service was already committed; only an empty one, new or reset,
    // gets the service added.
    if (!avahi_entry_group_is_empty(m_group))
        return;
    int result = avahi_entry_group_add_service(
        m_group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), m_name.constData(),
        m_type.constData(), nullptr, nullptr, m_port, nullptr);
    if (result >= 0)
        result = avahi_entry_group_commit(m_group);
    if (result < 0)
        m_connection.fail(result);
}

} // namespace wm

#include "moc_avahiserviceadvertiser.cpp"
