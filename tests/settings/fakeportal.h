#pragma once

#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QHash>
#include <QObject>

namespace wm::test {

// The settings interface of a desktop portal. It serves the settings it was given, by namespace
// and key, and answers "not found" for any other, as a real portal does for a setting its desktop
// lacks. `readOne` false (FakePortalSettings itself) makes it an old portal that has only Read
// (value wrapped once more).
class FakePortalSettings : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // Serves only "org.freedesktop.appearance" / "color-scheme".
    explicit FakePortalSettings(uint colorScheme)
    {
        set(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
            colorScheme);
    }

    void set(const QString &nameSpace, const QString &key, const QVariant &value)
    {
        m_values.insert(nameSpace + u'\n' + key, value);
    }

    void change(const QString &nameSpace, const QString &key, const QVariant &value)
    {
        set(nameSpace, key, value);
        Q_EMIT SettingChanged(nameSpace, key, QDBusVariant(value));
    }

public Q_SLOTS:
    QDBusVariant Read(const QString &nameSpace, const QString &key)
    {
        return QDBusVariant(QVariant::fromValue(QDBusVariant(value(nameSpace, key))));
    }

Q_SIGNALS:
    void SettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

protected:
    QVariant value(const QString &nameSpace, const QString &key)
    {
        const auto found = m_values.constFind(nameSpace + u'\n' + key);
        if (found != m_values.constEnd())
            return *found;
        sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                       QStringLiteral("Requested setting not found"));
        return QVariant(0u);
    }

private:
    QHash<QString, QVariant> m_values;
};

class FakePortalSettingsV2 : public FakePortalSettings {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    using FakePortalSettings::FakePortalSettings;

public Q_SLOTS:
    QDBusVariant ReadOne(const QString &nameSpace, const QString &key)
    {
        return QDBusVariant(value(nameSpace, key));
    }
};

} // namespace wm::test
