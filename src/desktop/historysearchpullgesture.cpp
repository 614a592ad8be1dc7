/*
 * Adds scrolls towards the top into one pull distance, clears it on any other event, and reports
 * completion once by returning true and zeroing the distance.
 */
#include "desktop/historysearchpullgesture.h"

#include <cmath>

namespace wm {

bool HistorySearchPullGesture::update(double deltaY, bool precise, double timestamp, bool atTop)
{
    if (!atTop || !(deltaY > 0) || !std::isfinite(deltaY) || !std::isfinite(timestamp)) {
        reset();
        return false;
    }
    if (lastTimestamp && (timestamp < *lastTimestamp || timestamp - *lastTimestamp > pause))
        distance = 0;
    // For example, three line deltas of 1 add up to 8, 16 and 24, and the third returns true.
    distance += precise ? deltaY : deltaY * lineFactor;
    lastTimestamp = timestamp;
    if (distance >= revealDistance) {
        distance = 0;
        return true;
    }
    return false;
}

void HistorySearchPullGesture::reset()
{
    distance = 0;
    lastTimestamp.reset();
}

} // namespace wm
