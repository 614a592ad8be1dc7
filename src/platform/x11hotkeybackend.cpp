/*
 * Registers global hot keys as passive key grabs on the X root window and reports their presses.
 * registerHotKey turns a key code into its X key symbol, then into every key code that makes that
 * symbol on the current keyboard map. It grabs each of them with the mapped modifiers, once per
 * CapsLock/NumLock state, and records the grab under a new reference. nativeEventFilter, installed
 * by install(), matches root-window presses against the recorded grabs and hands the grab's id to
 * the handler. Unregistering, or destroying the backend, releases the same combinations again.
 */
#include "platform/x11hotkeybackend.h"

#include "platform/portalhotkeybackend.h"
#include "platform/portalrequest.h"
#include "platform/uskeycodes.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <qguiapplication_platform.h>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

namespace wm {

namespace {

// The modifiers a press is compared on; the lock bits (CapsLock, NumLock) are left out, so a press
// matches its grab whatever lock state it was made in.
constexpr quint16 relevantModifiers =
    XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4;

// Every key code that makes the symbol on the current keyboard map.
QList<quint8> keycodesOf(xcb_connection_t *connection, quint32 symbol)
{
    QList<quint8> result;
    // The symbol table is fetched anew on each call, so it follows the keyboard map as it is now;
    // when allocation fails the list is empty, which registerHotKey treats as a refusal.
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(connection);
    if (!symbols)
        return result;
    // The returned array ends at XCB_NO_SYMBOL and is freed here; a key code listed more than once
    // is kept once.
    if (xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, symbol)) {
        for (xcb_keycode_t *code = codes; *code != XCB_NO_SYMBOL; ++code) {
            if (!result.contains(*code))
                result.append(*code);
        }
        std::free(codes);
    }
    xcb_key_symbols_free(symbols);
    return result;
}

// The modifier bit NumLock is mapped to (0 when it is not mapped).
quint16 numLockMask(xcb_connection_t *connection)
{
    // Without a key code for NumLock there is no bit to find, and lockVariants then covers only
    // the CapsLock states.
    const QList<quint8> numLock = keycodesOf(connection, XK_Num_Lock);
    if (numLock.isEmpty())
        return 0;
    xcb_get_modifier_mapping_reply_t *reply =
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
    if (!reply)
        return 0;
    quint16 mask = 0;
    // The mapping is 8 rows (Shift, Lock, Control, Mod1 to Mod5) of keycodes_per_modifier codes
    // each; the first row holding a NumLock key code gives the bit, e.g. row 4 gives 1 << 4 = 16
    // (Mod2).
    const xcb_keycode_t *map = xcb_get_modifier_mapping_keycodes(reply);
    const int perModifier = reply->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8 && !mask; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            if (numLock.contains(map[modifier * perModifier + i])) {
                mask = quint16(1u << modifier);
                break;
            }
        }
    }
    std::free(reply);
    return mask;
}

} // namespace

// Under Wayland the portal is used when offered, otherwise every registration is refused; X grabs
// are used only on the xcb platform.
std::unique_ptr<HotKeyBackend>
HotKeyBackend::forCurrentPlatform(std::function<QString(HotKeyID)> describe)
{
    // Under XWayland a key grab sees only the keys pressed in X11 windows.
    if (platform::waylandSession()) {
        if (PortalHotKeyBackend::offered())
            return std::make_unique<PortalHotKeyBackend>(std::move(describe));
        return std::make_unique<RefusingHotKeyBackend>();
    }
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return std::make_unique<X11HotKeyBackend>();
    return std::make_unique<RefusingHotKeyBackend>();
}

X11HotKeyBackend::X11HotKeyBackend()
{
    // Without an application or an X connection, m_connection stays null and install and
    // registerHotKey refuse.
    auto *x11 = qApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    m_connection = x11->connection();
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    const xcb_screen_iterator_t screen = xcb_setup_roots_iterator(setup);
    // Grabs go on the first screen's root only; a setup with no screen leaves the backend without
    // a connection.
    if (screen.rem > 0)
        m_root = screen.data->root;
    else
        m_connection = nullptr;
}

X11HotKeyBackend::~X11HotKeyBackend()
{
    // The keys are copied first because unregisterHotKey erases from m_grabs.
    const QList<quint64> references = m_grabs.keys();
    for (quint64 reference : references)
        unregisterHotKey(reference);
    if (m_filterInstalled && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

quint16 X11HotKeyBackend::xModifiers(quint32 modifiers)
{
    // E.g. 4096 | 512 gives Control (4) | Shift (1) = 5; bits other than these four are dropped.
    quint16 mask = 0;
    if (modifiers & 4096)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & 2048)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & 512)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & 256)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

bool X11HotKeyBackend::install(PressHandler handler)
{
    if (!m_connection || !QCoreApplication::instance())
        return false;
    // A second call replaces the handler; the filter is installed only once.
    m_handler = std::move(handler);
    if (!m_filterInstalled) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filterInstalled = true;
    }
    return true;
}

QList<quint16> X11HotKeyBackend::lockVariants() const
{
    const quint16 numLock = numLockMask(m_connection);
    // With NumLock on Mod2 (16) this gives {0, 2, 16, 18}; without NumLock only {0, 2}.
    QList<quint16> variants{0, XCB_MOD_MASK_LOCK};
    if (numLock) {
        variants << numLock << quint16(numLock | XCB_MOD_MASK_LOCK);
    }
    return variants;
}

quint64 X11HotKeyBackend::registerHotKey(quint32 keyCode, quint32 modifiers, HotKeyID id)
{
    if (!m_connection)
        return 0;
    // A key with no symbol, or one no key makes on this map, is refused with 0, which is never a
    // reference since references start at 1.
    const quint32 symbol = UsKeyCodes::keysym(keyCode);
    if (symbol == 0)
        return 0;
    const QList<quint8> keycodes = keycodesOf(m_connection, symbol);
    if (keycodes.isEmpty())
        return 0;
    const quint16 mask = xModifiers(modifiers);
    // A combination this application holds already is refused, as another client's would be.
    for (const Grab &grab : std::as_const(m_grabs)) {
        for (quint8 keycode : keycodes) {
            if (grab.modifiers == mask && grab.keycodes.contains(keycode))
                return 0;
        }
    }

    // Every grab is sent first and the answers collected after, in one round trip.
    const QList<quint16> variants = lockVariants();
    // E.g. two key codes and four variants make eight grab requests.
    QList<xcb_void_cookie_t> cookies;
    for (quint8 keycode : keycodes) {
        for (quint16 variant : variants) {
            cookies << xcb_grab_key_checked(m_connection, 1, m_root, quint16(mask | variant),
                                            keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        }
    }
    bool refused = false;
    for (const xcb_void_cookie_t &cookie : cookies) {
        if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
            refused = true; // BadAccess: another client holds it; anything else fails alike
            std::free(error);
        }
    }
    // Every variant is ungrabbed, including those that succeeded, so a refused registration leaves
    // nothing grabbed.
    if (refused) {
        ungrab(keycodes, mask);
        return 0;
    }
    const quint64 reference = m_nextReference++;
    m_grabs.insert(reference, Grab{keycodes, mask, id});
    return reference;
}

void X11HotKeyBackend::ungrab(const QList<quint8> &keycodes, quint16 modifiers)
{
    // Ungrabbing a combination another client holds does nothing to that client's grab.
    const QList<quint16> variants = lockVariants();
    for (quint8 keycode : keycodes) {
        for (quint16 variant : variants)
            xcb_ungrab_key(m_connection, keycode, m_root, quint16(modifiers | variant));
    }
    // xcb_ungrab_key is unchecked; the flush sends the requests now rather than leaving them
    // queued.
    xcb_flush(m_connection);
}

void X11HotKeyBackend::unregisterHotKey(quint64 reference)
{
    const auto found = m_grabs.constFind(reference);
    if (found == m_grabs.constEnd())
        return;
    // Copied by value so the key codes are still at hand after the entry is erased.
    const Grab grab = *found;
    m_grabs.erase(found);
    if (m_connection)
        ungrab(grab.keycodes, grab.modifiers);
}

bool X11HotKeyBackend::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || !m_handler)
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    // The high bit marks an event sent with SendEvent; masking it off treats such presses like any
    // other.
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    auto *press = reinterpret_cast<xcb_key_press_event_t *>(event);
    // Only presses delivered to the root window, where the grabs are, can be ours.
    if (press->event != m_root)
        return false;
    const quint16 held = press->state & relevantModifiers;
    for (const Grab &grab : std::as_const(m_grabs)) {
        // The first grab with these modifiers and key code wins; the handler's result is returned,
        // so true keeps the press from Qt.
        if (grab.modifiers == held && grab.keycodes.contains(press->detail))
            return m_handler(grab.id);
    }
    return false;
}

} // namespace wm
