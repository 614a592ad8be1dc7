#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QtGlobal>
#include <optional>

namespace wm {

// The file-status record of one entry, read without following a symbolic link. Birth time is
// present only where the file system records it (statx); elsewhere it is absent.
struct EntryStatus {
    quint64 device = 0; // full 64-bit device number
    quint64 inode = 0;
    qint64 size = 0;
    quint32 mode = 0;
    qint64 modified = 0;
    qint64 modifiedNanos = 0;
    std::optional<qint64> birth;
    qint64 birthNanos = 0;
    uint owner = 0;

    bool isDirectory() const;
    bool isRegular() const;
    bool isSymbolicLink() const;

    QDateTime modificationTime() const;
    std::optional<QDateTime> birthTime() const;
    // The later of modification and birth time.
    QDateTime latestActivity() const;
};

// Status of `name` relative to the folder descriptor (AT_FDCWD for a path), links not followed.
// Nothing and errno set on failure.
std::optional<EntryStatus> statusAt(int directoryFd, const char *name);
// Status of an open descriptor.
std::optional<EntryStatus> statusOf(int fd);

// Throws std::system_error of the generic (POSIX) category for the given errno.
[[noreturn]] void throwPosixError(int code);

} // namespace wm
