#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <optional>

class QWidget;

namespace wm {

// Pictures of history entries for the rows and the preview pane. Image files come from the
// phone or from other machines, so they are decoded on the thread pool, already scaled down to
// the size they are shown at, and only within fixed limits: a file above `maximumFileBytes` or
// an image above `maximumPixels` is not decoded at all and counts as unreadable.
//
// Only what is on screen is kept: the pictures held together never take more than the byte
// budget (the least recently asked go first), and all of them go when a view that shows them is
// hidden; a view asks again when it paints.
class ClipImageCache : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maximumFileBytes = 64LL * 1024 * 1024;
    static constexpr qint64 maximumPixels = 100'000'000;
    static constexpr qsizetype defaultByteBudget = 24 * 1024 * 1024;

    explicit ClipImageCache(qsizetype byteBudget = defaultByteBudget, QObject *parent = nullptr);

    enum class State { loading, ready, unreadable };
    struct Lookup {
        State state = State::loading;
        QImage image; // set when ready
    };
    // The picture of `path` fitted into `bound` (device pixels). The first ask starts the
    // decode and answers `loading`; `loaded` follows when the outcome is known.
    Lookup image(const QString &path, QSize bound);

    // Drops every picture held; decodes still running are dropped when they end.
    void clear();
    // Clears whenever `view` (or the window it is in) is hidden.
    void releaseWhenHidden(QWidget *view);
    // The bytes of the pictures held now; never above the budget.
    qsizetype heldBytes() const { return m_images.totalCost(); }
    qsizetype byteBudget() const { return m_images.maxCost(); }

    // Blocking decode within the limits; a null image when the file is missing, not a regular
    // file, too large, no image, or beyond the pixel limit. Never scales up.
    static QImage decodeScaled(const QString &path, QSize bound);

Q_SIGNALS:
    void loaded(const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static QString keyOf(const QString &path, QSize bound);
    void keep(const QString &key, QImage image);

    QCache<QString, QImage> m_images; // cost: the picture's bytes
    QSet<QString> m_pending;
    quint64 m_generation = 0; // raised by clear(): older decodes are not kept
};

} // namespace wm
