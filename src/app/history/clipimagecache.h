#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <optional>

namespace wm {

// Pictures of history entries for the rows and the preview pane. Image files come from the
// phone or from other machines, so they are decoded on the thread pool, already scaled down to
// the size they are shown at, and only within fixed limits: a file above `maximumFileBytes` or
// an image above `maximumPixels` is not decoded at all and counts as unreadable.
class ClipImageCache : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maximumFileBytes = 64LL * 1024 * 1024;
    static constexpr qint64 maximumPixels = 100'000'000;

    explicit ClipImageCache(int capacity = 400, QObject *parent = nullptr);

    enum class State { loading, ready, unreadable };
    struct Lookup {
        State state = State::loading;
        QImage image; // set when ready
    };
    // The picture of `path` fitted into `bound` (device pixels). The first ask starts the
    // decode and answers `loading`; `loaded` follows when the outcome is known.
    Lookup image(const QString &path, QSize bound);

    // Blocking decode within the limits; a null image when the file is missing, not a regular
    // file, too large, no image, or beyond the pixel limit. Never scales up.
    static QImage decodeScaled(const QString &path, QSize bound);

Q_SIGNALS:
    void loaded(const QString &path);

private:
    static QString keyOf(const QString &path, QSize bound);

    QCache<QString, QImage> m_images;
    QSet<QString> m_pending;
};

} // namespace wm
