#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace wm {

namespace detail {
template <typename T> struct OutcomeValue {
    std::optional<T> value;
};
template <> struct OutcomeValue<void> {
    bool value = false;
};
} // namespace detail

// A one-time outcome that one coroutine waits for while others decide it: a value (or plain
// completion for void) or an exception. Only the first outcome counts; later ones are dropped.
// The waiting coroutine is resumed from the event loop, never from inside the call that decided
// the outcome, so a decider may go on running (or be destroyed) without being re-entered.
//
//   auto pending = std::make_shared<PendingOutcome<int>>();
//   startSomething([pending](int v) { pending->succeed(v); });
//   co_await *pending;
//   const int v = pending->take(); // rethrows a failure
//
// Waiting never throws; take() does, as a plain statement. (GCC 12 destroys the locals of a
// coroutine twice when an exception leaves await_resume() inside `co_return co_await …`.)
template <typename T> class PendingOutcome {
public:
    bool isDecided() const { return m_decided; }

    template <typename... Value> bool succeed(Value &&...value)
    {
        if (m_decided)
            return false;
        m_decided = true;
        if constexpr (std::is_void_v<T>)
            m_result.value = true;
        else
            m_result.value.emplace(std::forward<Value>(value)...);
        resumeWaiter();
        return true;
    }

    bool fail(std::exception_ptr error)
    {
        if (m_decided)
            return false;
        m_decided = true;
        m_error = std::move(error);
        resumeWaiter();
        return true;
    }

    auto operator co_await()
    {
        struct Awaiter {
            PendingOutcome *outcome;
            bool await_ready() const noexcept { return outcome->m_decided; }
            void await_suspend(std::coroutine_handle<> waiter) noexcept
            {
                outcome->m_waiter = waiter;
            }
            void await_resume() const noexcept {}
        };
        return Awaiter{this};
    }

    // The decided outcome: the value, or the failure rethrown. Only once, after the wait.
    T take()
    {
        if (m_error)
            std::rethrow_exception(m_error);
        if constexpr (!std::is_void_v<T>)
            return std::move(*m_result.value);
    }

private:
    void resumeWaiter()
    {
        const std::coroutine_handle<> waiter = std::exchange(m_waiter, nullptr);
        if (!waiter)
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }

    bool m_decided = false;
    detail::OutcomeValue<T> m_result;
    std::exception_ptr m_error;
    std::coroutine_handle<> m_waiter;
};

} // namespace wm
