#pragma once

#include <QCoroTask>
#include <chrono>
#include <functional>

namespace wm {

// Every interval the receiver model waits for. The defaults are the application's; tests shorten
// them or replace the relay loop's sleep with one that records what it was asked to wait.
struct ReceiverTiming {
    using Milliseconds = std::chrono::milliseconds;

    Milliseconds maintenanceInterval{900'000};
    Milliseconds maintenanceDelay{2'000}; // debounce before an automatic maintenance pass

    int relayWaitSeconds = 20;             // how long the relay may hold a long poll
    Milliseconds relayEmptyPause{500};     // after an answer without items
    Milliseconds relayFirstBackoff{1'000}; // after the first failure in a row, then doubled
    Milliseconds relayMaximumBackoff{30'000};

    // Replaces the relay loop's own sleep (a timer that a stop of the connections cuts short).
    std::function<QCoro::Task<>(Milliseconds)> relaySleep;
};

} // namespace wm
