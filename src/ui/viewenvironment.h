#pragma once

#include "settings/brandpalette.h"
#include "settings/colorscheme.h"

#include <QPalette>

class QWidget;

namespace wm {

class BrandThemePreferences;

// What a widget inherits from the window it sits in: the colour scheme set by the window root
// (see ResolvedAppearance) and the accessibility wishes to reduce transparency and motion.
// Each value is a property on the nearest ancestor that sets it.
namespace ViewEnvironment {

// The nearest ancestor's scheme; without one, the widget's palette decides (dark window
// colour means dark).
ColorScheme colorScheme(const QWidget *widget);
void setColorScheme(QWidget *root, ColorScheme scheme);

bool reduceTransparency(const QWidget *widget);
void setReduceTransparency(QWidget *root, bool on);

bool reduceMotion(const QWidget *widget);
void setReduceMotion(QWidget *root, bool on);

// The automatic brand palette in the widget's scheme.
BrandPalette palette(const QWidget *widget, const BrandThemePreferences *preferences = nullptr);

// A widget palette built from the brand colours, so plain widgets (labels, buttons, fields)
// match the screens around them.
QPalette widgetPalette(ColorScheme scheme, const BrandThemePreferences *preferences = nullptr);

// The platform's primary and secondary label colours for a scheme. Text in the secondary colour
// still reads at 4.5:1 on the page backgrounds and surfaces of every theme.
QColor primaryLabel(ColorScheme scheme);
QColor secondaryLabel(ColorScheme scheme);

// The orange of warnings and errors: the platform's orange in dark, a darker orange in light,
// where the platform's reads at only 2:1 on a light page. Text in it reads at 4.5:1 on the page
// backgrounds of every theme, also under a wash of itself.
QColor warning(ColorScheme scheme);

// Repaints `widget` whenever the resolved theme changes.
void followTheme(QWidget *widget, const BrandThemePreferences *preferences = nullptr);

} // namespace ViewEnvironment

} // namespace wm
