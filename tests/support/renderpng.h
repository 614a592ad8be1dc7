#pragma once

// Helpers for the tests that render screens offscreen to PNG files for a reviewer to look at.

#include "support/testhelpers.h"

#include <QImage>
#include <QString>

namespace wm::test {

// True when the image shows more than one colour (something was drawn on the background).
inline bool hasContent(const QImage &image)
{
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

// "<build>/test-output/<subfolder>/<name>"; the folder is made when missing.
inline QString renderOutputPath(const QString &subfolder, const QString &name)
{
    return buildOutputDir(subfolder) + QLatin1Char('/') + name;
}

} // namespace wm::test
