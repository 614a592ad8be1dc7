#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <optional>

// The values the screenshot editor edits and the renderer draws. Every position is normalised
// to the whole source image (x 0 left … 1 right, y 0 top … 1 bottom, independent of the crop);
// widths and font sizes are fractions of the image's shorter side.
namespace wm {

enum class ScreenshotTool { crop, pen, rectangle, arrow, text };
enum class ScreenshotInk { coral, blue, yellow, white, black };

namespace ScreenshotTools {
const QList<ScreenshotTool> &allCases();
QString rawValue(ScreenshotTool tool);
std::optional<ScreenshotTool> fromRawValue(const QString &raw);
QString symbolName(ScreenshotTool tool);
QString title(ScreenshotTool tool); // resolved at every call
} // namespace ScreenshotTools

namespace ScreenshotInks {
const QList<ScreenshotInk> &allCases();
QString rawValue(ScreenshotInk ink);
std::optional<ScreenshotInk> fromRawValue(const QString &raw);
QColor color(ScreenshotInk ink);
QString title(ScreenshotInk ink); // resolved at every call
} // namespace ScreenshotInks

// One finished mark. Pen: a line through all points (one point is a dot); rectangle: first
// and last point are opposite corners; arrow: tail to tip; text: the first point is the
// top-left corner of the text block; crop: draws nothing.
struct ScreenshotAnnotation {
    ScreenshotTool tool = ScreenshotTool::pen;
    QList<QPointF> points;
    ScreenshotInk ink = ScreenshotInk::coral;
    double lineWidth = 0.003;
    QString text;
    double fontSize = 0.028;

    // Points compare as QPointF does, within rounding noise; the widths are the same numbers
    // when the same setting made them.
    bool operator==(const ScreenshotAnnotation &) const = default;
};

// Everything changed on one image: the part that is output and the marks, drawn in order.
struct ScreenshotEditState {
    QRectF crop{0, 0, 1, 1};
    QList<ScreenshotAnnotation> annotations;

    bool operator==(const ScreenshotEditState &) const = default; // the crop as QRectF compares
    qsizetype pointCount() const;
};

// A decoded image, already upright, and the file it came from.
struct ScreenshotImage {
    QImage image;
    QString sourcePath;

    QSize pixelSize() const { return image.size(); }

    // Reads and decodes the file within the size and pixel limits. Throws ScreenshotRenderError
    // (unreadable, tooLarge) or, for a missing or unreadable path, std::system_error.
    static ScreenshotImage load(const QString &path);
};

} // namespace wm
