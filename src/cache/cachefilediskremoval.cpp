// Deletion of a snapshot taken by CacheFileDisk::tree: entry by entry, each compared with its
// snapshot just before it goes.
#include "cache/cachefiledisk.h"

#include "cache/entrystatus.h"
#include "core/apperror.h"
#include "core/localizedtext.h"

#include <QSet>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace wm {

namespace {

constexpr int directoryFlags = O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC;

// Compares the names listed on disk with the snapshot's children; any added, missing or renamed
// entry makes them differ.
bool sameNames(const QList<QByteArray> &listed,
               const std::map<QByteArray, CacheFileDisk::Tree> &expected)
{
    if (qsizetype(expected.size()) != listed.size())
        return false;
    // Both are sorted ascending by bytes.
    auto it = expected.cbegin();
    // The sizes were checked equal above, so the iterator cannot run past the end of expected.
    for (const QByteArray &name : listed) {
        if (it->first != name)
            return false;
        ++it;
    }
    return true;
}

} // namespace

void CacheFileDisk::remove(int parentFd, const QByteArray &name, const Tree &expected,
                           const CancellationToken &cancel)
{
    cancel.throwIfCancelled();
    const std::optional<EntryStatus> status = statusAt(parentFd, name.constData());
    // The entry must match its snapshot identity (device, inode, size, mode and modification time)
    // and belong to this user; a blocked snapshot is refused before anything is deleted.
    if (!status || Identity::of(*status) != expected.identity || expected.blocked ||
        status->owner != ::geteuid())
        throw AppError::invalid(LocalizedText("缓存正在使用或已变化。"));

    if (!status->isDirectory()) {
        if (!status->isRegular())
            throw AppError::invalid(LocalizedText("缓存文件类型无效。"));
        cancel.throwIfCancelled();
        // With flag 0, unlinkat removes only a non-folder entry.
        if (::unlinkat(parentFd, name.constData(), 0) != 0)
            throwPosixError(errno);
        return;
    }

    const UniqueFd folder(::openat(parentFd, name.constData(), directoryFlags));
    if (!folder.isValid())
        throwPosixError(errno);
    const std::optional<EntryStatus> opened = statusOf(folder.get());
    // Reopening by name could reach a different folder, so its identity and its exact list of
    // names are checked before any child goes.
    if (!opened || Identity::of(*opened) != expected.identity ||
        !sameNames(directoryEntries(folder.get(), cancel), expected.children))
        throw AppError::invalid(LocalizedText("缓存目录在清理前变化。"));

    // Children go first, depth first, in snapshot order; a failure stops the deletion part way,
    // and entries removed before it stay removed.
    for (const auto &[childName, child] : expected.children)
        remove(folder.get(), childName, child, cancel);

    cancel.throwIfCancelled();
    // Emptying the folder changed its size and times; only who it is still has to match.
    const std::optional<EntryStatus> emptied = statusAt(parentFd, name.constData());
    // Device and inode identify the same folder; size and times are not compared here.
    if (!emptied || emptied->device != status->device || emptied->inode != status->inode ||
        !emptied->isDirectory())
        throw AppError::invalid(LocalizedText("缓存目录已变化。"));
    // AT_REMOVEDIR removes only an empty folder, so this fails if anything new appeared inside it
    // in the meantime.
    if (::unlinkat(parentFd, name.constData(), AT_REMOVEDIR) != 0)
        throwPosixError(errno);
}

void CacheFileDisk::removeTree(const Components &components, const QString &root,
                               const Tree &expected, const CancellationToken &cancel)
{
    cancel.throwIfCancelled();
    validateComponents(components);
    // A blocked snapshot or an empty path is reported as a changed location, and nothing is
    // touched.
    if (expected.blocked || components.isEmpty())
        throw AppError::invalid(LocalizedText("缓存位置已变化。"));
    const UniqueFd parent = openDirectory(root, components.mid(0, components.size() - 1), cancel);
    if (!parent.isValid())
        throw AppError::invalid(LocalizedText("缓存位置已变化。"));
    remove(parent.get(), components.last(), expected, cancel);
}

} // namespace wm
