#pragma once

#include <optional>

namespace wm {

// A pull past the top of a history list: scrolls towards the top while the list cannot move
// further add up, and 18 points of them reveal the search field. A pause of more than 0.4 s
// (or a time going back) starts a new pull; line-based wheel deltas count 8 points a line.
struct HistorySearchPullGesture {
    static constexpr double pause = 0.4;
    static constexpr double lineFactor = 8;
    static constexpr double revealDistance = 18;

    double distance = 0;
    std::optional<double> lastTimestamp;

    // One scroll event (deltaY > 0 scrolls towards the top; timestamp in seconds); true when
    // the pull has just completed.
    bool update(double deltaY, bool precise, double timestamp, bool atTop);
    void reset();
};

} // namespace wm
