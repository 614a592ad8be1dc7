/*
 * Computes the preview panel's frame. The size is clamped to the inset area first, then the frame
 * is centred on the reference rectangle and clamped back into that area.
 */
#include "preview/clippreviewplacement.h"

#include <algorithm>

namespace wm::ClipPreviewPlacement {

QRect frame(const QRect &availableArea, const std::optional<QRect> &parentFrame)
{
    const QRect area = availableArea.adjusted(inset, inset, -inset, -inset);
    const int width = std::min(area.width(), maximumWidth);
    const int height = std::min(area.height(), maximumHeight);
    const QRect reference = parentFrame.value_or(area);
    // Centre from the exact middle (QRect::center rounds towards the top left).
    const int centreX = reference.x() + reference.width() / 2;
    const int centreY = reference.y() + reference.height() / 2;
    // For example, a 1920-wide area inset to x 20 and width 1880, with a parent centred at 1900: x
    // = 1900 − 410 = 1490, which is clamped to 20 + 1880 − 820 = 1080.
    const int x =
        std::min(std::max(centreX - width / 2, area.left()), area.left() + area.width() - width);
    const int y =
        std::min(std::max(centreY - height / 2, area.top()), area.top() + area.height() - height);
    return QRect(x, y, width, height);
}

} // namespace wm::ClipPreviewPlacement
