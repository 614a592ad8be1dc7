// A program that takes the X11 clipboard and then serves it badly, for tests of whoever reads it.
// Prints "owning" once it owns the clipboard, and "request TARGET" for every conversion it is
// asked for; ends when another program takes the clipboard (or when killed).
//
//   wrenmantle-hostile-clipboard-owner never              never answers any request
//   wrenmantle-hostile-clipboard-owner targets-only       lists its formats, never hands one over
//   wrenmantle-hostile-clipboard-owner dies-mid-incr      starts a large text in increments, then
//                                                         exits after the first one
//   wrenmantle-hostile-clipboard-owner formats N TEXT     offers N formats beside UTF8_STRING and
//                                                         answers UTF8_STRING with TEXT
//   wrenmantle-hostile-clipboard-owner incr BYTES         serves a text of BYTES bytes
//   ("0123456789"
//                                                         repeated) in 64 KiB increments
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

xcb_connection_t *connection;
xcb_window_t window;

xcb_atom_t intern(const std::string &name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.c_str()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

std::string atomName(xcb_atom_t atom)
{
    xcb_get_atom_name_reply_t *reply =
        xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr);
    if (!reply)
        return "?";
    std::string name(xcb_get_atom_name_name(reply), size_t(xcb_get_atom_name_name_length(reply)));
    std::free(reply);
    return name;
}

void notify(const xcb_selection_request_event_t &request, xcb_atom_t property)
{
    xcb_selection_notify_event_t event{};
    event.response_type = XCB_SELECTION_NOTIFY;
    event.time = request.time;
    event.requestor = request.requestor;
    event.selection = request.selection;
    event.target = request.target;
    event.property = property;
    xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(connection);
}

// An increment transfer under way: where it goes and what is left.
struct Transfer {
    xcb_window_t requestor;
    xcb_atom_t property;
    xcb_atom_t type;
    std::string rest;
    bool dieAfterFirst;
    bool done = false;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    const std::string mode = argv[1];
    connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection))
        return 1;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    window = xcb_generate_id(connection);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t clipboard = intern("CLIPBOARD");
    const xcb_atom_t targetsAtom = intern("TARGETS");
    const xcb_atom_t utf8 = intern("UTF8_STRING");
    const xcb_atom_t incrAtom = intern("INCR");

    std::vector<xcb_atom_t> offered{targetsAtom, utf8};
    std::string text = "served by the hostile owner";
    size_t incrBytes = 0;
    if (mode == "formats" && argc >= 4) {
        const int count = std::atoi(argv[2]);
        text = argv[3];
        std::vector<xcb_intern_atom_cookie_t> cookies;
        for (int i = 0; i < count; ++i) {
            const std::string name = "application/x-wm-format-" + std::to_string(i);
            cookies.push_back(xcb_intern_atom(connection, 0, uint16_t(name.size()), name.c_str()));
        }
        for (const auto &cookie : cookies) {
            xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
            offered.push_back(reply->atom);
            std::free(reply);
        }
    } else if (mode == "incr" && argc >= 3) {
        incrBytes = size_t(std::atoll(argv[2]));
    } else if (mode == "dies-mid-incr") {
        incrBytes = 4 * 1024 * 1024;
    } else if (mode != "never" && mode != "targets-only") {
        return 2;
    }
    if (incrBytes) {
        text.clear();
        while (text.size() < incrBytes)
            text += "0123456789";
        text.resize(incrBytes);
    }

    xcb_set_selection_owner(connection, window, clipboard, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, clipboard), nullptr);
    if (!owner || owner->owner != window)
        return 1;
    std::free(owner);
    std::printf("owning\n");
    std::fflush(stdout);

    constexpr size_t increment = 64 * 1024;
    std::map<std::pair<xcb_window_t, xcb_atom_t>, Transfer> transfers;
    while (xcb_generic_event_t *event = xcb_wait_for_event(connection)) {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_SELECTION_CLEAR) {
            std::free(event);
            break; // another program took the clipboard
        }
        if (type == XCB_SELECTION_REQUEST) {
            const auto request = *reinterpret_cast<xcb_selection_request_event_t *>(event);
            std::printf("request %s\n", atomName(request.target).c_str());
            std::fflush(stdout);
            const xcb_atom_t property =
                request.property == XCB_NONE ? request.target : request.property;
            if (mode == "never") {
                // no answer at all
            } else if (request.target == targetsAtom) {
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                    XCB_ATOM_ATOM, 32, uint32_t(offered.size()), offered.data());
                notify(request, property);
            } else if (mode == "targets-only") {
                // the list, but never a format
            } else if (request.target == utf8 && incrBytes) {
                // Increments: the requestor's property changes are watched from now on.
                const uint32_t watch = XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(connection, request.requestor, XCB_CW_EVENT_MASK,
                                             &watch);
                const uint32_t size = uint32_t(text.size());
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                    incrAtom, 32, 1, &size);
                transfers[{request.requestor, property}] =
                    Transfer{request.requestor, property, utf8, text, mode == "dies-mid-incr"};
                notify(request, property);
            } else if (request.target == utf8) {
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                    utf8, 8, uint32_t(text.size()), text.data());
                notify(request, property);
            } else {
                notify(request, XCB_NONE);
            }
        } else if (type == XCB_PROPERTY_NOTIFY) {
            const auto *change = reinterpret_cast<xcb_property_notify_event_t *>(event);
            auto found = transfers.find({change->window, change->atom});
            if (change->state == XCB_PROPERTY_DELETE && found != transfers.end()) {
                Transfer &transfer = found->second;
                const size_t size = std::min(increment, transfer.rest.size());
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, transfer.requestor,
                                    transfer.property, transfer.type, 8, uint32_t(size),
                                    transfer.rest.data());
                xcb_flush(connection);
                transfer.rest.erase(0, size);
                if (transfer.dieAfterFirst) {
                    std::printf("dying\n");
                    std::fflush(stdout);
                    _exit(0);
                }
                if (size == 0)
                    transfers.erase(found); // the empty piece ends it
            }
        }
        std::free(event);
        xcb_flush(connection);
    }
    xcb_disconnect(connection);
    return 0;
}
