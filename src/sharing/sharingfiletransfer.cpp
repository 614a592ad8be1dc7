/*
 * Copies, reads, writes and removes files with POSIX calls, turning each failed call into
 * VaultDisk::posixError. A copy opens both ends, then walks the source's data extents, moving each
 * one with copy_file_range or, where the kernel cannot, with positioned reads and writes, and
 * deletes its own target on any failure. The read and write loops retry EINTR and continue after
 * partial transfers, so a write either completes or throws. The free-space check and the tree
 * removal stand alone.
 */
#include "sharing/sharingfiletransfer.h"

#include "core/apperror.h"
#include "core/async.h"
#include "core/uniquefd.h"
#include "vault/vaultdisk.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wm::SharingFiles {

namespace {

[[noreturn]] void throwErrno()
{
    throw VaultDisk::posixError();
}

// All bytes, at `offset` when given, else at the file's position.
void writeAll(int fd, QByteArrayView bytes, std::optional<qint64> offset)
{
    // With an offset, each pwrite targets offset + written, so a partial write resumes at the
    // right place without moving the file position; without one, write continues from where the
    // last write left off.
    qint64 written = 0;
    while (written < bytes.size()) {
        const char *from = bytes.constData() + written;
        const size_t count = size_t(bytes.size() - written);
        const ssize_t put = offset ? ::pwrite(fd, from, count, *offset + written)
                                   : ::write(fd, from, count);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            throwErrno();
        }
        if (put == 0) // nothing written and no error: trying again would never end
            throw VaultDisk::posixError(EIO);
        written += put;
    }
}

// The most one step of a copy moves before it reports how far it got.
constexpr qint64 copyStep = 4'194'304;

void copyRange(int in, int out, qint64 from, qint64 to,
               const std::function<void(qint64)> &copiedUpTo)
{
    qint64 position = from;
    while (position < to) {
        loff_t inOffset = position;
        // Both offsets are local copies of position, so the kernel advances these variables and
        // not the descriptors' file positions.
        loff_t outOffset = position;
        const ssize_t copied = ::copy_file_range(in, &inOffset, out, &outOffset,
                                                 size_t(std::min(to - position, copyStep)), 0);
        if (copied > 0) {
            position += copied;
            if (copiedUpTo)
                copiedUpTo(position);
            continue;
        }
        if (copied == 0)
            return; // the file became shorter meanwhile; the size check after the copy sees it
        if (errno == EINTR)
            continue;
        // Only errors meaning no in-kernel copy is possible for this pair reach the fallback; any
        // other errno is a real failure.
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            throwErrno();
        // No in-kernel copy between these files: read and write.
        const QByteArray buffer = readAt(in, position, std::min<qint64>(to - position, 1 << 20));
        if (buffer.isEmpty())
            return;
        writeAll(out, buffer, position);
        position += buffer.size();
        if (copiedUpTo)
            copiedUpTo(position);
    }
}

} // namespace

void ensureFreeSpace(qint64 byteCount, std::optional<qint64> available)
{
    // With an unknown capacity the check passes. With 100 bytes available and 95 needed, any
    // margin above 5 throws.
    if (available && *available - freeSpaceMargin < byteCount)
        throw AppError::unavailable("本机空间不足，请先清理已下载文件。");
}

void ensureFreeSpace(qint64 byteCount, const QString &at)
{
    ensureFreeSpace(byteCount, VaultDisk::availableCapacity(at));
}

FileIdentity copyFile(const QString &from, const QString &to,
                      const std::function<void(qint64)> &copiedUpTo)
{
    // O_NOFOLLOW refuses a symbolic link as the source, and O_NONBLOCK keeps a FIFO from blocking
    // the open before fstat rejects it as not regular.
    const UniqueFd in(::open(QFile::encodeName(from).constData(),
                             O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!in.isValid())
        throwErrno();
    struct stat status {};
    if (::fstat(in.get(), &status) != 0)
        throwErrno();
    if (!S_ISREG(status.st_mode))
        throw VaultDisk::posixError(EINVAL);
    const QByteArray target = QFile::encodeName(to);
    // O_EXCL fails when the target exists, so the unlink in the catch below only ever removes a
    // file this call created.
    const UniqueFd out(
        ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.isValid())
        throwErrno();
    try {
        // Data extents only: the holes of a sparse file are left as holes, and the length is set
        // at the end. A file system without SEEK_DATA copies everything as one extent.
        qint64 end = ::lseek(in.get(), 0, SEEK_END);
        if (end < 0)
            throwErrno();
        qint64 position = 0;
        while (position < end) {
            qint64 data = ::lseek(in.get(), position, SEEK_DATA);
            if (data < 0) {
                if (errno == ENXIO)
                    break; // only a hole is left
                if (errno != EINVAL && errno != EOPNOTSUPP)
                    throwErrno();
                // Without SEEK_DATA the copy starts at position; if SEEK_HOLE also fails, it runs
                // to the end.
                data = position;
            }
            qint64 hole = ::lseek(in.get(), data, SEEK_HOLE);
            if (hole < 0)
                hole = end;
            copyRange(in.get(), out.get(), data, std::min(hole, end), copiedUpTo);
            position = std::min(hole, end);
        }
        // Needed when the source ends in a hole that was never written: for a 1 MiB file whose
        // last 512 KiB are a hole, the copy stops at 512 KiB and this restores 1 MiB.
        if (::ftruncate(out.get(), end) != 0)
            throwErrno();
        if (copiedUpTo)
            copiedUpTo(end);
        struct stat after {};
        if (::fstat(in.get(), &after) != 0)
            throwErrno();
        // The size comes from a fresh fstat, so a source that changed during the copy reports a
        // size other than end.
        return FileIdentity{quint64(after.st_dev), quint64(after.st_ino), qint64(after.st_size)};
    } catch (...) {
        ::unlink(target.constData());
        throw;
    }
}

QCoro::Task<FileIdentity> copyFileAsync(QString from, QString to)
{
    // Named, not a temporary inside the co_await: GCC 12 destroys such a temporary twice.
    auto copy = [from, to] { return copyFile(from, to); };
    const FileIdentity copied = co_await runInBackground(std::move(copy));
    co_return copied;
}

bool isFinishedCopy(const QString &path, qint64 byteCount)
{
    struct stat status {};
    // lstat does not follow links, so a symbolic link at path is never a finished copy, whatever
    // its target's size.
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode) &&
           status.st_size == byteCount;
}

void removeTree(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat status {};
    if (::lstat(native.constData(), &status) != 0) {
        if (errno == ENOENT)
            return;
        throwErrno();
    }
    // A file or a link is unlinked directly; nftw runs only for real directories.
    if (!S_ISDIR(status.st_mode)) {
        if (::unlink(native.constData()) != 0 && errno != ENOENT)
            throwErrno();
        return;
    }
    const int result = ::nftw(
        native.constData(),
        [](const char *entry, const struct stat *, int type, struct FTW *) {
            // FTW_DEPTH visits a directory's entries before the directory itself, so each
            // directory is empty when rmdir reaches it. FTW_PHYS keeps links as links, so they are
            // unlinked and not followed.
            const int done = type == FTW_DP ? ::rmdir(entry) : ::unlink(entry);
            // A nonzero return stops the walk and becomes nftw's result, so a positive result is
            // the errno of the first removal that failed. ENOENT is ignored for entries already
            // gone.
            return done == 0 || errno == ENOENT ? 0 : errno;
        },
        32, FTW_DEPTH | FTW_PHYS);
    if (result > 0)
        throw VaultDisk::posixError(result);
    if (result < 0)
        throwErrno();
}

qint64 readInto(int fd, char *into, qint64 offset, qint64 length)
{
    qint64 got = 0;
    while (got < length) {
        const ssize_t read = ::pread(fd, into + got, size_t(length - got), offset + got);
        if (read < 0) {
            if (errno == EINTR)
                continue;
            throwErrno();
        }
        if (read == 0)
            break;
        got += read;
    }
    return got;
}

QByteArray readAt(int fd, qint64 offset, qint64 length)
{
    // Allocated at full length, then cut to what was read: asking for 4 MiB at 1 MiB before the
    // end of the file returns 1 MiB.
    QByteArray bytes(qsizetype(length), Qt::Uninitialized);
    bytes.truncate(qsizetype(readInto(fd, bytes.data(), offset, length)));
    return bytes;
}

void writeAt(int fd, QByteArrayView bytes, qint64 offset)
{
    writeAll(fd, bytes, offset);
}

void appendAndFlush(int fd, const QByteArray &bytes)
{
    writeAll(fd, bytes, std::nullopt);
    // fdatasync makes the appended bytes reach storage before this returns, so a piece survives a
    // crash once the call succeeds.
    if (::fdatasync(fd) != 0)
        throwErrno();
}

} // namespace wm::SharingFiles
