#pragma once

#include <coroutine>

namespace wm {

// Suspends the awaiting coroutine for good; its frames stay allocated and are never resumed.
// A coroutine whose owner went while it waited awaits this instead of touching the owner.
struct NeverResumed {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<>) const noexcept {}
    void await_resume() const noexcept {}
};

} // namespace wm
