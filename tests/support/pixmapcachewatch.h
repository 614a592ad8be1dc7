#pragma once

// Whether painting adds to Qt's process-wide pixmap cache. Each icon a menu or a button paints
// is filed there under the identity of the icon's pixmap, and the cache lets its oldest entries
// go first once their cost (at least 1 kB each) passes its limit. The watch empties the cache,
// lowers the limit and files a picture of its own: the picture is still there only while less
// than the room left beside it was added since. Nothing here waits for the cache's own timer:
// it runs only from the event loop, which the caller leaves alone between start() and held().
#include <QPixmap>
#include <QPixmapCache>
#include <QString>

namespace wm::test {

class PixmapCacheWatch {
public:
    // Room in kB for what may be added after start() while the picture stays.
    explicit PixmapCacheWatch(int room = 48) : m_room(room), m_limit(QPixmapCache::cacheLimit())
    {
        QPixmapCache::clear();
    }
    ~PixmapCacheWatch()
    {
        QPixmapCache::clear();
        QPixmapCache::setCacheLimit(m_limit);
    }
    PixmapCacheWatch(const PixmapCacheWatch &) = delete;
    PixmapCacheWatch &operator=(const PixmapCacheWatch &) = delete;

    // From here on, what is added counts against the room.
    void start()
    {
        QPixmap picture(64, 64); // 16 kB
        picture.fill(Qt::magenta);
        QPixmapCache::setCacheLimit(m_room + 16);
        QPixmapCache::insert(key(), picture);
    }
    bool held() const
    {
        QPixmap found;
        return QPixmapCache::find(key(), &found);
    }

private:
    static QString key() { return QStringLiteral("wm-test-pixmap-cache-watch"); }
    int m_room;
    int m_limit;
};

} // namespace wm::test
