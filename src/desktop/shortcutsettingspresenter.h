#pragma once

#include "desktop/desktopaction.h"
#include "desktop/desktopshortcut.h"

#include <QObject>
#include <optional>

namespace wm {

class GlobalShortcuts;

// The state of the shortcut settings sheet over the shared hot keys: which action is being
// recorded, and what each row shows. It stores nothing itself. Every change of the recorded
// action suspends or resumes the hot keys; closing the sheet resumes them.
class ShortcutSettingsPresenter : public QObject {
    Q_OBJECT
public:
    struct Row {
        DesktopAction action;
        QString symbolName;
        QString title;
        QString combination; // what the user reads ("Ctrl+Alt+Space")
        bool enabled = true;
        bool recording = false;
        QString issue; // empty when there is none
    };

    explicit ShortcutSettingsPresenter(GlobalShortcuts &shortcuts, QObject *parent = nullptr);

    QList<Row> rows() const;
    std::optional<DesktopAction> recording() const { return m_recording; }

    // The combination button of a row: records that action (moving a recording in progress).
    void startRecording(DesktopAction action);
    // What the recorder of the recorded row took: a shortcut, or nullopt when cancelled.
    void record(std::optional<DesktopShortcut> shortcut);
    void setEnabled(DesktopAction action, bool enabled);
    // "恢复默认": ends the recording, then brings back every default.
    void resetToDefaults();
    // The sheet went away.
    void close();

Q_SIGNALS:
    void changed();

private:
    void setRecording(std::optional<DesktopAction> action);

    GlobalShortcuts &m_shortcuts;
    std::optional<DesktopAction> m_recording;
};

} // namespace wm
