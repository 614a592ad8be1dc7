/*
 * Makes private copies of files in folders of their own, and clears out old ones. makeCopy copies
 * a regular file to root/UUID/Files/name, where UUID is a fresh folder. It checks the size against
 * a limit before copying and checks it again after. Each folder level is opened by descriptor
 * without following links and made private (0700, file 0600). Any failure after the UUID folder
 * exists removes that folder. discard removes the folder of one copy; removeStaleEntries removes
 * this user's old files and folders from a folder and its immediate subfolders.
 */
#include "preview/clipactionfile.h"

#include "core/fileio.h"
#include "core/uniquefd.h"
#include "platform/appfolders.h"
#include "preview/clippreviewactionerror.h"
#include "vault/vaultdisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace wm {

namespace {

using Case = ClipPreviewActionError::Case;

// The default is read at the call, so a caller must use it before any other call that can change
// errno.
std::system_error systemError(int code = errno)
{
    return std::system_error(code, std::generic_category());
}

// Copies exactly `size` bytes; false when the source holds fewer or more by the end.
bool copyBounded(int from, int to, qint64 size)
{
    constexpr qint64 chunk = 1 << 20;
    std::vector<char> buffer(chunk);
    qint64 copied = 0;
    // E.g. size 10 reads at most 11 bytes: a source grown to 15 stops at 11 and one shrunk to 8
    // ends at 8, and both return false.
    const qint64 allowed = size + 1; // one more byte tells a growing source apart
    while (copied < allowed) {
        const ssize_t got = ::read(from, buffer.data(), size_t(std::min(chunk, allowed - copied)));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw systemError();
        }
        if (got == 0)
            break;
        // write may put fewer bytes than asked; the loop resumes after the bytes already written.
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = ::write(to, buffer.data() + written, size_t(got - written));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                throw systemError();
            }
            written += put;
        }
        copied += got;
    }
    return copied == size;
}

void makeFolderAt(int parent, const QByteArray &name)
{
    // Relative to an open folder, so a path swapped meanwhile cannot redirect it; an existing name
    // fails (EEXIST) and throws.
    if (::mkdirat(parent, name.constData(), 0700) != 0)
        throw systemError();
}

} // namespace

QString ClipActionFile::temporaryRoot()
{
    const QString folder = platform::privateCacheTemporaryDirectory();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/WrenmantlePreviewActions");
}

ClipActionFile ClipActionFile::makeCopy(const QString &source, const QString &root,
                                        qint64 maximumBytes,
                                        const std::function<void(const QString &)> &prepareFolder)
{
    // O_NOFOLLOW makes a link at the source's last component fail with ELOOP (unavailable);
    // O_NONBLOCK keeps the open from blocking on a FIFO or device, which S_ISREG refuses next.
    const UniqueFd input(::open(QFile::encodeName(source).constData(),
                                O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!input.isValid()) {
        if (errno == ELOOP)
            throw ClipPreviewActionError(Case::unavailable);
        throw systemError();
    }
    struct stat sourceInfo {};
    if (::fstat(input.get(), &sourceInfo) != 0)
        throw systemError();
    if (!S_ISREG(sourceInfo.st_mode) || sourceInfo.st_size < 0)
        throw ClipPreviewActionError(Case::unavailable);
    const qint64 size = sourceInfo.st_size;
    // A size equal to maximumBytes is allowed.
    if (maximumBytes < size)
        throw ClipPreviewActionError(Case::exportLimit);
    if (root.isEmpty())
        throw ClipPreviewActionError(Case::unavailable);

    // The root: made with its parents (0700) when missing, then opened without following a link
    // so that the check and the mode repair hold for the folder the copy goes into. Something
    // else at the path (a link, a file) is refused below.
    if (!fileio::makeFolder(root, 0700)) {
        // errno is saved because lstat overwrites it; when something exists at the path, the open
        // below decides whether it is accepted.
        const int error = errno;
        struct stat rootInfo {};
        if (::lstat(QFile::encodeName(root).constData(), &rootInfo) != 0)
            throw systemError(error);
    }
    const QByteArray rootName = QFile::encodeName(root);
    const UniqueFd rootFd(
        ::open(rootName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!rootFd.isValid()) {
        if (errno == ELOOP || errno == ENOTDIR)
            throw ClipPreviewActionError(Case::unavailable);
        throw systemError();
    }
    // Sets 0700 also on a root that already existed with a wider mode.
    if (::fchmod(rootFd.get(), 0700) != 0)
        throw systemError();

    const QByteArray uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
    // Made before the try block: if this fails there is no folder to remove.
    makeFolderAt(rootFd.get(), uuid);
    const QString directory = root + QLatin1Char('/') + QString::fromLatin1(uuid);
    const QString name = QFileInfo(source).fileName();
    const QString path = directory + QStringLiteral("/Files/") + name;
    // From here on every failure removes the per-copy folder.
    try {
        const UniqueFd copyFd(::openat(rootFd.get(), uuid.constData(),
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!copyFd.isValid())
            throw systemError();
        // prepareFolder gets the copy's folder path before Files exists; anything it throws also
        // removes the folder.
        if (prepareFolder)
            prepareFolder(directory);
        makeFolderAt(copyFd.get(), QByteArrayLiteral("Files"));
        const UniqueFd filesFd(
            ::openat(copyFd.get(), "Files", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!filesFd.isValid())
            throw systemError();
        // O_EXCL with O_NOFOLLOW fails rather than reuse or follow anything already at the name.
        const UniqueFd output(::openat(filesFd.get(), QFile::encodeName(name).constData(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!output.isValid())
            throw systemError();
        const bool complete = copyBounded(input.get(), output.get(), size);
        // Sets 0600 exactly, whatever the umask took off the mode given to openat.
        if (::fchmod(output.get(), 0600) != 0)
            throw systemError();
        struct stat copyInfo {};
        if (::fstat(output.get(), &copyInfo) != 0)
            throw systemError();
        // Checked after the copy: a short or grown source, or an output that is not a regular file
        // of exactly size bytes, is refused.
        if (!complete || !S_ISREG(copyInfo.st_mode) || copyInfo.st_size != size)
            throw ClipPreviewActionError(Case::unavailable);
    } catch (...) {
        VaultDisk::removeItemIgnoringErrors(directory);
        throw;
    }
    // path is built from the strings, not the descriptors; the caller reads the copy through it.
    return ClipActionFile{directory, path};
}

void ClipActionFile::discard() const
{
    // An empty directory removes nothing.
    if (!directory.isEmpty())
        VaultDisk::removeItemIgnoringErrors(directory);
}

void ClipActionFile::removeStaleEntries(const QString &folder, const QDateTime &now,
                                        qint64 maximumAge)
{
    // E.g. now at 1000000 seconds and maximumAge 3600 gives 996400; an entry last modified at
    // 996399 is stale.
    const qint64 cutoff = now.toSecsSinceEpoch() - maximumAge;
    const uid_t self = ::geteuid();
    // Ours, no link, old enough; folders only when `allowFolder`.
    auto stale = [&](const QString &path, bool allowFolder) {
        struct stat info {};
        // lstat does not follow links, and entries owned by another user are never removed.
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || info.st_uid != self)
            return false;
        const bool kind = S_ISREG(info.st_mode) || (allowFolder && S_ISDIR(info.st_mode));
        return kind && info.st_mtim.tv_sec < cutoff;
    };
    QStringList names;
    try {
        names = VaultDisk::listFolder(folder);
    } catch (const std::system_error &) {
        return;
    }
    // A stale top-level regular file is removed; a top-level folder is kept itself and only its
    // stale children go; anything else is skipped.
    for (const QString &name : names) {
        const QString top = folder + QLatin1Char('/') + name;
        struct stat info {};
        if (::lstat(QFile::encodeName(top).constData(), &info) != 0 || info.st_uid != self)
            continue;
        if (S_ISREG(info.st_mode)) {
            if (stale(top, false))
                VaultDisk::removeItemIgnoringErrors(top);
            continue;
        }
        if (!S_ISDIR(info.st_mode))
            continue;
        QStringList children;
        try {
            // A folder that cannot be listed is skipped without failing the sweep.
            children = VaultDisk::listFolder(top);
        } catch (const std::system_error &) {
            continue;
        }
        for (const QString &child : children) {
            const QString path = top + QLatin1Char('/') + child;
            if (stale(path, true))
                VaultDisk::removeItemIgnoringErrors(path);
        }
    }
}

} // namespace wm
