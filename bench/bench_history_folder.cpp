// Listing a history folder zone of 10,000 record files in pages of 200 through the folder
// store, beside reading and parsing the same files in a bare loop: the work no listing can
// avoid. Reported as `ratio` (listing / limit).
#include "cloudhistory/foldercloudatabase.h"
#include "cloudhistory/historyfolderformat.h"
#include "core/jsoncoding.h"

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace wm;

namespace {

constexpr int recordCount = 10'000;
const QString zone = QStringLiteral("WrenmantleHistory");

// Setup writes all 10,000 record files once, before the timed loop; each iteration then lists the
// same folder.
void BM_ListHistoryFolder(benchmark::State &state)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(zone);
    QStringList files;
    for (int i = 0; i < recordCount; ++i) {
        CloudRecord record;
        record.recordType = QStringLiteral("ClipboardHistory");
        // Record names are fresh UUIDs, so the file names come from
        // HistoryFolderFormat::recordFileName applied to a random name.
        record.recordID = {zone, json::uuidText(QUuid::createUuid())};
        record.changeTag = json::uuidText(QUuid::createUuid());
        record.fields.insert(QStringLiteral("createdAt"), QDateTime::currentDateTimeUtc());
        record.fields.insert(QStringLiteral("byteCount"), qint64(1000 + i));
        // Every third record, where i % 3 is 0, is marked deleted: 3,334 of the 10,000, still
        // expected in the listing count.
        record.fields.insert(QStringLiteral("deleted"), qint64(i % 3 == 0));
        record.fields.insert(QStringLiteral("payload"),
                             CloudAsset{record.recordID.recordName + QStringLiteral("-a.asset")});
        const QString path =
            QDir(dir.filePath(zone))
                .filePath(HistoryFolderFormat::recordFileName(record.recordID.recordName));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(HistoryFolderFormat::encodeRecord(record));
        files.append(path);
    }
    FolderCloudDatabase store(dir.path());
    const QStringList keys{QStringLiteral("createdAt"), QStringLiteral("deleted"),
                           QStringLiteral("byteCount")};
    double listSeconds = 0, limitSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        int listed = 0;
        std::optional<QString> token;
        // Pages of 200 are fetched until moreComing is false, each request passing back the
        // previous page's change token; 10,000 records need at least 50 pages.
        for (;;) {
            const CloudZoneChanges page =
                QCoro::waitFor(store.fetchZoneChanges(zone, token, keys, 200));
            listed += int(page.results.size());
            if (!page.moreComing)
                break;
            token = page.changeToken;
        }
        const double listElapsed = timer.nsecsElapsed() / 1e9;
        listSeconds += listElapsed;
        // An incomplete listing would make the ratio meaningless, so the run stops with an error
        // instead.
        if (listed != recordCount) {
            state.SkipWithError("the listing missed records");
            break;
        }

        // The limit reads each file whole and parses it as JSON, with no paging or record
        // decoding.
        timer.restart();
        for (const QString &path : files) {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            benchmark::DoNotOptimize(QJsonDocument::fromJson(file.readAll()));
        }
        limitSeconds += timer.nsecsElapsed() / 1e9;
        // Only the listing time is reported as the iteration time; the limit time goes to the
        // counters alone.
        state.SetIterationTime(listElapsed);
    }
    const double n = double(state.iterations());
    state.counters["list_ms"] = 1000 * listSeconds / n;
    state.counters["limit_ms"] = 1000 * limitSeconds / n;
    // For example 500 ms of listing against 250 ms of bare reading gives a ratio of 2.
    state.counters["ratio"] = listSeconds / limitSeconds;
}
// UseManualTime makes SetIterationTime the reported figure, and five fixed iterations bound the
// run.
BENCHMARK(BM_ListHistoryFolder)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
