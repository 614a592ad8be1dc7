/*
 * Computes the floating panels' frames in y-up desktop coordinates: size limits taken from a
 * screen's visible area, the default corner frame, clamping, restoring from and storing in
 * preferences, the frame after a grip drag, and the history strip. clamp uses sizeLimits and falls
 * back to defaultFrame when a frame is unusable, and defaultFrame in turn clamps its own 400 × 500
 * frame. restoredFrame and resizedFrame clamp a frame before using it, so later steps can rely on
 * its size limits and margins.
 */
#include "desktop/shelfpanelgeometry.h"

#include "platform/preferences.h"

#include <QVariantList>
#include <algorithm>
#include <cmath>

namespace wm::ShelfPanelGeometry {

namespace {

double maxX(const QRectF &r) { return r.x() + r.width(); }
double maxY(const QRectF &r) { return r.y() + r.height(); }

bool usable(const QRectF &frame)
{
    return std::isfinite(frame.x()) && std::isfinite(frame.y()) && std::isfinite(frame.width()) &&
           std::isfinite(frame.height()) && frame.width() > 0 && frame.height() > 0;
}

// The area two frames share; 0 when they do not meet.
double overlap(const QRectF &a, const QRectF &b)
{
    const double w = std::min(maxX(a), maxX(b)) - std::max(a.x(), b.x());
    const double h = std::min(maxY(a), maxY(b)) - std::max(a.y(), b.y());
    return (w > 0 && h > 0) ? w * h : 0;
}

bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

} // namespace

SizeLimits sizeLimits(const QRectF &visible)
{
    // On a visible area of 1440 × 900 the maximum is min(1416, 820) = 820 by min(876, 1000) = 876.
    // On a 300-wide area the maximum width is 276, and the minimum shrinks with it to min(276,
    // 320) = 276.
    const double maxW = std::min(std::max(visible.width() - 24, 1.0), 820.0);
    const double maxH = std::min(std::max(visible.height() - 24, 1.0), 1000.0);
    return {QSizeF(std::min(maxW, 320.0), std::min(maxH, 340.0)), QSizeF(maxW, maxH)};
}

QRectF defaultFrame(const QRectF &visible)
{
    // With a visible area of (0, 0, 1440, 900) this gives x = 1022 and y = 382, so the right edge
    // is at 1422 and the top edge at 882, each 18 inside.
    return clamp(QRectF(maxX(visible) - 418, maxY(visible) - 518, 400, 500), visible);
}

QRectF clamp(const QRectF &frame, const QRectF &visible)
{
    if (!usable(frame))
        return defaultFrame(visible);
    const SizeLimits limits = sizeLimits(visible);
    const double w =
        std::min(limits.maximum.width(), std::max(frame.width(), limits.minimum.width()));
    const double h =
        std::min(limits.maximum.height(), std::max(frame.height(), limits.minimum.height()));
    // The upper bound is applied last, so a frame that is too far left or right ends up 12 inside
    // the nearer edge. The bounds cannot cross, because w is at most the visible width less 24.
    const double x = std::min(std::max(frame.x(), visible.x() + margin), maxX(visible) - margin - w);
    const double y = std::min(std::max(frame.y(), visible.y() + margin), maxY(visible) - margin - h);
    return {x, y, w, h};
}

QRectF restoredFrame(const Preferences &preferences, const QList<QRectF> &screens,
                     const QRectF &fallback)
{
    const std::optional<QVariantList> stored =
        preferences.listValue(QString::fromLatin1(frameKey));
    // Exactly four entries are required, and each must be stored as a number; a string that would
    // convert to a number is not accepted.
    if (!stored || stored->size() != 4 || !std::all_of(stored->begin(), stored->end(), isNumber))
        return defaultFrame(fallback);
    const QRectF frame((*stored)[0].toDouble(), (*stored)[1].toDouble(), (*stored)[2].toDouble(),
                       (*stored)[3].toDouble());
    if (!usable(frame))
        return defaultFrame(fallback);
    QRectF target = fallback;
    double best = 0;
    // Because the comparison is strict, the earlier screen wins a tie, and a frame that meets no
    // screen stays on the fallback.
    for (const QRectF &screen : screens) {
        const double area = overlap(screen, frame);
        if (area > best) {
            best = area;
            target = screen;
        }
    }
    return clamp(frame, target);
}

void save(const QRectF &frame, Preferences &preferences)
{
    if (!usable(frame))
        return;
    preferences.setList(QString::fromLatin1(frameKey),
                        {frame.x(), frame.y(), frame.width(), frame.height()});
}

QRectF resizedFrame(const QRectF &from, double dx, double dy, const QRectF &visible)
{
    const QRectF start = clamp(from, visible);
    const SizeLimits limits = sizeLimits(visible);
    const double w =
        std::min(limits.maximum.width(), std::max(limits.minimum.width(), start.width() + dx));
    // The top edge is held fixed, so the height is also capped at the distance from the top edge
    // down to 12 above the visible bottom. For example, with the top edge at 882 on an area
    // starting at y 0, the height can be at most 870.
    const double h = std::min(std::min(maxY(start) - visible.y() - margin, limits.maximum.height()),
                              std::max(limits.minimum.height(), start.height() + dy));
    // The panel moves left only when its new width would cross the right margin.
    const double x = std::min(maxX(visible) - margin - w, start.x());
    return {x, maxY(start) - h, w, h};
}

QRectF historyStripFrame(const QRectF &visible)
{
    const double w = std::min(std::max(visible.width() - 48, 620.0), 1280.0);
    return {visible.center().x() - w / 2, visible.y() + 20, w, historyStripHeight};
}

QRect toScreen(const QRectF &frame, double primaryHeight)
{
    // This flips the y axis against the primary screen: with a height of 900, a frame at y 382
    // that is 500 high has its top edge at 882 and becomes screen y 18.
    return {qRound(frame.x()), qRound(primaryHeight - maxY(frame)), qRound(frame.width()),
            qRound(frame.height())};
}

QRectF fromScreen(const QRect &geometry, double primaryHeight)
{
    // This is the inverse of toScreen: the window's lower edge, y + height, becomes the desktop y.
    return {double(geometry.x()), primaryHeight - (geometry.y() + geometry.height()),
            double(geometry.width()), double(geometry.height())};
}

} // namespace wm::ShelfPanelGeometry
