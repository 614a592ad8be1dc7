#pragma once

#include "platform/desktopappearance.h"
#include "settings/colorscheme.h"

#include <QObject>
#include <QPointer>

namespace wm {

// The desktop's current light or dark appearance as a colour scheme, and its wishes to reduce
// transparency and motion, each republished only when it actually changes. Refreshed when the desktop reports a change and whenever the application
// becomes active.
class SystemAppearance : public QObject {
    Q_OBJECT
public:
    explicit SystemAppearance(DesktopAppearance *desktop, QObject *parent = nullptr);

    // The instance over the desktop portal, created on first use and never released.
    static SystemAppearance &shared();

    // The user-defaults key of the appearance preference ("system", "light" or "dark").
    static QString preferenceKey() { return QStringLiteral("appearance"); }

    // Dark only for an explicit dark preference; everything else counts as light.
    static ColorScheme scheme(DesktopAppearance::Preference preference);

    ColorScheme colorScheme() const { return m_colorScheme; }

    // "light" and "dark" (exact text) win; any other text follows the current system scheme.
    ColorScheme colorScheme(const QString &preference) const;

    bool reduceTransparency() const { return m_reduceTransparency; }
    bool reduceMotion() const { return m_reduceMotion; }

    void refresh();

Q_SIGNALS:
    void colorSchemeChanged();
    void accessibilityChanged();

private:
    QPointer<DesktopAppearance> m_desktop;
    ColorScheme m_colorScheme;
    bool m_reduceTransparency = false;
    bool m_reduceMotion = false;
};

} // namespace wm
