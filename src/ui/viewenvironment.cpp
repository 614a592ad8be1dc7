/*
 * Stores the colour scheme and the wishes to reduce transparency and motion as dynamic properties
 * on a window root. Any widget gets its answer by walking up to the nearest widget that set the
 * property. The setters write the property and schedule a repaint of the root and all its
 * descendants, because painting code reads these values again on each paint. The file also derives
 * colours: fixed label and warning colours per scheme, and a QPalette filled from the automatic
 * brand palette.
 */
#include "ui/viewenvironment.h"

#include "settings/brandthemepreferences.h"

#include <QWidget>

namespace wm::ViewEnvironment {

namespace {

const char *const kScheme = "wmColorScheme";
const char *const kReduceTransparency = "wmReduceTransparency";
const char *const kReduceMotion = "wmReduceMotion";

// Starts at the widget itself. parentWidget also leads from a dialog to its parent window, so a
// sheet that sets nothing takes its owner's values. Returns an invalid QVariant when no widget on
// the way sets the property.
QVariant inherited(const QWidget *widget, const char *name)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(name);
        if (value.isValid())
            return value;
    }
    return {};
}

void setAndRepaint(QWidget *root, const char *name, const QVariant &value)
{
    root->setProperty(name, value);
    root->update();
    // findChildren searches recursively, so every descendant repaints, not only direct children;
    // update only schedules the paint.
    for (QWidget *child : root->findChildren<QWidget *>())
        child->update();
}

} // namespace

ColorScheme colorScheme(const QWidget *widget)
{
    const QVariant value = inherited(widget, kScheme);
    // Any stored value other than "dark" reads as light.
    if (value.isValid())
        return value.toString() == QLatin1String("dark") ? ColorScheme::dark : ColorScheme::light;
    // Without a stored scheme the widget must not be null. QColor lightness runs 0–255: a #1e1e1e
    // window (lightness 30) counts as dark, and #f0f0f0 (240) as light.
    return widget->palette().color(QPalette::Window).lightness() < 128 ? ColorScheme::dark
                                                                       : ColorScheme::light;
}

void setColorScheme(QWidget *root, ColorScheme scheme)
{
    setAndRepaint(root, kScheme,
                  scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light"));
}

bool reduceTransparency(const QWidget *widget)
{
    // An unset property converts to false, so the wish is off unless some ancestor turns it on.
    return inherited(widget, kReduceTransparency).toBool();
}

void setReduceTransparency(QWidget *root, bool on)
{
    setAndRepaint(root, kReduceTransparency, on);
}

bool reduceMotion(const QWidget *widget)
{
    return inherited(widget, kReduceMotion).toBool();
}

void setReduceMotion(QWidget *root, bool on)
{
    setAndRepaint(root, kReduceMotion, on);
}

BrandPalette palette(const QWidget *widget, const BrandThemePreferences *preferences)
{
    // Always uses the automatic visual theme, whatever `preferences` holds otherwise.
    return BrandPalette(colorScheme(widget), AppVisualTheme::automatic, preferences);
}

QColor primaryLabel(ColorScheme scheme)
{
    // White on dark and black on light, both partly transparent so they take on some of the
    // background.
    return scheme == ColorScheme::dark ? QColor(255, 255, 255, 217) : QColor(0, 0, 0, 217);
}

QColor secondaryLabel(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? QColor(255, 255, 255, 140) : QColor(0, 0, 0, 153);
}

QColor warning(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? QColor(255, 149, 0) : QColor(168, 72, 0);
}

QPalette widgetPalette(ColorScheme scheme, const BrandThemePreferences *preferences)
{
    const BrandPalette brand(scheme, AppVisualTheme::automatic, preferences);
    QPalette p;
    p.setColor(QPalette::Window, brand.background());
    p.setColor(QPalette::WindowText, brand.ink());
    p.setColor(QPalette::Base, brand.surface());
    // setColor without a group sets the role in every group. The Disabled colours below come after
    // these calls so that they are not overwritten.
    p.setColor(QPalette::AlternateBase, brand.background());
    p.setColor(QPalette::Text, brand.ink());
    p.setColor(QPalette::Button, brand.surface());
    p.setColor(QPalette::ButtonText, brand.ink());
    p.setColor(QPalette::Highlight, brand.accent());
    p.setColor(QPalette::HighlightedText, brand.onAccent());
    p.setColor(QPalette::Link, brand.accent());
    p.setColor(QPalette::ToolTipBase, brand.surface());
    p.setColor(QPalette::ToolTipText, brand.ink());
    p.setColor(QPalette::PlaceholderText, secondaryLabel(scheme));
    // Disabled text keeps the ink's hue at alpha 110 of 255, which lets the background show
    // through.
    const QColor ink = brand.ink();
    p.setColor(QPalette::Disabled, QPalette::WindowText,
               QColor(ink.red(), ink.green(), ink.blue(), 110));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(ink.red(), ink.green(), ink.blue(), 110));
    p.setColor(QPalette::Disabled, QPalette::ButtonText,
               QColor(ink.red(), ink.green(), ink.blue(), 110));
    return p;
}

void followTheme(QWidget *widget, const BrandThemePreferences *preferences)
{
    // Without explicit preferences the widget follows the shared instance.
    const BrandThemePreferences *prefs =
        preferences ? preferences : &BrandThemePreferences::shared();
    // With the widget as context, the connection ends when the widget is destroyed; each call adds
    // one more connection.
    QObject::connect(prefs, &BrandThemePreferences::resolvedThemeChanged, widget,
                     [widget] { widget->update(); });
}

} // namespace wm::ViewEnvironment
