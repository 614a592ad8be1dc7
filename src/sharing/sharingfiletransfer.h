#pragma once

#include <QByteArrayView>
#include <QCoroTask>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

// The file work of sending and receiving shared files: the snapshot copy, reading a chunk by
// position, appending with a flush, free space, and removals that report their failure. System
// failures are thrown as std::system_error (generic category); links are never followed.
namespace wm::SharingFiles {

// The free-space margin kept on top of what a transfer still needs (32 MiB).
inline constexpr qint64 freeSpaceMargin = 33'554'432;

// Needs the volume holding `at` to have `byteCount` + 32 MiB available; an unknown figure
// passes. AppError::unavailable "本机空间不足，请先清理已下载文件。"; a failing statvfs is
// thrown as std::system_error. `available` replaces the volume's figure when given (benchmarks
// and tests of the rule).
void ensureFreeSpace(qint64 byteCount, const QString &at);
void ensureFreeSpace(qint64 byteCount, std::optional<qint64> available);

// Which file a descriptor was: a caller that measured a path before compares this with its own
// lstat to know that the bytes copied are the file it checked, not one swapped in meanwhile.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0; // the source's size when the copy ended
    bool operator==(const FileIdentity &) const = default;
};

// Copies the regular file `from` (not a link) to `to`, which must not exist yet (EEXIST
// otherwise), on the thread pool, through one descriptor opened without following a final
// link. Holes of a sparse file stay holes. The copy is 0600. A failure removes the partial copy
// and is thrown. Returns the identity of the file that was read. `copiedUpTo`, when given, is
// called on the copying thread each time the copy holds its final bytes below an offset (at
// least every 4 MiB); the last call gives the copy's whole length.
QCoro::Task<FileIdentity> copyFileAsync(QString from, QString to);
FileIdentity copyFile(const QString &from, const QString &to,
                      const std::function<void(qint64)> &copiedUpTo = {});

// Whether `path` is a finished copy of a shared file: a regular file, not a link, of exactly
// `byteCount` bytes. A missing or unreadable entry is not.
bool isFinishedCopy(const QString &path, qint64 byteCount);

// Removes a file or a folder with everything in it without following links; a missing item
// counts as removed. The first failure is thrown.
void removeTree(const QString &path);

// Reads up to `length` bytes at `offset` of an open file (fewer only at its end).
QByteArray readAt(int fd, qint64 offset, qint64 length);
// The same into `into`, which has room for `length` bytes; returns how many were read.
qint64 readInto(int fd, char *into, qint64 offset, qint64 length);
// Writes all bytes at `offset` of an open file.
void writeAt(int fd, QByteArrayView bytes, qint64 offset);
// Writes all bytes at the end of an open file, then fdatasync.
void appendAndFlush(int fd, const QByteArray &bytes);

} // namespace wm::SharingFiles
