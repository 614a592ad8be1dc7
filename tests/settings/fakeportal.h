#pragma once

#include <QDBusVariant>
#include <QObject>

namespace wm::test {

// The settings interface of a desktop portal, serving one "color-scheme" value.
// `readOne` false makes it an old portal that has only Read (value wrapped once more).
class FakePortalSettings : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    explicit FakePortalSettings(uint colorScheme) : m_colorScheme(colorScheme) {}

    void change(const QString &nameSpace, const QString &key, uint value)
    {
        if (key == QLatin1String("color-scheme"))
            m_colorScheme = value;
        Q_EMIT SettingChanged(nameSpace, key, QDBusVariant(value));
    }

public Q_SLOTS:
    QDBusVariant Read(const QString &, const QString &)
    {
        return QDBusVariant(QVariant::fromValue(QDBusVariant(m_colorScheme)));
    }

Q_SIGNALS:
    void SettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

protected:
    uint m_colorScheme;
};

class FakePortalSettingsV2 : public FakePortalSettings {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    using FakePortalSettings::FakePortalSettings;

public Q_SLOTS:
    QDBusVariant ReadOne(const QString &, const QString &) { return QDBusVariant(m_colorScheme); }
};

} // namespace wm::test
