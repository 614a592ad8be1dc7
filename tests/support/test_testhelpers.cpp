/*
 * Checks that waitForResult gives back a task's value and rethrows an exception thrown after a
 * timer suspended the coroutine, also for a void task awaiting another.
 */
#include "support/testhelpers.h"
#include <QTimer>
#include <QCoroTimer>
#include <gtest/gtest.h>
namespace {
QCoro::Task<int> later(int v, bool fail) {
    QTimer t; t.setSingleShot(true); t.start(20); co_await t;
    if (fail) throw std::logic_error("boom");
    co_return v;
}
QCoro::Task<void> laterVoid(bool fail) { co_await later(1, fail); }
}
TEST(WaitForResult, ValueAndException) {
    EXPECT_EQ(wm::test::waitForResult(later(7, false)), 7);
    EXPECT_THROW(wm::test::waitForResult(later(7, true)), std::logic_error);
    EXPECT_NO_THROW(wm::test::waitForResult(laterVoid(false)));
    EXPECT_THROW(wm::test::waitForResult(laterVoid(true)), std::logic_error);
}
