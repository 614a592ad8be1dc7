// The application in front as the X server of the test session tells it: the root window's
// _NET_ACTIVE_WINDOW, set here as a window manager would, and the active window's _NET_WM_PID,
// which programs of the Xt or Motif kind (xmessage) never set; and which windows are minimised,
// from the states a window manager sets. Runs only inside the private test session.
#include "platform/frontmostapptracker.h"

#include <QGuiApplication>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstring>
#include <optional>

using namespace wm;

namespace {

class X11FrontmostApp : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet("WM_TEST_SESSION") ||
            QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the X11 test session (scripts/with-test-session.sh)";
        m_connection = xcb_connect(nullptr, nullptr);
        ASSERT_FALSE(xcb_connection_has_error(m_connection));
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_supportedBefore = atoms(m_root, atom("_NET_SUPPORTED"));
    }
    void TearDown() override
    {
        if (!m_connection)
            return;
        xcb_delete_property(m_connection, m_root, atom("_NET_ACTIVE_WINDOW"));
        if (m_supportedBefore)
            setAtoms(m_root, "_NET_SUPPORTED", *m_supportedBefore);
        else
            xcb_delete_property(m_connection, m_root, atom("_NET_SUPPORTED"));
        for (const xcb_window_t window : m_windows)
            xcb_destroy_window(m_connection, window);
        xcb_disconnect(m_connection);
    }

    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, quint16(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return result;
    }
    // An unmapped window of this connection; with a _NET_WM_PID when `pid` is not 0.
    xcb_window_t window(quint32 pid)
    {
        const xcb_window_t window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        if (pid)
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"),
                                XCB_ATOM_CARDINAL, 32, 1, &pid);
        m_windows.append(window);
        return window;
    }
    void setActive(xcb_window_t window)
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_root, atom("_NET_ACTIVE_WINDOW"),
                            XCB_ATOM_WINDOW, 32, 1, &window);
        // A round trip: the server has it before the tracker reads over its own connection.
        free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    // The atoms a property lists; none when it is not set.
    std::optional<QList<xcb_atom_t>> atoms(xcb_window_t window, xcb_atom_t property)
    {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, window, property, XCB_ATOM_ATOM, 0, 4096), nullptr);
        std::optional<QList<xcb_atom_t>> result;
        if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
            const auto *values = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
            result = QList<xcb_atom_t>(values, values + xcb_get_property_value_length(reply) / 4);
        }
        free(reply);
        return result;
    }
    void setAtoms(xcb_window_t window, const char *property, const QList<xcb_atom_t> &values)
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom(property),
                            XCB_ATOM_ATOM, 32, quint32(values.size()), values.constData());
    }
    // A round trip: the server has every request before the tracker reads over its own
    // connection.
    void sync()
    {
        free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    QList<xcb_window_t> m_windows;
    std::optional<QList<xcb_atom_t>> m_supportedBefore;
};

// A window that names no process is still the one in front (its process unknown, 0); one that
// names it is given with it; with no active window nothing is in front.
TEST_F(X11FrontmostApp, TheActiveWindowIsInFrontWhetherOrNotItNamesItsProcess)
{
    const std::shared_ptr<FrontmostAppTracker> tracker = FrontmostAppTracker::forCurrentPlatform();
    const struct {
        const char *name;
        xcb_window_t active;
        std::optional<qint64> pid; // none: nothing in front
    } cases[] = {
        {"without _NET_WM_PID", window(0), 0},
        {"with _NET_WM_PID", window(4321), 4321},
        {"no active window", XCB_WINDOW_NONE, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        setActive(c.active);
        const std::optional<FrontmostApp> front = tracker->frontmost();
        ASSERT_EQ(front.has_value(), c.pid.has_value());
        if (!front)
            continue;
        EXPECT_EQ(front->window, c.active);
        EXPECT_EQ(front->pid, *c.pid);
    }
}

// A window is minimised when its user minimised it. A window manager that marks minimised
// windows _NET_WM_STATE_HIDDEN (it lists that state in _NET_SUPPORTED) also makes a shaded window,
// and one on another desktop, iconic: openbox does. A window manager that marks nothing makes a
// window iconic only when it is minimised (twm).
TEST_F(X11FrontmostApp, AWindowIsMinimisedOnlyWhenItsUserMinimisedIt)
{
    const std::shared_ptr<FrontmostAppTracker> tracker = FrontmostAppTracker::forCurrentPlatform();
    const xcb_atom_t hidden = atom("_NET_WM_STATE_HIDDEN");
    const xcb_atom_t shaded = atom("_NET_WM_STATE_SHADED");
    enum : quint32 { normal = 1, iconic = 3 };
    const struct {
        const char *name;
        bool managerMarksHidden;
        std::optional<quint32> wmState;
        QList<xcb_atom_t> netState;
        bool minimised;
    } cases[] = {
        {"shaded", true, iconic, {shaded}, false},
        {"on another desktop", true, iconic, {}, false},
        {"minimised", true, iconic, {hidden}, true},
        {"minimised and shaded", true, iconic, {shaded, hidden}, true},
        {"shown", true, normal, {}, false},
        {"minimised by a manager that marks nothing", false, iconic, {}, true},
        {"shown by a manager that marks nothing", false, normal, {}, false},
        {"hidden, with no WM_STATE", true, std::nullopt, {hidden}, true},
        {"no state at all", false, std::nullopt, {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        setAtoms(m_root, "_NET_SUPPORTED",
                 c.managerMarksHidden ? QList<xcb_atom_t>{atom("_NET_WM_STATE"), shaded, hidden}
                                      : QList<xcb_atom_t>{});
        const xcb_window_t managed = window(4321);
        if (c.wmState) {
            const quint32 state[] = {*c.wmState, XCB_WINDOW_NONE};
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, managed, atom("WM_STATE"),
                                atom("WM_STATE"), 32, 2, state);
        }
        setAtoms(managed, "_NET_WM_STATE", c.netState);
        sync();
        EXPECT_EQ(tracker->minimised(managed), c.minimised);
    }
}

} // namespace
