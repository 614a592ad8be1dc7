#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace wm {

// Ctrl+C, Ctrl+S and Ctrl+Z for the editor, through an application event filter. A key counts
// only while the editor's window is the active one, the key goes to that window and no text
// field or text view has the focus; exactly Ctrl must be held (with Shift, Alt or Super it
// passes on), and the letter is compared whatever Caps Lock does. A matching key is consumed
// even without a handler. Lives as long as `scope` (its parent).
class ScreenshotKeyboardScope : public QObject {
    Q_OBJECT
public:
    explicit ScreenshotKeyboardScope(QWidget *scope);
    ~ScreenshotKeyboardScope() override;

    std::function<void()> copy;
    std::function<void()> save;
    std::function<void()> undo;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_scope;
};

} // namespace wm
