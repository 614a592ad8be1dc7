#include "ui/resolvedappearance.h"

#include "platform/preferences.h"
#include "settings/brandthemepreferences.h"
#include "settings/systemappearance.h"
#include "ui/viewenvironment.h"

#include <QPixmapCache>
#include <QWidget>

namespace wm {

ResolvedAppearance::ResolvedAppearance(QWidget *root,
                                             std::shared_ptr<Preferences> preferences,
                                             SystemAppearance *system,
                                             const BrandThemePreferences *theme)
    : QObject(root), m_root(root), m_preferences(std::move(preferences)),
      m_system(system ? system : &SystemAppearance::shared()),
      m_theme(theme ? theme : &BrandThemePreferences::shared())
{
    connect(m_preferences.get(), &Preferences::valueChanged, this, [this](const QString &key) {
        if (key == SystemAppearance::preferenceKey())
            apply();
    });
    connect(m_system, &SystemAppearance::colorSchemeChanged, this,
            &ResolvedAppearance::apply);
    connect(m_theme, &BrandThemePreferences::resolvedThemeChanged, this,
            &ResolvedAppearance::apply);
    connect(m_system, &SystemAppearance::accessibilityChanged, this,
            &ResolvedAppearance::applyAccessibility);
    applyAccessibility();
    apply();
}

ResolvedAppearance::~ResolvedAppearance()
{
    // The style keeps what it drew for the root's buttons and frames in Qt's pixmap cache, under
    // the palette given here, which is the root's alone: no later window finds those pieces. A
    // window made anew at each showing (the quick shelf, a Settings sheet) would leave its own
    // there every time, up to the cache's limit of 10 MB. They go with the window; the windows
    // that stay draw theirs again.
    QPixmapCache::clear();
}

void ResolvedAppearance::applyAccessibility()
{
    if (!m_root)
        return;
    ViewEnvironment::setReduceTransparency(m_root, m_system->reduceTransparency());
    ViewEnvironment::setReduceMotion(m_root, m_system->reduceMotion());
}

void ResolvedAppearance::apply()
{
    if (!m_root)
        return;
    const QString preference = m_preferences->stringValue(SystemAppearance::preferenceKey())
                                   .value_or(QStringLiteral("system"));
    const ColorScheme scheme = m_system->colorScheme(preference);
    ViewEnvironment::setColorScheme(m_root, scheme);
    m_root->setPalette(ViewEnvironment::widgetPalette(scheme, m_theme));
    const bool changed = !m_applied || scheme != m_scheme;
    m_scheme = scheme;
    m_applied = true;
    if (changed)
        Q_EMIT colorSchemeChanged(scheme);
}

} // namespace wm

#include "moc_resolvedappearance.cpp"
