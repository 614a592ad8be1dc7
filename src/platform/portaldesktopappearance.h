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
class PortalDesktopAppearance : public DesktopAppearance {
    Q_OBJECT
public:
    explicit PortalDesktopAppearance(QDBusConnection bus = QDBusConnection::sessionBus(),
                                     QObject *parent = nullptr);

    Preference preference() const override;

    static QString serviceName() { return QStringLiteral("org.freedesktop.portal.Desktop"); }
    static QString objectPath() { return QStringLiteral("/org/freedesktop/portal/desktop"); }
    static QString interfaceName() { return QStringLiteral("org.freedesktop.portal.Settings"); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    void read(const QString &method);
    void onReadFinished(QDBusPendingCallWatcher *watcher, const QString &method);
    void apply(const QVariant &value);
    Preference paletteFallback() const;

    QDBusConnection m_bus;
    std::optional<Preference> m_portalValue;
};

} // namespace wm
