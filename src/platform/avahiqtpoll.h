#pragma once

#include <avahi-common/watch.h>

namespace wm {

// Runs an Avahi client on the Qt event loop of the thread that creates it: file-descriptor
// watches become QSocketNotifiers and timeouts become single-shot QTimers. Every client made
// with api() must be freed before this object goes away.
class AvahiQtPoll {
public:
    AvahiQtPoll();
    ~AvahiQtPoll();
    AvahiQtPoll(const AvahiQtPoll &) = delete;
    AvahiQtPoll &operator=(const AvahiQtPoll &) = delete;

    const AvahiPoll *api() const { return &m_api; }

private:
    AvahiPoll m_api;
};

} // namespace wm
