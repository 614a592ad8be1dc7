/*
 * Tests ScreenshotRenderer: how a normalized crop snaps to whole pixels, rendering that only
 * scales down to a longest side, how pen, rectangle, arrow and text marks are drawn, validation of
 * every mark before drawing, cancellation, pngData as the full-size render, and
 * validateDestination refusing the source file under any path. Pictures come from test::sourceOf
 * over filled images, and test::mark builds the marks, which with() wraps in a
 * ScreenshotEditState. Colors are compared with near() tolerances. renderErrorOf returning an
 * empty string means no error was raised.
 */
#include "core/cancellation.h"
#include "core/localizedtext.h"
#include "screenshotfixture.h"
#include "support/testhelpers.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace wm;
using namespace wm::test::sentences;
using test::mark;
using test::near;
using test::renderErrorOf;

namespace {

// The color these tests expect ScreenshotInk::coral to draw.
const QColor kCoral(245, 61, 69);

// The default crop {0, 0, 1, 1} keeps the whole picture.
ScreenshotEditState with(QList<ScreenshotAnnotation> annotations, QRectF crop = {0, 0, 1, 1})
{
    ScreenshotEditState state;
    state.crop = crop;
    state.annotations = std::move(annotations);
    return state;
}

// Scans the area's inclusive bounds and stops at the first pixel within 40 of ink. The area must
// lie inside the image.
bool hasInk(const QImage &image, QRect area, QColor ink)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (near(image.pixelColor(x, y), ink, 40))
                return true;
    return false;
}

} // namespace

TEST(ScreenshotCrop, SnapsOutwardAndClips)
{
    struct Case {
        QRectF crop;
        QRect pixels;
    };
    // On 1000 × 800, left 0.1234 × 1000 = 123.4 floors to 123 and right 323.4 ceils to 324, giving
    // width 201. A width of 0.4 pixels still snaps out to 1. The crop starting at -0.5 is clipped
    // to 0..500 × 0..400.
    const std::vector<Case> cases{
        {{0, 0, 1, 1}, {0, 0, 1000, 800}},
        {{0.1234, 0.5, 0.2, 0.2}, {123, 400, 201, 160}},
        {{0.5, 0.5, 0.0004, 0.5}, {500, 400, 1, 400}},
        {{-0.5, -0.5, 1, 1}, {0, 0, 500, 400}},
        {{0.3, 0.1, 0.1, 0.7}, {300, 80, 100, 560}}, // products a hair off whole pixels
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.crop.x() << "," << c.crop.y() << "," << c.crop.width()
                                        << "," << c.crop.height());
        EXPECT_EQ(ScreenshotRenderer::pixelCrop(c.crop, 1000, 800), c.pixels);
    }
    // The snapped pixels divided back by the picture size: 123/1000, 400/800, 201/1000, 160/800.
    const QRectF normalized =
        ScreenshotRenderer::normalizedCrop({0.1234, 0.5, 0.2, 0.2}, 1000, 800);
    EXPECT_DOUBLE_EQ(normalized.x(), 0.123);
    EXPECT_DOUBLE_EQ(normalized.y(), 0.5);
    EXPECT_DOUBLE_EQ(normalized.width(), 0.201);
    EXPECT_DOUBLE_EQ(normalized.height(), 0.2);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A crop lying wholly outside, with zero or negative width, or containing NaN is refused as
    // invalid rather than clipped.
    for (const QRectF &bad : {QRectF(2, 2, 1, 1), QRectF(0.2, 0.2, 0, 0.5), QRectF(nan, 0, 1, 1),
                              QRectF(0, 0, 1, nan), QRectF(0, 0, -0.5, 1)})
        EXPECT_EQ(renderErrorOf([&] { ScreenshotRenderer::pixelCrop(bad, 1000, 800); }),
                  kInvalid());
}

TEST(ScreenshotRender, OnlyScalesDown)
{
    const ScreenshotImage large = test::sourceOf(test::filled(4000, 3000));
    // 4000 × 3000 scaled so its longest side is 2400 gives 2400 × 1800.
    const QImage preview = ScreenshotRenderer::render(large, {}, 2400);
    EXPECT_EQ(preview.size(), QSize(2400, 1800));
    EXPECT_EQ(preview.format(), QImage::Format_RGBA8888_Premultiplied);

    const ScreenshotImage small = test::sourceOf(test::filled(1000, 800));
    // 1000 × 800 is under the 2400 limit and keeps its size. std::nullopt means no limit at all.
    EXPECT_EQ(ScreenshotRenderer::render(small, {}, 2400).size(), QSize(1000, 800));
    EXPECT_EQ(
        ScreenshotRenderer::render(small, with({}, {0.1234, 0.5, 0.2, 0.2}), std::nullopt).size(),
        QSize(201, 160));
    EXPECT_EQ(renderErrorOf([&] { ScreenshotRenderer::render(small, {}, 0); }), kInvalid());

    // A sliver of a large crop keeps at least one pixel.
    const ScreenshotImage tall = test::sourceOf(test::filled(2, 20000));
    // The scale 2400 / 20000 = 0.12 would make the 2-pixel width 0.24, which is kept at 1.
    EXPECT_EQ(ScreenshotRenderer::render(tall, {}, 2400).size(), QSize(1, 2400));
}

TEST(ScreenshotRender, DotOfTheStrokeWidth)
{
    const ScreenshotImage white = test::sourceOf(test::filled(1000, 1000));
    // Width 0.01 on a 1000-pixel picture is a 10-pixel dot, radius 5. So 506 lies just outside it
    // and 520 well outside.
    const QImage out = ScreenshotRenderer::render(
        white, with({mark(ScreenshotTool::pen, {{0.5, 0.5}}, ScreenshotInk::coral, 0.01)}),
        std::nullopt);
    EXPECT_TRUE(near(out.pixelColor(500, 500), kCoral))
        << out.pixelColor(500, 500).name().toStdString();
    EXPECT_TRUE(near(out.pixelColor(520, 500), Qt::white));
    EXPECT_TRUE(near(out.pixelColor(506, 500), Qt::white)); // diameter 10 pixels
}

TEST(ScreenshotRender, MarksFollowTheCropAndTheirShapes)
{
    const ScreenshotImage white = test::sourceOf(test::filled(1000, 1000));
    // A rectangle on the left half, an arrow on the right half; the crop keeps the right half.
    const auto rectangle =
        mark(ScreenshotTool::rectangle, {{0.1, 0.1}, {0.3, 0.3}}, ScreenshotInk::blue, 0.01);
    const auto arrow =
        mark(ScreenshotTool::arrow, {{0.6, 0.5}, {0.9, 0.5}}, ScreenshotInk::black, 0.005);
    const QImage out =
        ScreenshotRenderer::render(white, with({rectangle, arrow}, {0.5, 0, 0.5, 1}), std::nullopt);
    ASSERT_EQ(out.size(), QSize(500, 1000));
    EXPECT_FALSE(hasInk(out, out.rect(), ScreenshotInks::color(ScreenshotInk::blue)));
    EXPECT_TRUE(near(out.pixelColor(250, 500), Qt::black)); // the shaft at x 750 of the source
    // The barbs: 30° either side, length max(4 w, 0.018 S) = 20 pixels back from the tip.
    EXPECT_TRUE(near(out.pixelColor(400 - 15, 500 - 9), Qt::black, 60));
    EXPECT_TRUE(near(out.pixelColor(400 - 15, 500 + 9), Qt::black, 60));
    EXPECT_TRUE(near(out.pixelColor(400 - 15, 500 - 25), Qt::white));

    // The rectangle is an outline.
    const QImage whole = ScreenshotRenderer::render(white, with({rectangle}), std::nullopt);
    const QColor blue = ScreenshotInks::color(ScreenshotInk::blue);
    // The square spans 100..300. (100, 200) is on its left edge, (200, 300) on its bottom edge,
    // and the centre (200, 200) stays white.
    EXPECT_TRUE(near(whole.pixelColor(100, 200), blue, 10));
    EXPECT_TRUE(near(whole.pixelColor(200, 300), blue, 10));
    EXPECT_TRUE(near(whole.pixelColor(200, 200), Qt::white));

    // An arrow whose ends coincide draws nothing and is no error.
    const QImage blank = ScreenshotRenderer::render(
        white, with({mark(ScreenshotTool::arrow, {{0.5, 0.5}, {0.5, 0.5}})}), std::nullopt);
    // The render is premultiplied RGBA, so it is converted back before comparing it with the
    // source pixels.
    EXPECT_EQ(blank.convertToFormat(QImage::Format_RGB32), white.image);
}

TEST(ScreenshotRender, TextDrawsTwelveLinesAtLeastEightPixels)
{
    const ScreenshotImage white = test::sourceOf(test::filled(1000, 1000));
    QStringList lines;
    for (int i = 0; i < 15; ++i)
        lines << "WWWW";
    auto text =
        mark(ScreenshotTool::text, {{0.1, 0.1}}, ScreenshotInk::coral, 0.003, lines.join('\n'));
    const QImage out = ScreenshotRenderer::render(white, with({text}), std::nullopt);
    // Font 28 pixels, lines 35 apart: line 12's baseline at 100 + 28 + 11 × 35 = 513.
    EXPECT_TRUE(hasInk(out, QRect(100, 100, 150, 35), kCoral));
    EXPECT_TRUE(hasInk(out, QRect(100, 485, 150, 30), kCoral));
    EXPECT_FALSE(hasInk(out, QRect(90, 525, 300, 200), kCoral));

    // On a 100-pixel picture 0.028 would be under 3 pixels: the text is still 8 pixels high.
    const ScreenshotImage small = test::sourceOf(test::filled(100, 100));
    const QImage tiny = ScreenshotRenderer::render(
        small, with({mark(ScreenshotTool::text, {{0, 0}}, ScreenshotInk::black, 0.003, "WWW")}),
        std::nullopt);
    bool darkNearTheTop = false; // a 2.8-pixel text would only reach rows 6 to 8
    // Any pixel darker than gray 200 in rows 0 to 4 shows the glyphs reach the top, as 8-pixel
    // text does.
    for (int y = 0; y <= 4; ++y)
        for (int x = 0; x < 30; ++x)
            darkNearTheTop = darkNearTheTop || qGray(tiny.pixel(x, y)) < 200;
    EXPECT_TRUE(darkNearTheTop);
}

TEST(ScreenshotRender, ValidatesEveryMarkBeforeDrawing)
{
    const ScreenshotImage white = test::sourceOf(test::filled(200, 100));
    const auto dot = mark(ScreenshotTool::pen, {{0.5, 0.5}});
    // 200 marks pass while 201 are refused.
    QList<ScreenshotAnnotation> twoHundred(200, dot);
    EXPECT_EQ(renderErrorOf([&] { ScreenshotRenderer::render(white, with(twoHundred), 100); }), "");
    QList<ScreenshotAnnotation> tooMany(201, dot);
    EXPECT_EQ(renderErrorOf([&] { ScreenshotRenderer::render(white, with(tooMany), 100); }),
              kInvalid());

    // One mark of 100,000 points passes, but adding a one-point dot makes 100,001 in total and is
    // refused. So the point limit counts across all marks.
    auto many = mark(ScreenshotTool::pen, QList<QPointF>(100'000, QPointF(0.5, 0.5)));
    EXPECT_EQ(renderErrorOf([&] { ScreenshotRenderer::render(white, with({many}), 100); }), "");
    EXPECT_EQ(renderErrorOf([&] {
                  ScreenshotRenderer::render(white, with({many, dot}), 100);
              }),
              kInvalid());

    // Because 500 of these are 1000 code units yet pass, the 500/501 cases show the text limit
    // counts graphemes.
    auto withText = [&](int graphemes) {
        // "é" as e + combining accent: two code units, one user-perceived character.
        return mark(ScreenshotTool::pen, {{0, 1}}, ScreenshotInk::coral, 0.003,
                    QString::fromUtf8("e\u0301").repeated(graphemes));
    };
    struct Case {
        const char *name;
        ScreenshotAnnotation annotation;
        bool valid;
    };
    // Points must lie within [0, 1] on both axes, and stroke widths from 0.0001 to 0.1 pass while
    // 0.2 fails. A mark with the crop tool is also accepted.
    const std::vector<Case> cases{
        {"corners", mark(ScreenshotTool::pen, {{0, 0}, {1, 1}}), true},
        {"no points", mark(ScreenshotTool::pen, {}), false},
        {"x 1.0001", mark(ScreenshotTool::arrow, {{0.5, 0.5}, {1.0001, 0.5}}), false},
        {"y below 0", mark(ScreenshotTool::rectangle, {{0.5, -0.000001}, {0.6, 0.6}}), false},
        {"width 0.0001", mark(ScreenshotTool::pen, {{0.5, 0.5}}, ScreenshotInk::blue, 0.0001),
         true},
        {"width 0.1", mark(ScreenshotTool::pen, {{0.5, 0.5}}, ScreenshotInk::blue, 0.1), true},
        {"width 0.2", mark(ScreenshotTool::pen, {{0.5, 0.5}}, ScreenshotInk::blue, 0.2), false},
        {"500 characters", withText(500), true},
        {"501 characters", withText(501), false},
        {"crop mark", mark(ScreenshotTool::crop, {{0.5, 0.5}}), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A valid mark first: an invalid one later still leaves no image.
        EXPECT_EQ(renderErrorOf([&] {
                      ScreenshotRenderer::render(white, with({dot, c.annotation}), std::nullopt);
                  }),
                  c.valid ? QString() : kInvalid());
    }
    auto font = dot;
    for (double size : {0.001, 0.5})
        EXPECT_NO_THROW(ScreenshotRenderer::validate((font.fontSize = size, font)));
    for (double size : {0.0009, 0.51, std::numeric_limits<double>::infinity()})
        EXPECT_THROW(ScreenshotRenderer::validate((font.fontSize = size, font)),
                     ScreenshotRenderError);
}

TEST(ScreenshotRender, CancelledRenderGivesNoImage)
{
    const ScreenshotImage white = test::sourceOf(test::filled(100, 100));
    CancellationToken token;
    // A token cancelled before the call makes both render and pngData throw CancellationError.
    token.cancel();
    EXPECT_THROW(ScreenshotRenderer::render(white, {}, 50, &token), CancellationError);
    EXPECT_THROW(ScreenshotRenderer::pngData(white, {}, &token), CancellationError);
}

TEST(ScreenshotRender, PngDataIsTheFullSizeRender)
{
    const ScreenshotImage white = test::sourceOf(test::filled(300, 200));
    // The crop keeps source x 75..225 of 300, giving 150 × 200. The dot at source (150, 100) lands
    // at output (75, 100).
    const QByteArray png = ScreenshotRenderer::pngData(
        white, with({mark(ScreenshotTool::pen, {{0.5, 0.5}}, ScreenshotInk::coral, 0.05)},
                    {0.25, 0, 0.5, 1}));
    ASSERT_TRUE(png.startsWith("\x89PNG"));
    // QBuffer takes a non-const pointer, but the data is only read here.
    QBuffer buffer(const_cast<QByteArray *>(&png));
    const QImage decoded = QImageReader(&buffer, "png").read();
    EXPECT_EQ(decoded.size(), QSize(150, 200));
    EXPECT_TRUE(near(decoded.pixelColor(75, 100), kCoral));
    EXPECT_TRUE(near(decoded.pixelColor(5, 5), Qt::white));
}

TEST(ScreenshotDestination, TheSourceThroughAnyPathIsRefused)
{
    auto dir = test::makeTempDir();
    const QString source = test::writeImage(test::filled(4, 4), dir->filePath("shot.png"));
    // A symbolic link, a hard link made with POSIX link, and a path through sub/.. all reach the
    // source file, and each is refused with kOriginal.
    ASSERT_TRUE(QFile::link(source, dir->filePath("link.png")));
    ASSERT_EQ(::link(QFile::encodeName(source).constData(),
                     QFile::encodeName(dir->filePath("hard.png")).constData()),
              0);
    QDir(dir->path()).mkdir("sub");

    for (const QString &destination : {source, dir->filePath("link.png"), dir->filePath("hard.png"),
                                       dir->filePath("sub/../shot.png")})
        EXPECT_EQ(
            renderErrorOf([&] { ScreenshotRenderer::validateDestination(destination, source); }),
            kOriginal())
            << destination.toStdString();
    EXPECT_EQ(renderErrorOf([&] {
                  ScreenshotRenderer::validateDestination(dir->filePath("copy.png"), source);
              }),
              "");
}
