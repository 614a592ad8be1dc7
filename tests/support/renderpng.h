#pragma once

// Helpers for the tests that render screens offscreen to PNG files for a reviewer to look at.

#include "support/testhelpers.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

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

// The contrast of two opaque colours as WCAG defines it, from 1 to 21.
inline double contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// How a control drawn in `image` reads against what lies behind it, as the end-to-end scripts
// measure it on the screen: the contrast that at least `core` of its pixels reach against the
// image's commonest colour (a glyph's core, not one pixel where antialiased strokes meet).
inline double readableContrast(const QImage &image, int core = 9)
{
    const QImage opaque = image.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < opaque.height(); ++y)
        for (int x = 0; x < opaque.width(); ++x)
            ++counts[opaque.pixel(x, y)];
    const QRgb background =
        std::max_element(counts.cbegin(), counts.cend(), [](int a, int b) { return a < b; }).key();
    std::vector<double> values;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        values.insert(values.end(), std::size_t(it.value()),
                      contrast(QColor(it.key()), QColor(background)));
    if (values.empty())
        return 1;
    const std::size_t at = std::min(values.size(), std::size_t(core)) - 1;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(at), values.end(),
                     std::greater<>());
    return values[at];
}

} // namespace wm::test
