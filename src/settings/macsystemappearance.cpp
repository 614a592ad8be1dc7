/*
 * Tracks the desktop's light or dark preference as a ColorScheme and emits colorSchemeChanged only
 * when it flips. It rereads the preference when the desktop reports a change and each time the
 * application becomes active, both through queued calls. colorScheme() lets an explicit "light" or
 * "dark" setting override the tracked value.
 */
#include "settings/macsystemappearance.h"

#include "platform/portaldesktopappearance.h"

#include <QGuiApplication>

namespace wm {

MacSystemAppearance::MacSystemAppearance(DesktopAppearance *desktop, QObject *parent)
    : QObject(parent), m_desktop(desktop), m_colorScheme(scheme(desktop->preference()))
{
    // Both paths go through the event loop so a change reported from inside a repaint or from
    // the portal's reply is applied afterwards, on the main thread.
    connect(desktop, &DesktopAppearance::preferenceChanged, this, &MacSystemAppearance::refresh,
            Qt::QueuedConnection);
    // Without a QGuiApplication only the desktop's own signal triggers a reread.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(
            app, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    refresh();
            },
            Qt::QueuedConnection);
    }
}

MacSystemAppearance &MacSystemAppearance::shared()
{
    // The desktop object becomes a child of the appearance, so it is destroyed with it. The
    // instance itself is never deleted.
    static MacSystemAppearance *instance = [] {
        auto *desktop = new PortalDesktopAppearance();
        auto *appearance = new MacSystemAppearance(desktop);
        desktop->setParent(appearance);
        return appearance;
    }();
    return *instance;
}

ColorScheme MacSystemAppearance::scheme(DesktopAppearance::Preference preference)
{
    // Any preference other than preferDark, including having no preference at all, gives light.
    return preference == DesktopAppearance::Preference::preferDark ? ColorScheme::dark
                                                                   : ColorScheme::light;
}

ColorScheme MacSystemAppearance::colorScheme(const QString &preference) const
{
    if (preference == QLatin1String("light"))
        return ColorScheme::light;
    if (preference == QLatin1String("dark"))
        return ColorScheme::dark;
    // "system", empty or any other text falls back to the tracked desktop scheme.
    return m_colorScheme;
}

void MacSystemAppearance::refresh()
{
    if (!m_desktop)
        return;
    const ColorScheme next = scheme(m_desktop->preference());
    // An unchanged scheme emits nothing, so repeated activations of the application cause no
    // redraws.
    if (next == m_colorScheme)
        return;
    m_colorScheme = next;
    Q_EMIT colorSchemeChanged();
}

} // namespace wm
