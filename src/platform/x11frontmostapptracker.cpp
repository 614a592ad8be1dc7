#include "platform/frontmostapptracker.h"

#include <QGuiApplication>
#include <array>
#include <cstring>
#include <xcb/xcb.h>

namespace wm {

namespace {

class NoFrontmostAppTracker : public FrontmostAppTracker {
public:
    std::optional<FrontmostApp> frontmost() override { return std::nullopt; }
    void activate(const FrontmostApp &) override {}
};

// Reads over a connection of its own, so it never disturbs the toolkit's event queue. Its
// messages to the window manager go over the toolkit's connection, behind the requests the
// toolkit made before (mapping our windows): the window manager handles them in that order, so a
// restack or an activation never comes before the window it concerns is managed again, and a
// window shown afterwards cannot take the keyboard back from an application activated here.
class X11FrontmostAppTracker : public FrontmostAppTracker {
public:
    X11FrontmostAppTracker()
    {
        int screenNumber = 0;
        m_connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(m_connection))
            return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < screenNumber && it.rem; ++i)
            xcb_screen_next(&it);
        if (it.rem)
            m_root = it.data->root;
        m_activeWindow = atom("_NET_ACTIVE_WINDOW");
        m_pid = atom("_NET_WM_PID");
        m_stacking = atom("_NET_CLIENT_LIST_STACKING");
        m_restack = atom("_NET_RESTACK_WINDOW");
        m_desktop = atom("_NET_WM_DESKTOP");
        m_currentDesktop = atom("_NET_CURRENT_DESKTOP");
        m_state = atom("_NET_WM_STATE");
        m_hidden = atom("_NET_WM_STATE_HIDDEN");
        m_wmState = atom("WM_STATE");
        m_supported = atom("_NET_SUPPORTED");
    }
    ~X11FrontmostAppTracker() override { xcb_disconnect(m_connection); }

    std::optional<FrontmostApp> frontmost() override
    {
        if (!usable())
            return std::nullopt;
        const std::optional<quint32> window = cardinal(m_root, m_activeWindow, XCB_ATOM_WINDOW);
        if (!window || *window == 0)
            return std::nullopt;
        // A window without _NET_WM_PID is still the one that had the keyboard.
        const std::optional<quint32> pid = cardinal(*window, m_pid, XCB_ATOM_CARDINAL);
        return FrontmostApp{*window, qint64(pid.value_or(0))};
    }

    void activate(const FrontmostApp &app) override
    {
        if (!usable() || app.window == 0)
            return;
        // source 2: a pager, which window managers obey
        tellWindowManager(app.window, m_activeWindow, {2, XCB_CURRENT_TIME, 0});
    }

    void raise(const QList<quint32> &bottomToTop) override
    {
        if (!usable() || !m_restack)
            return;
        // From a pager, on top of every other window (no sibling).
        for (const quint32 window : bottomToTop)
            tellWindowManager(window, m_restack, {2, XCB_NONE, XCB_STACK_MODE_ABOVE});
    }

    bool onAnotherDesktop(quint32 window) override
    {
        if (!usable() || !m_desktop || !m_currentDesktop)
            return false;
        const std::optional<quint32> current =
            cardinal(m_root, m_currentDesktop, XCB_ATOM_CARDINAL);
        const std::optional<quint32> desktop = cardinal(window, m_desktop, XCB_ATOM_CARDINAL);
        // 0xFFFFFFFF: on every desktop
        return current && desktop && *desktop != 0xFFFFFFFFu && *desktop != *current;
    }

    bool minimised(quint32 window) override
    {
        if (!usable() || window == 0)
            return false;
        // At most 64 states, more than any window manager sets.
        if (m_state && m_hidden && list(window, m_state, XCB_ATOM_ATOM, 64).contains(m_hidden))
            return true;
        // A window manager that marks minimised windows hidden also makes shaded windows and
        // windows on other desktops iconic (openbox does): there, iconic alone is not minimised.
        // One that does not (twm) makes a window iconic only when it is minimised. ICCCM's
        // IconicState is 3.
        return m_wmState && cardinal(window, m_wmState, m_wmState) == 3u && !marksMinimisedHidden();
    }

    QList<quint32> stackingOrder() override
    {
        if (!usable() || !m_stacking)
            return {};
        // At most 4096 windows: a desktop with more is not one whose order we could restore.
        return list(m_root, m_stacking, XCB_ATOM_WINDOW, 4096);
    }

private:
    void tellWindowManager(xcb_window_t window, xcb_atom_t type, std::array<quint32, 3> data)
    {
        xcb_connection_t *connection = m_connection;
        if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            if (xcb_connection_t *toolkit = x11->connection())
                connection = toolkit;
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = type;
        for (std::size_t i = 0; i < data.size(); ++i)
            event.data.data32[i] = data[i];
        xcb_send_event(connection, 0, m_root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char *>(&event));
        xcb_flush(connection);
    }

    // Whether the window manager says it marks windows _NET_WM_STATE_HIDDEN (its _NET_SUPPORTED),
    // asked each time: another window manager may have taken over since.
    bool marksMinimisedHidden()
    {
        // Far more than any window manager supports.
        return m_supported && m_hidden &&
               list(m_root, m_supported, XCB_ATOM_ATOM, 4096).contains(m_hidden);
    }

    bool usable() const
    {
        return m_connection && !xcb_connection_has_error(m_connection) && m_root &&
               m_activeWindow && m_pid;
    }

    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, quint16(std::strlen(name)), name),
            nullptr);
        if (!reply)
            return XCB_ATOM_NONE;
        const xcb_atom_t result = reply->atom;
        free(reply);
        return result;
    }

    // The 32-bit values of a property of `type`, at most `most` of them.
    QList<quint32> list(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, quint32 most)
    {
        QList<quint32> values;
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, most),
            nullptr);
        if (!reply)
            return values;
        if (reply->format == 32) {
            const auto *ids = static_cast<const quint32 *>(xcb_get_property_value(reply));
            const int count = xcb_get_property_value_length(reply) / 4;
            values.reserve(count);
            for (int i = 0; i < count; ++i)
                values.append(ids[i]);
        }
        free(reply);
        return values;
    }

    std::optional<quint32> cardinal(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
    {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, 1), nullptr);
        if (!reply)
            return std::nullopt;
        std::optional<quint32> result;
        if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
            result = *static_cast<const quint32 *>(xcb_get_property_value(reply));
        free(reply);
        return result;
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_activeWindow = XCB_ATOM_NONE;
    xcb_atom_t m_pid = XCB_ATOM_NONE;
    xcb_atom_t m_stacking = XCB_ATOM_NONE;
    xcb_atom_t m_restack = XCB_ATOM_NONE;
    xcb_atom_t m_desktop = XCB_ATOM_NONE;
    xcb_atom_t m_currentDesktop = XCB_ATOM_NONE;
    xcb_atom_t m_state = XCB_ATOM_NONE;
    xcb_atom_t m_hidden = XCB_ATOM_NONE;
    xcb_atom_t m_wmState = XCB_ATOM_NONE;
    xcb_atom_t m_supported = XCB_ATOM_NONE;
};

} // namespace

std::shared_ptr<FrontmostAppTracker> FrontmostAppTracker::forCurrentPlatform()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return std::make_shared<X11FrontmostAppTracker>();
    return std::make_shared<NoFrontmostAppTracker>();
}

} // namespace wm
