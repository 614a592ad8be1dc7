/*
 * Builds a StorageMeasurer: each call runs LocalMaintenance::storageUsage on a Qt thread-pool
 * thread and gives the result to the callback through a QFutureWatcher parented to the application
 * object. A thrown std::exception becomes a result with no usage and the exception's message; a
 * success carries an empty message.
 */
#include "settings/page/storagemeasurement.h"

#include "cache/localmaintenance.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QtConcurrent>

namespace wm {

StorageMeasurer localStorageMeasurer(QString root, QString temporaryDirectory, QDateTime runStart,
                                     std::function<bool()> cloudPassRunning)
{
    return [=](std::function<void(StorageMeasurementResult)> done) {
        // Read once per call on the invoking thread, before the work leaves it; an empty
        // cloudPassRunning counts as false.
        const bool passRunning = cloudPassRunning && cloudPassRunning();
        auto *watcher = new QFutureWatcher<StorageMeasurementResult>(QCoreApplication::instance());
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, done] {
            const StorageMeasurementResult result = watcher->result();
            watcher->deleteLater();
            done(result);
        });
        watcher->setFuture(QtConcurrent::run([=]() -> StorageMeasurementResult {
            try {
                return {LocalMaintenance::storageUsage(root, temporaryDirectory,
                                                       QDateTime::currentDateTimeUtc(), runStart,
                                                       passRunning),
                        QString()};
            } catch (const std::exception &error) {
                return {std::nullopt, QString::fromLocal8Bit(error.what())};
            }
        }));
    };
}

} // namespace wm
