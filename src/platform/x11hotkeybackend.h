#pragma once

#include "platform/hotkeybackend.h"

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QMap>

struct xcb_connection_t;

namespace wm {

// Hot keys as key grabs on the X root window, over the application's own X connection. A
// combination is grabbed on every key code that makes the key's symbol, once for each state
// of NumLock and CapsLock; a grab another client already holds (BadAccess) refuses the whole
// registration. Presses are read in a native event filter. control → Control, option → Alt,
// shift → Shift, cmd → Super; other mask bits have no X counterpart and are not grabbed.
class X11HotKeyBackend : public HotKeyBackend, private QAbstractNativeEventFilter {
public:
    // Needs the xcb platform; with no X connection every registration is refused.
    X11HotKeyBackend();
    ~X11HotKeyBackend() override;

    bool install(PressHandler handler) override;
    quint64 registerHotKey(quint32 keyCode, quint32 modifiers, HotKeyID id) override;
    void unregisterHotKey(quint64 reference) override;

    // The X modifier mask of a hot-key mask (Control, Mod1 for Alt, Shift, Mod4 for Super).
    static quint16 xModifiers(quint32 modifiers);

private:
    struct Grab {
        QList<quint8> keycodes;
        quint16 modifiers = 0; // without the lock bits
        HotKeyID id;
    };

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    QList<quint16> lockVariants() const;
    void ungrab(const QList<quint8> &keycodes, quint16 modifiers);

    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
    PressHandler m_handler;
    bool m_filterInstalled = false;
    QMap<quint64, Grab> m_grabs;
    quint64 m_nextReference = 1;
};

} // namespace wm
