/*
 * Decodes image files on the thread pool and caches the results by path and bound. image() answers
 * from the cache, or marks the key pending and starts a single decode. The completion callback
 * stores the result, a null image when decoding failed, and emits loaded with the path.
 */
#include "app/history/clipimagecache.h"

#include "core/async.h"

#include <QCoroTask>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>

namespace wm {

namespace {

QCoro::Task<> decodeInBackground(QPointer<ClipImageCache> cache, QString path, QSize bound,
                                 std::function<void(QImage)> done)
{
    // Named work and task: GCC 12 destroys temporaries of a co_await expression twice.
    auto work = [path, bound] { return ClipImageCache::decodeScaled(path, bound); };
    QCoro::Task<QImage> decoding = runInBackground(std::move(work));
    QImage image = co_await decoding;
    // The result is delivered only while the cache still exists, because the callback uses the
    // cache's `this`.
    if (cache)
        done(std::move(image));
}

} // namespace

ClipImageCache::ClipImageCache(int capacity, QObject *parent) : QObject(parent)
{
    // QCache counts one unit per insert when no cost is given, so capacity is a number of entries,
    // 400 by default. The least recently used entries are dropped first.
    m_images.setMaxCost(capacity);
}

QString ClipImageCache::keyOf(const QString &path, QSize bound)
{
    // Bound 1024×768 and path /a.png give "1024x768:/a.png", so one file shown at two sizes takes
    // two entries.
    return QString::number(bound.width()) + QLatin1Char('x') + QString::number(bound.height()) +
           QLatin1Char(':') + path;
}

ClipImageCache::Lookup ClipImageCache::image(const QString &path, QSize bound)
{
    const QString key = keyOf(path, bound);
    if (const QImage *cached = m_images.object(key))
        return {cached->isNull() ? State::unreadable : State::ready, *cached};
    // The pending set stops a second decode of a key whose first decode is still running; every
    // ask until then answers loading.
    if (!m_pending.contains(key)) {
        m_pending.insert(key);
        QCoro::connect(decodeInBackground(this, path, bound,
                                          [this, key, path](QImage image) {
                                              m_pending.remove(key);
                                              m_images.insert(key, new QImage(std::move(image)));
                                              Q_EMIT loaded(path);
                                          }),
                       this, [] {});
    }
    return {};
}

QImage ClipImageCache::decodeScaled(const QString &path, QSize bound)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || info.size() > maximumFileBytes)
        return {};
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return {};
    // Widened to 64 bits before multiplying: 50000 × 50000 would overflow an int, but here it
    // gives 2.5 billion, which is rejected against the 100 million limit.
    if (qint64(size.width()) * qint64(size.height()) > maximumPixels)
        return {};
    if (bound.isValid() && !bound.isEmpty() &&
        (size.width() > bound.width() || size.height() > bound.height()))
        reader.setScaledSize(size.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    return image;
}

} // namespace wm
