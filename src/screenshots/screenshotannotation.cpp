/*
 * Maps the screenshot tool and ink enums to their stored names, icon symbol names, localized
 * titles and colours, and back from stored names. Each enum's allCases list fixes the order
 * callers see and is what fromRawValue searches. A new case therefore needs an entry in allCases
 * and in every switch. pointCount sums the points over all annotations of an edit state.
 */
#include "screenshots/screenshotannotation.h"

#include "core/localizedtext.h"

namespace wm {

namespace {

// Returns the first value whose raw name equals text exactly; raw is any callable mapping a value
// to a string comparable with QString.
template <typename Enum, typename Raw>
std::optional<Enum> caseOf(const QList<Enum> &all, Raw raw, const QString &text)
{
    for (Enum value : all)
        if (raw(value) == text)
            return value;
    return std::nullopt;
}

} // namespace

namespace ScreenshotTools {

const QList<ScreenshotTool> &allCases()
{
    // Built once on first call and returned by reference; this order is the order callers iterate.
    static const QList<ScreenshotTool> all{ScreenshotTool::crop, ScreenshotTool::pen,
                                           ScreenshotTool::rectangle, ScreenshotTool::arrow,
                                           ScreenshotTool::text};
    return all;
}

QString rawValue(ScreenshotTool tool)
{
    switch (tool) {
    case ScreenshotTool::crop:
        return QStringLiteral("crop");
    case ScreenshotTool::pen:
        return QStringLiteral("pen");
    case ScreenshotTool::rectangle:
        return QStringLiteral("rectangle");
    case ScreenshotTool::arrow:
        return QStringLiteral("arrow");
    case ScreenshotTool::text:
        return QStringLiteral("text");
    }
    // Reached only for a value outside the enum.
    return {};
}

std::optional<ScreenshotTool> fromRawValue(const QString &raw)
{
    return caseOf(allCases(), rawValue, raw);
}

// Icon symbol names; they differ from rawValue for pen, arrow and text, so the two mappings are
// not interchangeable.
QString symbolName(ScreenshotTool tool)
{
    switch (tool) {
    case ScreenshotTool::crop:
        return QStringLiteral("crop");
    case ScreenshotTool::pen:
        return QStringLiteral("pencil.tip");
    case ScreenshotTool::rectangle:
        return QStringLiteral("rectangle");
    case ScreenshotTool::arrow:
        return QStringLiteral("arrow.up.right");
    case ScreenshotTool::text:
        return QStringLiteral("textformat");
    }
    return {};
}

// Translated through tr8 on each call, so a language change shows the next time it is read.
QString title(ScreenshotTool tool)
{
    switch (tool) {
    case ScreenshotTool::crop:
        return tr8("裁剪");
    case ScreenshotTool::pen:
        return tr8("画笔");
    case ScreenshotTool::rectangle:
        return tr8("矩形");
    case ScreenshotTool::arrow:
        return tr8("箭头");
    case ScreenshotTool::text:
        return tr8("文字标注");
    }
    return {};
}

} // namespace ScreenshotTools

namespace ScreenshotInks {

const QList<ScreenshotInk> &allCases()
{
    static const QList<ScreenshotInk> all{ScreenshotInk::coral, ScreenshotInk::blue,
                                          ScreenshotInk::yellow, ScreenshotInk::white,
                                          ScreenshotInk::black};
    return all;
}

QString rawValue(ScreenshotInk ink)
{
    switch (ink) {
    case ScreenshotInk::coral:
        return QStringLiteral("coral");
    case ScreenshotInk::blue:
        return QStringLiteral("blue");
    case ScreenshotInk::yellow:
        return QStringLiteral("yellow");
    case ScreenshotInk::white:
        return QStringLiteral("white");
    case ScreenshotInk::black:
        return QStringLiteral("black");
    }
    return {};
}

std::optional<ScreenshotInk> fromRawValue(const QString &raw)
{
    return caseOf(allCases(), rawValue, raw);
}

// Fully opaque colours from floating-point RGB components; white and black are exact.
QColor color(ScreenshotInk ink)
{
    switch (ink) {
    case ScreenshotInk::coral:
        return QColor::fromRgbF(0.96f, 0.24f, 0.27f);
    case ScreenshotInk::blue:
        return QColor::fromRgbF(0.15f, 0.47f, 0.96f);
    case ScreenshotInk::yellow:
        return QColor::fromRgbF(1.0f, 0.76f, 0.12f);
    case ScreenshotInk::white:
        return QColor::fromRgbF(1, 1, 1);
    case ScreenshotInk::black:
        return QColor::fromRgbF(0, 0, 0);
    }
    return {};
}

QString title(ScreenshotInk ink)
{
    switch (ink) {
    case ScreenshotInk::coral:
        return tr8("珊瑚红");
    case ScreenshotInk::blue:
        return tr8("天蓝");
    case ScreenshotInk::yellow:
        return tr8("琥珀黄");
    case ScreenshotInk::white:
        return tr8("白色");
    case ScreenshotInk::black:
        return tr8("黑色");
    }
    return {};
}

} // namespace ScreenshotInks

// Counts points across all annotations, not annotations; commitEdit compares this total with the
// renderer's maximumPoints before accepting a state.
qsizetype ScreenshotEditState::pointCount() const
{
    qsizetype total = 0;
    for (const ScreenshotAnnotation &annotation : annotations)
        total += annotation.points.size();
    return total;
}

} // namespace wm
