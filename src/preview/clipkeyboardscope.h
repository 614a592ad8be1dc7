#pragma once

#include "preview/clipkeyboardcommand.h"

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace wm {

// The keyboard of a clip list: watches the application's key presses and mouse clicks and
// turns keys into commands for its owner while it is active. A click inside `area` makes it
// active, a click elsewhere in the same window inactive; where lists take the keyboard focus, so
// does the focus taken by Tab (see setFocusEntry). Keys count only in `area`'s window
// while that window is the active one, never while a text field or text view has the focus,
// and are consumed only when the owner's handler answers true. Lives as long as `area`.
class ClipKeyboardScope : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<bool(ClipKeyboardCommand)>;

    ClipKeyboardScope(QWidget *area, bool initiallyActive, Handler command);
    ~ClipKeyboardScope() override;

    bool isActive() const { return m_active; }
    void setCommand(Handler command) { m_command = std::move(command); }
    // The widget (the list) whose taking the focus by Tab or Backtab makes the scope active, as a
    // click inside does; the focus taken so by any other widget of the window makes it inactive,
    // so a control reached by Tab keeps its own keys (Space on a button).
    void setFocusEntry(QWidget *entry) { m_entry = entry; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_area;
    QPointer<QWidget> m_entry;
    bool m_active;
    Handler m_command;
};

} // namespace wm
