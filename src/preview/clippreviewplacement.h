#pragma once

#include <QRect>
#include <optional>

namespace wm::ClipPreviewPlacement {

inline constexpr int inset = 20;
inline constexpr int maximumWidth = 820;
inline constexpr int maximumHeight = 680;

// The panel's frame: at most 820 × 680 within the screen's available area inset by 20 on every
// side, centred on the parent window (on the inset area without one) and pushed back inside.
QRect frame(const QRect &availableArea, const std::optional<QRect> &parentFrame);

} // namespace wm::ClipPreviewPlacement
