#pragma once

// Pictures written for the screenshot tests and a way to compare colours with a tolerance.

#include "core/localizedtext.h"
#include "screenshots/screenshotannotation.h"
#include "screenshots/screenshotrenderer.h"

#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QString>
#include <cstdlib>
#include <functional>

namespace wm::test {

// The sentences the screenshot tests expect, in the language the tests run in.
namespace sentences {
inline QString kUnreadable()
{
    return tr8("无法打开这张截图。");
}
inline QString kTooLarge()
{
    return tr8("这张图片过大，请选择不超过 4,000 万像素的图片。");
}
inline QString kInvalid()
{
    return tr8("请在图片内选择有效区域。");
}
inline QString kOriginal()
{
    return tr8("请选择其他文件名，原图会保持不变。");
}
inline QString kLimit()
{
    return tr8("标注数量已达上限，请撤销部分标注后继续。");
}
} // namespace sentences

// Writes the image to `path` in the given format; returns the path.
inline QString writeImage(const QImage &image, const QString &path, const char *format = "png")
{
    QImageWriter writer(path, format);
    writer.write(image);
    return path;
}

inline QImage filled(int width, int height, QColor color = Qt::white)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

inline ScreenshotImage sourceOf(QImage image)
{
    return ScreenshotImage{std::move(image), QStringLiteral("/nonexistent/source.png")};
}

// True when every channel is within `tolerance` of the expected colour.
inline bool near(QColor actual, QColor expected, int tolerance = 3)
{
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance;
}

inline ScreenshotAnnotation mark(ScreenshotTool tool, QList<QPointF> points,
                                 ScreenshotInk ink = ScreenshotInk::coral, double lineWidth = 0.003,
                                 QString text = {})
{
    ScreenshotAnnotation annotation;
    annotation.tool = tool;
    annotation.points = std::move(points);
    annotation.ink = ink;
    annotation.lineWidth = lineWidth;
    annotation.text = std::move(text);
    return annotation;
}

// The sentence some work threw as a ScreenshotRenderError, "" when it threw nothing.
inline QString renderErrorOf(const std::function<void()> &work)
{
    try {
        work();
        return {};
    } catch (const ScreenshotRenderError &error) {
        return error.description();
    }
}

} // namespace wm::test
