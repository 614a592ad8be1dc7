// The application in front as the X server of the test session tells it: the root window's
// _NET_ACTIVE_WINDOW, set here as a window manager would, and the active window's _NET_WM_PID,
// which programs of the Xt or Motif kind (xmessage) never set. Runs only inside the private test
// session.
#include "platform/frontmostapptracker.h"

#include <QGuiApplication>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstring>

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
    }
    void TearDown() override
    {
        if (!m_connection)
            return;
        xcb_delete_property(m_connection, m_root, atom("_NET_ACTIVE_WINDOW"));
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

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    QList<xcb_window_t> m_windows;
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

} // namespace
