#include "platform/portaldesktopappearance.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace wm {

namespace {

const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// The older Read method wraps the value in one more variant; some portals nest further.
QVariant unwrap(QVariant value)
{
    for (int depth = 0; depth < 4; ++depth) {
        if (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
            value = qvariant_cast<QDBusVariant>(value).variant();
        } else if (value.userType() == qMetaTypeId<QDBusArgument>()) {
            QDBusVariant inner;
            qvariant_cast<QDBusArgument>(value) >> inner;
            value = inner.variant();
        } else {
            break;
        }
    }
    return value;
}

} // namespace

PortalDesktopAppearance::PortalDesktopAppearance(QDBusConnection bus, QObject *parent)
    : DesktopAppearance(parent), m_bus(std::move(bus))
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
    if (!m_bus.isConnected())
        return;
    m_bus.connect(serviceName(), objectPath(), interfaceName(), QStringLiteral("SettingChanged"),
                  this, SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    read(QStringLiteral("ReadOne"));
}

DesktopAppearance::Preference PortalDesktopAppearance::preference() const
{
    if (m_portalValue && *m_portalValue != Preference::noPreference)
        return *m_portalValue;
    return paletteFallback();
}

void PortalDesktopAppearance::read(const QString &method)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(serviceName(), objectPath(), interfaceName(), method);
    message << kNamespace << kKey;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, method](QDBusPendingCallWatcher *w) { onReadFinished(w, method); });
}

void PortalDesktopAppearance::onReadFinished(QDBusPendingCallWatcher *watcher,
                                             const QString &method)
{
    watcher->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *watcher;
    if (reply.isError()) {
        // Portals before version 2 have only Read; anything else leaves the palette in charge.
        if (method == QLatin1String("ReadOne") && reply.error().type() == QDBusError::UnknownMethod)
            read(QStringLiteral("Read"));
        return;
    }
    apply(reply.value().variant());
}

void PortalDesktopAppearance::onSettingChanged(const QString &nameSpace, const QString &key,
                                               const QDBusVariant &value)
{
    if (nameSpace == kNamespace && key == kKey)
        apply(value.variant());
}

void PortalDesktopAppearance::apply(const QVariant &raw)
{
    bool ok = false;
    const uint number = unwrap(raw).toUInt(&ok);
    // Values beyond the three known ones are read as "no preference".
    const Preference value = !ok || number > 2 ? Preference::noPreference : Preference(number);
    m_portalValue = value;
    Q_EMIT preferenceChanged();
}

bool PortalDesktopAppearance::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance() &&
        event->type() == QEvent::ApplicationPaletteChange &&
        (!m_portalValue || *m_portalValue == Preference::noPreference))
        Q_EMIT preferenceChanged();
    return DesktopAppearance::eventFilter(watched, event);
}

DesktopAppearance::Preference PortalDesktopAppearance::paletteFallback() const
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return Preference::noPreference;
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightness() < 128 ? Preference::preferDark : Preference::preferLight;
}

} // namespace wm
