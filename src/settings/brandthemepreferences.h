#pragma once

#include "settings/applogostyle.h"
#include "settings/appvisualtheme.h"

#include <QObject>
#include <memory>

namespace wm {

class Preferences;

// The chosen colour theme and an in-memory mirror of the chosen icon style. Both are read from
// the user defaults once, at construction; only the theme is ever written back (on every
// assignment). Views redraw on the change signals: `resolvedThemeChanged` fires when the theme
// changes, and when the icon style changes while the theme is automatic.
class BrandThemePreferences : public QObject {
    Q_OBJECT
public:
    explicit BrandThemePreferences(std::shared_ptr<Preferences> preferences,
                                   QObject *parent = nullptr);

    // The process-wide instance over the user's own settings, created on first use and kept
    // for the life of the process.
    static BrandThemePreferences &shared();

    AppVisualTheme theme() const { return m_theme; }
    // Stores the theme; an equal value notifies nobody but is still written to the defaults.
    void setTheme(AppVisualTheme theme);

    AppLogoStyle logoStyle() const { return m_logoStyle; }
    // Mirror only: never writes a user default. Equal values do nothing.
    void setLogoStyle(AppLogoStyle style);

    // Never `automatic`: the chosen theme, or the icon family's theme when the choice is
    // automatic (classic styles give classic, the others crystal; never aurora).
    AppVisualTheme resolvedTheme() const;

    void saveTheme();

Q_SIGNALS:
    void themeChanged();
    void logoStyleChanged();
    void resolvedThemeChanged();

private:
    std::shared_ptr<Preferences> m_preferences;
    AppVisualTheme m_theme = AppVisualTheme::automatic;
    AppLogoStyle m_logoStyle = AppLogoStyle::crystal;
};

} // namespace wm
