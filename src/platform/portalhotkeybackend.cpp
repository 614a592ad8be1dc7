/*
 * Registers global hot keys with the desktop portal's GlobalShortcuts interface and reports each
 * press back as the HotKeyID it was registered with. registerHotKey and unregisterHotKey only edit
 * m_bindings and schedule a single bind for the next event-loop turn. When the set has changed,
 * bind closes the old session, creates a new one and binds every shortcut in it through two
 * chained portal requests. Presses arrive as Activated signals, which are accepted only for the
 * current session and only from the present owner of the portal's name; install must be called
 * before any press reaches the handler.
 */
#include "platform/portalhotkeybackend.h"

#include "platform/portalrequest.h"
#include "platform/uskeycodes.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QPointer>
#include <QTimer>

namespace wm {

namespace {

const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// One shortcut of a BindShortcuts call: its id and its properties.
struct PortalShortcut {
    // Sent as the id-and-properties pair the portal expects, marshalled as a D-Bus structure by
    // the operators below.
    QString id;
    QVariantMap properties;
};

// These operators let qDBusRegisterMetaType marshal a QList of shortcuts as the array of
// structures BindShortcuts takes.
QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

// The name of a key symbol as the portal's triggers write it (the XKB key name).
QString keyName(quint32 keysym)
{
    // Digits and lowercase letters use their own character: for example, keysym 'q' gives "q" and
    // 0xffc0 gives "F3". Anything matched neither here nor in the table gives an empty string,
    // which the callers treat as a key that cannot be bound.
    if (keysym == 0x20)
        return QStringLiteral("space");
    if ((keysym >= '0' && keysym <= '9') || (keysym >= 'a' && keysym <= 'z'))
        return QString(QChar(char16_t(keysym)));
    if (keysym >= 0xffbe && keysym <= 0xffc9) // F1 … F12
        return QStringLiteral("F%1").arg(keysym - 0xffbe + 1);
    static const QMap<quint32, QString> named{
        {0xff0d, QStringLiteral("Return")},    {0xff09, QStringLiteral("Tab")},
        {0xff08, QStringLiteral("BackSpace")}, {0xff1b, QStringLiteral("Escape")},
        {0xffff, QStringLiteral("Delete")},    {0xff50, QStringLiteral("Home")},
        {0xff57, QStringLiteral("End")},       {0xff55, QStringLiteral("Page_Up")},
        {0xff56, QStringLiteral("Page_Down")}, {0xff51, QStringLiteral("Left")},
        {0xff52, QStringLiteral("Up")},        {0xff53, QStringLiteral("Right")},
        {0xff54, QStringLiteral("Down")},      {0x2d, QStringLiteral("minus")},
        {0x3d, QStringLiteral("equal")},       {0x5b, QStringLiteral("bracketleft")},
        {0x5d, QStringLiteral("bracketright")}, {0x3b, QStringLiteral("semicolon")},
        {0x27, QStringLiteral("apostrophe")},  {0x2c, QStringLiteral("comma")},
        {0x2e, QStringLiteral("period")},      {0x2f, QStringLiteral("slash")},
        {0x5c, QStringLiteral("backslash")},   {0x60, QStringLiteral("grave")},
    };
    return named.value(keysym);
}

} // namespace

} // namespace wm

Q_DECLARE_METATYPE(wm::PortalShortcut)

namespace wm {

PortalHotKeyBackend::PortalHotKeyBackend(Describe describe, QObject *parent)
    : QObject(parent), m_describe(std::move(describe))
{
    // Both the struct and its list must be registered before a QList<PortalShortcut> can go into a
    // D-Bus message.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

PortalHotKeyBackend::~PortalHotKeyBackend()
{
    // Closing the session here stops its shortcuts from outliving the backend.
    closeSession();
}

bool PortalHotKeyBackend::offered()
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(platform::portalService), QString::fromLatin1(platform::portalPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << shortcutsInterface << QStringLiteral("version");
    // Blocks for up to three seconds on every call, since nothing is cached. Any reply, whatever
    // the version, counts as offered.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

QString PortalHotKeyBackend::trigger(quint32 keyCode, quint32 modifiers)
{
    // A key code with no portal name gives no trigger at all, whatever the modifiers.
    const QString key = keyName(UsKeyCodes::keysym(keyCode));
    if (key.isEmpty())
        return {};
    QStringList parts;
    // Modifier names come in a fixed order ahead of the key. For example, the 4096 and 512 bits
    // with the key a give "CTRL+SHIFT+a".
    if (modifiers & 4096)
        parts << QStringLiteral("CTRL");
    if (modifiers & 2048)
        parts << QStringLiteral("ALT");
    if (modifiers & 512)
        parts << QStringLiteral("SHIFT");
    if (modifiers & 256)
        parts << QStringLiteral("LOGO");
    parts << key;
    return parts.join(QLatin1Char('+'));
}

QString PortalHotKeyBackend::shortcutId(HotKeyID id)
{
    // The signature is written as eight zero-padded hex digits and the id in decimal. For example,
    // signature 0x1f with id 3 gives "hotkey-0000001f-3".
    return QStringLiteral("hotkey-%1-%2").arg(id.signature, 8, 16, QLatin1Char('0')).arg(id.id);
}

bool PortalHotKeyBackend::install(PressHandler handler)
{
    // An empty service name subscribes to Activated from any sender, which is why activated checks
    // the sender itself.
    m_handler = std::move(handler);
    // The slot takes the whole message and reads the arguments itself: subscribed by the
    // portal's name with typed parameters, the program's slot never saw the presses the portal
    // sent (Qt 6.4), though the same subscription works in a small test program.
    return QDBusConnection::sessionBus().connect(
        QString(), QString::fromLatin1(platform::portalPath), shortcutsInterface,
        QStringLiteral("Activated"), this, SLOT(activated(QDBusMessage)));
}

quint64 PortalHotKeyBackend::registerHotKey(quint32 keyCode, quint32 modifiers, HotKeyID id)
{
    // 0 tells the caller the key cannot be registered; nothing is stored or bound then.
    if (trigger(keyCode, modifiers).isEmpty())
        return 0;
    const quint64 reference = m_nextReference++;
    m_bindings.insert(reference, {keyCode, modifiers, id});
    // For example, three registrations in a row queue one bind, which then sends a single session
    // holding all three shortcuts.
    bindSoon();
    return reference;
}

void PortalHotKeyBackend::unregisterHotKey(quint64 reference)
{
    m_bindings.remove(reference);
    // Removing an unknown reference still schedules a bind, which returns early if the set is
    // unchanged.
    bindSoon();
}

void PortalHotKeyBackend::bindSoon()
{
    // Registrations come one by one: the set is bound once they are all in.
    if (m_bindQueued)
        return;
    m_bindQueued = true;
    // The zero-delay timer fires once control returns to the event loop. The flag is cleared
    // first, so a registration made during bind queues another one.
    QTimer::singleShot(0, this, [this] {
        m_bindQueued = false;
        bind();
    });
}

void PortalHotKeyBackend::bind()
{
    // The map goes from shortcut id to trigger, so two bindings with the same HotKeyID collapse
    // into one entry here.
    QMap<QString, QString> wanted;
    for (const Binding &binding : std::as_const(m_bindings))
        wanted.insert(shortcutId(binding.id), trigger(binding.keyCode, binding.modifiers));
    // While none is registered (a combination is being recorded) the session stays as it is:
    // presses of hot keys no longer registered are ignored.
    if (wanted.isEmpty() || (wanted == m_bound && !m_session.isEmpty()))
        return;
    // The callback compares its own set against m_bound, so an answer for a set that has been
    // replaced meanwhile is dropped.
    m_bound = wanted;
    closeSession();
    // A session's shortcuts are bound once: a changed set gets a new session.
    QDBusMessage create = platform::portalCall(shortcutsInterface, QStringLiteral("CreateSession"));
    QVariantMap options;
    // The token includes the next reference, which changes with each registration.
    options.insert(QStringLiteral("session_handle_token"),
                   QStringLiteral("wrenmantle%1").arg(m_nextReference));
    create << options;
    QList<PortalShortcut> shortcuts;
    for (const Binding &binding : std::as_const(m_bindings)) {
        QVariantMap properties;
        const QString description = m_describe ? m_describe(binding.id) : QString();
        properties.insert(QStringLiteral("description"),
                          description.isEmpty() ? shortcutId(binding.id) : description);
        properties.insert(QStringLiteral("preferred_trigger"),
                          trigger(binding.keyCode, binding.modifiers));
        shortcuts.append({shortcutId(binding.id), properties});
    }
    // The QPointer lets the callback detect that the backend was destroyed before the portal
    // answered.
    const QPointer<PortalHotKeyBackend> self(this);
    platform::PortalRequest::send(
        create, this, [self, shortcuts, wanted](uint response, const QVariantMap &results,
                                                const QString &error) {
            if (!self || wanted != self->m_bound)
                return;
            const QString session = results.value(QStringLiteral("session_handle")).toString();
            // After a refusal m_bound is cleared, so the next bind tries again, even for the same
            // set.
            if (response != 0 || session.isEmpty()) {
                qWarning("wrenmantle: no global shortcuts session: %s",
                         qPrintable(error.isEmpty() ? QStringLiteral("refused") : error));
                self->m_bound.clear();
                return;
            }
            // The session is recorded before BindShortcuts is answered, so presses for it are
            // accepted and a later bind will close it.
            self->m_session = session;
            QDBusMessage call =
                platform::portalCall(shortcutsInterface, QStringLiteral("BindShortcuts"));
            // The empty string is the parent window, followed by an empty options map.
            call << QVariant::fromValue(QDBusObjectPath(session))
                 << QVariant::fromValue(shortcuts) << QString() << QVariantMap();
            platform::PortalRequest::send(call, self, [](uint response, const QVariantMap &,
                                                         const QString &error) {
                if (response != 0)
                    qWarning("wrenmantle: global shortcuts not bound: %s",
                             qPrintable(error.isEmpty() ? QStringLiteral("refused") : error));
            });
        });
}

void PortalHotKeyBackend::closeSession()
{
    if (m_session.isEmpty())
        return;
    // Close is sent without waiting for a reply; clearing m_session makes presses from the closed
    // session stop matching.
    QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
        QString::fromLatin1(platform::portalService), m_session,
        QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")));
    m_session.clear();
}

void PortalHotKeyBackend::activated(const QDBusMessage &message)
{
    // Activated(o session_handle, s shortcut_id, t timestamp, a{sv} options)
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2 || !m_handler)
        return;
    const QString session = arguments[0].value<QDBusObjectPath>().path();
    const QString shortcut = arguments[1].toString();
    // A press from an older or foreign session is ignored.
    if (session.isEmpty() || session != m_session)
        return;
    // Only the portal presses: the sender must own the portal's name now.
    const QDBusReply<QString> owner = QDBusConnection::sessionBus().interface()->serviceOwner(
        QString::fromLatin1(platform::portalService));
    // A failed owner lookup also rejects the press.
    if (!owner.isValid() || owner.value() != message.service())
        return;
    // The first binding whose id matches wins, and the handler gets the registered HotKeyID rather
    // than the portal's shortcut string.
    for (const Binding &binding : std::as_const(m_bindings)) {
        if (shortcutId(binding.id) == shortcut) {
            m_handler(binding.id);
            return;
        }
    }
}

} // namespace wm

#include "moc_portalhotkeybackend.cpp"
