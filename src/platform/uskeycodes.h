#pragma once

#include <QtGlobal>
#include <optional>

class QKeyEvent;

namespace wm::UsKeyCodes {

// Hot keys are stored as the virtual key codes of the US (ANSI) keyboard (0 A, 1 S, … 36
// Return, 49 Space, 122 F1, 123 ←). This table ties each of them to the X key symbol the key
// makes without Shift.

// The key symbol of a code; 0 when the code makes none (modifier keys, unused codes).
quint32 keysym(quint32 keyCode);

// The code of a key symbol, also of the symbol the key makes with Shift ("K", "!") or with
// NumLock off on the keypad; the right-hand modifier keys give their left-hand codes (55 Super,
// 56 Shift, 58 Alt, 59 Control). nullopt for a symbol of no US key.
std::optional<quint32> keyCodeForKeysym(quint32 keysym);

// The code of a key press: from the event's X key symbol when it carries one, else from its
// Qt key (and the keypad flag).
std::optional<quint32> keyCodeForEvent(const QKeyEvent &event);

} // namespace wm::UsKeyCodes
