#pragma once

#include <QSet>
#include <QString>
#include <QtGlobal>

namespace wm {

// What one cleanup removes and how the cache adds up.
struct CacheCleanupPlan {
    QSet<QString> removeIDs;
    qint64 totalBytes = 0;
    qint64 protectedBytes = 0;
    qint64 reclaimableBytes = 0;
    qint64 plannedRemovalBytes = 0;
    qint64 remainingBytes = 0;
    qint64 excessBytes = 0;

    bool operator==(const CacheCleanupPlan &) const = default;
};

// The outcome of removing planned owned caches.
struct CacheRemovalResult {
    QSet<QString> removedIDs;
    qint64 removedBytes = 0;
    QSet<QString> skippedIDs;
};

} // namespace wm
