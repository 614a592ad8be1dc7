/*
 * Asks an X11 window manager, through EWMH atoms on the xcb connection Qt already holds, to keep a
 * window sticky and above others, and checks whether a compositing manager is running. Both
 * functions return early on platforms other than xcb. The shared atom helper looks up one name per
 * round trip and frees each reply with free, as xcb replies require.
 */
#include "platform/panelwindowstate.h"

#include <QGuiApplication>
#include <QWindow>
#include <qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace wm::PanelWindowState {

namespace {

// With only_if_exists set to 0 the server creates a missing atom, so XCB_ATOM_NONE comes back only
// when the request itself failed.
xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, quint16(std::strlen(name)), name), nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t result = reply->atom;
    std::free(reply);
    return result;
}

} // namespace

void showOnEveryWorkspace(QWindow *window)
{
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const xcb_window_t id = xcb_window_t(window->winId());
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    const xcb_atom_t sticky = atom(connection, "_NET_WM_STATE_STICKY");
    const xcb_atom_t above = atom(connection, "_NET_WM_STATE_ABOVE");
    const xcb_atom_t desktop = atom(connection, "_NET_WM_DESKTOP");
    if (state == XCB_ATOM_NONE || sticky == XCB_ATOM_NONE)
        return;
    // The branch follows the window's mapped state: the properties are read when the window is
    // mapped, so a window already shown goes through the root-window message instead.
    if (!window->isVisible()) {
        // Before mapping, the window manager reads the properties.
        const xcb_atom_t states[] = {sticky, above};
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, 2,
                            states);
        // All bits set is the EWMH value for "all desktops".
        const quint32 all = 0xFFFFFFFF;
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32,
                            1, &all);
    } else {
        // Once mapped, it is asked with a client message to the root window.
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = id;
        message.type = state;
        message.data.data32[0] = 1; // add
        message.data.data32[1] = sticky;
        message.data.data32[2] = above;
        message.data.data32[3] = 1; // from an application
        // EWMH asks for both substructure masks so that the window manager, which redirects the
        // root window's substructure, receives the request.
        xcb_send_event(connection, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&message));
    }
    // xcb buffers requests; without the flush they could sit unsent until something else flushes
    // the connection.
    xcb_flush(connection);
}

bool translucencyShows()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return true;
    const xcb_atom_t selection = atom(connection, "_NET_WM_CM_S0");
    // Only a failed interning gives NONE here; a missing compositor shows up below as an unowned
    // selection.
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t *reply = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr);
    // A failed reply counts as no owner, so the answer is false.
    const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
}

} // namespace wm::PanelWindowState
