// Rendering an annotated 4000 × 3000 screenshot with 200 marks, to the 2400-pixel preview and
// to a full-size PNG, beside the same work without marks done by Qt alone: plain smooth scaling
// of the picture and plain PNG encoding of it (the limits). Each figure carries its limit, timed
// in the same run, and the ratio between them.
#include "screenshots/screenshotrenderer.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>

namespace {

using Clock = std::chrono::steady_clock;

// Something like a screen: bands of flat colour, text-like speckles and a gradient.
wm::ScreenshotImage makeSource()
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    image.fill(QColor(246, 246, 248));
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 4000, 0);
    gradient.setColorAt(0, QColor(30, 60, 120));
    gradient.setColorAt(1, QColor(120, 40, 90));
    painter.fillRect(0, 0, 4000, 180, gradient);
    painter.setPen(QColor(40, 40, 40));
    QFont font;
    font.setPixelSize(22);
    painter.setFont(font);
    for (int y = 240; y < 3000; y += 34)
        painter.drawText(60 + (y % 7) * 30, y,
                         QStringLiteral("The quick brown fox jumps over the lazy dog %1").arg(y));
    painter.fillRect(2200, 400, 1500, 1100, QColor(220, 232, 250));
    painter.end();
    return wm::ScreenshotImage{image, QStringLiteral("/bench/source.png")};
}

// 200 marks of every kind: 50 pen strokes of 400 points, rectangles, arrows and texts.
wm::ScreenshotEditState makeEdits()
{
    wm::ScreenshotEditState edits;
    const auto inks = wm::ScreenshotInks::allCases();
    for (int i = 0; i < 200; ++i) {
        wm::ScreenshotAnnotation mark;
        mark.ink = inks[i % inks.size()];
        mark.lineWidth = 0.001 * (1 + i % 12);
        const double x = 0.05 + 0.9 * ((i * 37) % 100) / 100.0;
        const double y = 0.05 + 0.9 * ((i * 61) % 100) / 100.0;
        switch (i % 4) {
        case 0:
            mark.tool = wm::ScreenshotTool::pen;
            for (int p = 0; p < 400; ++p)
                mark.points.append(QPointF(std::clamp(x + p * 0.0004, 0.0, 1.0),
                                           std::clamp(y + 0.03 * std::sin(p * 0.05), 0.0, 1.0)));
            break;
        case 1:
            mark.tool = wm::ScreenshotTool::rectangle;
            mark.points = {{x, y}, {std::min(x + 0.1, 1.0), std::min(y + 0.08, 1.0)}};
            break;
        case 2:
            mark.tool = wm::ScreenshotTool::arrow;
            mark.points = {{x, y}, {std::min(x + 0.12, 1.0), std::min(y + 0.05, 1.0)}};
            break;
        default:
            mark.tool = wm::ScreenshotTool::text;
            mark.points = {{x, y}};
            mark.text = QStringLiteral("Look here\nsecond line");
            break;
        }
        edits.annotations.append(mark);
    }
    return edits;
}

struct Fixture {
    wm::ScreenshotImage source = makeSource();
    wm::ScreenshotEditState edits = makeEdits();
};

Fixture &fixture()
{
    static Fixture instance;
    return instance;
}

QByteArray encodePng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

// Times `measured` per iteration and `limit` a few times in the same run; reports both and
// their ratio.
template <typename Measured, typename Limit>
void compare(benchmark::State &state, Measured measured, Limit limit)
{
    double limitSeconds = 1e300;
    for (int i = 0; i < 3; ++i) {
        const auto start = Clock::now();
        limit();
        limitSeconds =
            std::min(limitSeconds, std::chrono::duration<double>(Clock::now() - start).count());
    }
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        measured();
        total += std::chrono::duration<double>(Clock::now() - start).count();
    }
    const double perIteration = total / double(state.iterations());
    state.counters["ms"] = perIteration * 1000;
    state.counters["limit_ms"] = limitSeconds * 1000;
    state.counters["ratio"] = perIteration / limitSeconds;
}

void BM_PreviewWith200Marks(benchmark::State &state)
{
    Fixture &f = fixture();
    compare(
        state,
        [&] { benchmark::DoNotOptimize(wm::ScreenshotRenderer::render(f.source, f.edits, 2400)); },
        [&] {
            benchmark::DoNotOptimize(
                f.source.image.scaled(2400, 1800, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        });
}
BENCHMARK(BM_PreviewWith200Marks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_FullSizePngWith200Marks(benchmark::State &state)
{
    Fixture &f = fixture();
    compare(
        state,
        [&] { benchmark::DoNotOptimize(wm::ScreenshotRenderer::pngData(f.source, f.edits)); },
        [&] { benchmark::DoNotOptimize(encodePng(f.source.image)); });
}
BENCHMARK(BM_FullSizePngWith200Marks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // Text is drawn with the application's font: a GUI application without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
