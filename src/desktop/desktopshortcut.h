#pragma once

#include <QJsonObject>
#include <QString>
#include <Qt>
#include <optional>

namespace wm {

// One key combination of a global hot key: a US-layout virtual key code and a modifier mask
// (control 4096, option 2048, shift 512, cmd 256; any other bits found in stored data are kept,
// compared and passed on, but count neither for validity nor for display).
struct DesktopShortcut {
    static constexpr quint32 cmdKey = 256;
    static constexpr quint32 shiftKey = 512;
    static constexpr quint32 optionKey = 2048;
    static constexpr quint32 controlKey = 4096;

    quint32 key = 0;
    quint32 modifiers = 0;
    bool enabled = true;

    bool operator==(const DesktopShortcut &) const = default;

    // Two or more of the four modifiers, one of them control or option.
    bool isValid() const;
    // The glyph form: ⌃⌥⇧⌘ for the set modifiers, then the key's name or its decimal code
    // ("⌃⌥Space", "⌃⌥48").
    QString displayText() const;
    // What the user reads on Linux, in the same order: "Ctrl+Alt+Space", "Ctrl+Shift+Super+K".
    QString linuxDisplayText() const;

    // The shortcut of a key press; nullopt without Control, Alt or Super held and for Escape
    // and the bare modifier keys (53, 55, 56, 58, 59). Not checked for validity here.
    static std::optional<DesktopShortcut> fromKeyEvent(quint32 keyCode,
                                                       Qt::KeyboardModifiers modifiers);
    // The default binding: the key with control and option, switched on.
    static DesktopShortcut defaultFor(quint32 keyCode);

    // {"key": number, "modifiers": number, "enabled": Boolean}, all three required.
    QJsonObject toJson() const;
    static std::optional<DesktopShortcut> fromJson(const QJsonValue &value);

    // The display name of one of the 43 named keys ("A", "↩", "Space", "←", …); empty for others.
    static QString keyName(quint32 keyCode);
};

} // namespace wm
