// The floating history panel per keystroke: `filteredClips` and `selectedClip` over a full
// history of 300 clips, beside the limit, a bare case-insensitive search of the same search
// texts in the same 300 joined texts (title, a space, subtitle) prepared beforehand. The
// counter "ratio" is the panel's time over the limit's (thread CPU time), measured in the same
// run.
#include "desktop/panels/historypanelpresenter.h"
#include "platform/preferences.h"
#include "receiver/historycommands.h"
#include "receiver/receivermodel.h"
#include "receiver/screens/historyselection.h"
#include "support/fakepasteboard.h"
#include "support/receivermodeltestaccess.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <ctime>

using namespace wm;

namespace {

// Every command does nothing, so the presenter can be built and driven without any action taking
// effect.
class NoCommands : public HistoryCommands {
public:
    void copy(const ReceivedClip &) override {}
    void toggleSaved(const ReceivedClip &) override {}
    void deleteClips(const QSet<QUuid> &) override {}
    void clearPendingClipboardFiles() override {}
    void showInFileManager(const ReceivedClip &) override {}
};

// Preview actions that do nothing; canEdit always answers false.
class NoPreview : public ClipPreviewActions {
public:
    void present(const ReceivedClip &) override {}
    bool canEdit(const ReceivedClip &) const override { return false; }
    void editImage(const ReceivedClip &) override {}
    void exportAndOpen(const ReceivedClip &) override {}
    void share(const ReceivedClip &, QObject *) override {}
};

// Builds 300 clips one second apart, newest first: clip i is created at 12:00 UTC minus i seconds,
// and its kind cycles Text, Link, Image, File.
QList<ReceivedClip> fullHistory()
{
    static const char *words[] = {"meeting", "notes",  "Invoice", "https://example.org/a",
                                  "photo",   "draft",  "Address", "recipe",
                                  "flight",  "Report", "summary", "password hint"};
    const ClipboardKind kinds[] = {ClipboardKind::Text, ClipboardKind::Link, ClipboardKind::Image,
                                   ClipboardKind::File};
    QList<ReceivedClip> clips;
    for (int i = 0; i < 300; ++i) {
        ReceivedClip clip;
        clip.id = QUuid::createUuid();
        clip.createdAt = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC).addSecs(-i);
        clip.sourceDevice = QStringLiteral("Phone");
        clip.kind = kinds[i % 4];
        // The title is a word picked by i % 12 and then the index, so clip 9 is titled "Report 9"
        // and clip 21 "Report 21".
        clip.title = QStringLiteral("%1 %2").arg(QString::fromLatin1(words[i % 12])).arg(i);
        // The two-argument arg fills %1 and %2 and the later arg(i) fills %3; for i = 1 the
        // subtitle names words[7] ("recipe") and words[5] ("draft").
        clip.subtitle = QStringLiteral("A copied line about the %1 and the %2, number %3 of the day")
                            .arg(QString::fromLatin1(words[(i * 7) % 12]),
                                 QString::fromLatin1(words[(i * 5) % 12]))
                            .arg(i);
        clips.append(clip);
    }
    return clips;
}

// CPU time of this thread: on a busy machine wall time measures the other programs too.
double threadSeconds()
{
    // CLOCK_THREAD_CPUTIME_ID counts CPU time of the calling thread only; seconds and nanoseconds
    // are joined into one double.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// What the user types, one keystroke after the other.
const QStringList keystrokes = {QStringLiteral("r"),     QStringLiteral("re"),
                                QStringLiteral("rep"),   QStringLiteral("repo"),
                                QStringLiteral("repor"), QStringLiteral("report"),
                                QStringLiteral("report "), QStringLiteral("report 1")};

void BM_PanelFilterPerKeystroke(benchmark::State &state)
{
    QTemporaryDir dir;
    // Preferences and storage both live in the temporary folder, which is removed when the
    // benchmark returns.
    Preferences preferences(dir.filePath(QStringLiteral("settings.conf")));
    test::FakePasteboard pasteboard;
    ReceiverModel::Parameters parameters;
    parameters.storageDirectory = dir.path();
    parameters.pasteboard = &pasteboard;
    parameters.allowsNetworking = false;
    parameters.preferences = &preferences;
    ReceiverModel model(parameters, ReceiverModel::Collaborators{});
    const QList<ReceivedClip> clips = fullHistory();
    // The 300 clips are handed to the model through its test access instead of being received.
    ReceiverModelTestAccess(model).setClips(clips);
    HistorySelection selection(model);
    NoCommands commands;
    NoPreview preview;
    HistoryPanelPresenter panel(model, selection, commands, preview, {});

    // Summing the result sizes and feeding the sum to DoNotOptimize keeps the filtering from being
    // optimized away.
    qsizetype found = 0;
    int next = 0;
    // Panel time is read once around the whole loop, in thread CPU time, apart from the
    // framework's own timing.
    const double panelStart = threadSeconds();
    for (auto _ : state) {
        // The index wraps every 8 iterations, so after "report 1" the search starts again at "r",
        // as if the user cleared and retyped it.
        panel.setSearch(keystrokes[next++ % keystrokes.size()]);
        const QList<ReceivedClip> filtered = panel.filteredClips();
        const std::optional<ReceivedClip> selected = panel.selectedClip();
        found += filtered.size() + (selected ? 1 : 0);
        benchmark::DoNotOptimize(found);
    }
    const double panelSeconds = threadSeconds() - panelStart;
    // The limit loop below reuses this count, so both sides run exactly the same number of
    // searches.
    const auto iterations = state.iterations();

    // The limit: the same searches in prepared texts, nothing else.
    QStringList texts;
    // The joined texts are built outside the measured span, so the limit counts only the search
    // itself.
    for (const ReceivedClip &clip : clips)
        texts << clip.title + QLatin1Char(' ') + clip.subtitle;
    qsizetype matched = 0;
    const double start = threadSeconds();
    for (benchmark::IterationCount i = 0; i < iterations; ++i) {
        const QString &search = keystrokes[int(i % keystrokes.size())];
        for (const QString &text : std::as_const(texts))
            matched += text.contains(search, Qt::CaseInsensitive);
        benchmark::DoNotOptimize(matched);
    }
    const double limitSeconds = threadSeconds() - start;
    state.counters["panel_us"] = panelSeconds * 1e6 / double(iterations);
    state.counters["limit_us"] = limitSeconds * 1e6 / double(iterations);
    // For example 300 µs per keystroke in the panel against 100 µs in the limit gives a ratio of
    // 3.
    state.counters["ratio"] = panelSeconds / limitSeconds;
}
BENCHMARK(BM_PanelFilterPerKeystroke)->Unit(benchmark::kMicrosecond);

} // namespace
