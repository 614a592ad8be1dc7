#pragma once

#include "settings/appvisualtheme.h"
#include "settings/colorscheme.h"

#include <QColor>

namespace wm {

class BrandThemePreferences;

// The brand colours for one colour scheme and theme. A palette with the automatic theme asks
// the theme preferences at every colour read (the shared ones unless others are given), so it
// always shows the user's current choice. A palette with an explicit theme never touches them.
class BrandPalette {
public:
    BrandPalette(ColorScheme scheme, AppVisualTheme theme,
                 const BrandThemePreferences *preferences = nullptr);

    ColorScheme scheme() const { return m_scheme; }
    AppVisualTheme theme() const { return m_theme; }
    void setTheme(AppVisualTheme theme) { m_theme = theme; }

    QColor background() const;
    QColor surface() const;
    QColor accent() const;
    QColor accentWash() const; // accent at 0.09 (light) / 0.17 (dark)
    QColor accentTint() const; // accent at 0.14 (light) / 0.23 (dark)
    QColor ink() const;
    QColor onAccent() const;

private:
    AppVisualTheme resolvedTheme() const;
    QColor pick(const int (&table)[3][2][3]) const;

    ColorScheme m_scheme;
    AppVisualTheme m_theme;
    const BrandThemePreferences *m_preferences;
};

} // namespace wm
