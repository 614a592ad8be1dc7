#pragma once

#include "screenshots/screenshotannotation.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>
#include <exception>
#include <optional>

namespace wm {

class CancellationToken;

// The loader's and renderer's own failure, carrying its ready sentence (resolved when made).
class ScreenshotRenderError : public std::exception {
public:
    enum class Kind { unreadable, tooLarge, invalidEdit, cannotRender, originalDestination };

    explicit ScreenshotRenderError(Kind kind);

    Kind kind() const { return m_kind; }
    const QString &description() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }
    bool operator==(const ScreenshotRenderError &other) const { return m_kind == other.m_kind; }

private:
    Kind m_kind;
    QString m_message;
    QByteArray m_utf8;
};

// Pure operations on values; safe on any thread. Cancellation (a token passed in) ends a
// render with CancellationError.
namespace ScreenshotRenderer {

constexpr qint64 maximumPixels = 40'000'000;
constexpr int maximumSide = 20'000;
constexpr int maximumAnnotations = 200;
constexpr qsizetype maximumPoints = 100'000;
constexpr qint64 maximumFileBytes = 134'217'728; // 128 MiB
constexpr int maximumTextLength = 500;           // user-perceived characters
constexpr int maximumTextLines = 12;

// Both sides 1 … 20,000 and at most 40,000,000 pixels.
bool withinPixelLimits(QSize size);

// The normalised crop as whole pixels of a width × height image: left and top rounded down,
// right and bottom up (to the nearest pixel within 1e-7), clipped to the image, at least one
// pixel each way. Throws invalidEdit.
QRect pixelCrop(const QRectF &crop, double width, double height);
// That pixel rectangle normalised again: the crop snapped to whole pixels.
QRectF normalizedCrop(const QRectF &crop, double width, double height);

// Throws invalidEdit for a mark outside its limits.
void validate(const ScreenshotAnnotation &annotation);

// The cropped, annotated image, only ever scaled down so its longer side is at most
// `maxPixelSize` (full size without it), as premultiplied RGBA8.
QImage render(const ScreenshotImage &source, const ScreenshotEditState &edits,
              std::optional<int> maxPixelSize, const CancellationToken *cancellation = nullptr);

// The full-size render encoded as PNG.
QByteArray pngData(const ScreenshotImage &source, const ScreenshotEditState &edits,
                   const CancellationToken *cancellation = nullptr);

// Throws originalDestination when writing `destination` could overwrite the source file
// (the same path after resolving links, or the same file through a hard link).
void validateDestination(const QString &destination, const QString &source);

} // namespace ScreenshotRenderer

} // namespace wm
