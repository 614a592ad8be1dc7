#pragma once

#include "desktop/historysearchpullgesture.h"

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace wm {

// Reveals a history list's hidden search: Ctrl+F (Ctrl alone; consumed, before any shortcut)
// runs `onFind`, and a pull down while the list in `area` is at its top runs `onReveal`. Only
// in `area`'s window, while `area` is shown and neither a sheet nor a modal window is open.
// Wheel events always go on to the list. Lives as long as `area`.
class HistorySearchRevealScope : public QObject {
    Q_OBJECT
public:
    HistorySearchRevealScope(QWidget *area, std::function<void()> onReveal,
                             std::function<void()> onFind);
    ~HistorySearchRevealScope() override;

    const HistorySearchPullGesture &pullGesture() const { return m_pull; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool qualifies(QWidget *widget) const;
    void handleWheel(QWidget *widget, QEvent *event);

    QPointer<QWidget> m_area;
    std::function<void()> m_onReveal;
    std::function<void()> m_onFind;
    HistorySearchPullGesture m_pull;
};

} // namespace wm
