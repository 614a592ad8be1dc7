// The cache's total is read through QPixmapCache::totalUsed(), which Qt's own tests read.
#define Q_TEST_QPIXMAPCACHE
#include "support/pixmapcacheusage.h"

#include <QPixmap>
#include <QPixmapCache>
#include <QString>
#include <algorithm>

namespace wm::test {

namespace {

QString padKey(int index)
{
    return QStringLiteral("wm-test-pixmap-cache-usage-%1").arg(index);
}

} // namespace

int pixmapCacheKilobytes()
{
    // Qt tells the total only in MB, rounded up: pictures of 1 kB are filed until that number
    // goes up, which tells the kB the cache held, and are then taken out again.
    const int limit = QPixmapCache::cacheLimit();
    const int megabytes = QPixmapCache::totalUsed();
    // Room for the pictures, so that none of what is counted is let go for them.
    QPixmapCache::setCacheLimit(std::max(limit, (megabytes + 2) * 1024));
    QPixmap pad(16, 16); // 16 × 16 pixels of 4 bytes, or fewer: 1 kB as the cache counts
    pad.fill(Qt::transparent);
    int added = 0;
    while (QPixmapCache::totalUsed() == megabytes)
        QPixmapCache::insert(padKey(added++), pad);
    for (int i = 0; i < added; ++i)
        QPixmapCache::remove(padKey(i));
    QPixmapCache::setCacheLimit(limit);
    return megabytes * 1024 + 1 - added;
}

} // namespace wm::test
