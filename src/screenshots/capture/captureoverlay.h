#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QWidget>
#include <optional>

namespace wm {

// The capture program's full-screen overlay over a frozen picture of the screen. In region
// mode the user drags a rubber band; in window mode the top-level window under the pointer
// (with its frame) is highlighted and a click takes it. Escape or a right click cancels.
class CaptureOverlay : public QWidget {
    Q_OBJECT
public:
    enum class Mode { region, window };

    // `frozen` is the screen's picture (device pixels, its device pixel ratio set);
    // `windows` the top-level window frames in this overlay's coordinates, bottom to top.
    CaptureOverlay(Mode mode, QImage frozen, QList<QRect> windows, QWidget *parent = nullptr);

    Mode mode() const { return m_mode; }
    // The rubber band or the highlighted window, in overlay coordinates.
    std::optional<QRect> selection() const { return m_selection; }
    void setSelection(std::optional<QRect> selection);
    // The topmost window frame holding `point`, clipped to the screen.
    std::optional<QRect> windowAt(const QPoint &point) const;
    // The part of the frozen picture under `area` (overlay coordinates), in device pixels.
    QImage crop(const QRect &area) const;

Q_SIGNALS:
    void chosen(const QRect &area);
    void cancelled();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    Mode m_mode;
    QImage m_frozen;
    QList<QRect> m_windows;
    std::optional<QRect> m_selection;
    std::optional<QPoint> m_dragStart;
};

// Shows `window`, which bypasses the window manager, with the keyboard: the keyboard is grabbed
// before the window maps and moves to it once it shows, so a key pressed as soon as it shows
// comes to it, never to the window that had the keyboard before. The X server is never held:
// showing may wait on other programs. When the keyboard cannot be had (another program holds
// it; no X) the window shows all the same.
void x11ShowHoldingKeyboard(QWidget &window);

// The frames of the viewable top-level windows on the X display (the window manager's frames
// where it reparents), bottom to top, in root coordinates. Override-redirect windows (menus,
// tooltips) are left out. Empty without X.
QList<QRect> x11TopLevelFrames();

} // namespace wm
