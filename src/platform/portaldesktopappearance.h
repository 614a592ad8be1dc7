#pragma once

#include "platform/desktopappearance.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <optional>

class QDBusPendingCallWatcher;

namespace wm {

// Reads "org.freedesktop.appearance" / "color-scheme" from the XDG desktop portal
// (org.freedesktop.portal.Settings) and follows its SettingChanged signal. The first read is
// asynchronous; until the portal answers, or when no portal answers at all, or when it reports
// "no preference", the application palette decides (a dark window colour means dark).
//
// The accessibility wishes come from the same portal: "contrast" (1 = higher contrast) and
// GNOME's "high-contrast" ask for opaque surfaces; "reduced-motion" (1 = reduced) and GNOME's
// "enable-animations" switched off ask for less motion. A setting the portal does not have
// counts as not asked for.
class PortalDesktopAppearance : public DesktopAppearance {
    Q_OBJECT
public:
    explicit PortalDesktopAppearance(QDBusConnection bus = QDBusConnection::sessionBus(),
                                     QObject *parent = nullptr);

    Preference preference() const override;
    bool reduceTransparency() const override;
    bool reduceMotion() const override;

    static QString serviceName() { return QStringLiteral("org.freedesktop.portal.Desktop"); }
    static QString objectPath() { return QStringLiteral("/org/freedesktop/portal/desktop"); }
    static QString interfaceName() { return QStringLiteral("org.freedesktop.portal.Settings"); }

    // One setting the reader follows (defined with the reader).
    struct Setting;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    void read(const QString &method, const Setting &setting);
    void onReadFinished(QDBusPendingCallWatcher *watcher, const QString &method,
                        const Setting &setting);
    void apply(const Setting &setting, const QVariant &value);
    Preference paletteFallback() const;

    QDBusConnection m_bus;
    std::optional<Preference> m_portalValue;
    // Each accessibility setting as last read; absent until the portal has it.
    std::optional<bool> m_higherContrast;
    std::optional<bool> m_gnomeHighContrast;
    std::optional<bool> m_reducedMotion;
    std::optional<bool> m_gnomeAnimations;
};

} // namespace wm
