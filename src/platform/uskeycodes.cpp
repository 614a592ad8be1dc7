/*
 * Maps between the US-layout virtual key codes that hot keys are stored as and X key symbols,
 * searching one constant table linearly. keysym() reads a code's unshifted symbol.
 * keyCodeForKeysym() also matches the shifted or NumLock-off symbol, then the right-hand modifier
 * aliases. keyCodeForEvent() tries the event's native key symbol first and falls back to
 * translating its Qt key, so events without an X symbol still resolve.
 */
#include "platform/uskeycodes.h"

#include <QKeyEvent>

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

namespace wm::UsKeyCodes {

namespace {

struct Row {
    quint32 code;
    quint32 keysym;  // made without Shift; this one is grabbed
    // A 0 here marks a key with no shifted symbol; keyCodeForKeysym() rejects symbol 0 first, so
    // these rows never match it.
    quint32 shifted; // made with Shift (or by the keypad with NumLock off); 0 when the same
};

// Every key of the US layout that makes a key symbol of its own.
constexpr Row rows[] = {
    {0, XK_a, XK_A},
    {1, XK_s, XK_S},
    {2, XK_d, XK_D},
    {3, XK_f, XK_F},
    {4, XK_h, XK_H},
    {5, XK_g, XK_G},
    {6, XK_z, XK_Z},
    {7, XK_x, XK_X},
    {8, XK_c, XK_C},
    {9, XK_v, XK_V},
    {11, XK_b, XK_B},
    {12, XK_q, XK_Q},
    {13, XK_w, XK_W},
    {14, XK_e, XK_E},
    {15, XK_r, XK_R},
    {16, XK_y, XK_Y},
    {17, XK_t, XK_T},
    {18, XK_1, XK_exclam},
    {19, XK_2, XK_at},
    {20, XK_3, XK_numbersign},
    {21, XK_4, XK_dollar},
    {22, XK_6, XK_asciicircum},
    {23, XK_5, XK_percent},
    {24, XK_equal, XK_plus},
    {25, XK_9, XK_parenleft},
    {26, XK_7, XK_ampersand},
    {27, XK_minus, XK_underscore},
    {28, XK_8, XK_asterisk},
    {29, XK_0, XK_parenright},
    {30, XK_bracketright, XK_braceright},
    {31, XK_o, XK_O},
    {32, XK_u, XK_U},
    {33, XK_bracketleft, XK_braceleft},
    {34, XK_i, XK_I},
    {35, XK_p, XK_P},
    {36, XK_Return, 0},
    {37, XK_l, XK_L},
    {38, XK_j, XK_J},
    {39, XK_apostrophe, XK_quotedbl},
    {40, XK_k, XK_K},
    {41, XK_semicolon, XK_colon},
    {42, XK_backslash, XK_bar},
    {43, XK_comma, XK_less},
    {44, XK_slash, XK_question},
    {45, XK_n, XK_N},
    {46, XK_m, XK_M},
    {47, XK_period, XK_greater},
    {48, XK_Tab, XK_ISO_Left_Tab},
    {49, XK_space, 0},
    {50, XK_grave, XK_asciitilde},
    {51, XK_BackSpace, 0},
    {53, XK_Escape, 0},
    {55, XK_Super_L, 0},
    {56, XK_Shift_L, 0},
    {58, XK_Alt_L, 0},
    {59, XK_Control_L, 0},
    {64, XK_F17, 0},
    {65, XK_KP_Decimal, XK_KP_Delete},
    {67, XK_KP_Multiply, 0},
    {69, XK_KP_Add, 0},
    {72, XF86XK_AudioRaiseVolume, 0},
    {73, XF86XK_AudioLowerVolume, 0},
    {74, XF86XK_AudioMute, 0},
    {75, XK_KP_Divide, 0},
    {76, XK_KP_Enter, 0},
    {78, XK_KP_Subtract, 0},
    {79, XK_F18, 0},
    {80, XK_F19, 0},
    {81, XK_KP_Equal, 0},
    {82, XK_KP_0, XK_KP_Insert},
    {83, XK_KP_1, XK_KP_End},
    {84, XK_KP_2, XK_KP_Down},
    {85, XK_KP_3, XK_KP_Next},
    {86, XK_KP_4, XK_KP_Left},
    {87, XK_KP_5, XK_KP_Begin},
    {88, XK_KP_6, XK_KP_Right},
    {89, XK_KP_7, XK_KP_Home},
    {90, XK_F20, 0},
    {91, XK_KP_8, XK_KP_Up},
    {92, XK_KP_9, XK_KP_Prior},
    {96, XK_F5, 0},
    {97, XK_F6, 0},
    {98, XK_F7, 0},
    {99, XK_F3, 0},
    {100, XK_F8, 0},
    {101, XK_F9, 0},
    {103, XK_F11, 0},
    {105, XK_F13, 0},
    {106, XK_F16, 0},
    {107, XK_F14, 0},
    {109, XK_F10, 0},
    {111, XK_F12, 0},
    {113, XK_F15, 0},
    {114, XK_Insert, 0}, // the Help key sits where PC keyboards have Insert
    {115, XK_Home, 0},
    {116, XK_Prior, 0},
    {117, XK_Delete, 0},
    {118, XK_F4, 0},
    {119, XK_End, 0},
    {120, XK_F2, 0},
    {121, XK_Next, 0},
    {122, XK_F1, 0},
    {123, XK_Left, 0},
    {124, XK_Right, 0},
    {125, XK_Down, 0},
    {126, XK_Up, 0},
};

// The right-hand modifier keys count as their left-hand ones.
struct Alias {
    quint32 keysym;
    quint32 code;
};
// Searched only after every row has failed, so a symbol found in rows keeps its row's code. Meta
// and ISO_Level3_Shift (AltGr) both map to 58, the Alt code.
constexpr Alias aliases[] = {
    {XK_Super_R, 55}, {XK_Meta_L, 58}, {XK_Meta_R, 58}, {XK_Shift_R, 56},
    {XK_Alt_R, 58},   {XK_ISO_Level3_Shift, 58},        {XK_Control_R, 59},
};

// The key symbol of a Qt key, for events that carry none of their own.
quint32 keysymForQtKey(int key, bool keypad)
{
    // With the keypad flag, digits and operators go to keypad symbols on other codes: Qt::Key_5
    // gives XK_KP_5, code 87, while without the flag it gives '5', code 23.
    if (keypad) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return XK_KP_0 + quint32(key - Qt::Key_0);
        switch (key) {
        case Qt::Key_Period: return XK_KP_Decimal;
        case Qt::Key_Asterisk: return XK_KP_Multiply;
        case Qt::Key_Plus: return XK_KP_Add;
        case Qt::Key_Minus: return XK_KP_Subtract;
        case Qt::Key_Slash: return XK_KP_Divide;
        case Qt::Key_Equal: return XK_KP_Equal;
        case Qt::Key_Enter: return XK_KP_Enter;
        default: break;
        }
    }
    // Qt's printable keys equal their ASCII codes, as X's Latin-1 symbols do, and letters come as
    // upper case: Qt::Key_K is 0x4b, XK_K, which keyCodeForKeysym() finds as the shifted symbol of
    // code 40.
    if (key >= 0x20 && key <= 0x7e)
        return quint32(key); // Latin-1: the Qt key is the key symbol (upper-case letters)
    if (key >= Qt::Key_F1 && key <= Qt::Key_F20)
        return XK_F1 + quint32(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Return: return XK_Return;
    // Reached only without the keypad flag; it still gives the keypad Enter, code 76.
    case Qt::Key_Enter: return XK_KP_Enter;
    case Qt::Key_Tab: return XK_Tab;
    case Qt::Key_Backtab: return XK_ISO_Left_Tab;
    case Qt::Key_Backspace: return XK_BackSpace;
    case Qt::Key_Escape: return XK_Escape;
    case Qt::Key_Delete: return XK_Delete;
    case Qt::Key_Insert: return XK_Insert;
    case Qt::Key_Home: return XK_Home;
    case Qt::Key_End: return XK_End;
    case Qt::Key_PageUp: return XK_Prior;
    case Qt::Key_PageDown: return XK_Next;
    case Qt::Key_Left: return XK_Left;
    case Qt::Key_Right: return XK_Right;
    case Qt::Key_Up: return XK_Up;
    case Qt::Key_Down: return XK_Down;
    case Qt::Key_Control: return XK_Control_L;
    case Qt::Key_Shift: return XK_Shift_L;
    case Qt::Key_Alt: return XK_Alt_L;
    case Qt::Key_AltGr: return XK_ISO_Level3_Shift;
    case Qt::Key_Meta:
    case Qt::Key_Super_L: return XK_Super_L;
    case Qt::Key_Super_R: return XK_Super_R;
    case Qt::Key_VolumeUp: return XF86XK_AudioRaiseVolume;
    case Qt::Key_VolumeDown: return XF86XK_AudioLowerVolume;
    case Qt::Key_VolumeMute: return XF86XK_AudioMute;
    // 0 means no symbol, which keyCodeForKeysym() turns into nullopt.
    default: return 0;
    }
}

} // namespace

quint32 keysym(quint32 keyCode)
{
    // The first row with the code wins; codes the table lacks (10, 52, 54) give 0.
    for (const Row &row : rows) {
        if (row.code == keyCode)
            return row.keysym;
    }
    return 0;
}

std::optional<quint32> keyCodeForKeysym(quint32 symbol)
{
    // Without this, rows whose shifted symbol is 0 (Return, Space, the F keys) would match.
    if (symbol == 0)
        return std::nullopt;
    // Unshifted and shifted symbols are checked in the same pass, so '!' (XK_exclam) finds code
    // 18, as '1' does.
    for (const Row &row : rows) {
        if (row.keysym == symbol || row.shifted == symbol)
            return row.code;
    }
    // Right-hand modifiers appear in no row and are reached only here: XK_Control_R gives 59.
    for (const Alias &alias : aliases) {
        if (alias.keysym == symbol)
            return alias.code;
    }
    return std::nullopt;
}

std::optional<quint32> keyCodeForEvent(const QKeyEvent &event)
{
    // A native key of 0 means the event carries no X symbol. A nonzero one that matches no US key
    // still falls back to the Qt key instead of failing.
    if (event.nativeVirtualKey() != 0) {
        if (std::optional<quint32> code = keyCodeForKeysym(event.nativeVirtualKey()))
            return code;
    }
    // Passes the keypad modifier so that keypad digits and operators resolve to their keypad
    // codes.
    return keyCodeForKeysym(
        keysymForQtKey(event.key(), event.modifiers().testFlag(Qt::KeypadModifier)));
}

} // namespace wm::UsKeyCodes
