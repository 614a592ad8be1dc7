#pragma once

#include "settings/colorscheme.h"

#include <QColor>

namespace wm {

class BrandPalette;
class BrandThemePreferences;

// The colours screens ask for, taken from an automatic brand palette, so they follow the
// user's theme (or the icon family while the theme is automatic). Every accessor takes the
// scheme the caller draws in; `preferences` defaults to the shared theme preferences.
namespace ThemeColors {

QColor background(ColorScheme scheme, const BrandThemePreferences *preferences = nullptr);
QColor surface(ColorScheme scheme, const BrandThemePreferences *preferences = nullptr);
QColor ink(ColorScheme scheme, const BrandThemePreferences *preferences = nullptr);
QColor accent(ColorScheme scheme, const BrandThemePreferences *preferences = nullptr);
QColor accentWash(ColorScheme scheme, const BrandThemePreferences *preferences = nullptr);

// The shared body of the five: an automatic palette for `scheme`, one colour read from it.
QColor paletteColor(ColorScheme scheme, QColor (BrandPalette::*color)() const,
                    const BrandThemePreferences *preferences = nullptr);

} // namespace ThemeColors

} // namespace wm
