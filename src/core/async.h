#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QUuid>
#include <QtConcurrent/QtConcurrent>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// How long work is done without blocking the GUI thread: a coroutine on the main loop awaits
// blocking work run on the thread pool, and a generation stamp lets a model drop results of an
// operation that is no longer current.
//
//   QCoro::Task<> Model::reload()
//   {
//       const QUuid stamp = m_generation.current();
//       const QByteArray bytes = co_await wm::runInBackground([path = m_path] {
//           return readTheFile(path);  // may throw AppError
//       });
//       if (!m_generation.isCurrent(stamp))
//           co_return;  // a newer reload (or a reset) took over; drop this result
//       apply(bytes);
//   }
namespace wm {

// A fresh stamp per operation; a model keeps the current one and compares on completion.
class Generation {
public:
    Generation() : m_id(QUuid::createUuid()) {}
    void renew() { m_id = QUuid::createUuid(); }
    QUuid current() const { return m_id; }
    bool isCurrent(const QUuid &stamp) const { return stamp == m_id; }

private:
    QUuid m_id;
};

namespace detail {

// What the background work left behind: its value or the exception it threw. Kept outside the
// QFuture so results need not be copyable and exceptions keep their own type (QtConcurrent
// would wrap anything that is not a QException into QUnhandledException).
template <typename Result> struct BackgroundOutcome {
    std::optional<Result> value;
    std::exception_ptr error;

    template <typename Work> void run(Work &work)
    {
        try {
            value.emplace(work());
        } catch (...) {
            error = std::current_exception();
        }
    }
    Result take()
    {
        if (error)
            std::rethrow_exception(error);
        return std::move(*value);
    }
};

template <> struct BackgroundOutcome<void> {
    std::exception_ptr error;

    template <typename Work> void run(Work &work)
    {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
    }
    void take()
    {
        if (error)
            std::rethrow_exception(error);
    }
};

} // namespace detail

// Runs `work` on the global thread pool (or the given one) and resumes the awaiting coroutine on
// its own thread (which must run an event loop) with the result. An exception thrown by `work` is rethrown in
// the coroutine as itself: a AppError stays a AppError. `work` must not touch objects that
// live on the awaiting thread; pass it copies.
template <typename Work>
auto runInBackground(QThreadPool *pool, Work work) -> QCoro::Task<std::invoke_result_t<Work &>>
{
    using Result = std::invoke_result_t<Work &>;
    auto outcome = std::make_shared<detail::BackgroundOutcome<Result>>();
    // The future is a named local on purpose: GCC 12 mishandles a temporary QFuture inside the
    // co_await expression here (the coroutine could resume at once, before the work had run).
    QFuture<void> done = QtConcurrent::run(
        pool, [work = std::move(work), outcome]() mutable { outcome->run(work); });
    co_await done;
    co_return outcome->take();
}

template <typename Work>
auto runInBackground(Work work) -> QCoro::Task<std::invoke_result_t<Work &>>
{
    return runInBackground(QThreadPool::globalInstance(), std::move(work));
}

} // namespace wm
