/*
 * Turns a loaded screenshot plus its edit state into pixels and checks every input that would
 * affect that result. `render` first validates limits, the crop and every mark. It then paints the
 * source image in source-pixel space through a transform that fills the output with the crop, and
 * draws the marks with `drawAnnotation`. `pngData` encodes a full-size render.
 * `validateDestination` refuses any save target that resolves to the source file. Failures are
 * thrown as `ScreenshotRenderError`, and cancellation is checked between stages.
 */
#include "screenshots/screenshotrenderer.h"

#include "core/cancellation.h"
#include "core/localizedtext.h"
#include "core/unicodetext.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFont>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <sys/stat.h>

namespace wm {

namespace {

using Kind = ScreenshotRenderError::Kind;

// Gives each failure kind its fixed user-facing sentence, which the error's constructor then
// translates.
const char *sentence(Kind kind)
{
    switch (kind) {
    case Kind::unreadable:
        return "无法打开这张截图。";
    case Kind::tooLarge:
        return "这张图片过大，请选择不超过 4,000 万像素的图片。";
    case Kind::invalidEdit:
        return "请在图片内选择有效区域。";
    case Kind::cannotRender:
        return "图片暂时无法导出，请重试。";
    case Kind::originalDestination:
        return "请选择其他文件名，原图会保持不变。";
    }
    return "";
}

[[noreturn]] void fail(Kind kind)
{
    throw ScreenshotRenderError(kind);
}

// A null token means the work cannot be cancelled.
void checkCancelled(const CancellationToken *cancellation)
{
    if (cancellation)
        cancellation->throwIfCancelled();
}

// Snaps to the nearest whole pixel within 1e-7, else rounds the given way.
double snapped(double value, double (*rounding)(double))
{
    // Without this snap, 1000 × 0.3 = 300.00000000000006 would ceil to 301 and widen the crop by a
    // pixel.
    const double nearest = std::round(value);
    return std::abs(value - nearest) <= 1e-7 ? nearest : rounding(value);
}

bool inUnitRange(double value)
{
    // NaN and infinities fail the finite test, so they count as out of range.
    return std::isfinite(value) && value >= 0 && value <= 1;
}

// Points are normalised to the full source and scaled by its width and height. The painter is
// already transformed into source-pixel space. Stroke widths and font sizes are fractions of the
// source's shorter side.
void drawAnnotation(QPainter &painter, const ScreenshotAnnotation &annotation, double width,
                    double height)
{
    const double shorter = std::min(width, height);
    const auto at = [&](const QPointF &point) {
        return QPointF(point.x() * width, point.y() * height);
    };
    const QColor color = ScreenshotInks::color(annotation.ink);
    const double strokeWidth = std::max(annotation.lineWidth * shorter, 1.0);
    const QPen pen(color, strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const QPointF first = at(annotation.points.first());
    const QPointF last = at(annotation.points.last());

    switch (annotation.tool) {
    case ScreenshotTool::crop:
        return;
    case ScreenshotTool::pen:
        // A single-point pen mark becomes a filled dot whose diameter equals the stroke width.
        if (annotation.points.size() == 1) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(first, strokeWidth / 2, strokeWidth / 2);
        } else {
            QPainterPath path(first);
            for (qsizetype i = 1; i < annotation.points.size(); ++i)
                path.lineTo(at(annotation.points[i]));
            painter.strokePath(path, pen);
        }
        return;
    case ScreenshotTool::rectangle: {
        QPainterPath path;
        path.addRect(QRectF(first, last).normalized());
        painter.strokePath(path, pen);
        return;
    }
    case ScreenshotTool::arrow: {
        const double length = std::hypot(last.x() - first.x(), last.y() - first.y());
        // A zero-length arrow has no direction, so it is not drawn.
        if (!(length > 0))
            return;
        const double angle = std::atan2(last.y() - first.y(), last.x() - first.x());
        const double head = std::min(std::max(4 * strokeWidth, 0.018 * shorter), 0.35 * length);
        const double spread = M_PI / 6;
        QPainterPath path(first);
        path.lineTo(last);
        path.moveTo(last - head * QPointF(std::cos(angle - spread), std::sin(angle - spread)));
        path.lineTo(last);
        path.lineTo(last - head * QPointF(std::cos(angle + spread), std::sin(angle + spread)));
        painter.strokePath(path, pen);
        return;
    }
    case ScreenshotTool::text: {
        // Font size is a fraction of the shorter side, with a floor of 8 pixels. For example, 0.02
        // on a 1000-pixel side gives 20.
        const double fontPixels = std::max(annotation.fontSize * shorter, 8.0);
        QFont font; // the application's UI font
        if (font.family().isEmpty())
            font.setFamily(QStringLiteral("sans-serif"));
        font.setPixelSize(std::max(1, int(std::lround(fontPixels))));
        painter.setFont(font);
        painter.setPen(color);
        const QStringList lines = annotation.text.split(QLatin1Char('\n'));
        // The first point is the text's top-left corner. Line i has its baseline at y + size +
        // 1.25 × size × i, so at 20 pixels the lines sit at 20, 45, 70 and so on. Lines past the
        // limit are not drawn.
        for (qsizetype i = 0;
             i < std::min<qsizetype>(lines.size(), ScreenshotRenderer::maximumTextLines); ++i)
            painter.drawText(QPointF(first.x(), first.y() + fontPixels + 1.25 * fontPixels * i),
                             lines[i]);
        return;
    }
    }
}

} // namespace

// The message and its UTF-8 copy are built once, so `what()` returns a pointer that stays valid
// for as long as the error exists.
ScreenshotRenderError::ScreenshotRenderError(Kind kind)
    : m_kind(kind), m_message(tr8(sentence(kind))), m_utf8(m_message.toUtf8())
{}

namespace ScreenshotRenderer {

bool withinPixelLimits(QSize size)
{
    // The pixel count is computed in 64 bits. As an example, 20,000 × 2,000 = 40,000,000 passes,
    // while 20,000 × 2,001 fails.
    return size.width() >= 1 && size.width() <= maximumSide && size.height() >= 1 &&
           size.height() <= maximumSide && qint64(size.width()) * size.height() <= maximumPixels;
}

// The crop is first clipped to the unit square, and its parts outside the image are dropped. For
// example, x −0.2 with width 0.5 becomes 0 to 0.3.
QRect pixelCrop(const QRectF &crop, double width, double height)
{
    if (!std::isfinite(crop.x()) || !std::isfinite(crop.y()) || !std::isfinite(crop.width()) ||
        !std::isfinite(crop.height()) || !(crop.width() > 0) || !(crop.height() > 0))
        fail(Kind::invalidEdit);
    const double minX = std::max(crop.left(), 0.0);
    const double minY = std::max(crop.top(), 0.0);
    const double maxX = std::min(crop.left() + crop.width(), 1.0);
    const double maxY = std::min(crop.top() + crop.height(), 1.0);
    if (!(maxX > minX) || !(maxY > minY))
        fail(Kind::invalidEdit);
    // Example with a 1000-pixel width and a crop from 0.1234 to 0.6234: the left edge floors 123.4
    // to 123, and the right edge ceils 623.4 to 624, so the crop is 501 pixels wide.
    const double left = std::max(snapped(width * minX, std::floor), 0.0);
    const double top = std::max(snapped(height * minY, std::floor), 0.0);
    const double right = std::min(snapped(width * maxX, std::ceil), width);
    const double bottom = std::min(snapped(height * maxY, std::ceil), height);
    // A crop that rounds to less than one whole pixel in either direction is refused.
    if (right - left < 1 || bottom - top < 1)
        fail(Kind::invalidEdit);
    return QRect(int(left), int(top), int(right - left), int(bottom - top));
}

QRectF normalizedCrop(const QRectF &crop, double width, double height)
{
    const QRect pixels = pixelCrop(crop, width, height);
    // The result is always on pixel boundaries. For example, a left edge of 123 on a 1000-pixel
    // width becomes 0.123.
    return QRectF(pixels.x() / width, pixels.y() / height, pixels.width() / width,
                  pixels.height() / height);
}

void validate(const ScreenshotAnnotation &annotation)
{
    if (annotation.points.isEmpty())
        fail(Kind::invalidEdit);
    for (const QPointF &point : annotation.points)
        if (!inUnitRange(point.x()) || !inUnitRange(point.y()))
            fail(Kind::invalidEdit);
    if (!std::isfinite(annotation.lineWidth) || annotation.lineWidth < 0.0001 ||
        annotation.lineWidth > 0.1)
        fail(Kind::invalidEdit);
    if (!std::isfinite(annotation.fontSize) || annotation.fontSize < 0.001 ||
        annotation.fontSize > 0.5)
        fail(Kind::invalidEdit);
    // A UTF-16 length is never smaller than the grapheme count, so the slower count runs only once
    // the length passes the limit.
    if (annotation.text.size() > maximumTextLength &&
        unicode::graphemeCount(annotation.text) > maximumTextLength)
        fail(Kind::invalidEdit);
}

QImage render(const ScreenshotImage &source, const ScreenshotEditState &edits,
              std::optional<int> maxPixelSize, const CancellationToken *cancellation)
{
    // Checked before any work, so a render cancelled in advance does nothing.
    checkCancelled(cancellation);
    const QSize size = source.pixelSize();
    if (!withinPixelLimits(size))
        fail(Kind::tooLarge);
    if (edits.annotations.size() > maximumAnnotations || edits.pointCount() > maximumPoints)
        fail(Kind::invalidEdit);
    const QRect crop = pixelCrop(edits.crop, size.width(), size.height());
    double scale = 1;
    if (maxPixelSize) {
        if (*maxPixelSize < 1)
            fail(Kind::invalidEdit);
        // Scaling only ever shrinks the image. For example, a 4000×3000 crop with a maximum of
        // 1000 gives scale 0.25 and a 1000×750 output.
        scale = std::min(1.0, double(*maxPixelSize) / std::max(crop.width(), crop.height()));
    }
    const int outWidth = std::max(1, int(std::round(crop.width() * scale)));
    const int outHeight = std::max(1, int(std::round(crop.height() * scale)));
    // Every mark is checked before any is drawn: either all are drawn or there is no image.
    for (const ScreenshotAnnotation &annotation : edits.annotations)
        validate(annotation);

    // A null image here means the allocation failed.
    QImage output(outWidth, outHeight, QImage::Format_RGBA8888_Premultiplied);
    if (output.isNull())
        fail(Kind::cannotRender);
    output.fill(Qt::transparent);
    {
        QPainter painter(&output);
        if (!painter.isActive())
            fail(Kind::cannotRender);
        // Smooth resampling is used only for a size-bounded render.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, maxPixelSize.has_value());
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        // The drawing space is the source's pixel space; the crop fills the output exactly.
        painter.scale(double(outWidth) / crop.width(), double(outHeight) / crop.height());
        painter.translate(-crop.x(), -crop.y());
        painter.drawImage(QPointF(0, 0), source.image);
        for (const ScreenshotAnnotation &annotation : edits.annotations) {
            // Checked before each mark, so a long list of marks can be stopped midway.
            checkCancelled(cancellation);
            painter.save();
            drawAnnotation(painter, annotation, size.width(), size.height());
            painter.restore();
        }
    }
    // A render that completes after cancellation is still discarded.
    checkCancelled(cancellation);
    return output;
}

QByteArray pngData(const ScreenshotImage &source, const ScreenshotEditState &edits,
                   const CancellationToken *cancellation)
{
    // Always rendered at full size. Any render error propagates, and a failed PNG encode becomes
    // `cannotRender`.
    const QImage image = render(source, edits, std::nullopt, cancellation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        fail(Kind::cannotRender);
    return bytes;
}

namespace {

// The path with every symbolic link resolved, also for a file that does not exist yet.
QString resolvedPath(const QString &path)
{
    // `canonicalFilePath` is empty for a path that does not exist. The fallbacks resolve the
    // folder instead, or failing that, just clean up the absolute path.
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (!folder.isEmpty())
        return folder + QLatin1Char('/') + info.fileName();
    return QDir::cleanPath(info.absoluteFilePath());
}

std::optional<std::pair<dev_t, ino_t>> identity(const QString &path)
{
    // `stat` follows symbolic links, so this yields the device and inode of the file the path
    // ultimately reaches.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return std::make_pair(info.st_dev, info.st_ino);
}

} // namespace

void validateDestination(const QString &destination, const QString &source)
{
    // The path comparison runs first and catches links, including those pointing to a file that
    // has not been created yet.
    if (resolvedPath(destination) == resolvedPath(source))
        fail(Kind::originalDestination);
    const auto sourceIdentity = identity(source);
    // A source that cannot be stat'ed is not compared by inode.
    if (!sourceIdentity)
        return;
    const auto destinationIdentity = identity(destination);
    // Equal device and inode means the same file, which catches hard links that have different
    // paths.
    if (destinationIdentity && *destinationIdentity == *sourceIdentity)
        fail(Kind::originalDestination);
}

} // namespace ScreenshotRenderer

} // namespace wm
