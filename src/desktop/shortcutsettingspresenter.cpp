/*
 * Presents GlobalShortcuts' bindings and issues as rows for the shortcut settings list and tracks
 * which action, if any, is recording a new key. Every change is reported through changed, either
 * forwarded from the two GlobalShortcuts signals or emitted after a change to the presenter's own
 * state. Recording begins with startRecording and ends with record, which receives either the
 * captured shortcut or nothing to cancel; close ends recording without storing anything.
 */
#include "desktop/shortcutsettingspresenter.h"

#include "desktop/globalshortcuts.h"

namespace wm {

ShortcutSettingsPresenter::ShortcutSettingsPresenter(GlobalShortcuts &shortcuts, QObject *parent)
    : QObject(parent), m_shortcuts(shortcuts)
{
    connect(&m_shortcuts, &GlobalShortcuts::bindingsChanged, this,
            &ShortcutSettingsPresenter::changed);
    connect(&m_shortcuts, &GlobalShortcuts::issuesChanged, this,
            &ShortcutSettingsPresenter::changed);
}

QList<ShortcutSettingsPresenter::Row> ShortcutSettingsPresenter::rows() const
{
    QList<Row> rows;
    for (DesktopAction action : DesktopActions::allCases()) {
        const DesktopShortcut shortcut = m_shortcuts.shortcut(action);
        Row row{action,
                DesktopActions::symbolName(action),
                DesktopActions::title(action),
                shortcut.linuxDisplayText(),
                shortcut.enabled,
                m_recording == action,
                m_shortcuts.issues().value(DesktopActions::rawValue(action))};
        rows.append(row);
    }
    return rows;
}

void ShortcutSettingsPresenter::setRecording(std::optional<DesktopAction> action)
{
    // Re-selecting the current state neither toggles GlobalShortcuts again nor emits changed a
    // second time.
    if (action == m_recording)
        return;
    m_recording = action;
    m_shortcuts.setRecording(action.has_value());
    Q_EMIT changed();
}

void ShortcutSettingsPresenter::startRecording(DesktopAction action)
{
    setRecording(action);
}

void ShortcutSettingsPresenter::record(std::optional<DesktopShortcut> shortcut)
{
    if (!m_recording)
        return;
    // An empty shortcut cancels the recording and keeps the old binding.
    if (shortcut)
        m_shortcuts.update(*shortcut, *m_recording);
    setRecording(std::nullopt);
}

void ShortcutSettingsPresenter::setEnabled(DesktopAction action, bool enabled)
{
    DesktopShortcut shortcut = m_shortcuts.shortcut(action);
    shortcut.enabled = enabled;
    m_shortcuts.update(shortcut, action);
    Q_EMIT changed(); // a refused change puts the checkbox back
}

void ShortcutSettingsPresenter::resetToDefaults()
{
    // Recording is stopped before the reset, so no row stays marked as recording afterwards.
    setRecording(std::nullopt);
    m_shortcuts.resetToDefaults();
}

void ShortcutSettingsPresenter::close()
{
    const bool wasRecording = m_recording.has_value();
    m_recording.reset();
    // GlobalShortcuts is always told that recording has stopped, but changed is emitted only when
    // the presenter's state actually changed.
    m_shortcuts.setRecording(false);
    if (wasRecording)
        Q_EMIT changed();
}

} // namespace wm

#include "moc_shortcutsettingspresenter.cpp"
