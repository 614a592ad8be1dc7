// The receiver model with a full history: start-up over a ledger of 300 clips and 3,000
// processed ids (read, filter by stored files, bind, rewrite), and one accepted clip (open the
// packet, store it and put it on the clipboard, rewrite the ledger). Both rewrite the whole
// ledger, so their cost grows with the history; compare runs after changes to the ledger code.
#include "core/clipboardwriter.h"
#include "core/cryptoenvelope.h"
#include "core/fileio.h"
#include "core/typeidentifiers.h"
#include "platform/preferences.h"
#include "receiver/receivermodel.h"
#include "receiver/screens/historyselection.h"
#include "support/fakepasteboard.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace wm;

namespace {

const QDateTime start = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

ClipboardPayload textPayload(const QDateTime &createdAt)
{
    ClipboardPayload payload;
    payload.id = QUuid::createUuid();
    payload.createdAt = createdAt;
    payload.sourceDevice = QStringLiteral("Phone");
    payload.items = {ClipboardItem{ClipboardKind::Text, QStringLiteral("text"), uti::utf8PlainText,
                                   QByteArray("a line of copied text, about as long as most ")}};
    return payload;
}

// A storage folder holding a full history with its stored clips.
struct FullHistory {
    QTemporaryDir dir;
    PairingConfiguration pairing = PairingConfiguration::makeNew(QStringLiteral("Desk"), {});
    test::FakePasteboard pasteboard;
    std::unique_ptr<Preferences> preferences;

    FullHistory()
    {
        preferences = std::make_unique<Preferences>(dir.filePath(QStringLiteral("settings.conf")));
        ReceiverLedger ledger;
        ledger.channelID = pairing.channelID;
        for (int i = 0; i < ReceiverLedger::maximumClips; ++i)
            ledger.clips.append(ClipboardWriter::write(textPayload(start.addSecs(-i)), pasteboard,
                                                       dir.path(), false));
        for (int i = 0; i < ReceiverLedger::maximumProcessedIDs; ++i)
            ledger.processedIDs.append(QUuid::createUuid());
        ledger.latestCreatedAt = start;
        ledger.latestID = ledger.clips.first().id;
        ledger.cacheLeases = QHash<QUuid, QDateTime>();
        for (const ReceivedClip &clip : ledger.clips)
            ledger.cacheLeases->insert(clip.id, start);
        fileio::writeAtomically(QDir(dir.path()).filePath(QStringLiteral("receiver-ledger.json")),
                                ledger.toJsonBytes());
    }

    std::unique_ptr<ReceiverModel> makeModel()
    {
        ReceiverModel::Parameters parameters;
        parameters.configuration = pairing;
        parameters.storageDirectory = dir.path();
        parameters.pasteboard = &pasteboard;
        parameters.allowsNetworking = false;
        parameters.preferences = preferences.get();
        return std::make_unique<ReceiverModel>(parameters, ReceiverModel::Collaborators{});
    }
};

void BM_StartUpWithFullLedger(benchmark::State &state)
{
    FullHistory history;
    for (auto _ : state) {
        auto model = history.makeModel();
        benchmark::DoNotOptimize(model->clips().size());
        if (model->clips().size() != ReceiverLedger::maximumClips)
            state.SkipWithError("history not loaded");
    }
}
BENCHMARK(BM_StartUpWithFullLedger)->Unit(benchmark::kMillisecond);

void BM_AcceptOneClip(benchmark::State &state)
{
    FullHistory history;
    auto model = history.makeModel();
    QDateTime next = start;
    for (auto _ : state) {
        state.PauseTiming();
        next = next.addSecs(1);
        const QByteArray packet = CryptoEnvelope::seal(textPayload(next), history.pairing);
        state.ResumeTiming();
        model->acceptIncoming(packet, history.pairing, std::nullopt);
    }
    if (model->ledger().clips.size() != ReceiverLedger::maximumClips)
        state.SkipWithError("history not full");
}
BENCHMARK(BM_AcceptOneClip)->Unit(benchmark::kMillisecond);

// One atomic write of the full ledger's bytes (flushed to disk): the floor of any ledger write
// made on the GUI thread, in milliseconds.
double oneLedgerWriteMs(const FullHistory &history, const ReceiverModel &model)
{
    const QByteArray bytes = model.ledger().toJsonBytes();
    const QString path = QDir(history.dir.path()).filePath(QStringLiteral("limit.json"));
    constexpr int rounds = 10;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i)
        fileio::writeAtomically(path, bytes);
    return double(timer.nsecsElapsed()) / 1e6 / rounds;
}

// 50 selection changes on a full ledger; each renews a lease and so changes the ledger. With
// argument 1 every write is waited for on the GUI thread, as the writes were made before they
// were queued; with 0 the GUI thread only queues them. Reported: GUI-thread time per 50 changes
// beside the time of one full ledger write, and the writes that reached the disk.
void BM_FiftySelectionChanges(benchmark::State &state)
{
    const bool waitForEachWrite = state.range(0) == 1;
    FullHistory history;
    auto model = history.makeModel();
    HistorySelection selection(*model);
    model->drainLedgerWrites();
    const QList<ReceivedClip> clips = model->clips();
    const double limitMs = oneLedgerWriteMs(history, *model);
    qint64 guiNs = 0;
    qint64 writes = 0;
    qint64 rounds = 0;
    int next = 1;
    for (auto _ : state) {
        const qint64 writesBefore = model->ledgerWritesDone();
        QElapsedTimer timer;
        timer.start();
        for (int change = 0; change < 50; ++change) {
            selection.setSelectedID(clips[next++ % clips.size()].id);
            if (waitForEachWrite)
                model->drainLedgerWrites();
        }
        guiNs += timer.nsecsElapsed();
        state.PauseTiming();
        model->drainLedgerWrites();
        QCoreApplication::processEvents();
        writes += model->ledgerWritesDone() - writesBefore;
        ++rounds;
        state.ResumeTiming();
    }
    const double guiMs = double(guiNs) / 1e6 / double(rounds);
    state.counters["gui_ms_per_50"] = guiMs;
    state.counters["one_write_ms"] = limitMs;
    state.counters["gui_over_one_write"] = guiMs / limitMs;
    state.counters["disk_writes_per_50"] = double(writes) / double(rounds);
}
BENCHMARK(BM_FiftySelectionChanges)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Empty long polls: the relay position does not move, so nothing may be written. Reported: the
// writes that reached the disk per 1000 polls (the limit is 0) and the GUI-thread cost per poll
// beside one full ledger write.
void BM_EmptyPolls(benchmark::State &state)
{
    FullHistory history;
    auto model = history.makeModel();
    model->drainLedgerWrites();
    const double limitMs = oneLedgerWriteMs(history, *model);
    const qint64 cursor = model->ledger().relayCursor;
    qint64 writes = 0;
    qint64 polls = 0;
    QElapsedTimer timer;
    qint64 guiNs = 0;
    for (auto _ : state) {
        const qint64 writesBefore = model->ledgerWritesDone();
        timer.start();
        for (int poll = 0; poll < 1000; ++poll)
            model->advanceRelayCursor(cursor);
        guiNs += timer.nsecsElapsed();
        state.PauseTiming();
        model->drainLedgerWrites();
        QCoreApplication::processEvents();
        writes += model->ledgerWritesDone() - writesBefore;
        polls += 1000;
        state.ResumeTiming();
    }
    state.counters["disk_writes_per_1000"] = double(writes) * 1000.0 / double(polls);
    state.counters["gui_us_per_poll"] = double(guiNs) / 1e3 / double(polls);
    state.counters["gui_poll_over_one_write"] = double(guiNs) / 1e6 / double(polls) / limitMs;
}
BENCHMARK(BM_EmptyPolls)->Unit(benchmark::kMillisecond);

} // namespace
