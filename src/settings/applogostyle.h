#pragma once

#include "settings/colorscheme.h"

#include <QList>
#include <QString>
#include <optional>

namespace wm {

class Preferences;

// One of the six app icon styles. The style picks the in-window logo, the application icon
// and, while the colour theme is automatic, the colour theme (crystal or classic family).
class AppLogoStyle {
public:
    enum Value { crystal, crystalLight, crystalDark, classic, classicLight, classicDark };

    constexpr AppLogoStyle(Value value) : m_value(value) {} // NOLINT: enum converts implicitly
    constexpr operator Value() const { return m_value; }    // NOLINT

    // The user-defaults key holding the chosen style's raw value.
    static QString storageKey() { return QStringLiteral("wrenmantle.logoStyle.v1"); }

    // The six styles in declaration order.
    static const QList<AppLogoStyle> &allCases();

    // Exact, case-sensitive match of the raw value; nullopt for any other text.
    static std::optional<AppLogoStyle> fromRawValue(const QString &raw);

    // The stored style: absent key, unknown text or a text of another letter case give
    // `crystal`. Never writes the key back.
    static AppLogoStyle stored(const Preferences &preferences);

    QString rawValue() const;
    QString id() const { return rawValue(); }
    QString displayName() const; // resolved for the current language
    QString logoAssetName() const;
    std::optional<ColorScheme> preferredColorScheme() const;
    bool isClassic() const;
    QString appIconName(bool dark) const;

private:
    Value m_value;
};

} // namespace wm
