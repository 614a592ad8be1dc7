#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace wm {

// One removable cache unit as the planner weighs it: a history clip folder or one owned cache
// file or folder. Checked by the planner, not here.
struct CacheCandidate {
    QString id;
    qint64 byteCount = 0;
    QDateTime lastAccessedAt;
    bool isProtected = false;

    bool operator==(const CacheCandidate &) const = default;
};

// A candidate together with the file or folder it stands for (an absolute local path).
struct LocalCacheFile {
    CacheCandidate candidate;
    QString path;
};

} // namespace wm
