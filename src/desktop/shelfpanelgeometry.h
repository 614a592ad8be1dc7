#pragma once

#include <QList>
#include <QRect>
#include <QRectF>
#include <QSizeF>

namespace wm {

class Preferences;

// The frame rules of the floating panels, in desktop coordinates with the origin at the lower
// left corner and y growing upwards (so a frame's top edge is y + height). `QRectF` carries the
// four numbers; its own top/bottom names do not apply. Frames convert to Qt's y-down screen
// coordinates only at the window, with `toScreen` and `fromScreen`.
namespace ShelfPanelGeometry {

inline constexpr const char *frameKey = "wrenmantle.quickShelf.frame.v1";
inline constexpr double margin = 12;

struct SizeLimits {
    QSizeF minimum;
    QSizeF maximum;
};

// Maximum 820 × 1000 within the visible frame less 24 (never below 1); minimum 320 × 340
// within the maximum.
SizeLimits sizeLimits(const QRectF &visible);
// 400 × 500, 18 from the right and top edges, clamped.
QRectF defaultFrame(const QRectF &visible);
// Within the size limits and 12 inside every edge; an unusable frame gives the default.
QRectF clamp(const QRectF &frame, const QRectF &visible);
// The stored frame on the screen it overlaps most (the earlier on ties), else on `fallback`;
// nothing usable stored gives the default on `fallback`.
QRectF restoredFrame(const Preferences &preferences, const QList<QRectF> &screens,
                     const QRectF &fallback);
// Stores [x, y, width, height] when all four are finite and the size is not empty.
void save(const QRectF &frame, Preferences &preferences);
// The shelf frame after dragging its grip by (dx, dy) from `from`, dy growing downwards: the
// top edge stays and the panel grows to the right and down.
QRectF resizedFrame(const QRectF &from, double dx, double dy, const QRectF &visible);

// The history strip on a screen: min(max(width − 48, 620), 1280) wide, 346 high, centred and
// 20 above the bottom of the visible frame.
QRectF historyStripFrame(const QRectF &visible);
inline constexpr double historyStripHeight = 346;
inline constexpr double historyCornerRadius = 22;
inline constexpr double shelfCornerRadius = 20;

// Between desktop frames and Qt's screen coordinates, against the primary screen's height.
QRect toScreen(const QRectF &frame, double primaryHeight);
QRectF fromScreen(const QRect &geometry, double primaryHeight);

} // namespace ShelfPanelGeometry

} // namespace wm
