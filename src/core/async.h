#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QUuid>
#include <QtConcurrent/QtConcurrent>
#include <type_traits>

// How long work is done without blocking the GUI thread: a coroutine on the main loop awaits
// blocking work run on the thread pool, and a generation stamp lets a model drop results of an
// operation that is no longer current.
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

// Runs `work` on the global thread pool and resumes the awaiting coroutine on its own thread
// with the result. Exceptions thrown by `work` are rethrown in the coroutine.
template <typename Work>
auto runInBackground(Work work) -> QCoro::Task<std::invoke_result_t<Work>>
{
    using Result = std::invoke_result_t<Work>;
    auto future = QtConcurrent::run([work = std::move(work)]() mutable -> Result {
        return work();
    });
    co_return co_await future;
}

}  // namespace wm
