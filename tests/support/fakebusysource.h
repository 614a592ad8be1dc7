#pragma once

#include "cache/cachebusysource.h"

namespace wm::test {

// A neighbour's busy flag, set by the test.
class FakeBusySource : public CacheBusySource {
public:
    bool busy() const override { return m_busy; }
    void setBusy(bool busy)
    {
        m_busy = busy;
        Q_EMIT busyChanged();
    }

private:
    bool m_busy = false;
};

} // namespace wm::test
