/*
 * Holds the chosen colour theme and a mirror of the logo style, both loaded once from Preferences
 * in the constructor. setTheme writes the theme back on every call, while setLogoStyle changes
 * only memory. resolvedThemeChanged tells views the resolved theme may differ now.
 */
#include "settings/brandthemepreferences.h"

#include "platform/preferences.h"

namespace wm {

BrandThemePreferences::BrandThemePreferences(std::shared_ptr<Preferences> preferences,
                                             QObject *parent)
    : QObject(parent), m_preferences(std::move(preferences))
{
    // Unknown or differently cased stored texts fall back silently and are left as they are.
    const QString themeText =
        m_preferences->stringValue(AppVisualTheme::storageKey()).value_or(QString());
    // An absent key reads as empty text, which matches no theme and gives automatic.
    m_theme = AppVisualTheme::fromRawValue(themeText).value_or(AppVisualTheme::automatic);
    const QString styleText =
        m_preferences->stringValue(AppLogoStyle::storageKey()).value_or(QString());
    // Empty or unknown text gives crystal, the same result AppLogoStyle::stored produces.
    m_logoStyle = AppLogoStyle::fromRawValue(styleText).value_or(AppLogoStyle::crystal);
}

BrandThemePreferences &BrandThemePreferences::shared()
{
    // A function-local static is initialised exactly once, also under concurrent first use.
    static BrandThemePreferences *instance = new BrandThemePreferences(Preferences::standard());
    return *instance;
}

void BrandThemePreferences::setTheme(AppVisualTheme theme)
{
    const bool changed = theme != m_theme;
    m_theme = theme;
    // The theme is saved before the signals, so any handler that reads the defaults already sees
    // the new value.
    saveTheme();
    if (changed) {
        Q_EMIT themeChanged();
        // This also fires when the resolved value stays equal, for example automatic with a
        // crystal style switched to crystal.
        Q_EMIT resolvedThemeChanged();
    }
}

void BrandThemePreferences::setLogoStyle(AppLogoStyle style)
{
    if (style == m_logoStyle)
        return;
    m_logoStyle = style;
    Q_EMIT logoStyleChanged();
    // Only under automatic does the style decide the resolved theme. The signal fires even within
    // one family, for example crystal to crystalLight, where crystal stays resolved.
    if (m_theme == AppVisualTheme::automatic)
        Q_EMIT resolvedThemeChanged();
}

AppVisualTheme BrandThemePreferences::resolvedTheme() const
{
    if (m_theme != AppVisualTheme::automatic)
        return m_theme;
    return m_logoStyle.isClassic() ? AppVisualTheme::classic : AppVisualTheme::crystal;
}

void BrandThemePreferences::saveTheme()
{
    m_preferences->setString(AppVisualTheme::storageKey(), m_theme.rawValue());
}

} // namespace wm

#include "moc_brandthemepreferences.cpp"
