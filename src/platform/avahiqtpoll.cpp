/*
 * Supplies Avahi's poll interface on the Qt event loop by turning each watch into a pair of
 * QSocketNotifiers, one for reading and one for writing, and each timeout into a single-shot
 * QTimer. The constructor fills the AvahiPoll table with the free functions below, and Avahi calls
 * them to create, update and free watches and timeouts. A notifier or timer firing calls back into
 * Avahi with its watch or timeout. Freeing disables and disconnects the Qt object, then deletes it
 * later, because Avahi may free from inside that very callback.
 */
#include "platform/avahiqtpoll.h"

#include <QDateTime>
#include <QSocketNotifier>
#include <QTimer>
#include <sys/time.h>

// Avahi declares these types opaquely; the poll implementation defines them.
struct AvahiWatch {
    int fd = -1;
    AvahiWatchCallback callback = nullptr;
    void *userdata = nullptr;
    // The event the last callback was fired for; watchGetEvents returns it, and it stays 0 until a
    // notifier fires.
    AvahiWatchEvent lastEvents = AvahiWatchEvent(0);
    QSocketNotifier *read = nullptr;
    QSocketNotifier *write = nullptr;
};

struct AvahiTimeout {
    AvahiTimeoutCallback callback = nullptr;
    void *userdata = nullptr;
    QTimer *timer = nullptr;
};

namespace {

// Notifiers are deleted later: Avahi frees watches from inside their own callbacks.
void dispose(QObject *object)
{
    if (object)
        object->deleteLater();
}

void fire(AvahiWatch *watch, AvahiWatchEvent event)
{
    watch->lastEvents = event;
    // The callback may free the watch; nothing touches it afterwards.
    watch->callback(watch, watch->fd, event, watch->userdata);
}

void applyEvents(AvahiWatch *watch, AvahiWatchEvent events)
{
    // Both notifiers exist from the start and are only enabled for the directions Avahi asked for,
    // so watchUpdate can switch either one on or off without making new notifiers.
    watch->read->setEnabled(events & AVAHI_WATCH_IN);
    watch->write->setEnabled(events & AVAHI_WATCH_OUT);
}

AvahiWatch *watchNew(const AvahiPoll *, int fd, AvahiWatchEvent events, AvahiWatchCallback callback,
                     void *userdata)
{
    auto *watch = new AvahiWatch;
    watch->fd = fd;
    watch->callback = callback;
    watch->userdata = userdata;
    watch->read = new QSocketNotifier(fd, QSocketNotifier::Read);
    watch->write = new QSocketNotifier(fd, QSocketNotifier::Write);
    // The notifier is the lambda's context object, so disconnecting or deleting the notifier stops
    // further calls into the watch.
    QObject::connect(watch->read, &QSocketNotifier::activated, watch->read,
                     [watch] { fire(watch, AVAHI_WATCH_IN); });
    QObject::connect(watch->write, &QSocketNotifier::activated, watch->write,
                     [watch] { fire(watch, AVAHI_WATCH_OUT); });
    applyEvents(watch, events);
    return watch;
}

void watchUpdate(AvahiWatch *watch, AvahiWatchEvent events)
{
    applyEvents(watch, events);
}

AvahiWatchEvent watchGetEvents(AvahiWatch *watch)
{
    return watch->lastEvents;
}

void watchFree(AvahiWatch *watch)
{
    watch->read->setEnabled(false);
    watch->write->setEnabled(false);
    // Disconnecting before the deferred delete means a notifier event still pending cannot reach
    // the watch deleted below.
    QObject::disconnect(watch->read, nullptr, nullptr, nullptr);
    QObject::disconnect(watch->write, nullptr, nullptr, nullptr);
    dispose(watch->read);
    dispose(watch->write);
    delete watch;
}

// Avahi passes absolute wall-clock times (gettimeofday); nullptr means "disabled".
void armTimeout(AvahiTimeout *timeout, const struct timeval *when)
{
    if (!when) {
        timeout->timer->stop();
        return;
    }
    struct timeval now {};
    gettimeofday(&now, nullptr);
    // Example: when = 10 s 500000 µs and now = 9 s 900000 µs gives 1000 + (−400) = 600 ms. A time
    // already past gives a negative value that the clamp turns into 0, so the timer fires on the
    // next pass of the event loop; the upper bound keeps the value in QTimer's int range.
    const qint64 ms =
        (qint64(when->tv_sec) - now.tv_sec) * 1000 + (qint64(when->tv_usec) - now.tv_usec) / 1000;
    timeout->timer->start(int(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max())));
}

AvahiTimeout *timeoutNew(const AvahiPoll *, const struct timeval *when,
                         AvahiTimeoutCallback callback, void *userdata)
{
    auto *timeout = new AvahiTimeout;
    timeout->callback = callback;
    timeout->userdata = userdata;
    timeout->timer = new QTimer;
    timeout->timer->setSingleShot(true);
    QObject::connect(timeout->timer, &QTimer::timeout, timeout->timer,
                     [timeout] { timeout->callback(timeout, timeout->userdata); });
    armTimeout(timeout, when);
    return timeout;
}

void timeoutUpdate(AvahiTimeout *timeout, const struct timeval *when)
{
    armTimeout(timeout, when);
}

void timeoutFree(AvahiTimeout *timeout)
{
    timeout->timer->stop();
    QObject::disconnect(timeout->timer, nullptr, nullptr, nullptr);
    dispose(timeout->timer);
    delete timeout;
}

} // namespace

namespace wm {

AvahiQtPoll::AvahiQtPoll()
{
    m_api.userdata = this;
    m_api.watch_new = watchNew;
    m_api.watch_update = watchUpdate;
    m_api.watch_get_events = watchGetEvents;
    m_api.watch_free = watchFree;
    m_api.timeout_new = timeoutNew;
    m_api.timeout_update = timeoutUpdate;
    m_api.timeout_free = timeoutFree;
}

AvahiQtPoll::~AvahiQtPoll() = default;

} // namespace wm
