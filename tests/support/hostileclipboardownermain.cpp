// A program that takes the X11 clipboard and then serves it badly, for tests of whoever reads it.
// Prints "owning" once it owns the clipboard, and for every conversion it is asked for
// "request TARGET" and then 'requested by 0xWINDOW "NAME"', the window the answer is to go to
// and its name (Qt asks through a window it names "Qt Clipboard Requestor Window"); ends when
// another program takes the clipboard and no transfer in increments is under way (or when
// killed).
//
//   wrenmantle-hostile-clipboard-owner never              never answers any request
//   wrenmantle-hostile-clipboard-owner targets-only       lists its formats, never hands one over
//   wrenmantle-hostile-clipboard-owner dies-mid-incr      starts a large text in increments, then
//                                                         exits after the first one
//   wrenmantle-hostile-clipboard-owner formats N TEXT     offers N formats beside UTF8_STRING and
//                                                         answers UTF8_STRING with TEXT
//   wrenmantle-hostile-clipboard-owner incr BYTES [LETTER]
//                                                         serves a text of BYTES bytes
//                                                         ("0123456789" repeated, or LETTER) in
//                                                         64 KiB increments; prints "served"
//                                                         when the empty piece that ends a
//                                                         transfer is sent
//   wrenmantle-hostile-clipboard-owner pausing N WHEN BYTES LETTER
//                                                         as incr, but pauses after the N-th
//                                                         increment was taken (prints
//                                                         "pausing") until WHEN (as for slow),
//                                                         then prints "resumed" once it sent
//                                                         the next one
//   wrenmantle-hostile-clipboard-owner mixed-incr BYTES   as incr, but only the first increment
//                                                         is UTF8_STRING in bytes: the others are
//                                                         typed ATOM in 32-bit units, padded
//                                                         with NUL bytes
//   wrenmantle-hostile-clipboard-owner slow WHEN BYTES [TEXT]
//                                                         as incr (BYTES 0: serves TEXT whole),
//                                                         each answer late: once WHEN (a number
//                                                         of ms, or a file that comes to exist)
//   wrenmantle-hostile-clipboard-owner slow-text WHEN BYTES [TEXT]
//                                                         as slow, but TARGETS is answered at
//                                                         once: only the text's answer is late
//   wrenmantle-hostile-clipboard-owner paced MS BYTES [LETTER]
//                                                         as incr, each increment MS ms after
//                                                         the last one was taken
//   wrenmantle-hostile-clipboard-owner pieces SIZE BYTES
//                                                         as incr, but in increments of SIZE
//                                                         bytes, each as soon as the last was
//                                                         taken; BYTES "endless": the
//                                                         increments never end
//   wrenmantle-hostile-clipboard-owner late-refusal WHEN  answers nothing while it owns the
//                                                         clipboard; after losing it, once WHEN
//                                                         (as for slow), refuses every request
//                                                         left pending
//   wrenmantle-hostile-clipboard-owner late-answer WHEN   the same, but answers every request
//                                                         left pending then, its formats listed
//                                                         as TARGETS and application/x-wm-late
//                                                         (no text); prints "answered N"
//   wrenmantle-hostile-clipboard-owner typed TYPE BITS TEXT [NULS]
//                                                         answers UTF8_STRING with TEXT and NULS
//                                                         NUL bytes, as type TYPE in BITS-bit
//                                                         units
//   wrenmantle-hostile-clipboard-owner churn UNTIL TEXT FINAL
//                                                         serves TEXT and takes the clipboard
//                                                         again every millisecond until UNTIL
//                                                         (a number of seconds, or a file that
//                                                         comes to exist), also from whoever
//                                                         took it meanwhile; then takes it once
//                                                         more with FINAL, prints "final" and
//                                                         serves that
//   wrenmantle-hostile-clipboard-owner long-names N LENGTH TEXT
//                                                         offers N formats of its own with names
//                                                         LENGTH characters long beside
//                                                         UTF8_STRING, answered with TEXT; the
//                                                         same N and LENGTH give the same names
//   wrenmantle-hostile-clipboard-owner charset TEXT [UTF8]
//                                                         offers UTF8_STRING and
//                                                         text/plain;charset=utf-8, answers the
//                                                         latter with TEXT and UTF8_STRING with
//                                                         UTF8, or refuses it without UTF8
//   wrenmantle-hostile-clipboard-owner offers TARGET ANSWER [TARGET ANSWER...]
//                                                         lists these targets in this order and
//                                                         answers each as its ANSWER says:
//                                                         "refuse"; "silent" (never answered);
//                                                         TYPE:HEX, the bytes HEX (in hex) in
//                                                         8-bit units typed TYPE; or
//                                                         "late:WHEN:BYTES", answered once WHEN
//                                                         (as for slow) as incr, typed as the
//                                                         target; no other request is answered
//                                                         until then
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <sys/stat.h>
#include <thread>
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

// The window's name (_NET_WM_NAME, else WM_NAME); empty when it has none or is gone.
std::string windowName(xcb_window_t requestor)
{
    static const xcb_atom_t netName = intern("_NET_WM_NAME");
    for (const xcb_atom_t property : {netName, xcb_atom_t(XCB_ATOM_WM_NAME)}) {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, requestor, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
            nullptr);
        std::string name;
        if (reply && reply->format == 8)
            name.assign(static_cast<const char *>(xcb_get_property_value(reply)),
                        size_t(xcb_get_property_value_length(reply)));
        std::free(reply);
        if (!name.empty())
            return name;
    }
    return {};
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

// Returns once the server has handed on what was sent so far (a round trip), so that what this
// program prints after it happened before whatever another program does next.
void handedOn()
{
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// An increment transfer under way: where it goes and what is left.
struct Transfer {
    xcb_window_t requestor;
    xcb_atom_t property;
    xcb_atom_t type;
    std::string rest;
    bool dieAfterFirst;
    int pieces = 0; // sent so far
};

// Waits for WHEN: a number of milliseconds, or a file (a name with a '/') until it exists.
void waitFor(const std::string &when)
{
    if (when.find('/') == std::string::npos) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(when.c_str())));
        return;
    }
    struct stat status;
    while (::stat(when.c_str(), &status) != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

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
    char incrLetter = 0; // 0: "0123456789" repeated
    int delayMs = 0;     // paced
    size_t pieceBytes = 64 * 1024;
    bool endless = false; // pieces
    int pauseAfter = -1;  // pausing: the increments taken before the pause
    std::string when;     // slow, slow-text, late-refusal, late-answer, pausing
    xcb_atom_t replyType = utf8;
    uint8_t replyBits = 8;
    bool churning = false;
    std::chrono::steady_clock::time_point churnUntil;
    std::string churnUntilFile; // churn: until this file exists, when named
    std::string finalText;
    xcb_atom_t charsetAtom = XCB_NONE; // charset: text/plain;charset=utf-8
    std::string charsetText;
    bool refuseUtf8 = false;
    // offers: each target's answer
    struct Answer {
        enum class Kind { Refuse, Silent, Bytes, Late } kind = Kind::Refuse;
        xcb_atom_t type = XCB_NONE;
        std::string bytes;
        std::string when;
    };
    std::map<xcb_atom_t, Answer> answers;
    if ((mode == "formats" || mode == "long-names") && argc >= 4) {
        const int count = std::atoi(argv[2]);
        const size_t length = mode == "long-names" ? size_t(std::atoll(argv[3])) : 0;
        text = argv[mode == "long-names" ? 4 : 3];
        std::vector<xcb_intern_atom_cookie_t> cookies;
        for (int i = 0; i < count; ++i) {
            std::string name = "application/x-wm-format-" + std::to_string(i);
            // The X server keeps every name it was given until it ends: long names are the same
            // on every run, so that a run after the first adds nothing to it.
            if (length) {
                name = "application/x-wm-long-" + std::to_string(i) + "-";
                name.resize(length, 'n');
            }
            cookies.push_back(xcb_intern_atom(connection, 0, uint16_t(name.size()), name.c_str()));
        }
        for (const auto &cookie : cookies) {
            xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
            offered.push_back(reply->atom);
            std::free(reply);
        }
    } else if ((mode == "incr" || mode == "mixed-incr") && argc >= 3) {
        incrBytes = size_t(std::atoll(argv[2]));
        if (argc >= 4)
            incrLetter = argv[3][0];
    } else if (mode == "pausing" && argc >= 6) {
        pauseAfter = std::atoi(argv[2]);
        when = argv[3];
        incrBytes = size_t(std::atoll(argv[4]));
        incrLetter = argv[5][0];
    } else if ((mode == "slow" || mode == "slow-text") && argc >= 4) {
        when = argv[2];
        incrBytes = size_t(std::atoll(argv[3]));
        if (argc >= 5)
            text = argv[4];
    } else if (mode == "paced" && argc >= 4) {
        delayMs = std::atoi(argv[2]);
        incrBytes = size_t(std::atoll(argv[3]));
        if (argc >= 5)
            incrLetter = argv[4][0];
    } else if (mode == "pieces" && argc >= 4) {
        pieceBytes = size_t(std::atoll(argv[2]));
        endless = std::string(argv[3]) == "endless";
        incrBytes = endless ? pieceBytes : size_t(std::atoll(argv[3]));
    } else if ((mode == "late-refusal" || mode == "late-answer") && argc >= 3) {
        when = argv[2];
        if (mode == "late-answer")
            offered = {targetsAtom, intern("application/x-wm-late")};
    } else if (mode == "typed" && argc >= 5) {
        replyType = intern(argv[2]);
        replyBits = uint8_t(std::atoi(argv[3]));
        text = argv[4];
        text.append(argc >= 6 ? size_t(std::atoi(argv[5])) : 0, '\0');
    } else if (mode == "churn" && argc >= 5) {
        churning = true;
        if (std::string(argv[2]).find('/') != std::string::npos)
            churnUntilFile = argv[2];
        else
            churnUntil = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(int(std::atof(argv[2]) * 1000));
        text = argv[3];
        finalText = argv[4];
    } else if (mode == "charset" && argc >= 3) {
        charsetAtom = intern("text/plain;charset=utf-8");
        offered.push_back(charsetAtom);
        charsetText = argv[2];
        refuseUtf8 = argc < 4;
        if (!refuseUtf8)
            text = argv[3];
    } else if (mode == "offers" && argc >= 4 && argc % 2 == 0) {
        offered = {targetsAtom};
        for (int i = 2; i + 1 < argc; i += 2) {
            const xcb_atom_t target = intern(argv[i]);
            const std::string given = argv[i + 1];
            Answer answer;
            if (given == "refuse") {
                answer.kind = Answer::Kind::Refuse;
            } else if (given == "silent") {
                answer.kind = Answer::Kind::Silent;
            } else if (given.rfind("late:", 0) == 0 && given.rfind(':') > 4) {
                answer.kind = Answer::Kind::Late;
                answer.when = given.substr(5, given.rfind(':') - 5);
                const size_t bytes = size_t(std::atoll(given.substr(given.rfind(':') + 1).c_str()));
                while (answer.bytes.size() < bytes)
                    answer.bytes += "0123456789";
                answer.bytes.resize(bytes);
            } else if (const size_t colon = given.rfind(':'); colon != std::string::npos) {
                answer.kind = Answer::Kind::Bytes;
                answer.type = intern(given.substr(0, colon));
                const std::string hex = given.substr(colon + 1);
                for (size_t j = 0; j + 1 < hex.size(); j += 2)
                    answer.bytes += char(std::stoi(hex.substr(j, 2), nullptr, 16));
            } else {
                return 2;
            }
            offered.push_back(target);
            answers[target] = answer;
        }
    } else if (mode == "dies-mid-incr") {
        incrBytes = 4 * 1024 * 1024;
    } else if (mode != "never" && mode != "targets-only") {
        return 2;
    }
    if (incrBytes) {
        text.clear();
        while (text.size() < incrBytes)
            text += incrLetter ? std::string(10, incrLetter) : "0123456789";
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

    std::map<std::pair<xcb_window_t, xcb_atom_t>, Transfer> transfers;
    std::vector<xcb_selection_request_event_t> pending; // late-refusal, late-answer
    bool lost = false; // the clipboard went to another program; transfers are still served
    const auto take = [&] {
        xcb_set_selection_owner(connection, window, clipboard, XCB_CURRENT_TIME);
        xcb_flush(connection);
    };
    // The next event; while churning, the clipboard is taken again every millisecond meanwhile.
    const auto nextEvent = [&]() -> xcb_generic_event_t * {
        while (churning) {
            if (xcb_generic_event_t *event = xcb_poll_for_event(connection))
                return event;
            if (xcb_connection_has_error(connection))
                return nullptr;
            struct stat status;
            const bool over = churnUntilFile.empty()
                                  ? std::chrono::steady_clock::now() >= churnUntil
                                  : ::stat(churnUntilFile.c_str(), &status) == 0;
            if (over) {
                churning = false;
                text = finalText;
                take();
                std::printf("final\n");
                std::fflush(stdout);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            take();
        }
        return xcb_wait_for_event(connection);
    };
    // Answers `request` in increments of pieceBytes of `bytes` typed `type`; the pieces follow as
    // the requestor takes them.
    const auto startIncrements = [&](const xcb_selection_request_event_t &request,
                                     xcb_atom_t property, xcb_atom_t type,
                                     const std::string &bytes) {
        // The requestor's property changes are watched from now on.
        const uint32_t watch = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection, request.requestor, XCB_CW_EVENT_MASK, &watch);
        const uint32_t size = uint32_t(bytes.size());
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property,
                            incrAtom, 32, 1, &size);
        transfers[{request.requestor, property}] =
            Transfer{request.requestor, property, type, bytes, mode == "dies-mid-incr"};
        notify(request, property);
    };
    const auto stillOwning = [&] {
        xcb_get_selection_owner_reply_t *reply = xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, clipboard), nullptr);
        const bool owning = reply && reply->owner == window;
        std::free(reply);
        return owning;
    };
    while (xcb_generic_event_t *event = nextEvent()) {
        const uint8_t type = event->response_type & 0x7f;
        // A churning owner takes the clipboard back; afterwards a loss from before its last
        // take is none.
        if (type == XCB_SELECTION_CLEAR && mode == "churn" && (churning || stillOwning())) {
            std::free(event);
            continue;
        }
        if (type == XCB_SELECTION_CLEAR) {
            std::free(event);
            if (mode == "late-refusal") {
                // As a clipboard bridge does when it loses the clipboard: what it still owes
                // is refused, late.
                waitFor(when);
                for (const auto &request : pending)
                    notify(request, XCB_NONE);
                handedOn();
                std::printf("refused %zu\n", pending.size());
                std::fflush(stdout);
            } else if (mode == "late-answer") {
                // As a hung owner that comes back does: what it still owes is answered, late.
                waitFor(when);
                for (const auto &request : pending) {
                    const xcb_atom_t property =
                        request.property == XCB_NONE ? request.target : request.property;
                    if (request.target == targetsAtom) {
                        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor,
                                            property, XCB_ATOM_ATOM, 32, uint32_t(offered.size()),
                                            offered.data());
                        notify(request, property);
                    } else {
                        notify(request, XCB_NONE);
                    }
                }
                handedOn();
                std::printf("answered %zu\n", pending.size());
                std::fflush(stdout);
            }
            // Another program took the clipboard; a transfer under way is served to its end.
            if (transfers.empty())
                break;
            lost = true;
            continue;
        }
        if (type == XCB_SELECTION_REQUEST) {
            const auto request = *reinterpret_cast<xcb_selection_request_event_t *>(event);
            std::printf("request %s\nrequested by 0x%08x \"%s\"\n",
                        atomName(request.target).c_str(), unsigned(request.requestor),
                        windowName(request.requestor).c_str());
            std::fflush(stdout);
            const xcb_atom_t property =
                request.property == XCB_NONE ? request.target : request.property;
            if (mode == "slow" || (mode == "slow-text" && request.target != targetsAtom))
                waitFor(when);
            if (mode == "never") {
                // no answer at all
            } else if (lost) {
                notify(request, XCB_NONE);
            } else if (mode == "late-refusal" || mode == "late-answer") {
                pending.push_back(request);
            } else if (request.target == targetsAtom) {
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                    XCB_ATOM_ATOM, 32, uint32_t(offered.size()), offered.data());
                notify(request, property);
            } else if (mode == "targets-only") {
                // the list, but never a format
            } else if (charsetAtom != XCB_NONE && request.target == charsetAtom) {
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                    charsetAtom, 8, uint32_t(charsetText.size()),
                                    charsetText.data());
                notify(request, property);
            } else if (request.target == utf8 && refuseUtf8) {
                notify(request, XCB_NONE);
            } else if (mode == "offers") {
                const auto found = answers.find(request.target);
                const Answer *answer = found == answers.end() ? nullptr : &found->second;
                if (!answer || answer->kind == Answer::Kind::Refuse) {
                    notify(request, XCB_NONE);
                } else if (answer->kind == Answer::Kind::Bytes) {
                    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor,
                                        property, answer->type, 8, uint32_t(answer->bytes.size()),
                                        answer->bytes.data());
                    notify(request, property);
                } else if (answer->kind == Answer::Kind::Late) {
                    waitFor(answer->when);
                    startIncrements(request, property, request.target, answer->bytes);
                }
            } else if (request.target == utf8 && incrBytes) {
                startIncrements(request, property, utf8, text);
            } else if (request.target == utf8) {
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                    replyType, replyBits, uint32_t(text.size() * 8 / replyBits),
                                    text.data());
                notify(request, property);
            } else {
                notify(request, XCB_NONE);
            }
        } else if (type == XCB_PROPERTY_NOTIFY) {
            const auto *change = reinterpret_cast<xcb_property_notify_event_t *>(event);
            auto found = transfers.find({change->window, change->atom});
            if (change->state == XCB_PROPERTY_DELETE && found != transfers.end()) {
                Transfer &transfer = found->second;
                if (mode == "paced")
                    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                const bool pausing = transfer.pieces == pauseAfter;
                if (pausing) {
                    std::printf("pausing\n");
                    std::fflush(stdout);
                    waitFor(when);
                }
                const size_t size = std::min(pieceBytes, transfer.rest.size());
                if (mode == "mixed-incr" && transfer.pieces > 0 && size > 0) {
                    std::string units = transfer.rest.substr(0, size);
                    units.append((4 - units.size() % 4) % 4, '\0');
                    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, transfer.requestor,
                                        transfer.property, XCB_ATOM_ATOM, 32,
                                        uint32_t(units.size() / 4), units.data());
                } else {
                    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, transfer.requestor,
                                        transfer.property, transfer.type, 8, uint32_t(size),
                                        transfer.rest.data());
                }
                xcb_flush(connection);
                transfer.rest.erase(0, size);
                if (endless && transfer.rest.empty())
                    transfer.rest = text;
                ++transfer.pieces;
                if (pausing) {
                    std::printf("resumed\n");
                    std::fflush(stdout);
                }
                if (transfer.dieAfterFirst) {
                    std::printf("dying\n");
                    std::fflush(stdout);
                    _exit(0);
                }
                if (size == 0) {
                    transfers.erase(found); // the empty piece ends it
                    std::printf("served\n");
                    std::fflush(stdout);
                    if (lost && transfers.empty()) {
                        std::free(event);
                        break;
                    }
                }
            }
        }
        std::free(event);
        xcb_flush(connection);
    }
    xcb_disconnect(connection);
    return 0;
}
