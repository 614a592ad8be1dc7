#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <sys/types.h>

namespace wm::fileio {

enum class ReadFailure {
    Missing,      // no such file
    NotRegular,   // a folder, FIFO, device, socket …
    SymbolicLink, // the final component is a symbolic link
    TooLarge,     // more than the allowed size
    IoError,      // anything else
};

struct BoundedRead {
    std::optional<QByteArray> data; // set on success
    ReadFailure failure = ReadFailure::IoError;
    bool ok() const { return data.has_value(); }
};

// Opens read-only with O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, refuses anything that is not a
// regular file (a FIFO is refused at once, without waiting for a writer), and never reads more
// than maxBytes + 1 bytes (more than maxBytes is TooLarge).
BoundedRead readBounded(const QString &path, qint64 maxBytes);

// As readBounded, into `bytes`, whose memory is reused when it is large enough, and with at
// least `room` bytes of capacity left after the content (for a parser's read-ahead). Returns
// the failure, or nullopt when `bytes` holds the whole file.
std::optional<ReadFailure> readBoundedInto(const QString &path, qint64 maxBytes, QByteArray &bytes,
                                           qsizetype room = 0);

// Writes a temporary file in the same folder, flushes it to disk and renames it over the
// target, so a reader sees either the old or the new content. The new file gets exactly the
// given permission bits (0600 by default for records we own), whatever the umask and whatever
// mode the replaced file had. A final symbolic link is replaced, not followed.
// Throws AppError::unavailable "无法写入文件“{{0}}”（{{1}}），原有内容已保留。" (file name,
// system reason) when any step fails; the old file then stays as it was and the temporary file
// is removed.
void writeAtomically(const QString &path, const QByteArray &data, mode_t mode = 0600);
// As writeAtomically, without waiting for the disk: a running program sees the old or the new
// content, but after a crash the file may hold the old content, the new one, or nothing. Only
// for records whose loss or emptiness is read as "start again from less" (a checkpoint).
void replaceWithoutFlush(const QString &path, const QByteArray &data, mode_t mode = 0600);
bool tryWriteAtomically(const QString &path, const QByteArray &data, mode_t mode = 0600);

// Creates the folder and its missing parents; applies the mode to the folders it creates and
// to the last one (umask ignored). Parents that already exist are left as they are. Returns
// false on failure, also when the last component is a symbolic link or not a folder.
bool makeFolder(const QString &path, mode_t mode = 0700);

// Where a file name's extension starts: the index of its last dot, or -1 when there is none.
// A leading dot (".profile") starts no extension, and a trailing dot leaves none.
qsizetype extensionDot(const QString &name);

// Seconds on the monotonic clock, for measuring how long work takes.
double uptimeSeconds();

} // namespace wm::fileio
