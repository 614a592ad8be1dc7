/*
 * Reads and writes files through POSIX calls and refuses symbolic links and anything but regular
 * files. readBoundedInto checks the file's type and size with fstat, then reads with pread up to
 * one byte past the limit, doubling the buffer as it goes. The write helpers hand the data to
 * AtomicFile and differ only in whether commit flushes. makeFolder makes missing folders
 * recursively, then sets the mode on the last one without following a link.
 */
#include "core/fileio.h"

#include "core/apperror.h"
#include "core/atomicfile.h"
#include "core/localizedtext.h"
#include "core/uniquefd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wm::fileio {

namespace {

BoundedRead failed(ReadFailure failure)
{
    BoundedRead result;
    result.failure = failure;
    return result;
}

// Sets the mode on a folder without following a symbolic link in its place.
bool applyFolderMode(const QByteArray &path, mode_t mode)
{
    UniqueFd fd(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.isValid())
        return false;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    // The comparison uses 07777, so the setuid, setgid and sticky bits must match too before
    // fchmod is skipped.
    if ((info.st_mode & 07777) == mode)
        return true;
    return ::fchmod(fd.get(), mode) == 0;
}

// mkdir with missing parents; every folder made here gets the mode.
bool makeFolderChain(const QString &path, mode_t mode)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), mode) == 0)
        return applyFolderMode(native, mode);
    // An existing name counts as success here; makeFolder then checks that the last name is a real
    // folder, and existing parents are left as they are.
    if (errno == EEXIST)
        return true;
    if (errno != ENOENT)
        return false;
    // ENOENT means a parent is missing, so the parent is made first and mkdir is tried again. At
    // the root QFileInfo::path returns the path itself, which ends the recursion.
    const QString parent = QFileInfo(path).path();
    if (parent == path || !makeFolderChain(parent, mode))
        return false;
    if (::mkdir(native.constData(), mode) == 0)
        return applyFolderMode(native, mode);
    // Another process may have made the folder between the two mkdir calls; that counts as
    // success.
    return errno == EEXIST;
}

} // namespace

std::optional<ReadFailure> readBoundedInto(const QString &path, qint64 maxBytes, QByteArray &bytes,
                                           qsizetype room)
{
    // A negative limit is treated as zero, so only an empty file can pass.
    if (maxBytes < 0)
        maxBytes = 0;
    const QByteArray native = QFile::encodeName(path);
    UniqueFd fd(::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd.isValid()) {
        switch (errno) {
        case ENOENT:
        case ENOTDIR:
            return std::optional(ReadFailure::Missing);
        case ELOOP:
            return std::optional(ReadFailure::SymbolicLink);
        case ENXIO: // a socket, or a device without a driver
        case ENODEV:
            return std::optional(ReadFailure::NotRegular);
        default:
            return std::optional(ReadFailure::IoError);
        }
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return std::optional(ReadFailure::IoError);
    if (!S_ISREG(info.st_mode))
        return std::optional(ReadFailure::NotRegular);
    if (info.st_size > maxBytes)
        return std::optional(ReadFailure::TooLarge);

    // The size may change while we read; the limit is what counts, never the size seen above.
    const qint64 limit = maxBytes + 1;
    // A buffer that already has the room is filled in place, without mapping new memory.
    const auto grow = [&bytes, room](qint64 size) {
        bytes.reserve(qMax<qint64>(bytes.capacity(), size + room));
        bytes.resize(size);
    };
    // The first buffer is the reported size plus one, at least 4096 and at most limit, so end of
    // file shows up without regrowing. E.g. maxBytes 10000 and a 6000-byte file give 6001 bytes.
    grow(qMin<qint64>(limit, qMax<qint64>(info.st_size + 1, 4096)));
    qint64 total = 0;
    while (total < limit) {
        // A full buffer doubles, capped at limit, when the file grew after fstat.
        if (total == bytes.size())
            grow(qMin<qint64>(limit, bytes.size() * 2));
        const ssize_t got =
            ::pread(fd.get(), bytes.data() + total, size_t(bytes.size() - total), off_t(total));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::optional(ReadFailure::IoError);
        }
        if (got == 0)
            break;
        total += got;
    }
    // Having read limit bytes means the file holds more than maxBytes, whatever size fstat
    // reported.
    if (total > maxBytes)
        return std::optional(ReadFailure::TooLarge);
    bytes.truncate(total);
    return std::nullopt;
}

BoundedRead readBounded(const QString &path, qint64 maxBytes)
{
    QByteArray bytes;
    if (const std::optional<ReadFailure> failure = readBoundedInto(path, maxBytes, bytes))
        return failed(*failure);
    BoundedRead result;
    result.data = std::move(bytes);
    return result;
}

namespace {

void replaceAtomically(const QString &path, const QByteArray &data, mode_t mode, bool flush)
{
    AtomicFile file(path, mode);
    file.write(data);
    file.commit(flush);
}

} // namespace

void writeAtomically(const QString &path, const QByteArray &data, mode_t mode)
{
    replaceAtomically(path, data, mode, true);
}

void replaceWithoutFlush(const QString &path, const QByteArray &data, mode_t mode)
{
    replaceAtomically(path, data, mode, false);
}

bool tryWriteAtomically(const QString &path, const QByteArray &data, mode_t mode)
{
    try {
        writeAtomically(path, data, mode);
        return true;
    } catch (const AppError &) {
        return false;
    }
}

bool makeFolder(const QString &path, mode_t mode)
{
    if (path.isEmpty())
        return false;
    // Relative paths are resolved against the current folder and cleaned, so the recursion on
    // QFileInfo::path walks real parents rather than ".." parts.
    const QString clean = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    if (!makeFolderChain(clean, mode))
        return false;
    // This runs on the last folder even when it already existed: it sets the folder's mode, and it
    // fails when the name is a link or not a folder.
    return applyFolderMode(QFile::encodeName(clean), mode);
}

qsizetype extensionDot(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // E.g. "a.txt" gives 1, while ".profile" (dot at 0) and "notes." (dot last) give -1.
    return (dot <= 0 || dot == name.size() - 1) ? -1 : dot;
}

double uptimeSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace wm::fileio
