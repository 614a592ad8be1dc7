#include "vault/vaultdisk.h"

#include "core/apperror.h"
#include "core/fileio.h"
#include "core/unicodetext.h"
#include "vault/vaultlimits.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace wm {

namespace {

// Plain ASCII is already composed and holds no joiner: the shared rule alone decides (the
// common case, kept cheap because every index load checks every name). Returns false for a
// name that is not plain ASCII, which this leaves unchecked.
bool checkedAsPlain(const QString &name)
{
    if (!std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        return false;
    const bool blank =
        std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.isSpace(); });
    if (blank || !unicode::isSafeFileName(name))
        throw AppError::invalid("名称不能为空，也不能包含路径或控制字符。");
    return true;
}

} // namespace

void VaultDisk::checkName(const QString &name)
{
    if (!checkedAsPlain(name))
        safeName(name);
}

QString VaultDisk::safeName(const QString &name)
{
    if (checkedAsPlain(name))
        return name;
    const QString composed = name.normalized(QString::NormalizationForm_C);
    // Vault names never leave this computer, so the two joiners that emoji sequences and many
    // Persian names need are allowed; every other control or format character stays refused
    // (a bidirectional override could disguise a name).
    QString checked = composed;
    checked.remove(QChar(0x200C)).remove(QChar(0x200D));
    // The shared rule sees the name with each joiner standing in as another three-byte
    // character, so its length limit still counts them.
    QString standIn = composed;
    standIn.replace(QChar(0x200C), QChar(0x30FB)).replace(QChar(0x200D), QChar(0x30FB));
    const bool bad = checked.trimmed().isEmpty() || !unicode::isSafeFileName(standIn);
    if (bad)
        throw AppError::invalid("名称不能为空，也不能包含路径或控制字符。");
    return composed;
}

struct stat VaultDisk::status(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        throw posixError();
    return info;
}

std::system_error VaultDisk::posixError()
{
    return posixError(errno);
}

std::system_error VaultDisk::posixError(int code)
{
    return std::system_error(code == 0 ? EIO : code, std::generic_category());
}

void VaultDisk::prepareDirectory(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0) {
        if (!S_ISDIR(info.st_mode))
            throw AppError::invalid("收藏目录不可用。");
        return;
    }
    if (errno != ENOENT)
        throw posixError();
    errno = 0;
    if (!fileio::makeFolder(path, 0700))
        throw posixError();
    // Something may have been put there meanwhile; it still has to be a real folder.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        throw posixError();
    if (!S_ISDIR(info.st_mode))
        throw AppError::invalid("收藏目录不可用。");
}

void VaultDisk::checkCapacity(qint64 bytes, const QString &path)
{
    if (quint64(bytes) > quint64(VaultLimits::maximumBytes))
        throw AppError::invalid("每次导入或导出最多 1 GB。");
    checkCapacity(bytes, availableCapacity(path));
}

void VaultDisk::checkCapacity(qint64 bytes, std::optional<qint64> available)
{
    if (quint64(bytes) > quint64(VaultLimits::maximumBytes))
        throw AppError::invalid("每次导入或导出最多 1 GB。");
    if (available && *available < bytes + VaultLimits::capacityMargin)
        throw AppError::unavailable("本机空间不足，请清理文件后重试。");
}

std::optional<qint64> VaultDisk::availableCapacity(const QString &path)
{
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0)
        throw posixError();
    const unsigned __int128 bytes = (unsigned __int128)info.f_bavail * info.f_frsize;
    if (bytes > (unsigned __int128)std::numeric_limits<qint64>::max())
        return std::numeric_limits<qint64>::max();
    return qint64(bytes);
}

void VaultDisk::moveWithoutReplacing(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::syscall(SYS_renameat2, AT_FDCWD, source.constData(), AT_FDCWD, target.constData(),
                  RENAME_NOREPLACE) == 0)
        return;
    if (errno != EINVAL && errno != ENOSYS)
        throw posixError();
    // The file system cannot rename exclusively: a hard link fails on an existing target.
    if (::link(source.constData(), target.constData()) != 0)
        throw posixError();
    if (::unlink(source.constData()) != 0) {
        const int code = errno;
        ::unlink(target.constData());
        throw posixError(code);
    }
}

QList<QByteArray> VaultDisk::listFolderBytes(const QString &path)
{
    std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(QFile::encodeName(path).constData()),
                                             ::closedir);
    if (!dir)
        throw posixError();
    QList<QByteArray> names;
    errno = 0;
    while (dirent *item = ::readdir(dir.get())) {
        const QByteArray name(item->d_name);
        if (name != "." && name != "..")
            names.append(name);
        errno = 0;
    }
    if (errno != 0)
        throw posixError();
    return names;
}

QStringList VaultDisk::listFolder(const QString &path)
{
    QStringList names;
    for (const QByteArray &name : listFolderBytes(path))
        names.append(QFile::decodeName(name));
    return names;
}

void VaultDisk::removeItemIgnoringErrors(const QString &path)
{
    struct stat info {};
    const QByteArray encoded = QFile::encodeName(path);
    if (::lstat(encoded.constData(), &info) != 0)
        return;
    if (S_ISDIR(info.st_mode))
        QDir(path).removeRecursively(); // removes links inside, never follows them
    else
        ::unlink(encoded.constData());
}

} // namespace wm
