#pragma once

#include "settings/page/settingspageports.h"

#include <QDateTime>
#include <QString>
#include <functional>

namespace wm {

// Measures the application folder (`root`) and the private temporary folder on a background
// thread through LocalMaintenance::storageUsage; the result arrives on the calling thread.
// `cloudPassRunning` is asked on the main thread when a measurement starts.
StorageMeasurer localStorageMeasurer(QString root, QString temporaryDirectory, QDateTime runStart,
                                     std::function<bool()> cloudPassRunning);

} // namespace wm
