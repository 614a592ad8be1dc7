/*
 * Caches decoded, downscaled pictures keyed by path and display bound. image() answers from the
 * QCache or starts one background decode per key, tracked in m_pending. When the decode ends, its
 * callback stores the result through keep() and emits loaded. clear() empties both and raises
 * m_generation, so decodes that finish afterwards are thrown away. Hiding a watched view calls
 * clear().
 */
#include "ui/clipimagecache.h"

#include "core/async.h"

#include <QCoroTask>
#include <QEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QWidget>

#include <cmath>

namespace wm {

namespace {

// Runs decodeScaled on the thread pool; the QPointer makes it skip done() when the cache was
// destroyed during the decode.
QCoro::Task<> decodeInBackground(QPointer<ClipImageCache> cache, QString path, QSize bound,
                                 std::function<void(QImage)> done)
{
    // Named work and task: GCC 12 destroys temporaries of a co_await expression twice.
    auto work = [path, bound] { return ClipImageCache::decodeScaled(path, bound); };
    QCoro::Task<QImage> decoding = runInBackground(std::move(work));
    QImage image = co_await decoding;
    if (cache)
        done(std::move(image));
}

qsizetype costOf(const QImage &image)
{
    // An unreadable file is remembered too, at the least cost.
    return std::max<qsizetype>(1, image.sizeInBytes());
}

} // namespace

ClipImageCache::ClipImageCache(qsizetype byteBudget, QObject *parent) : QObject(parent)
{
    // A budget of zero or less is raised to one byte.
    m_images.setMaxCost(std::max<qsizetype>(1, byteBudget));
}

QString ClipImageCache::keyOf(const QString &path, QSize bound)
{
    // Example: bound 200×150 and path /a.png give "200x150:/a.png"; the same file at another bound
    // is a separate entry.
    return QString::number(bound.width()) + QLatin1Char('x') + QString::number(bound.height()) +
           QLatin1Char(':') + path;
}

ClipImageCache::Lookup ClipImageCache::image(const QString &path, QSize bound)
{
    const QString key = keyOf(path, bound);
    // A cached null image records a file that could not be decoded, so it is not decoded again.
    if (const QImage *cached = m_images.object(key))
        return {cached->isNull() ? State::unreadable : State::ready, *cached};
    // A key already being decoded starts no second decode; the caller gets loading again.
    if (!m_pending.contains(key)) {
        m_pending.insert(key);
        // Captured so that the callback can tell whether clear() ran before the decode finished.
        const quint64 generation = m_generation;
        // The result is handled inside the callback, so the continuation passed here does nothing.
        QCoro::connect(decodeInBackground(this, path, bound,
                                          [this, key, path, generation](QImage image) {
                                              if (generation != m_generation)
                                                  return; // cleared meanwhile
                                              m_pending.remove(key);
                                              keep(key, std::move(image));
                                              Q_EMIT loaded(path);
                                          }),
                       this, [] {});
    }
    // The default Lookup: state loading, null image.
    return {};
}

void ClipImageCache::keep(const QString &key, QImage image)
{
    const qsizetype budget = m_images.maxCost();
    if (costOf(image) > budget) {
        // Larger than everything may hold: kept smaller, so that a view asking again finds it.
        const double factor = std::sqrt(double(budget) / double(costOf(image))) * 0.98;
        // Example: a 4000×3000 ARGB32 image (48,000,000 bytes) with the 24 MiB budget gives factor
        // 0.98·√(25,165,824/48,000,000) ≈ 0.71, about 2838×2129 and 24.2 MB. The 0.98 leaves room
        // for rounding to whole pixels.
        image = image.scaled((QSizeF(image.size()) * factor).toSize().expandedTo(QSize(1, 1)),
                             Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    const qsizetype cost = costOf(image);
    // QCache takes ownership of the new QImage and may evict the least recently used entries to
    // make room for its cost.
    m_images.insert(key, new QImage(std::move(image)), cost);
}

void ClipImageCache::clear()
{
    m_images.clear();
    m_pending.clear();
    ++m_generation;
}

void ClipImageCache::releaseWhenHidden(QWidget *view)
{
    view->installEventFilter(this);
}

bool ClipImageCache::eventFilter(QObject *watched, QEvent *event)
{
    // A Hide of any watched view empties the whole cache, not only that view's pictures; the event
    // still passes on.
    if (event->type() == QEvent::Hide)
        clear();
    return QObject::eventFilter(watched, event);
}

QImage ClipImageCache::decodeScaled(const QString &path, QSize bound)
{
    const QFileInfo info(path);
    // Checked before the file is opened: an empty path, something that is not a regular file, or a
    // file above 64 MiB gives a null image.
    if (path.isEmpty() || !info.isFile() || info.size() > maximumFileBytes)
        return {};
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // Read from the file's header, before any pixels are decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return {};
    // The product is taken in 64 bits so large sides cannot overflow; 12000×9000 is 108 million
    // pixels and is refused.
    if (qint64(size.width()) * qint64(size.height()) > maximumPixels)
        return {};
    // Only shrinks: an image within the bound, or an empty or invalid bound, is read at full size;
    // 4000×3000 into 400×400 is read as 400×300.
    if (bound.isValid() && !bound.isEmpty() &&
        (size.width() > bound.width() || size.height() > bound.height()))
        reader.setScaledSize(size.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    return image;
}

} // namespace wm

#include "moc_clipimagecache.cpp"
