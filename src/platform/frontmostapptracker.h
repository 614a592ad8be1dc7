#pragma once

#include <QList>
#include <QtGlobal>
#include <memory>
#include <optional>

namespace wm {

// The application in front: its active top-level window and that window's process, 0 when the
// window does not name it (Xt and Motif programs such as xmessage, or one shown over ssh -X).
struct FrontmostApp {
    quint32 window = 0;
    qint64 pid = 0;
};

// Which application is in front, and bringing one back to the front. On X11 this reads the
// window manager's _NET_ACTIVE_WINDOW and the window's _NET_WM_PID and asks for re-activation
// with a _NET_ACTIVE_WINDOW message; elsewhere nothing is known and nothing happens. What it asks
// of the window manager reaches it after everything this program asked before (showing its
// windows, for one).
class FrontmostAppTracker {
public:
    virtual ~FrontmostAppTracker() = default;
    // Nothing when no window is active; a window whose process is unknown is still given, so
    // that the keyboard can go back to it.
    virtual std::optional<FrontmostApp> frontmost() = 0;
    virtual void activate(const FrontmostApp &app) = 0;
    // The managed top-level windows from the bottom of the stack to its top (on X11 the window
    // manager's _NET_CLIENT_LIST_STACKING); empty when the stacking order is not known.
    virtual QList<quint32> stackingOrder() { return {}; }
    // Puts these managed windows on top of the stack one after the other, so that they end above
    // all others in this order, the last one topmost; the keyboard stays where it is (on X11 a
    // pager's _NET_RESTACK_WINDOW for each).
    virtual void raise(const QList<quint32> &bottomToTop) { Q_UNUSED(bottomToTop) }
    // Whether this managed window lies on a desktop other than the one shown (on X11 its
    // _NET_WM_DESKTOP against the root's _NET_CURRENT_DESKTOP); false when not known.
    virtual bool onAnotherDesktop(quint32 window)
    {
        Q_UNUSED(window)
        return false;
    }
    // Whether this managed window is minimised, whatever minimised it (on X11 its _NET_WM_STATE
    // holds _NET_WM_STATE_HIDDEN, or its WM_STATE is iconic under a window manager that marks no
    // window hidden); false when not known, and for a shaded window or one on another desktop.
    // Activating or mapping a minimised window would restore it.
    virtual bool minimised(quint32 window)
    {
        Q_UNUSED(window)
        return false;
    }

    static std::shared_ptr<FrontmostAppTracker> forCurrentPlatform();
};

} // namespace wm
