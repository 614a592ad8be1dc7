#pragma once

#include <QCoroTask>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace wm::test {

// A fresh temporary folder, removed at the end of the test.
std::unique_ptr<QTemporaryDir> makeTempDir();

// Runs the event loop until `done` is true or the timeout passes; returns `done()`. The default
// bound is generous on purpose: it only ends a wait for an event that never comes, so a loaded
// machine must never reach it.
bool spinUntil(const std::function<bool()> &done, int timeoutMs = 60000);

// Counts the timer events of the whole process while it lives: what runs on a timer shows here
// whatever object it belongs to.
class TimerEventCounter : public QObject {
public:
    TimerEventCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~TimerEventCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Timer)
            ++count;
        return false;
    }
    int count = 0;
};

namespace detail {
template <typename T>
QCoro::Task<void> captureOutcome(QCoro::Task<T> task, std::optional<T> *result,
                                 std::exception_ptr *error, bool *done)
{
    try {
        result->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}

inline QCoro::Task<void> captureOutcome(QCoro::Task<void> task, std::exception_ptr *error,
                                        bool *done)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}
}  // namespace detail

// Runs a coroutine to its end on the event loop and returns its value, or rethrows what it threw.
// (QCoro::waitFor never returns when the coroutine throws.) Throws std::runtime_error when the
// coroutine has not finished within the timeout.
template <typename T>
T waitForResult(QCoro::Task<T> task, int timeoutMs = 120000)
{
    bool done = false;
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        auto runner = detail::captureOutcome(std::move(task), &error, &done);
        spinUntil([&] { return done; }, timeoutMs);
        if (!done)
            throw std::runtime_error("coroutine did not finish in time");
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        auto runner = detail::captureOutcome(std::move(task), &result, &error, &done);
        spinUntil([&] { return done; }, timeoutMs);
        if (!done)
            throw std::runtime_error("coroutine did not finish in time");
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}

// The build folder, for test output a reviewer may open (rendered screens and such).
QString buildOutputDir(const QString &subfolder);

}  // namespace wm::test
