/*
 * Copies scanned regular files while proving that the source did not change. openSource reopens
 * the file by path and matches the scanned identity. copyThrough streams it through one aligned
 * block and refuses growth or a short read. verifyUnchanged rechecks size and time on the open
 * descriptor before the target is synced. VaultFileHandle wraps read, write and fsync, retrying on
 * EINTR. stage copies a whole scanned tree into a hidden sibling folder and moves that folder into
 * place only when every node is done.
 */
#include "vault/vaultfilesnapshot.h"

#include "core/apperror.h"
#include "core/fileio.h"
#include "vault/vaultcancellation.h"
#include "vault/vaultdisk.h"
#include "vault/vaultlimits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <new>
#include <time.h>
#include <unistd.h>

namespace wm {

qint64 VaultFileHandle::readInto(char *into, qint64 maximum)
{
    ssize_t count;
    do {
        // The call is retried only when a signal interrupted it. A short count is returned as it
        // is, and the caller loops.
        count = ::read(m_fd.get(), into, size_t(maximum));
    } while (count < 0 && errno == EINTR);
    if (count < 0)
        throw VaultDisk::posixError();
    return count;
}

void VaultFileHandle::writeAll(const char *data, qint64 size)
{
    // write may take fewer bytes than asked, so the loop advances by what was written. For
    // example, 1,048,576 bytes may go as 600,000 and then 448,576.
    while (size > 0) {
        const ssize_t count = ::write(m_fd.get(), data, size_t(size));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw VaultDisk::posixError();
        }
        data += count;
        size -= count;
    }
}

void VaultFileHandle::synchronize()
{
    if (::fsync(m_fd.get()) != 0)
        throw VaultDisk::posixError();
}

namespace {

// The memory of one copy's blocks: allocated once, page-aligned as the kernel copies best.
class CopyBlock {
public:
    // aligned_alloc needs the size to be a multiple of the alignment, which the static assertion
    // enforces when compiling.
    CopyBlock()
        : m_data(static_cast<char *>(
              std::aligned_alloc(alignment, size_t(VaultLimits::copyBlockBytes))))
    {
        static_assert(VaultLimits::copyBlockBytes % alignment == 0);
        if (!m_data)
            throw std::bad_alloc();
    }
    char *data() const { return m_data.get(); }

private:
    static constexpr size_t alignment = 4096;
    struct Free {
        void operator()(char *data) const { std::free(data); }
    };
    std::unique_ptr<char, Free> m_data;
};

bool sameTime(const struct stat &info, const VaultFileNode &node)
{
    // Both seconds and nanoseconds must match, so a rewrite within the same second is noticed
    // where the file system keeps nanoseconds.
    return qint64(info.st_mtim.tv_sec) == node.modifiedSeconds &&
           qint64(info.st_mtim.tv_nsec) == node.modifiedNanoseconds;
}

} // namespace

VaultFileHandle VaultFileSnapshot::openSource(const VaultFileNode &node)
{
    // O_NOFOLLOW makes open fail if the final component has become a link since the scan.
    const int fd =
        ::open(QFile::encodeName(node.source).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throw VaultDisk::posixError();
    VaultFileHandle handle(fd);
    struct stat info {};
    // fstat on the open descriptor describes exactly the file that will be read, so a file swapped
    // in at the path after the scan fails the device and inode test.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || qint32(info.st_dev) != node.device ||
        quint64(info.st_ino) != node.inode || qint64(info.st_size) != node.bytes ||
        !sameTime(info, node))
        throw AppError::invalid("文件在准备期间发生变化，请重新选择。");
    return handle;
}

void VaultFileSnapshot::verifyUnchanged(const VaultFileHandle &source, const VaultFileNode &node)
{
    struct stat info {};
    // Only size and time are rechecked, because the open descriptor already pins the device and
    // inode.
    if (::fstat(source.fd(), &info) != 0 || qint64(info.st_size) != node.bytes ||
        !sameTime(info, node))
        throw AppError::invalid("文件在读取期间发生变化，请重新选择。");
}

VaultFileHandle VaultFileSnapshot::createDestination(const QString &path)
{
    // O_EXCL fails if anything, a link included, already sits at the path, so an existing file is
    // never written through.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw VaultDisk::posixError();
    return VaultFileHandle(fd);
}

void VaultFileSnapshot::copy(const VaultFileNode &node, const QString &destination)
{
    // The Progress is empty here; copyThrough tests it before each call.
    copy(node, destination, Progress());
}

namespace {

void copyThrough(const CopyBlock &block, const VaultFileNode &node, const QString &destination,
                 const VaultFileSnapshot::Progress &progress)
{
    VaultFileHandle source = VaultFileSnapshot::openSource(node);
    VaultFileHandle target = VaultFileSnapshot::createDestination(destination);
    VaultCancellation::check();
    // Starting at minus infinity guarantees that the first block reports.
    double lastReport = -std::numeric_limits<double>::infinity();
    qint64 copied = 0;
    for (;;) {
        const qint64 count = source.readInto(block.data(), VaultLimits::copyBlockBytes);
        if (count == 0)
            break;
        // The test is written as a difference so that growth is refused before the extra bytes
        // reach the target. For example, with 1,500,000 bytes scanned and 1,048,576 copied, a read
        // of 500,000 exceeds the 451,424 left.
        if (node.bytes - copied < count)
            throw AppError::invalid("源文件在复制期间增长，请重试。");
        target.writeAll(block.data(), count);
        copied += count;
        const double now = fileio::uptimeSeconds();
        // Reports come at most every 0.1 s of uptime, but always at the final byte count so that
        // the caller sees completion.
        if (now - lastReport >= 0.1 || copied == node.bytes) {
            if (progress)
                progress(copied);
            lastReport = now;
        }
        VaultCancellation::check();
    }
    // A file that shrank ends with an early zero read and is refused here.
    if (copied != node.bytes)
        throw AppError::invalid("源文件读取不完整。");
    // The identity is rechecked after the last read and before fsync, so a change made during the
    // final block is still caught.
    VaultFileSnapshot::verifyUnchanged(source, node);
    target.synchronize();
}

} // namespace

void VaultFileSnapshot::copy(const VaultFileNode &node, const QString &destination,
                             const Progress &progress)
{
    copyThrough(CopyBlock(), node, destination, progress);
}

void VaultFileSnapshot::stage(const QUrl &source, const QUrl &destination)
{
    const QString target = destination.toLocalFile();
    struct stat existing {};
    // A successful lstat means something, even a dangling link, already occupies the target.
    if (!destination.isLocalFile() ||
        ::lstat(QFile::encodeName(target).constData(), &existing) == 0)
        throw AppError::invalid("导入临时位置已存在。");
    const QString parent = QFileInfo(target).absolutePath();
    VaultDisk::prepareDirectory(parent);
    const QList<VaultFileNode> nodes = VaultFileNode::scan(source);
    // scan returns the chosen item first, so this tests the root.
    if (nodes.first().isDirectory) {
        // Canonical paths resolve links on both sides. The appended "/" keeps a sibling such as
        // "a-copy" from matching "a".
        const QString from = QFileInfo(nodes.first().source).canonicalFilePath();
        const QString into =
            QFileInfo(parent).canonicalFilePath() + QLatin1Char('/') + QFileInfo(target).fileName();
        if (into.startsWith(from + QLatin1Char('/')))
            throw AppError::invalid("不能把文件夹的副本放入它自身内部。");
    }
    qint64 total = 0;
    // Folders count 0 bytes, so this sums the file bytes the scan already capped.
    for (const VaultFileNode &node : nodes)
        total += node.bytes;
    VaultDisk::checkCapacity(total, parent);

    const QString temporary = parent + QLatin1String("/.vault-snapshot-") +
                              QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    try {
        // One block serves every file in the tree instead of one allocation per copy.
        const CopyBlock block;
        for (const VaultFileNode &node : nodes) {
            // The root node has no components and becomes the temporary itself. Pre-order
            // guarantees that each folder is prepared before anything inside it.
            const QString path =
                node.components.isEmpty()
                    ? temporary
                    : temporary + QLatin1Char('/') + node.components.join(QLatin1Char('/'));
            if (node.isDirectory)
                VaultDisk::prepareDirectory(path);
            else
                copyThrough(block, node, path, Progress());
        }
        // The whole tree appears at the target only in this last step.
        VaultDisk::moveWithoutReplacing(temporary, target);
    } catch (...) {
        // Any failure, cancellation included, removes the partial tree with whatever files it
        // holds.
        VaultDisk::removeItemIgnoringErrors(temporary);
        throw;
    }
}

} // namespace wm
