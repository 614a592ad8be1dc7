/*
 * Reads one entry's file status without following a final link and turns it into an EntryStatus
 * value. Both lookups go through readStatus. It prefers statx and falls back to fstatat only when
 * the kernel has no statx, then fills the record through fromStatx or fromStat. Only the statx
 * path can set a birth time, and only when the kernel reports one. The time accessors rebuild UTC
 * QDateTimes at millisecond precision from the stored seconds and nanoseconds.
 */
#include "cache/entrystatus.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <system_error>

namespace wm {

namespace {

QDateTime fromParts(qint64 seconds, qint64 nanos)
{
    // Nanoseconds are truncated to whole milliseconds, so 5 s and 1'999'999 ns give 5001 ms.
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000 + nanos / 1'000'000, Qt::UTC);
}

EntryStatus fromStatx(const struct statx &record)
{
    EntryStatus status;
    // statx reports the device as separate major and minor numbers. makedev joins them into one
    // dev_t, the form the fstatat path stores from st_dev.
    status.device = makedev(record.stx_dev_major, record.stx_dev_minor);
    status.inode = record.stx_ino;
    status.size = qint64(record.stx_size);
    status.mode = record.stx_mode;
    status.modified = record.stx_mtime.tv_sec;
    status.modifiedNanos = record.stx_mtime.tv_nsec;
    // The kernel may leave out the birth time even when asked for it. The mask tells whether it
    // was filled, and without it birth stays empty.
    if (record.stx_mask & STATX_BTIME) {
        status.birth = record.stx_btime.tv_sec;
        status.birthNanos = record.stx_btime.tv_nsec;
    }
    status.owner = record.stx_uid;
    return status;
}

EntryStatus fromStat(const struct stat &record)
{
    EntryStatus status;
    status.device = quint64(record.st_dev);
    status.inode = record.st_ino;
    status.size = qint64(record.st_size);
    status.mode = record.st_mode;
    status.modified = record.st_mtim.tv_sec;
    status.modifiedNanos = record.st_mtim.tv_nsec;
    status.owner = record.st_uid;
    return status;
}

std::optional<EntryStatus> readStatus(int fd, const char *name, int flags)
{
    struct statx record {};
    // AT_STATX_SYNC_AS_STAT asks for the same freshness as stat(). STATX_BTIME is requested along
    // with the basic fields.
    if (::statx(fd, name, flags | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME,
                &record) == 0)
        return fromStatx(record);
    // Only ENOSYS (no statx system call) leads to the fallback. Any other failure, such as a
    // missing entry, returns nothing with errno still set by statx.
    if (errno != ENOSYS)
        return std::nullopt;
    // Kernels without statx: the plain record, with no birth time.
    struct stat plain {};
    if (::fstatat(fd, name, &plain, flags) != 0)
        return std::nullopt;
    return fromStat(plain);
}

} // namespace

bool EntryStatus::isDirectory() const
{
    return S_ISDIR(mode);
}
bool EntryStatus::isRegular() const
{
    return S_ISREG(mode);
}
bool EntryStatus::isSymbolicLink() const
{
    return S_ISLNK(mode);
}

QDateTime EntryStatus::modificationTime() const
{
    return fromParts(modified, modifiedNanos);
}

std::optional<QDateTime> EntryStatus::birthTime() const
{
    if (!birth)
        return std::nullopt;
    return fromParts(*birth, birthNanos);
}

QDateTime EntryStatus::latestActivity() const
{
    const QDateTime modifiedAt = modificationTime();
    const auto bornAt = birthTime();
    // The birth time wins only when it is present and strictly later. A birth at 10:00 with a
    // modification at 09:00 gives 10:00, and no birth time gives the modification time.
    return bornAt && *bornAt > modifiedAt ? *bornAt : modifiedAt;
}

std::optional<EntryStatus> statusAt(int directoryFd, const char *name)
{
    return readStatus(directoryFd, name, AT_SYMLINK_NOFOLLOW);
}

std::optional<EntryStatus> statusOf(int fd)
{
    // An empty name with AT_EMPTY_PATH makes the call describe the descriptor itself, whatever
    // kind of entry it refers to.
    return readStatus(fd, "", AT_EMPTY_PATH);
}

void throwPosixError(int code)
{
    throw std::system_error(code, std::generic_category());
}

} // namespace wm
