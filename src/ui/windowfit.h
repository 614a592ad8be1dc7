#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>

class QWidget;

namespace wm {

// Keeps our windows inside the screen they open on. `fitted` is the rule; WindowFitter applies
// it to every top-level window of the application the first time that window is shown, once
// more when the window manager's frame around it is first known, and leaves it alone after that
// (a size or place the user chooses later stays).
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
// popups) into its screen's available area, lowering a minimum size the area cannot hold.
//
// On its first show a window's frame is usually not known yet: the window manager puts it
// around the window once it is mapped. Until then the frame of a titled window is taken to be
// the one the window manager gave our other windows, or, before any, a title bar of the style's
// height with thin borders. A window nobody placed only gets its size fitted then: its owner (a
// dialog over its parent) or the window manager places it. A window placed by the program (a
// place restored from the last run) keeps that place as long as its client area lies inside
// the screen's area. Once the window manager's real frame is known, a window whose frame does
// not lie inside the area is fitted again with that frame; one that fits is not moved.
class WindowFitter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Fits `window` now (as on its first show).
    static void fit(QWidget *window);

    // Fits `window` with the frame the window manager put around it, when that frame is known
    // and `window` was shown but not fitted with it yet; returns whether it was.
    static bool settle(QWidget *window);

    // The largest client size `window` can take on the screen it is on (before it is shown: the
    // screen of the window it belongs to) with the frame around it, as above; an invalid size
    // when no screen is known.
    static QSize room(const QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace wm
