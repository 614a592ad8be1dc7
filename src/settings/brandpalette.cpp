/*
 * Looks up brand colours in constant RGB tables indexed by theme and colour scheme. An automatic
 * palette resolves its theme again at every read, so it follows BrandThemePreferences without
 * being rebuilt. Wash and tint are the accent with reduced alpha, and ink and onAccent depend on
 * the scheme alone.
 */
#include "settings/brandpalette.h"

#include "settings/brandthemepreferences.h"

namespace wm {

namespace {

// [crystal, classic, aurora][light, dark][r, g, b]
const int kBackground[3][2][3] = {
    {{252, 253, 255}, {8, 15, 27}},
    {{255, 254, 252}, {16, 15, 14}},
    {{253, 251, 255}, {12, 12, 25}},
};
const int kSurface[3][2][3] = {
    {{237, 244, 253}, {20, 34, 53}},
    {{247, 243, 236}, {33, 30, 27}},
    {{244, 239, 252}, {26, 25, 48}},
};
const int kAccent[3][2][3] = {
    {{38, 93, 200}, {168, 203, 255}},
    {{139, 81, 38}, {239, 196, 154}},
    {{115, 72, 198}, {195, 172, 255}},
};

QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(opacity));
    return color;
}

} // namespace

BrandPalette::BrandPalette(ColorScheme scheme, AppVisualTheme theme,
                           const BrandThemePreferences *preferences)
    : m_scheme(scheme), m_theme(theme), m_preferences(preferences)
{}

AppVisualTheme BrandPalette::resolvedTheme() const
{
    if (m_theme != AppVisualTheme::automatic)
        return m_theme;
    // With no preferences given, the process-wide instance is used and is created on first use.
    const BrandThemePreferences &prefs =
        m_preferences ? *m_preferences : BrandThemePreferences::shared();
    return prefs.resolvedTheme();
}

QColor BrandPalette::pick(const int (&table)[3][2][3]) const
{
    // `resolvedTheme` of the preferences never yields automatic, so only crystal reaches the
    // default row here.
    int row = 0; // crystal, and any value without a row of its own
    switch (resolvedTheme()) {
    case AppVisualTheme::classic:
        row = 1;
        break;
    case AppVisualTheme::aurora:
        row = 2;
        break;
    default:
        break;
    }
    // For example, classic under dark reads row 1, column 1: kAccent gives (239, 196, 154).
    const int *rgb = table[row][m_scheme == ColorScheme::dark ? 1 : 0];
    return QColor(rgb[0], rgb[1], rgb[2]);
}

QColor BrandPalette::background() const
{
    return pick(kBackground);
}

QColor BrandPalette::surface() const
{
    return pick(kSurface);
}

QColor BrandPalette::accent() const
{
    return pick(kAccent);
}

QColor BrandPalette::accentWash() const
{
    // For example, the light crystal accent (38, 93, 200) comes back with alpha 0.09.
    return withOpacity(accent(), m_scheme == ColorScheme::dark ? 0.17 : 0.09);
}

QColor BrandPalette::accentTint() const
{
    return withOpacity(accent(), m_scheme == ColorScheme::dark ? 0.23 : 0.14);
}

QColor BrandPalette::ink() const
{
    // Ink ignores the theme: the same near-white or near-black text colour is used for every
    // theme.
    return m_scheme == ColorScheme::dark ? QColor(245, 247, 252) : QColor(20, 27, 42);
}

QColor BrandPalette::onAccent() const
{
    return m_scheme == ColorScheme::dark ? QColor(10, 18, 32) : QColor(Qt::white);
}

} // namespace wm
