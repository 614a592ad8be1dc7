#include "settings/page/storagemeasurement.h"

#include "cache/localmaintenance.h"
#include "core/async.h"

#include <QCoroTask>
#include <QCoreApplication>

namespace wm {

namespace {

QCoro::Task<> measure(QString root, QString temporaryDirectory, QDateTime runStart,
                      bool cloudPassRunning, std::function<void(StorageMeasurementResult)> done)
{
    StorageMeasurementResult result = co_await runInBackground(
        [root, temporaryDirectory, runStart, cloudPassRunning]() -> StorageMeasurementResult {
            try {
                return {LocalMaintenance::storageUsage(root, temporaryDirectory,
                                                       QDateTime::currentDateTimeUtc(), runStart,
                                                       cloudPassRunning),
                        QString()};
            } catch (const std::exception &error) {
                return {std::nullopt, QString::fromLocal8Bit(error.what())};
            }
        });
    done(std::move(result));
}

} // namespace

StorageMeasurer localStorageMeasurer(QString root, QString temporaryDirectory, QDateTime runStart,
                                     std::function<bool()> cloudPassRunning)
{
    return [=](std::function<void(StorageMeasurementResult)> done) {
        const bool passRunning = cloudPassRunning && cloudPassRunning();
        QCoro::connect(measure(root, temporaryDirectory, runStart, passRunning, std::move(done)),
                       QCoreApplication::instance(), [] {});
    };
}

} // namespace wm
