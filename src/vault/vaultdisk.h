#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <sys/stat.h>
#include <system_error>

namespace wm {

// The file-system layer of the vault: name rule, no-follow status, folder preparation, free
// space, and moves that never replace what is already there. Errors of the system are thrown
// as std::system_error in the generic (POSIX) category.
class VaultDisk {
public:
    // Canonical composed form of a name that may become one path component; throws
    // AppError::invalid when it is blank, "." or "..", over 255 UTF-8 bytes, or holds "/",
    // "\" or a control character. Surrounding spaces are kept.
    static QString safeName(const QString &name);
    // Throws as safeName does, for a caller that keeps the name as it is.
    static void checkName(const QString &name);

    // lstat of the path: a symbolic link is described, not followed.
    static struct stat status(const QString &path);
    static std::system_error posixError();
    static std::system_error posixError(int code);

    // The folder exists afterwards and is a real folder (mode 0700 when created).
    static void prepareDirectory(const QString &path);

    // Needs the volume holding `path` to have room for `bytes` plus 64 MiB.
    static void checkCapacity(qint64 bytes, const QString &path);
    // The same rule against a known free-space figure (absent: the volume reports none).
    static void checkCapacity(qint64 bytes, std::optional<qint64> available);
    static std::optional<qint64> availableCapacity(const QString &path);

    // Renames `from` to `to`, failing with EEXIST when `to` exists (never replaces).
    static void moveWithoutReplacing(const QString &from, const QString &to);

    // Names in a folder (hidden ones included, "." and ".." left out), in listing order.
    static QStringList listFolder(const QString &path);
    // The same names as the bytes the file system holds (not every name is UTF-8).
    static QList<QByteArray> listFolderBytes(const QString &path);

    // Removes a file, or a folder with everything in it, without following links.
    static void removeItemIgnoringErrors(const QString &path);
};

} // namespace wm
