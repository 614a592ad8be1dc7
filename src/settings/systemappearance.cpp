/*
 * Mirrors a `DesktopAppearance` as a colour scheme plus two accessibility flags, reading them once
 * at construction and again on every `refresh`. Refreshes come from the desktop's two change
 * signals and from the application becoming active, all queued onto the event loop. `refresh`
 * compares each new value with the stored one and emits `colorSchemeChanged` and
 * `accessibilityChanged` only for real changes. `shared` builds one instance over the
 * portal-backed desktop.
 */
#include "settings/systemappearance.h"

#include "platform/portaldesktopappearance.h"

#include <QGuiApplication>

namespace wm {

SystemAppearance::SystemAppearance(DesktopAppearance *desktop, QObject *parent)
    : QObject(parent), m_desktop(desktop), m_colorScheme(scheme(desktop->preference())),
      m_reduceTransparency(desktop->reduceTransparency()), m_reduceMotion(desktop->reduceMotion())
{
    // Both paths go through the event loop so a change reported from inside a repaint or from
    // the portal's reply is applied afterwards, on the main thread.
    connect(desktop, &DesktopAppearance::preferenceChanged, this, &SystemAppearance::refresh,
            Qt::QueuedConnection);
    // Desktop reports for either accessibility flag also go through the full `refresh`, which
    // compares both flags and the scheme.
    connect(desktop, &DesktopAppearance::accessibilityChanged, this,
            &SystemAppearance::refresh, Qt::QueuedConnection);
    // Skipped when the application object is not a GUI application, leaving only the desktop's own
    // signals as triggers.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(
            app, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                // Becoming active re-reads the desktop in case a change was reported while the
                // application was inactive.
                if (state == Qt::ApplicationActive)
                    refresh();
            },
            Qt::QueuedConnection);
    }
}

SystemAppearance &SystemAppearance::shared()
{
    static SystemAppearance *instance = [] {
        auto *desktop = new PortalDesktopAppearance();
        auto *appearance = new SystemAppearance(desktop);
        // Parenting the desktop to the appearance ties their lifetimes together, since the
        // appearance itself is never deleted.
        desktop->setParent(appearance);
        return appearance;
    }();
    return *instance;
}

ColorScheme SystemAppearance::scheme(DesktopAppearance::Preference preference)
{
    return preference == DesktopAppearance::Preference::preferDark ? ColorScheme::dark
                                                                   : ColorScheme::light;
}

ColorScheme SystemAppearance::colorScheme(const QString &preference) const
{
    if (preference == QLatin1String("light"))
        return ColorScheme::light;
    if (preference == QLatin1String("dark"))
        return ColorScheme::dark;
    return m_colorScheme;
}

void SystemAppearance::refresh()
{
    // The desktop is held through a `QPointer`, so once it is destroyed refreshes do nothing and
    // the last values stay.
    if (!m_desktop)
        return;
    const ColorScheme next = scheme(m_desktop->preference());
    const bool transparency = m_desktop->reduceTransparency();
    const bool motion = m_desktop->reduceMotion();
    // Compared before the stored flags are overwritten; one `accessibilityChanged` covers a change
    // in either flag or both.
    const bool accessibility = transparency != m_reduceTransparency || motion != m_reduceMotion;
    m_reduceTransparency = transparency;
    m_reduceMotion = motion;
    // The scheme signal is emitted before the accessibility signal when both change in one
    // refresh.
    if (next != m_colorScheme) {
        m_colorScheme = next;
        Q_EMIT colorSchemeChanged();
    }
    if (accessibility)
        Q_EMIT accessibilityChanged();
}

} // namespace wm

#include "moc_systemappearance.cpp"
