#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <sys/types.h>

namespace wm::fileio {

enum class ReadFailure {
    Missing,        // no such file
    NotRegular,     // a folder, FIFO, device, socket …
    SymbolicLink,   // the final component is a symbolic link
    TooLarge,       // more than the allowed size
    IoError,        // anything else
};

struct BoundedRead {
    std::optional<QByteArray> data;  // set on success
    ReadFailure failure = ReadFailure::IoError;
    bool ok() const { return data.has_value(); }
};

// Opens read-only with O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, refuses anything that is not a
// regular file, and never reads more than maxBytes + 1 bytes (more than maxBytes is TooLarge).
BoundedRead readBounded(const QString &path, qint64 maxBytes);

// Writes a temporary file in the same folder, flushes it to disk and renames it over the
// target. The new file gets the given permission bits (0600 by default for records we own).
// Throws TarnError::unavailable with the given sentence key when any step fails; the old file
// stays as it was.
void writeAtomically(const QString &path, const QByteArray &data, mode_t mode = 0600);
bool tryWriteAtomically(const QString &path, const QByteArray &data, mode_t mode = 0600);

// Creates the folder and its missing parents; applies the mode to the folders it creates and
// to the last one. Returns false on failure.
bool makeFolder(const QString &path, mode_t mode = 0700);

}  // namespace wm::fileio
