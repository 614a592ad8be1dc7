#include "support/testhelpers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

namespace wm::test {

std::unique_ptr<QTemporaryDir> makeTempDir()
{
    auto dir = std::make_unique<QTemporaryDir>();
    dir->setAutoRemove(true);
    return dir;
}

bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Events run at least once before the deadline counts: a thread that was not scheduled
    // for the whole bound still lets the work already queued happen.
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (done())
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(1);
    }
    return true;
}

QString buildOutputDir(const QString &subfolder)
{
    QString root = qEnvironmentVariable("WM_BUILD_DIR");
    if (root.isEmpty())
        root = QDir::currentPath();
    const QString path = root + QStringLiteral("/test-output/") + subfolder;
    QDir().mkpath(path);
    return path;
}

}  // namespace wm::test
