#pragma once

#include "cache/cachecandidate.h"
#include "cache/cachecleanupplan.h"
#include "cache/cachepolicy.h"
#include "core/cancellation.h"

#include <QDateTime>
#include <QList>

namespace wm {

// Decides which cache entries a cleanup removes. Pure: reads no files, keeps no state.
class CachePlanner {
public:
    CachePlanner() = delete;

    // Throws AppError (invalid) for a bad policy, time or candidate list, and
    // CancellationError when the token is cancelled (tested before each candidate).
    static CacheCleanupPlan plan(const QList<CacheCandidate> &candidates, const CachePolicy &policy,
                                 const QDateTime &now, bool reclaimAll,
                                 const CancellationToken &cancel = {});
};

} // namespace wm
