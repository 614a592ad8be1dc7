#pragma once

#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace wm::test {

// A fresh temporary folder, removed at the end of the test.
std::unique_ptr<QTemporaryDir> makeTempDir();

// Runs the event loop until `done` is true or the timeout passes; returns `done()`.
bool spinUntil(const std::function<bool()> &done, int timeoutMs = 5000);

// The build folder, for test output a reviewer may open (rendered screens and such).
QString buildOutputDir(const QString &subfolder);

}  // namespace wm::test
