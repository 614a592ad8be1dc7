#pragma once

#include <QList>
#include <QtGlobal>
#include <memory>
#include <optional>

namespace wm {

// The application in front: its active top-level window and that window's process.
struct FrontmostApp {
    quint32 window = 0;
    qint64 pid = 0;
};

// Which application is in front, and bringing one back to the front. On X11 this reads the
// window manager's _NET_ACTIVE_WINDOW and the window's _NET_WM_PID and asks for re-activation
// with a _NET_ACTIVE_WINDOW message; elsewhere nothing is known and nothing happens.
class FrontmostAppTracker {
public:
    virtual ~FrontmostAppTracker() = default;
    // Nothing when no window is active or its process is unknown.
    virtual std::optional<FrontmostApp> frontmost() = 0;
    virtual void activate(const FrontmostApp &app) = 0;
    // The managed top-level windows from the bottom of the stack to its top (on X11 the window
    // manager's _NET_CLIENT_LIST_STACKING); empty when the stacking order is not known.
    virtual QList<quint32> stackingOrder() { return {}; }

    static std::shared_ptr<FrontmostAppTracker> forCurrentPlatform();
};

} // namespace wm
