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
#include "support/fakepasteboard.h"

#include <QDir>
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

} // namespace
