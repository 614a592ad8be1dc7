#pragma once

#include "desktop/desktopaction.h"
#include "desktop/desktopshortcut.h"
#include "platform/hotkeybackend.h"

#include <QMap>
#include <QObject>
#include <functional>
#include <memory>

namespace wm {

class Preferences;

// The hot keys of the seven desktop actions: the bindings changed since the last reset, stored
// as JSON data under "wrenmantle.desktopShortcuts.v1", registered with the hot-key backend under
// the signature 'WRMT' and the ids 1 to 7, and a message per action that cannot have its hot key.
// A press runs `invoke` one turn of the event loop later, unless a combination is being
// recorded then. Main thread only.
class GlobalShortcuts : public QObject {
    Q_OBJECT
public:
    static constexpr quint32 signature = 0x57524D54; // 'WRMT'
    static constexpr const char *preferenceKey = "wrenmantle.desktopShortcuts.v1";

    GlobalShortcuts(std::shared_ptr<Preferences> preferences,
                    std::unique_ptr<HotKeyBackend> backend, QObject *parent = nullptr);
    ~GlobalShortcuts() override;

    // Action raw value → binding; an action without an entry has its default. Members that name
    // no action are kept and written back.
    const QMap<QString, DesktopShortcut> &bindings() const { return m_bindings; }
    // Action raw value → the sentence shown under its row.
    const QMap<QString, QString> &issues() const { return m_issues; }
    bool isRecording() const { return m_recording; }
    bool isInstalled() const { return m_installed; }

    void setInvoke(std::function<void(DesktopAction)> invoke) { m_invoke = std::move(invoke); }

    DesktopShortcut shortcut(DesktopAction action) const;
    // Installs the press handler once, then registers.
    void install();
    // Registers every hot key again and recomputes the messages.
    void registerAll();
    // Validates, stores and re-registers; a refusal sets the action's message and changes
    // nothing else. The message of a refusal stays until that action is updated or reset.
    void update(const DesktopShortcut &shortcut, DesktopAction action);
    void resetToDefaults();
    // True unregisters every hot key until it is set back to false.
    void setRecording(bool recording);

    // A press of a registered hot key, as the backend reports it; false when the signature is
    // another application's. Ids 0 and above 7 are taken and do nothing.
    bool handleHotKey(HotKeyBackend::HotKeyID id);

    static QString invalidMessage();
    static QString conflictMessage();
    static QString refusedMessage();
    // Where the desktop gives programs no hot keys: the command to bind in its own settings.
    static QString unavailableMessage(DesktopAction action);

Q_SIGNALS:
    void bindingsChanged();
    void issuesChanged();

private:
    void setIssues(QMap<QString, QString> issues);
    void unregisterAll();
    void refuse(DesktopAction action, const QString &message);

    std::shared_ptr<Preferences> m_preferences;
    std::unique_ptr<HotKeyBackend> m_backend;
    QMap<QString, DesktopShortcut> m_bindings;
    QMap<QString, QString> m_issues;
    // Refused updates, kept across registrations until the action changes again.
    QMap<QString, QString> m_refusals;
    std::function<void(DesktopAction)> m_invoke;
    QMap<QString, quint64> m_registrations;
    bool m_installed = false;
    bool m_recording = false;
};

} // namespace wm
