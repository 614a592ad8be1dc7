/*
 * Answers whether an image may be edited by opening it without following links, checking its size
 * on that same descriptor, and reading only the header through QImageReader.
 */
#include "preview/clipimageediting.h"

#include <QFile>
#include <QImageReader>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wm::ClipImageEditing {

bool withinPixelLimits(qint64 width, qint64 height)
{
    if (width < 1 || width > maximumSide || height < 1 || height > maximumSide)
        return false;
    // Dividing rather than multiplying avoids overflow. For 20,000 × 20,000: 40,000,000 / 20,000 =
    // 2,000, and 20,000 > 2,000, so it is refused.
    return width <= maximumPixels / height;
}

bool canEdit(const QString &path)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    QFile file;
    // On success the QFile owns the descriptor and closes it; on failure it must be closed by
    // hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 1 ||
        info.st_size > maximumBytes)
        return false;
    QImageReader reader(&file);
    if (!reader.canRead() || reader.format().isEmpty())
        return false;
    // The size before the count: counting frames may leave the device elsewhere.
    const QSize size = reader.size();
    if (!size.isValid() || !withinPixelLimits(size.width(), size.height()))
        return false;
    // An animation, a count of zero or an error value all answer false.
    return reader.imageCount() == 1;
}

} // namespace wm::ClipImageEditing
