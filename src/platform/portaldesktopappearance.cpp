/*
 * Follows the desktop portal's Settings interface for the colour scheme and four accessibility
 * settings, caching each answer and emitting a change signal when it arrives. The constructor
 * subscribes to SettingChanged and sends one asynchronous ReadOne per followed setting.
 * onReadFinished retries with the older Read method when ReadOne is unknown, and every value,
 * whether read or signalled, goes through apply. While the portal gives no preference, the colour
 * scheme comes from the application palette, and an application-wide event filter re-emits
 * preferenceChanged when that palette changes.
 */
#include "platform/portaldesktopappearance.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <array>

namespace wm {

namespace {

const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kGnomeInterface = QStringLiteral("org.gnome.desktop.interface");
const QString kGnomeAccessibility = QStringLiteral("org.gnome.desktop.a11y.interface");

// The older Read method wraps the value in one more variant; some portals nest further.
QVariant unwrap(QVariant value)
{
    // Peels off at most four wrapping layers, each either a QDBusVariant or a QDBusArgument
    // holding one, and stops at the first value that is neither.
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

// One portal setting this reader follows.
struct PortalDesktopAppearance::Setting {
    // Selects how apply turns the raw value into state.
    enum class Kind { colorScheme, higherContrast, gnomeHighContrast, reducedMotion,
                      gnomeAnimations };
    Kind kind;
    QString nameSpace;
    QString key;
};

namespace {

using Setting = PortalDesktopAppearance::Setting;

// The five settings read at start and matched against each SettingChanged signal; a match needs
// both the namespace and the key.
const std::array<Setting, 5> &followedSettings()
{
    static const std::array<Setting, 5> settings{{
        {Setting::Kind::colorScheme, kAppearance, QStringLiteral("color-scheme")},
        {Setting::Kind::higherContrast, kAppearance, QStringLiteral("contrast")},
        {Setting::Kind::gnomeHighContrast, kGnomeAccessibility, QStringLiteral("high-contrast")},
        {Setting::Kind::reducedMotion, kAppearance, QStringLiteral("reduced-motion")},
        {Setting::Kind::gnomeAnimations, kGnomeInterface, QStringLiteral("enable-animations")},
    }};
    return settings;
}

// A portal enumeration: its number when it is one.
std::optional<uint> numberOf(const QVariant &value)
{
    // Any value QVariant can convert to an unsigned number counts; a failed conversion gives none.
    bool ok = false;
    const uint number = value.toUInt(&ok);
    return ok ? std::optional<uint>(number) : std::nullopt;
}

std::optional<bool> flagOf(const QVariant &value)
{
    // Only a real boolean counts: a number such as 1 gives none rather than true.
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

} // namespace

PortalDesktopAppearance::PortalDesktopAppearance(QDBusConnection bus, QObject *parent)
    : DesktopAppearance(parent), m_bus(std::move(bus))
{
    // The filter is installed before the bus check, so the palette fallback still follows palette
    // changes when there is no bus.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
    if (!m_bus.isConnected())
        return;
    // The change signal carries its value as a variant, and D-Bus hands a signal to a slot only
    // when every argument's type is known by name: in a process where nothing else made this one
    // known the connection would silently not be made.
    qRegisterMetaType<QDBusVariant>();
    // Subscribing before the reads go out means a change signalled while they are in flight is
    // still applied.
    m_bus.connect(serviceName(), objectPath(), interfaceName(), QStringLiteral("SettingChanged"),
                  this, SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    for (const Setting &setting : followedSettings())
        read(QStringLiteral("ReadOne"), setting);
}

DesktopAppearance::Preference PortalDesktopAppearance::preference() const
{
    // A portal answer wins unless it is noPreference. Until the read returns, and after a failed
    // read, m_portalValue is empty and the palette decides.
    if (m_portalValue && *m_portalValue != Preference::noPreference)
        return *m_portalValue;
    return paletteFallback();
}

bool PortalDesktopAppearance::reduceTransparency() const
{
    // Either contrast setting is enough on its own, and a setting never read counts as off.
    return m_higherContrast.value_or(false) || m_gnomeHighContrast.value_or(false);
}

bool PortalDesktopAppearance::reduceMotion() const
{
    // An unread gnomeAnimations counts as true, so it asks for less motion only when it was read
    // as false.
    return m_reducedMotion.value_or(false) || !m_gnomeAnimations.value_or(true);
}

void PortalDesktopAppearance::read(const QString &method, const Setting &setting)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(serviceName(), objectPath(), interfaceName(), method);
    message << setting.nameSpace << setting.key;
    // The watcher is parented to this object and released once finished. The lambda copies method
    // and setting so a retry can reuse them.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, method, setting](QDBusPendingCallWatcher *w) {
                onReadFinished(w, method, setting);
            });
}

void PortalDesktopAppearance::onReadFinished(QDBusPendingCallWatcher *watcher,
                                             const QString &method, const Setting &setting)
{
    // deleteLater rather than delete, since the watcher is still emitting finished while this
    // runs.
    watcher->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *watcher;
    // For example, a portal without ReadOne answers UnknownMethod, and the same setting is asked
    // again with Read, whose extra wrapping apply removes through unwrap.
    if (reply.isError()) {
        // Portals before version 2 have only Read; anything else (a setting this desktop does
        // not have) leaves the default in charge.
        if (method == QLatin1String("ReadOne") && reply.error().type() == QDBusError::UnknownMethod)
            read(QStringLiteral("Read"), setting);
        return;
    }
    // Only the outer QDBusVariant is removed here; apply unwraps any further layers.
    apply(setting, reply.value().variant());
}

void PortalDesktopAppearance::onSettingChanged(const QString &nameSpace, const QString &key,
                                               const QDBusVariant &value)
{
    for (const Setting &setting : followedSettings()) {
        // Signals for settings that are not followed are dropped.
        if (nameSpace == setting.nameSpace && key == setting.key)
            apply(setting, value.variant());
    }
}

void PortalDesktopAppearance::apply(const Setting &setting, const QVariant &raw)
{
    const QVariant value = unwrap(raw);
    switch (setting.kind) {
    case Setting::Kind::colorScheme: {
        // The number is cast straight to Preference, so the enum's first three values must line up
        // with the portal's 0 to 2. For example, 1 becomes Preference(1), while 7 or a non-number
        // becomes noPreference.
        const std::optional<uint> number = numberOf(value);
        // Values beyond the three known ones are read as "no preference".
        m_portalValue = !number || *number > 2 ? Preference::noPreference : Preference(*number);
        // Returning here means a colour-scheme change never emits accessibilityChanged.
        Q_EMIT preferenceChanged();
        return;
    }
    case Setting::Kind::higherContrast:
        // Only the value 1 means on; 0, 2 or a non-number all store false, so after any answer
        // this member holds a value.
        m_higherContrast = numberOf(value).value_or(0) == 1;
        break;
    case Setting::Kind::reducedMotion:
        m_reducedMotion = numberOf(value).value_or(0) == 1;
        break;
    case Setting::Kind::gnomeHighContrast:
        // A non-boolean answer resets the member to empty, which reduceTransparency and
        // reduceMotion read as their defaults.
        m_gnomeHighContrast = flagOf(value);
        break;
    case Setting::Kind::gnomeAnimations:
        m_gnomeAnimations = flagOf(value);
        break;
    }
    Q_EMIT accessibilityChanged();
}

bool PortalDesktopAppearance::eventFilter(QObject *watched, QEvent *event)
{
    // While the portal decides, a palette change cannot alter preference(), so the signal is sent
    // only when the palette is what decides.
    if (watched == QCoreApplication::instance() &&
        event->type() == QEvent::ApplicationPaletteChange &&
        (!m_portalValue || *m_portalValue == Preference::noPreference))
        Q_EMIT preferenceChanged();
    return DesktopAppearance::eventFilter(watched, event);
}

DesktopAppearance::Preference PortalDesktopAppearance::paletteFallback() const
{
    // Without a GUI application there is no palette to ask.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return Preference::noPreference;
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    // HSL lightness runs from 0 to 255. For example, a window colour of #303030 has lightness 48
    // and gives preferDark, while #f0f0f0 gives preferLight.
    return window.lightness() < 128 ? Preference::preferDark : Preference::preferLight;
}

} // namespace wm

#include "moc_portaldesktopappearance.cpp"

// The moc output of this folder's interface header(s) with no source of their own.
#include "moc_desktopappearance.cpp"
