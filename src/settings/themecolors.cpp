/*
 * Provides five colour accessors that each build an automatic-theme `BrandPalette` for the
 * caller's scheme and read one colour from it. All five share `paletteColor`, which takes a
 * pointer to a `BrandPalette` member function. Nothing is cached, so every call builds a new
 * palette and reflects the preferences at that moment.
 */
#include "settings/themecolors.h"

#include "settings/brandpalette.h"

namespace wm::ThemeColors {

QColor paletteColor(ColorScheme scheme, QColor (BrandPalette::*color)() const,
                    const BrandThemePreferences *preferences)
{
    // The automatic theme is fixed here; the chosen theme enters only through `preferences`.
    const BrandPalette palette(scheme, AppVisualTheme::automatic, preferences);
    // Calls the selected member function on the fresh palette, for example `&BrandPalette::ink`
    // returns the palette's ink colour.
    return (palette.*color)();
}

QColor background(ColorScheme scheme, const BrandThemePreferences *preferences)
{
    return paletteColor(scheme, &BrandPalette::background, preferences);
}

QColor surface(ColorScheme scheme, const BrandThemePreferences *preferences)
{
    return paletteColor(scheme, &BrandPalette::surface, preferences);
}

QColor ink(ColorScheme scheme, const BrandThemePreferences *preferences)
{
    return paletteColor(scheme, &BrandPalette::ink, preferences);
}

QColor accent(ColorScheme scheme, const BrandThemePreferences *preferences)
{
    return paletteColor(scheme, &BrandPalette::accent, preferences);
}

QColor accentWash(ColorScheme scheme, const BrandThemePreferences *preferences)
{
    return paletteColor(scheme, &BrandPalette::accentWash, preferences);
}

} // namespace wm::ThemeColors
