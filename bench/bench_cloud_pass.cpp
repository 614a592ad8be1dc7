// One history sync pass that uploads 30 payloads of 800 KiB of JSON and downloads 30 others
// from the in-memory store, beside the bare JSON encoding of the uploaded payloads and decoding
// of the downloaded ones: the work no pass can avoid. Reported as `ratio` (pass / limit).
#include "cloudhistory/cloudhistorysync.h"
#include "core/jsoncoding.h"
#include "support/inmemoryclouddatabase.h"

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace wm;
using wm::test::InMemoryCloudDatabase;

namespace {

constexpr int payloadCount = 30;
// Item data whose Base64 makes about 800 KiB of payload JSON.
constexpr qsizetype itemBytes = 614'000;

ClipboardPayload payload(int index, quint32 seed)
{
    QByteArray bytes(itemBytes, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), itemBytes / 4);
    ClipboardPayload p;
    p.id = QUuid::createUuid();
    p.createdAt = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC).addSecs(index);
    p.sourceDevice = QStringLiteral("Desk");
    p.items = {ClipboardItem{ClipboardKind::File, QStringLiteral("part.bin"),
                             QStringLiteral("public.data"), bytes}};
    return p;
}

void BM_CloudPass(benchmark::State &state)
{
    QList<ClipboardPayload> local, remote;
    QList<QByteArray> remoteJson;
    for (int i = 0; i < payloadCount; ++i) {
        local.append(payload(i, 1 + i));
        remote.append(payload(100 + i, 1000 + i));
        remoteJson.append(remote.last().toJsonBytes());
    }
    double passSeconds = 0, limitSeconds = 0;
    for (auto _ : state) {
        // A fresh store holding the remote payloads, and a fresh state file bound to it.
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(QStringLiteral("assets"));
        auto database = std::make_shared<InMemoryCloudDatabase>();
        database->answersAtOnce = true; // the pass's own work, not a store's latency
        for (int i = 0; i < payloadCount; ++i) {
            CloudRecord record;
            record.recordType = QStringLiteral("ClipboardHistory");
            record.recordID = {QStringLiteral("WrenmantleHistory"), json::uuidText(remote[i].id)};
            record.fields.insert(QStringLiteral("createdAt"), remote[i].createdAt);
            record.fields.insert(QStringLiteral("byteCount"), qint64(remoteJson[i].size()));
            record.fields.insert(QStringLiteral("deleted"), qint64(0));
            database->put(record, remoteJson[i]);
        }
        CloudHistorySync::Options options;
        options.stateURL = dir.filePath(QStringLiteral("state.json"));
        options.temporaryDirectory = [&dir] { return dir.filePath(QStringLiteral("assets")); };
        options.preflight = [] { return true; };
        CloudHistorySync sync(database, options);
        sync.setEnabled(true);

        QElapsedTimer timer;
        timer.start();
        // The pass never throws, so waiting on its own event loop is safe.
        const CloudHistorySyncResult result = QCoro::waitFor(sync.sync(local, std::nullopt, {}));
        const double passElapsed = timer.nsecsElapsed() / 1e9;
        passSeconds += passElapsed;
        if (result.payloads.size() != payloadCount ||
            database->recordNames(QStringLiteral("WrenmantleHistory")).size() != 2 * payloadCount) {
            state.SkipWithError("the pass did not move every payload");
            break;
        }

        timer.restart();
        for (const ClipboardPayload &p : local)
            benchmark::DoNotOptimize(p.toJsonBytes());
        for (const QByteArray &json : remoteJson)
            benchmark::DoNotOptimize(ClipboardPayload::fromJsonBytes(json));
        limitSeconds += timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(passElapsed); // the figure is the pass
    }
    const double n = double(state.iterations());
    state.counters["pass_ms"] = 1000 * passSeconds / n;
    state.counters["limit_ms"] = 1000 * limitSeconds / n;
    state.counters["ratio"] = passSeconds / limitSeconds;
    state.counters["json_bytes"] = double(local.first().toJsonBytes().size());
}
BENCHMARK(BM_CloudPass)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
