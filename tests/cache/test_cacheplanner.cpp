/*
 * Tests for CachePlanner::plan, which turns a list of cache candidates, a CachePolicy, a check
 * time and a reclaim-all flag into a CacheCleanupPlan of ids to remove and byte totals. A table of
 * cases checks which candidates go under capacity, retention and reclaim-all rules, and every
 * total the plan reports. Further tests pin the tie-break on equal last use, the error raised for
 * each kind of bad input, and what a cancelled token does. All times are measured back from one
 * fixed instant, so ages are exact.
 */
#include "cache/cacheplanner.h"
#include "core/apperror.h"
#include "core/localizedtext.h"

#include <gtest/gtest.h>

using namespace wm;

namespace {

constexpr qint64 MiB = 1'048'576;
// A fixed instant, so each candidate's age in seconds is exact and the tests do not depend on the
// clock.
const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

// Builds a candidate last used secondsAgo seconds before now; candidates are unprotected unless
// asked.
CacheCandidate candidate(const QString &id, qint64 bytes, qint64 secondsAgo,
                         bool isProtected = false)
{
    return CacheCandidate{id, bytes, now.addSecs(-secondsAgo), isProtected};
}

CachePolicy policy(qint64 capacity, bool automatic, CacheRetention retention)
{
    return CachePolicy{capacity, automatic, retention};
}

QString message(const char *key)
{
    // Resolves the expected sentence the same way the planner's AppError does, so messages compare
    // equal.
    return LocalizedText(key).resolved();
}

} // namespace

// One table row: the inputs, the expected removal set, and the expected total, protected,
// reclaimable, planned, remaining and excess bytes.
struct PlanCase {
    const char *name;
    QList<CacheCandidate> candidates;
    CachePolicy policy;
    bool reclaimAll;
    QSet<QString> removeIDs;
    qint64 total, protectedBytes, reclaimable, planned, remaining, excess;
};

TEST(CachePlanner, PlansByTheRulesInOrder)
{
    // First row: total 200 MiB, 10 MiB protected, capacity 128 MiB. Removing a (oldest, 60) leaves
    // 140, still over; removing b leaves 80, within, so c stays and 120 MiB is planned. Second
    // row: protected p alone is 200 MiB, so a goes but zero (0 bytes) is not listed, and excess is
    // 200 − 128 = 72 MiB. Fourth row: nothing planned, so excess is 500 − 128 = 372 MiB. In the
    // reclaim-all row, zero-size a is removed, but protected p stays whatever its age.
    const QList<PlanCase> cases{
        {"capacity frees the oldest until within",
         {candidate("a", 60 * MiB, 300), candidate("b", 60 * MiB, 200),
          candidate("c", 70 * MiB, 100), candidate("p", 10 * MiB, 400, true)},
         policy(128 * MiB, true, CacheRetention::off),
         false,
         {"a", "b"},
         200 * MiB,
         10 * MiB,
         190 * MiB,
         120 * MiB,
         80 * MiB,
         0},
        {"protected bytes alone above capacity plan every sized unprotected one",
         {candidate("p", 200 * MiB, 10, true), candidate("a", 1, 5), candidate("zero", 0, 500)},
         policy(128 * MiB, true, CacheRetention::off),
         false,
         {"a"},
         200 * MiB + 1,
         200 * MiB,
         1,
         1,
         200 * MiB,
         72 * MiB},
        {"retention one day: exactly a day old goes, a second younger stays",
         {candidate("old", 5, 86'400), candidate("young", 5, 86'399)},
         policy(128 * MiB, true, CacheRetention::oneDay),
         false,
         {"old"},
         10,
         0,
         10,
         5,
         5,
         0},
        {"retention and capacity off plan nothing",
         {candidate("a", 500 * MiB, 90 * 86'400), candidate("b", 0, 400 * 86'400)},
         policy(128 * MiB, false, CacheRetention::off),
         false,
         {},
         500 * MiB,
         0,
         500 * MiB,
         0,
         500 * MiB,
         372 * MiB},
        {"reclaim all takes every unprotected one, fresh and empty included",
         {candidate("a", 0, 0), candidate("b", 3, 1), candidate("p", 7, 9'000'000, true)},
         policy(128 * MiB, false, CacheRetention::off),
         true,
         {"a", "b"},
         10,
         7,
         3,
         3,
         7,
         0},
        {"empty list",
         {},
         policy(128 * MiB, true, CacheRetention::oneDay),
         false,
         {},
         0,
         0,
         0,
         0,
         0,
         0},
    };
    for (const PlanCase &c : cases) {
        // Labels any failure with the row's name, so a failed expectation shows which rule broke.
        SCOPED_TRACE(c.name);
        const CacheCleanupPlan plan = CachePlanner::plan(c.candidates, c.policy, now, c.reclaimAll);
        EXPECT_EQ(plan.removeIDs, c.removeIDs);
        EXPECT_EQ(plan.totalBytes, c.total);
        EXPECT_EQ(plan.protectedBytes, c.protectedBytes);
        EXPECT_EQ(plan.reclaimableBytes, c.reclaimable);
        EXPECT_EQ(plan.plannedRemovalBytes, c.planned);
        EXPECT_EQ(plan.remainingBytes, c.remaining);
        EXPECT_EQ(plan.excessBytes, c.excess);
    }
}

// Both candidates are 100 MiB with the same last use, 200 MiB in all. Removing one leaves 100 MiB,
// within 128, so the tie-break on id decides which one goes.
TEST(CachePlanner, EqualLastUseIsOrderedById)
{
    // Only one of the two is needed to get within capacity: the smaller id goes first.
    const QList<CacheCandidate> candidates{candidate("history:B", 100 * MiB, 50),
                                           candidate("history:A", 100 * MiB, 50)};
    const CacheCleanupPlan plan =
        CachePlanner::plan(candidates, policy(128 * MiB, true, CacheRetention::off), now, false);
    EXPECT_EQ(plan.removeIDs, QSet<QString>{"history:A"});
}

TEST(CachePlanner, RefusesBadInputWithItsSentence)
{
    struct Case {
        const char *name;
        QList<CacheCandidate> candidates;
        CachePolicy policy;
        QDateTime now;
        const char *sentence;
    };
    const CachePolicy good = policy(128 * MiB, true, CacheRetention::off);
    // The first row's candidate also has an empty id and a negative size, so expecting the
    // capacity sentence shows that the policy is checked before any candidate. In the last row,
    // the largest qint64 plus 1 byte cannot be summed.
    const QList<Case> cases{
        {"capacity below the minimum, before candidates",
         {candidate("", -1, 0)},
         policy(64 * MiB, true, CacheRetention::off),
         now,
         "缓存容量应在 128 MiB 到 64 GiB 之间。"},
        {"invalid time", {}, good, QDateTime(), "缓存检查时间无效。"},
        {"repeated id", {candidate("a", 1, 0), candidate("a", 1, 0)}, good, now, "缓存清单无效。"},
        {"empty id", {candidate("", 1, 0)}, good, now, "缓存清单无效。"},
        {"negative size", {candidate("a", -1, 0)}, good, now, "缓存清单无效。"},
        {"invalid last use",
         {CacheCandidate{"a", 1, QDateTime(), false}},
         good,
         now,
         "缓存清单无效。"},
        {"total overflows",
         {candidate("a", std::numeric_limits<qint64>::max(), 0), candidate("b", 1, 0)},
         good,
         now,
         "缓存大小无效。"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            CachePlanner::plan(c.candidates, c.policy, c.now, false);
            ADD_FAILURE() << "no error";
        } catch (const AppError &error) {
            // Every refusal must be an invalid-input AppError, and its message must be the
            // sentence for that fault.
            EXPECT_TRUE(error.isInvalid());
            EXPECT_EQ(error.message(), message(c.sentence));
        }
    }
}

TEST(CachePlanner, StopsWhenCancelled)
{
    // The token is cancelled before any call.
    CancellationToken cancel;
    cancel.cancel();
    const CachePolicy good = policy(128 * MiB, true, CacheRetention::off);
    EXPECT_THROW(CachePlanner::plan({candidate("a", 1, 0)}, good, now, false, cancel),
                 CancellationError);
    // With no candidates, the same cancelled token gives an empty default plan instead of
    // throwing.
    EXPECT_EQ(CachePlanner::plan({}, good, now, false, cancel), CacheCleanupPlan{});
}
