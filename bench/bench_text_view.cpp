// A text of 8 MiB (147,000 ordinary lines, the largest a clip holds) put into a read-only plain
// text view: set on the GUI thread, beside the document built on the thread pool and handed to
// the view. Each run reports the time the GUI thread is held (counter "gui_ms") and, for the
// second, the whole time until the view shows the text.
#include "ui/plaintextdocument.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

QString largestText()
{
    const QString line =
        QStringLiteral("A long day's log line with some words in it, 0123456789.\n");
    return line.repeated(8'388'608 / line.size());
}

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Hands the largest text to a fresh read-only view of the preview window's size once per run
// through `put`, which returns the milliseconds it held the GUI thread; reports their mean.
template <typename Put> void measureGuiThread(benchmark::State &state, Put put)
{
    const QString text = largestText();
    double gui = 0;
    for (auto _ : state) {
        QPlainTextEdit view;
        view.setReadOnly(true);
        view.resize(700, 600);
        view.show();
        gui += put(view, text);
    }
    state.counters["gui_ms"] = gui / double(state.iterations());
}

void BM_SetPlainTextOnTheGuiThread(benchmark::State &state)
{
    measureGuiThread(state, [](QPlainTextEdit &view, const QString &text) {
        const Clock::time_point start = Clock::now();
        view.setPlainText(text);
        view.grab();
        return millisecondsSince(start);
    });
}

void BM_DocumentBuiltOffTheGuiThread(benchmark::State &state)
{
    measureGuiThread(state, [](QPlainTextEdit &view, const QString &text) {
        std::unique_ptr<QTextDocument> built;
        QCoro::connect(
            wm::PlainTextDocument::build(text, view.font(), 4), &view,
            [&](std::unique_ptr<QTextDocument> document) { built = std::move(document); });
        while (!built)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const Clock::time_point start = Clock::now();
        wm::PlainTextDocument::install(&view, std::move(built));
        view.grab();
        return millisecondsSince(start);
    });
}

BENCHMARK(BM_SetPlainTextOnTheGuiThread)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DocumentBuiltOffTheGuiThread)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
