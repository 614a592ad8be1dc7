#pragma once

#include "platform/avahiqtpoll.h"

#include <QString>
#include <avahi-client/client.h>
#include <functional>

class QObject;

namespace wm {

// One client connection to the Avahi daemon, as the advertiser and the browser each keep one.
// The client waits for a missing daemon instead of failing, and after the daemon goes away
// (stopped or restarted) a new client waits for it again. Every failure is reported with the
// one discovery sentence, from the event loop.
class AvahiClientConnection {
public:
    struct Handlers {
        // The daemon's server runs: the owner may publish or browse through `client`.
        std::function<void(AvahiClient *client)> running;
        // The host name is being settled again (a collision or a new registration).
        std::function<void()> registering;
        // The client was freed, and with it every object the owner made through it.
        std::function<void()> freed;
        std::function<void(const QString &message)> failed;
        // The daemon went away and a new client is about to wait for it: what the old one
        // reported is gone. Optional.
        std::function<void()> lost;
    };

    // Deferred work (failures, reconnecting) runs on `context`'s thread and ends with it.
    AvahiClientConnection(QObject *context, Handlers handlers);
    ~AvahiClientConnection();
    AvahiClientConnection(const AvahiClientConnection &) = delete;
    AvahiClientConnection &operator=(const AvahiClientConnection &) = delete;

    // Connects and keeps connecting after the daemon goes away, until close().
    void open();
    void close();

    // Reports `avahiError` through the failed handler from the event loop: the owner may still
    // be inside the call that caused it.
    void fail(int avahiError);

private:
    static void onClient(AvahiClient *client, AvahiClientState state, void *userdata);
    void connectClient();
    void freeClient();
    void reconnect();

    QObject *m_context;
    Handlers m_handlers;
    AvahiQtPoll m_poll;
    AvahiClient *m_client = nullptr;
    bool m_wanted = false; // opened and not closed
};

} // namespace wm
