#pragma once

#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace wm {

class ShortcutRecorder;
class ShortcutSettingsPresenter;

// The shortcut settings sheet's content: the header with "完成", a row per desktop action
// (symbol, title, combination button or recorder, on/off box, orange message), the note on
// sending, and "恢复默认". Hiding it ends any recording.
class ShortcutSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit ShortcutSettingsView(ShortcutSettingsPresenter &presenter, QWidget *parent = nullptr);

    // The recorder of the recorded row (null when nothing is recorded).
    ShortcutRecorder *recorder() const { return m_recorder; }
    // Replaces the beep of every recorder made from now on (tests).
    void setBeep(std::function<void()> beep) { m_beep = std::move(beep); }

Q_SIGNALS:
    // "完成" was pressed: the sheet should close.
    void done();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void rebuildRows();

    ShortcutSettingsPresenter &m_presenter;
    QVBoxLayout *m_rows;
    ShortcutRecorder *m_recorder = nullptr;
    std::function<void()> m_beep;
};

} // namespace wm
