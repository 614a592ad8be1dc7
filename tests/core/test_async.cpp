#include "core/apperror.h"
#include "core/async.h"

#include <QSemaphore>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace {

// The pattern every model follows: each load renews the generation, and a result that comes
// back after a newer load started is dropped.
class Loader {
public:
    QCoro::Task<> load(std::function<QString()> work)
    {
        m_generation.renew();
        const QUuid stamp = m_generation.current();
        const QString value = co_await wm::runInBackground(std::move(work));
        if (!m_generation.isCurrent(stamp))
            co_return;
        m_value = value;
        ++m_applied;
    }

    QString value() const { return m_value; }
    int applied() const { return m_applied; }

private:
    wm::Generation m_generation;
    QString m_value;
    int m_applied = 0;
};

TEST(Async, WorkRunsOnThePoolAndTheCoroutineResumesOnItsOwnThread)
{
    QThread *const mainThread = QThread::currentThread();
    QThread *workThread = nullptr;
    QThread *resumeThread = nullptr;
    auto coroutine = [&]() -> QCoro::Task<std::unique_ptr<int>> {
        // A move-only result: nothing in the path may need to copy it.
        auto result = co_await wm::runInBackground([&workThread] {
            workThread = QThread::currentThread();
            return std::make_unique<int>(42);
        });
        resumeThread = QThread::currentThread();
        co_return result;
    };
    const std::unique_ptr<int> result = QCoro::waitFor(coroutine());
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, 42);
    EXPECT_NE(workThread, mainThread);
    EXPECT_EQ(resumeThread, mainThread);
}

// QCoro::waitFor never returns when the awaited coroutine throws, so each coroutine here
// catches what arrives and hands it back as a value.
struct Caught {
    std::exception_ptr error;
};

template <typename Work> QCoro::Task<Caught> errorOf(Work work)
{
    try {
        co_await wm::runInBackground(std::move(work));
    } catch (...) {
        co_return Caught{std::current_exception()};
    }
    co_return Caught{};
}

TEST(Async, ExceptionsArriveInTheCoroutineAsTheirOwnType)
{
    const std::exception_ptr appError =
        QCoro::waitFor(errorOf([]() -> int {
            throw wm::AppError(wm::AppError::Kind::Unavailable, QStringLiteral("磁盘已满"));
        })).error;
    ASSERT_TRUE(appError);
    try {
        std::rethrow_exception(appError);
    } catch (const wm::AppError &error) {
        EXPECT_EQ(error.kind(), wm::AppError::Kind::Unavailable);
        EXPECT_EQ(error.message(), QStringLiteral("磁盘已满"));
    } catch (...) {
        ADD_FAILURE() << "not a AppError";
    }

    // Work without a result, and an exception that is neither a AppError nor a QException.
    const std::exception_ptr plain =
        QCoro::waitFor(errorOf([] { throw std::out_of_range("index 7"); })).error;
    ASSERT_TRUE(plain);
    try {
        std::rethrow_exception(plain);
    } catch (const std::out_of_range &error) {
        EXPECT_STREQ(error.what(), "index 7");
    } catch (...) {
        ADD_FAILURE() << "not a std::out_of_range";
    }

    EXPECT_FALSE(QCoro::waitFor(errorOf([] { return 1; })).error);
}

TEST(Async, ResultOfAStaleGenerationIsDropped)
{
    Loader loader;
    QSemaphore gate;
    // The first load is still working when the second one starts and finishes.
    QCoro::Task<> first = loader.load([&gate] {
        gate.acquire();
        return QStringLiteral("stale");
    });
    QCoro::waitFor(loader.load([] { return QStringLiteral("fresh"); }));
    EXPECT_EQ(loader.value(), QStringLiteral("fresh"));

    gate.release();
    QCoro::waitFor(std::move(first));
    EXPECT_EQ(loader.value(), QStringLiteral("fresh"));
    EXPECT_EQ(loader.applied(), 1);
}

} // namespace
