/*
 * Wraps the POSIX calls the outbox needs (lstat, directory listing, utimensat, unlink, rename and
 * folder creation) so that each failure becomes the AppError built by fileError from the file's
 * name and the system's text for errno. Paths go in through QFile::encodeName and names come out
 * through decodeName. The functions share no state and can be called in any order. Modification
 * dates are read and written in whole milliseconds, as UTC.
 */
#include "transport/outboxfiles.h"

#include "core/fileio.h"
#include "core/localizedtext.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace wm::outboxfiles {

AppError fileError(const QString &path, int error)
{
    return AppError::unavailable(
        LocalizedText(QStringLiteral("无法访问文件“{{0}}”（{{1}}）。"),
                        {QFileInfo(path).fileName(), qt_error_string(error)}));
}

std::optional<struct stat> statNoFollow(const QString &path)
{
    struct stat info {};
    // lstat rather than stat, so a symbolic link is reported as the link itself and not as its
    // target.
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0)
        return info;
    if (errno == ENOENT)
        return std::nullopt;
    throw fileError(path, errno);
}

QStringList listNames(const QString &folder)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        throw fileError(folder, errno);
    QStringList names;
    // readdir returns null both at the end and on failure, so errno is cleared before each call;
    // only a nonzero errno afterwards marks a failure.
    errno = 0;
    while (const dirent *item = ::readdir(dir)) {
        const QString name = QFile::decodeName(item->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names.append(name);
        errno = 0;
    }
    // Saved before closedir, which may overwrite errno.
    const int error = errno;
    ::closedir(dir);
    if (error != 0)
        throw fileError(folder, error);
    return names;
}

bool hasExtension(const QString &name, const char *extension)
{
    // The dot is required: with "json", "a.json" matches but "ajson" and "json" do not.
    return name.endsWith(QLatin1Char('.') + QLatin1String(extension));
}

QString withoutExtension(const QString &name)
{
    // Only the last extension goes: "a.b.c" gives "a.b", "name" stays as it is and ".hidden" gives
    // "".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QDateTime modificationDate(const struct stat &info)
{
    // Nanoseconds are cut down to milliseconds: tv_nsec 123456789 adds 123 ms.
    return QDateTime::fromMSecsSinceEpoch(
        qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000, Qt::UTC);
}

void setModificationDate(const QString &path, const QDateTime &date)
{
    const qint64 ms = date.toMSecsSinceEpoch();
    struct timespec times[2]{};
    // UTIME_OMIT leaves the access time as it is; only times[1], the modification time, is set.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(ms / 1000);
    times[1].tv_nsec = long(ms % 1000) * 1'000'000;
    // For a date before the epoch, ms % 1000 is negative: -1500 ms gives -1 s and -500000000 ns,
    // which becomes -2 s and 500000000 ns, the same instant with tv_nsec in the 0 to 999999999
    // range that utimensat needs.
    if (times[1].tv_nsec < 0) {
        times[1].tv_sec -= 1;
        times[1].tv_nsec += 1'000'000'000;
    }
    if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw fileError(path, errno);
}

void removeFile(const QString &path)
{
    // A file that is already gone counts as removed.
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        throw fileError(path, errno);
}

void moveFile(const QString &from, const QString &to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw fileError(from, errno);
}

void makePrivateFolder(const QString &path)
{
    // Falls back to EIO when errno is 0, so the message never reports a success code as the
    // reason.
    if (!fileio::makeFolder(path, 0700))
        throw fileError(path, errno != 0 ? errno : EIO);
}

} // namespace wm::outboxfiles
