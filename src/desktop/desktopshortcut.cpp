/*
 * Converts shortcuts in several ways: key codes and modifier bits become glyph or Linux display
 * text through two fixed tables, Qt key events become shortcuts, and shortcuts go to and from a
 * JSON object with three members. Key names are found by a linear scan of keyNames, and modifiers
 * are always listed in the order of modifierNames.
 */
#include "desktop/desktopshortcut.h"

#include <QJsonValue>
#include <cmath>

namespace wm {

namespace {

struct KeyName {
    quint32 code;
    const char *name;      // the glyph form
    const char *linuxName; // the Linux form, where it differs
};

// The US-layout codes that have a display name; every other key shows its decimal code.
constexpr KeyName keyNames[] = {
    {0, "A", nullptr},  {1, "S", nullptr},   {2, "D", nullptr},  {3, "F", nullptr},
    {4, "H", nullptr},  {5, "G", nullptr},   {6, "Z", nullptr},  {7, "X", nullptr},
    {8, "C", nullptr},  {9, "V", nullptr},   {11, "B", nullptr}, {12, "Q", nullptr},
    {13, "W", nullptr}, {14, "E", nullptr},  {15, "R", nullptr}, {16, "Y", nullptr},
    {17, "T", nullptr}, {18, "1", nullptr},  {19, "2", nullptr}, {20, "3", nullptr},
    {21, "4", nullptr}, {22, "6", nullptr},  {23, "5", nullptr}, {25, "9", nullptr},
    {26, "7", nullptr}, {28, "8", nullptr},  {29, "0", nullptr}, {31, "O", nullptr},
    {32, "U", nullptr}, {34, "I", nullptr},  {35, "P", nullptr}, {36, "↩", "Return"},
    {37, "L", nullptr}, {38, "J", nullptr},  {40, "K", nullptr}, {45, "N", nullptr},
    {46, "M", nullptr}, {49, "Space", nullptr}, {50, "`", nullptr}, {123, "←", "Left"},
    {124, "→", "Right"}, {125, "↓", "Down"}, {126, "↑", "Up"},
};

// nullptr when the code has no row; callers then fall back to the decimal code or to an empty
// name.
const KeyName *findKey(quint32 code)
{
    for (const KeyName &row : keyNames) {
        if (row.code == code)
            return &row;
    }
    return nullptr;
}

constexpr quint32 fourModifiers = DesktopShortcut::cmdKey | DesktopShortcut::shiftKey |
                                  DesktopShortcut::optionKey | DesktopShortcut::controlKey;

// The modifiers in display order with their glyph and Linux name.
struct ModifierName {
    quint32 bit;
    const char *glyph;
    const char *linuxName;
};
constexpr ModifierName modifierNames[] = {
    {DesktopShortcut::controlKey, "⌃", "Ctrl"},
    {DesktopShortcut::optionKey, "⌥", "Alt"},
    {DesktopShortcut::shiftKey, "⇧", "Shift"},
    {DesktopShortcut::cmdKey, "⌘", "Super"},
};

// Reads a number member as quint32. Missing, non-number, infinite, negative, fractional or above
// 4294967295 gives nullopt, so 1.5 and -1 are rejected and 3.0 gives 3.
std::optional<quint32> unsignedMember(const QJsonObject &object, const char *name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number < 0 || number > 4294967295.0 ||
        number != std::floor(number))
        return std::nullopt;
    return quint32(number);
}

} // namespace

bool DesktopShortcut::isValid() const
{
    // Bits outside the four modifiers are masked off before counting. Two of the four are needed,
    // one of them Control or Option: control|shift passes, shift|cmd fails, and control alone
    // fails.
    const int count = qPopulationCount(modifiers & fourModifiers);
    return count >= 2 && (modifiers & (controlKey | optionKey)) != 0;
}

QString DesktopShortcut::keyName(quint32 keyCode)
{
    const KeyName *row = findKey(keyCode);
    // Only the glyph form; a code with no row gives an empty string, unlike displayText.
    return row ? QString::fromUtf8(row->name) : QString();
}

QString DesktopShortcut::displayText() const
{
    QString text;
    // The glyphs run together: control|option with key 49 reads ⌃⌥Space, and key 10, which has no
    // row, reads ⌃⌥10.
    for (const ModifierName &modifier : modifierNames) {
        if (modifiers & modifier.bit)
            text += QString::fromUtf8(modifier.glyph);
    }
    const KeyName *row = findKey(key);
    return text + (row ? QString::fromUtf8(row->name) : QString::number(key));
}

QString DesktopShortcut::linuxDisplayText() const
{
    QStringList names;
    for (const ModifierName &modifier : modifierNames) {
        if (modifiers & modifier.bit)
            names << QString::fromLatin1(modifier.linuxName);
    }
    // Uses the row's Linux name where it has one, else the glyph: key 36 gives Return and key 0
    // gives A. The parts are joined as Ctrl+Alt+Space.
    const KeyName *row = findKey(key);
    if (!row)
        names << QString::number(key);
    else
        names << QString::fromUtf8(row->linuxName ? row->linuxName : row->name);
    return names.join(QLatin1Char('+'));
}

std::optional<DesktopShortcut> DesktopShortcut::fromKeyEvent(quint32 keyCode,
                                                             Qt::KeyboardModifiers held)
{
    // At least one of Control, Alt or Meta is required, yet the result need not pass isValid:
    // Control alone is accepted here.
    if (!(held & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return std::nullopt;
    // Escape, or a modifier key on its own, never becomes the shortcut's key.
    switch (keyCode) {
    case 53: // Escape
    case 55: // Command (Super)
    case 56: // Shift
    case 58: // Option (Alt)
    case 59: // Control
        return std::nullopt;
    default:
        break;
    }
    DesktopShortcut shortcut;
    shortcut.key = keyCode;
    // Qt's Meta modifier is stored as cmdKey, which is displayed with the Linux name Super.
    if (held & Qt::MetaModifier)
        shortcut.modifiers |= cmdKey;
    if (held & Qt::ControlModifier)
        shortcut.modifiers |= controlKey;
    if (held & Qt::AltModifier)
        shortcut.modifiers |= optionKey;
    if (held & Qt::ShiftModifier)
        shortcut.modifiers |= shiftKey;
    shortcut.enabled = true;
    return shortcut;
}

DesktopShortcut DesktopShortcut::defaultFor(quint32 keyCode)
{
    // Control+Option, which passes isValid for any key.
    return {keyCode, controlKey | optionKey, true};
}

QJsonObject DesktopShortcut::toJson() const
{
    // Written as JSON numbers; every quint32 fits exactly in a double, so fromJson reads the same
    // values back.
    return {{QStringLiteral("key"), double(key)},
            {QStringLiteral("modifiers"), double(modifiers)},
            {QStringLiteral("enabled"), enabled}};
}

std::optional<DesktopShortcut> DesktopShortcut::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const std::optional<quint32> key = unsignedMember(object, "key");
    const std::optional<quint32> modifiers = unsignedMember(object, "modifiers");
    const QJsonValue enabled = object.value(QLatin1String("enabled"));
    // All three members must be present and correctly typed; one that is missing or wrong rejects
    // the whole object. The result is not checked with isValid.
    if (!key || !modifiers || !enabled.isBool())
        return std::nullopt;
    return DesktopShortcut{*key, *modifiers, enabled.toBool()};
}

} // namespace wm
