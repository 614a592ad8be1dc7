#include "platform/appfolders.h"

#include "core/fileio.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wm::platform {

namespace {

// XDG_RUNTIME_DIR is only used when it is what the base directory rules promise: an absolute
// path to a folder of ours that nobody else may enter.
QString usableRuntimeDirectory()
{
    const QString path = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return {};
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid() || (info.st_mode & 0077) != 0)
        return {};
    return path;
}

// Makes the folder if needed, then checks what is there through a descriptor opened without
// following a link, so the check and the mode fix apply to the same folder.
bool ensurePrivateFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
    if (ok && (info.st_mode & 07777) != 0700)
        ok = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    return ok;
}

} // namespace

QString appSupportDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Wrenmantle");
}

bool makeAppSupportDirectory()
{
    return fileio::makeFolder(appSupportDirectory(), 0700);
}

QString cachesDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/Wrenmantle");
}

QString privateTemporaryDirectory()
{
    const QString runtime = usableRuntimeDirectory();
    const QString path = runtime.isEmpty()
                             ? QString(QDir::tempPath() + QStringLiteral("/wrenmantle-") +
                                       QString::number(::geteuid()))
                             : QString(runtime + QStringLiteral("/wrenmantle"));
    return ensurePrivateFolder(path) ? path : QString();
}

QString privateCacheTemporaryDirectory()
{
    const QString caches = cachesDirectory();
    if (!fileio::makeFolder(caches, 0700))
        return {};
    const QString path = caches + QStringLiteral("/tmp");
    return ensurePrivateFolder(path) ? path : QString();
}

} // namespace wm::platform
