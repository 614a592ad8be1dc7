#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>

class QWidget;

namespace wm {

// Keeps our windows inside the screen they open on. `fitted` is the rule; WindowFitter applies
// it to every top-level window of the application the first time that window is shown, and
// leaves it alone after that (a size or place the user chooses later stays).
namespace WindowFit {

// The client rectangle for a window that asks for `requested` (its client area, without the
// frame) with the frame `frame` around it, in `available` (the screen's area for windows):
// the size shrinks until the window and its frame fit, never below `minimum` unless the area
// itself holds less (then the area wins), and the window moves so that all of it, title bar
// first, lies inside the area. An empty `available` leaves `requested` as it is.
QRect fitted(const QRect &requested, const QMargins &frame, const QSize &minimum,
             const QRect &available);

// The largest client size the area holds with the frame around it.
QSize room(const QMargins &frame, const QRect &available);

} // namespace WindowFit

// Installed on the application: fits each top-level window (not menus, tool tips or other
// popups) into its screen's available area when it is first shown, lowering a minimum size the
// area cannot hold. A window that was never moved only gets its size fitted: its owner (a dialog
// over its parent) or the window manager places it inside the screen. Before a window is mapped
// its frame is not known yet; a titled window is then assumed to have a title bar of the style's
// height and thin borders.
class WindowFitter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Fits `window` now (as on its first show).
    static void fit(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace wm
