#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

namespace wm::test {

// A picture of `size` in one colour saved at `path`; the path, or empty when it was not saved.
inline QString savedPicture(const QString &path, QSize size, const QColor &colour)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    return picture.save(path) ? path : QString();
}

} // namespace wm::test
