#pragma once

#include "settings/colorscheme.h"

#include <QObject>
#include <QPointer>
#include <memory>

class QWidget;

namespace wm {

class BrandThemePreferences;
class SystemAppearance;
class Preferences;

// Applied to a window's root widget: resolves the stored "appearance" preference ("light",
// "dark", anything else follows the desktop) and imposes the scheme on everything inside —
// the inherited scheme every building block reads, and a widget palette in the brand colours —
// together with the desktop's wishes to reduce transparency and motion. Re-applies when the
// preference, the desktop's appearance or accessibility settings, or the colour theme changes.
class ResolvedAppearance : public QObject {
    Q_OBJECT
public:
    ResolvedAppearance(QWidget *root, std::shared_ptr<Preferences> preferences,
                          SystemAppearance *system = nullptr,
                          const BrandThemePreferences *theme = nullptr);
    ~ResolvedAppearance() override;

    ColorScheme colorScheme() const { return m_scheme; }

Q_SIGNALS:
    // After the root took a new scheme.
    void colorSchemeChanged(wm::ColorScheme scheme);

private:
    void apply();
    void applyAccessibility();

    QPointer<QWidget> m_root;
    std::shared_ptr<Preferences> m_preferences;
    SystemAppearance *m_system;
    const BrandThemePreferences *m_theme;
    ColorScheme m_scheme = ColorScheme::light;
    bool m_applied = false;
};

} // namespace wm
