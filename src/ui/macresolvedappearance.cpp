/*
 * Resolves the colour scheme of a root widget from the stored appearance preference and the
 * system's state, and pushes it into the root through ViewEnvironment, together with a palette
 * built from the brand theme. The constructor connects preference, system and theme changes to
 * apply() and accessibility changes to applyAccessibility(), then runs both once.
 * colorSchemeChanged is emitted only on the first apply or when the resolved scheme really
 * differs.
 */
#include "ui/macresolvedappearance.h"

#include "platform/preferences.h"
#include "settings/brandthemepreferences.h"
#include "settings/macsystemappearance.h"
#include "ui/viewenvironment.h"

#include <QWidget>

namespace wm {

// A null system or theme falls back to the shared instance; parenting to root ties this object's
// life to the root.
MacResolvedAppearance::MacResolvedAppearance(QWidget *root,
                                             std::shared_ptr<Preferences> preferences,
                                             MacSystemAppearance *system,
                                             const BrandThemePreferences *theme)
    : QObject(root), m_root(root), m_preferences(std::move(preferences)),
      m_system(system ? system : &MacSystemAppearance::shared()),
      m_theme(theme ? theme : &BrandThemePreferences::shared())
{
    // Only writes to the appearance key re-resolve the scheme; other preference changes are
    // ignored.
    connect(m_preferences.get(), &Preferences::valueChanged, this, [this](const QString &key) {
        if (key == MacSystemAppearance::preferenceKey())
            apply();
    });
    connect(m_system, &MacSystemAppearance::colorSchemeChanged, this,
            &MacResolvedAppearance::apply);
    connect(m_theme, &BrandThemePreferences::resolvedThemeChanged, this,
            &MacResolvedAppearance::apply);
    connect(m_system, &MacSystemAppearance::accessibilityChanged, this,
            &MacResolvedAppearance::applyAccessibility);
    applyAccessibility();
    apply();
}

void MacResolvedAppearance::applyAccessibility()
{
    if (!m_root)
        return;
    ViewEnvironment::setReduceTransparency(m_root, m_system->reduceTransparency());
    ViewEnvironment::setReduceMotion(m_root, m_system->reduceMotion());
}

void MacResolvedAppearance::apply()
{
    if (!m_root)
        return;
    // An unset preference is read as "system".
    const QString preference = m_preferences->stringValue(MacSystemAppearance::preferenceKey())
                                   .value_or(QStringLiteral("system"));
    const ColorScheme scheme = m_system->colorScheme(preference);
    ViewEnvironment::setColorScheme(m_root, scheme);
    // The palette is set on every call, because a theme change alters it without changing the
    // scheme.
    m_root->setPalette(ViewEnvironment::widgetPalette(scheme, m_theme));
    // The signal fires on the first call, even if the scheme matches the default member value, and
    // afterwards only on a real change.
    const bool changed = !m_applied || scheme != m_scheme;
    m_scheme = scheme;
    m_applied = true;
    if (changed)
        Q_EMIT colorSchemeChanged(scheme);
}

} // namespace wm
