/*
 * Takes snapshots of cache entries and reads small files by walking folders through descriptors
 * opened with O_NOFOLLOW, so no symbolic link on the way is followed. openDirectory descends from
 * an absolute root one component at a time. tree then hands the last name to inspect, which stats
 * the entry; for a folder, inspect reopens it, checks that the opened folder matches the stat, and
 * recurses into its sorted children while summing bytes, latest activity and the blocked flag. A
 * shared entry counter and a depth limit stop runaway trees. readSmallFile uses the same descent
 * and then reads one regular file up to a limit.
 */
#include "cache/cachefiledisk.h"

#include "cache/cachebytecount.h"
#include "cache/entrystatus.h"
#include "core/apperror.h"
#include "core/localizedtext.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wm {

namespace {

// O_NOFOLLOW makes a link at the final name fail with ELOOP, and O_DIRECTORY makes anything other
// than a folder fail with ENOTDIR.
constexpr int directoryFlags = O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC;

bool isAbsentError(int code)
{
    // A missing entry, a non-folder on the path and a link are all read as absent, so callers
    // return nothing instead of throwing.
    return code == ENOENT || code == ENOTDIR || code == ELOOP;
}

AppError invalidPath()
{
    return AppError::invalid(LocalizedText("缓存路径无效。"));
}

AppError changedDuringInspection()
{
    return AppError::invalid(LocalizedText("缓存目录在检查期间变化。"));
}

} // namespace

bool CacheFileDisk::Identity::isDirectory() const
{
    return S_ISDIR(mode);
}
bool CacheFileDisk::Identity::isRegular() const
{
    return S_ISREG(mode);
}

CacheFileDisk::Identity CacheFileDisk::Identity::of(const EntryStatus &status)
{
    return Identity{status.device, status.inode,    status.size,
                    status.mode,   status.modified, status.modifiedNanos};
}

void CacheFileDisk::validateComponents(const Components &components)
{
    for (const QByteArray &component : components) {
        // Each component must be one plain name, with no empty, dot or dot-dot name, no slash and
        // no NUL, so openat stays inside the folder it is given.
        if (component.isEmpty() || component == "." || component == ".." ||
            component.contains('/') || component.contains('\0'))
            throw invalidPath();
    }
}

UniqueFd CacheFileDisk::openDirectory(const QString &root, const Components &components,
                                      const CancellationToken &cancel)
{
    cancel.throwIfCancelled();
    validateComponents(components);
    const QByteArray rootPath = QFile::encodeName(root);
    // Relative roots are refused; the whole descent starts from an absolute path.
    if (!rootPath.startsWith('/') || rootPath.contains('\0'))
        throw invalidPath();

    UniqueFd current(::open(rootPath.constData(), directoryFlags));
    if (!current.isValid()) {
        if (isAbsentError(errno))
            return {};
        throwPosixError(errno);
    }
    for (const QByteArray &component : components) {
        cancel.throwIfCancelled();
        validateComponents({component});
        // Each step opens the next name relative to the folder already open, never by a full path
        // string.
        UniqueFd next(::openat(current.get(), component.constData(), directoryFlags));
        if (!next.isValid()) {
            if (isAbsentError(errno))
                return {};
            throwPosixError(errno);
        }
        current = std::move(next);
    }
    return current;
}

QList<QByteArray> CacheFileDisk::directoryEntries(int directoryFd, const CancellationToken &cancel)
{
    cancel.throwIfCancelled();
    // fdopendir takes over the descriptor it is given, so a duplicate is passed in and the
    // caller's descriptor stays open after closedir.
    const int copy = ::dup(directoryFd);
    if (copy < 0)
        throwPosixError(errno);
    DIR *stream = ::fdopendir(copy);
    if (!stream) {
        const int code = errno;
        ::close(copy);
        throwPosixError(code);
    }
    // The copy shares its read position with the original; start from the beginning.
    ::rewinddir(stream);
    struct Closer {
        DIR *stream;
        ~Closer() { ::closedir(stream); }
    } closer{stream};

    cancel.throwIfCancelled();
    QList<QByteArray> names;
    for (;;) {
        // errno is cleared before each readdir because a null return means both end of folder and
        // error; only a nonzero errno after the loop marks an error.
        errno = 0;
        const dirent *entry = ::readdir(stream);
        if (!entry)
            break;
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
        cancel.throwIfCancelled();
    }
    if (errno != 0)
        throwPosixError(errno);
    // Sorting by bytes matches std::map's key order, which the deletion side relies on when it
    // compares listed names with a snapshot's children.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<CacheFileDisk::Tree> CacheFileDisk::inspect(int parentFd, const QByteArray &name,
                                                          int depth, qint64 &entryCount,
                                                          const CancellationToken &cancel)
{
    cancel.throwIfCancelled();
    // entryCount counts entries already inspected, so a value of 200,000 or more stops here;
    // together with the depth limit (depths 0 to 63) this bounds both recursion and total work.
    if (depth > maximumDepth || entryCount > maximumEntries - 1)
        throw AppError::unavailable(LocalizedText("缓存目录过大，暂未自动清理。"));

    const std::optional<EntryStatus> status = statusAt(parentFd, name.constData());
    if (!status) {
        // A missing entry returns nothing; at the top this means there is no cache, and inside a
        // folder the caller treats it as a change.
        if (isAbsentError(errno))
            return std::nullopt;
        throwPosixError(errno);
    }
    ++entryCount;

    Tree tree;
    tree.identity = Identity::of(*status);
    // Only regular files add bytes, and a negative size is taken as 0.
    tree.bytes = status->isRegular() ? std::max<qint64>(0, status->size) : 0;
    tree.activity = status->latestActivity();
    // Another user's entry is never ours to delete, wherever it sits (a shared temporary
    // folder included): it blocks its tree like a link does.
    tree.blocked = (!status->isRegular() && !status->isDirectory()) || status->owner != ::geteuid();
    // Files and other kinds end here; only folders are opened and descended.
    if (!status->isDirectory())
        return tree;

    UniqueFd folder(::openat(parentFd, name.constData(), directoryFlags));
    if (!folder.isValid())
        throwPosixError(errno);
    const std::optional<EntryStatus> opened = statusOf(folder.get());
    // The folder is opened by name after the stat, so another folder could have taken its place in
    // between; comparing the opened descriptor's identity with the stat catches that.
    if (!opened || Identity::of(*opened) != tree.identity)
        throw changedDuringInspection();

    for (const QByteArray &childName : directoryEntries(folder.get(), cancel)) {
        std::optional<Tree> child = inspect(folder.get(), childName, depth + 1, entryCount, cancel);
        // A child listed a moment ago but now gone means the folder changed during the snapshot.
        if (!child)
            throw changedDuringInspection();
        // Sizes add up with an overflow check, activity keeps the latest time, and one blocked
        // child blocks every folder above it.
        tree.bytes = addCacheBytes(tree.bytes, child->bytes);
        if (child->activity > tree.activity)
            tree.activity = child->activity;
        tree.blocked = tree.blocked || child->blocked;
        tree.children.emplace(childName, std::move(*child));
    }
    return tree;
}

std::optional<CacheFileDisk::Tree> CacheFileDisk::tree(const Components &components,
                                                       const QString &root,
                                                       const CancellationToken &cancel)
{
    cancel.throwIfCancelled();
    validateComponents(components);
    if (components.isEmpty())
        return std::nullopt;
    // Only the parent is reached by the descent; the last component is inspected relative to it,
    // so the entry itself may be a file or a folder.
    const UniqueFd parent = openDirectory(root, components.mid(0, components.size() - 1), cancel);
    if (!parent.isValid())
        return std::nullopt;
    qint64 entryCount = 0;
    return inspect(parent.get(), components.last(), 0, entryCount, cancel);
}

QList<QByteArray> CacheFileDisk::contentsOfDirectory(const QString &root,
                                                     const Components &components,
                                                     const CancellationToken &cancel)
{
    cancel.throwIfCancelled();
    const UniqueFd folder = openDirectory(root, components, cancel);
    if (!folder.isValid())
        return {};
    return directoryEntries(folder.get(), cancel);
}

std::optional<QByteArray> CacheFileDisk::readSmallFile(const QString &root,
                                                       const Components &components, qint64 limit,
                                                       const CancellationToken &cancel)
{
    cancel.throwIfCancelled();
    validateComponents(components);
    // A negative limit is refused; a limit of 0 still admits an empty file.
    if (limit < 0)
        throw AppError::invalid(LocalizedText("缓存读取限制无效。"));
    if (components.isEmpty())
        return std::nullopt;
    const UniqueFd parent = openDirectory(root, components.mid(0, components.size() - 1), cancel);
    if (!parent.isValid())
        return std::nullopt;

    // O_NONBLOCK keeps the open from waiting on a FIFO or device before the regular-file check
    // below rejects it.
    const UniqueFd file(::openat(parent.get(), components.last().constData(),
                                 O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!file.isValid()) {
        if (isAbsentError(errno))
            return std::nullopt;
        throwPosixError(errno);
    }
    const std::optional<EntryStatus> status = statusOf(file.get());
    // Unlike a missing file, an entry that is not a regular file, or is larger than the limit,
    // throws.
    if (!status || !status->isRegular() || status->size < 0 || status->size > limit)
        throw AppError::invalid(LocalizedText("缓存回执不可安全读取。"));

    const qint64 expected = status->size;
    QByteArray data;
    data.reserve(expected);
    // The loop asks for one byte more than the stat size so that a file that grew is caught; for
    // example, an expected 10 reads up to 11 bytes, and 11 then fails the check below.
    while (data.size() <= expected) {
        cancel.throwIfCancelled();
        const qint64 wanted = std::min<qint64>(readChunkBytes, expected + 1 - data.size());
        const qsizetype before = data.size();
        data.resize(before + wanted);
        const ssize_t got = ::read(file.get(), data.data() + before, size_t(wanted));
        // An interrupted read drops the unused space and is retried.
        if (got < 0 && errno == EINTR) {
            data.resize(before);
            continue;
        }
        data.resize(before + std::max<ssize_t>(got, 0));
        if (got <= 0)
            break;
    }
    // A file that shrank (early end) or grew (extra byte) fails here.
    if (data.size() != expected)
        throw AppError::invalid(LocalizedText("缓存回执在读取期间变化。"));
    return data;
}

} // namespace wm
