/*
 * Builds a cleanup plan from a candidate list. It first checks the policy's capacity, the time and
 * every candidate, and adds up total and protected bytes. It then sorts the unprotected candidates
 * oldest access first, breaking ties by id, and walks them in that order, marking each one that
 * `reclaimAll`, the age cut-off or the size rule selects. The plan's byte figures are derived from
 * the two sums and the planned total at the end.
 */
#include "cache/cacheplanner.h"

#include "cache/cachebytecount.h"
#include "core/apperror.h"
#include "core/localizedtext.h"

#include <algorithm>

namespace wm {

namespace {

AppError invalidList()
{
    return AppError::invalid(LocalizedText("缓存清单无效。"));
}

// Ids compare by Unicode scalar values after canonical composition; for plain ASCII that is
// byte order, so the costly form is only made when either side needs it.
bool idLess(const QString &a, const QString &b)
{
    auto isAscii = [](const QString &text) {
        return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    };
    if (isAscii(a) && isAscii(b))
        return a < b;
    const QList<uint> left = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> right = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(left.cbegin(), left.cend(), right.cbegin(), right.cend());
}

} // namespace

CacheCleanupPlan CachePlanner::plan(const QList<CacheCandidate> &candidates,
                                    const CachePolicy &policy, const QDateTime &now,
                                    bool reclaimAll, const CancellationToken &cancel)
{
    CachePolicy::validateCapacity(policy.capacityBytes);
    if (!now.isValid())
        throw AppError::invalid(LocalizedText("缓存检查时间无效。"));

    QSet<QString> seen;
    seen.reserve(candidates.size());
    qint64 total = 0;
    qint64 protectedSum = 0;
    QList<const CacheCandidate *> working;
    working.reserve(candidates.size());
    // An empty or repeated id, a negative size or an invalid access time rejects the whole list,
    // so no plan is made from a partly bad list.
    for (const CacheCandidate &candidate : candidates) {
        cancel.throwIfCancelled();
        if (candidate.id.isEmpty() || seen.contains(candidate.id))
            throw invalidList();
        seen.insert(candidate.id);
        if (candidate.byteCount < 0 || !candidate.lastAccessedAt.isValid())
            throw invalidList();
        total = addCacheBytes(total, candidate.byteCount);
        if (candidate.isProtected)
            protectedSum = addCacheBytes(protectedSum, candidate.byteCount);
        else
            working.append(&candidate);
    }

    // Equal access times fall back to id order, so the same candidates always give the same plan.
    std::sort(working.begin(), working.end(), [](const CacheCandidate *a, const CacheCandidate *b) {
        if (a->lastAccessedAt != b->lastAccessedAt)
            return a->lastAccessedAt < b->lastAccessedAt;
        return idLess(a->id, b->id);
    });

    std::optional<QDateTime> cutOff;
    if (policy.retention != CacheRetention::off)
        cutOff = now.addSecs(-cacheRetention::ageLimitSeconds(policy.retention));

    CacheCleanupPlan plan;
    qint64 planned = 0;
    for (const CacheCandidate *candidate : working) {
        cancel.throwIfCancelled();
        const qint64 remaining = total - planned;
        // The cut-off is inclusive. With oneDay and now at noon on day 2, an entry last used at
        // exactly noon on day 1 is planned.
        const bool byAge = cutOff && candidate->lastAccessedAt <= *cutOff;
        // `remaining` is taken before this candidate is counted, and it includes protected bytes.
        // Example: total 5 GiB, capacity 4 GiB, oldest entries 0.6 GiB each. The first is planned
        // (5 > 4), the second is planned (4.4 > 4), the third is not (3.8). Zero-byte entries
        // never go by size.
        const bool bySize = policy.automaticCapacityCleanup && remaining > policy.capacityBytes &&
                            candidate->byteCount >= 1;
        if (reclaimAll || byAge || bySize) {
            plan.removeIDs.insert(candidate->id);
            planned = addCacheBytes(planned, candidate->byteCount);
        }
    }

    plan.totalBytes = total;
    plan.protectedBytes = protectedSum;
    plan.reclaimableBytes = total - protectedSum;
    plan.plannedRemovalBytes = planned;
    plan.remainingBytes = total - planned;
    // Non-zero only when the entries that stay still exceed the capacity, for example when
    // protected bytes alone are above it.
    plan.excessBytes = std::max<qint64>(0, plan.remainingBytes - policy.capacityBytes);
    return plan;
}

} // namespace wm
