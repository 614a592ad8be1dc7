/*
 * Keeps one hot-key binding per desktop action, loads the stored map once at construction, writes
 * the whole map back on every accepted update, and registers the enabled, valid bindings with the
 * backend. install() hooks the press callback and then calls registerAll(); update(),
 * resetToDefaults() and setRecording() change state and re-register only once installed.
 * registerAll() always unregisters first, so m_registrations holds only live references. The
 * messages come from two sources, what registration just found and m_refusals from rejected
 * updates, which are merged into m_issues. Presses come back through handleHotKey(), which hands
 * the action to the event loop.
 */
#include "desktop/globalshortcuts.h"

#include "core/localizedtext.h"
#include "platform/preferences.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

namespace wm {

namespace {

// The stored map, or nullopt when the value is not a JSON object of shortcut objects.
std::optional<QMap<QString, DesktopShortcut>> decodeBindings(const QByteArray &data)
{
    // All or nothing: one member that fromJson rejects discards the whole map. Member names are
    // not checked against action names.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    QMap<QString, DesktopShortcut> bindings;
    const QJsonObject object = document.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const std::optional<DesktopShortcut> shortcut = DesktopShortcut::fromJson(it.value());
        if (!shortcut)
            return std::nullopt;
        bindings.insert(it.key(), *shortcut);
    }
    return bindings;
}

} // namespace

GlobalShortcuts::GlobalShortcuts(std::shared_ptr<Preferences> preferences,
                                 std::unique_ptr<HotKeyBackend> backend, QObject *parent)
    : QObject(parent), m_preferences(std::move(preferences)), m_backend(std::move(backend))
{
    // A missing value and undecodable data both leave m_bindings empty, so every action has its
    // default. Bad data stays stored until the next update overwrites it or a reset removes it.
    const std::optional<QByteArray> stored =
        m_preferences->dataValue(QString::fromLatin1(preferenceKey));
    if (stored) {
        if (std::optional<QMap<QString, DesktopShortcut>> decoded = decodeBindings(*stored))
            m_bindings = std::move(*decoded);
    }
}

GlobalShortcuts::~GlobalShortcuts()
{
    // Releases every backend reference held in m_registrations while the backend member still
    // exists.
    unregisterAll();
}

QString GlobalShortcuts::invalidMessage()
{
    return tr8("请使用至少两个修饰键，并包含 ⌃ 或 ⌥，以保留系统编辑快捷键。");
}

QString GlobalShortcuts::conflictMessage()
{
    return tr8("这个快捷键已用于其他操作。");
}

QString GlobalShortcuts::refusedMessage()
{
    return tr8("快捷键被其他 App 占用，请换一个组合。");
}

QString GlobalShortcuts::unavailableMessage(DesktopAction action)
{
    // {{0}} is filled with the command line for this action's command name, which the user binds
    // in the desktop's own settings.
    return LocalizedText(QStringLiteral("这个桌面不向 App 提供全局快捷键。请在系统设置的键盘快捷键中绑定命令：{{0}}"),
                           {QStringLiteral("wrenmantle --action ") +
                            DesktopActions::commandName(action)})
        .resolved();
}

DesktopShortcut GlobalShortcuts::shortcut(DesktopAction action) const
{
    // Looked up by raw value. An action with no entry gets defaultFor() of its default key code,
    // so after resetToDefaults() every action resolves this way.
    const auto found = m_bindings.constFind(DesktopActions::rawValue(action));
    if (found != m_bindings.constEnd())
        return *found;
    return DesktopShortcut::defaultFor(DesktopActions::defaultKeyCode(action));
}

void GlobalShortcuts::install()
{
    // Installs the callback once. A failed install leaves m_installed false, so a later call tries
    // again and nothing is registered meanwhile.
    if (m_installed)
        return;
    // The backend keeps the callback. Through the QPointer, a press that arrives after this object
    // is gone returns false instead of reaching a dead object.
    const QPointer<GlobalShortcuts> self(this);
    m_installed = m_backend->install([self](HotKeyBackend::HotKeyID id) {
        return self ? self->handleHotKey(id) : false;
    });
    if (m_installed)
        registerAll();
}

void GlobalShortcuts::unregisterAll()
{
    for (quint64 reference : std::as_const(m_registrations))
        m_backend->unregisterHotKey(reference);
    m_registrations.clear();
}

void GlobalShortcuts::setIssues(QMap<QString, QString> issues)
{
    // Emits only on a real change, so a registerAll() that recomputes the same messages stays
    // silent.
    if (issues == m_issues)
        return;
    m_issues = std::move(issues);
    Q_EMIT issuesChanged();
}

void GlobalShortcuts::registerAll()
{
    unregisterAll();
    // While recording, nothing is registered and only the refusal messages show. The computed
    // messages return with the next registerAll().
    if (m_recording) {
        setIssues(m_refusals);
        return;
    }
    QMap<QString, QString> issues;
    const QList<DesktopAction> &actions = DesktopActions::allCases();
    // The backend id is position + 1, and handleHotKey() maps it back with id - 1. For example,
    // the third action registers as id 3 and comes back as index 2.
    for (int position = 0; position < actions.size(); ++position) {
        const QString raw = DesktopActions::rawValue(actions[position]);
        const DesktopShortcut binding = shortcut(actions[position]);
        // A disabled binding is neither registered nor given a message.
        if (!binding.enabled)
            continue;
        if (!binding.isValid()) {
            issues.insert(raw, invalidMessage());
            continue;
        }
        const quint64 reference = m_backend->registerHotKey(
            binding.key, binding.modifiers, {signature, quint32(position + 1)});
        // A reference of 0 means failure. If the backend offers hot keys at all, the combination
        // is taken; otherwise the desktop gives none, and the user is told which command to bind.
        if (reference != 0)
            m_registrations.insert(raw, reference);
        else
            issues.insert(raw, m_backend->offersHotKeys() ? refusedMessage()
                                                          : unavailableMessage(actions[position]));
    }
    // A refused update's message outlives the registration that follows it.
    for (auto it = m_refusals.constBegin(); it != m_refusals.constEnd(); ++it)
        issues.insert(it.key(), it.value());
    setIssues(std::move(issues));
}

void GlobalShortcuts::refuse(DesktopAction action, const QString &message)
{
    const QString raw = DesktopActions::rawValue(action);
    // Kept in m_refusals so the next registerAll() still shows it. Only this action's entry in the
    // current messages is replaced, and the binding stays as it was.
    m_refusals.insert(raw, message);
    QMap<QString, QString> issues = m_issues;
    issues.insert(raw, message);
    setIssues(std::move(issues));
}

void GlobalShortcuts::update(const DesktopShortcut &shortcut, DesktopAction action)
{
    // A disabled shortcut skips both checks, so any key and mask can be stored switched off.
    if (shortcut.enabled) {
        if (!shortcut.isValid()) {
            refuse(action, invalidMessage());
            return;
        }
        // Compares with each other action's effective shortcut, stored or default, if enabled, on
        // the key and the whole mask including extra bits. For example, giving one action the
        // default combination of another that has never been changed is refused.
        for (DesktopAction other : DesktopActions::allCases()) {
            if (other == action)
                continue;
            const DesktopShortcut taken = this->shortcut(other);
            if (taken.enabled && taken.key == shortcut.key &&
                taken.modifiers == shortcut.modifiers) {
                refuse(action, conflictMessage());
                return;
            }
        }
    }
    const QString raw = DesktopActions::rawValue(action);
    // An accepted update ends any earlier refusal for this action.
    m_refusals.remove(raw);
    m_bindings.insert(raw, shortcut);
    QJsonObject object;
    // The whole map is written each time, including members that name no action.
    for (auto it = m_bindings.constBegin(); it != m_bindings.constEnd(); ++it)
        object.insert(it.key(), it.value().toJson());
    m_preferences->setData(QString::fromLatin1(preferenceKey),
                           QJsonDocument(object).toJson(QJsonDocument::Compact));
    Q_EMIT bindingsChanged();
    // Installed, registerAll() recomputes every message. Not installed, nothing is registered, so
    // only this action's old message is dropped.
    if (m_installed) {
        registerAll();
    } else if (m_issues.contains(raw)) {
        QMap<QString, QString> issues = m_issues;
        issues.remove(raw);
        setIssues(std::move(issues));
    }
}

void GlobalShortcuts::resetToDefaults()
{
    // With the map empty, shortcut() returns the default for every action. The preference is
    // removed rather than written as an empty object.
    m_bindings.clear();
    m_refusals.clear();
    m_preferences->remove(QString::fromLatin1(preferenceKey));
    Q_EMIT bindingsChanged();
    if (m_installed)
        registerAll();
    else
        setIssues({});
}

void GlobalShortcuts::setRecording(bool recording)
{
    // Leaving recording while not installed registers nothing. Entering it keeps the current
    // messages until the next registerAll().
    m_recording = recording;
    if (recording)
        unregisterAll();
    else if (m_installed)
        registerAll();
}

bool GlobalShortcuts::handleHotKey(HotKeyBackend::HotKeyID id)
{
    if (id.signature != signature)
        return false;
    // Unsigned arithmetic: id 0 becomes 4294967295, which the index > 6 check turns away.
    const quint32 index = id.id - 1; // an id of 0 wraps round, out of range
    // Recording and m_invoke are checked when the timer fires, not at the press, so a recording
    // begun in between drops the press. With this as context, the call is dropped if the object is
    // destroyed first.
    QTimer::singleShot(0, this, [this, index] {
        if (index > 6 || m_recording || !m_invoke)
            return;
        m_invoke(DesktopActions::allCases()[int(index)]);
    });
    // True for every press under this signature, including ids that do nothing.
    return true;
}

} // namespace wm

#include "moc_globalshortcuts.cpp"
