#pragma once

#include "desktop/desktopshortcut.h"

#include <QWidget>
#include <functional>
#include <optional>

namespace wm {

// The field that records the next key combination: "按下快捷键…" in a rounded field. It takes
// the keyboard one turn after it is shown, and takes combinations before menus and shortcuts.
// Escape (with any modifiers) hands over nullopt; a press without Ctrl, Alt or Super, of a bare
// modifier or of a key with no US key code beeps and keeps recording; anything else hands over
// the shortcut, unchecked (the hot keys' update refuses what is not usable).
class ShortcutRecorder : public QWidget {
    Q_OBJECT
public:
    using OnRecord = std::function<void(std::optional<DesktopShortcut>)>;

    explicit ShortcutRecorder(OnRecord onRecord, QWidget *parent = nullptr);

    void setOnRecord(OnRecord onRecord) { m_onRecord = std::move(onRecord); }
    // The system beep by default.
    void setBeep(std::function<void()> beep) { m_beep = std::move(beep); }

    QString text() const;
    QSize sizeHint() const override;

    // One key press, as the key events reach it.
    void record(const QKeyEvent &event);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    OnRecord m_onRecord;
    std::function<void()> m_beep;
};

} // namespace wm
