/*
 * Saves a regular local file to a chosen local path. The bytes are copied through
 * VaultFileSnapshot into a uniquely named temporary beside the destination, which is then renamed
 * over it. The source is stat'ed once, and its size, device, inode and modification time become
 * the node the copy checks against, so a change during the copy throws. Free space is checked
 * before anything is written, either with the environment's figure or by asking the destination's
 * folder.
 */
#include "vault/vaultexportdisk.h"

#include "core/apperror.h"
#include "vault/vaultdisk.h"
#include "vault/vaultfilenode.h"
#include "vault/vaultfilesnapshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cstdio>
#include <sys/stat.h>

namespace wm {

void VaultExportDisk::save(const QUrl &from, const QUrl &to)
{
    // An empty Environment makes the capacity check ask the disk itself and ignores progress.
    save(from, to, Environment{});
}

void VaultExportDisk::save(const QUrl &from, const QUrl &to, const Environment &environment)
{
    // "." and ".." are removed lexically; links are not resolved.
    const QString source = from.isLocalFile() ? QDir::cleanPath(from.toLocalFile()) : QString();
    const QString destination = to.isLocalFile() ? QDir::cleanPath(to.toLocalFile()) : QString();
    // If both cleaned paths are equal, the final rename would replace the source with its own
    // copy.
    if (source.isEmpty() || destination.isEmpty() || source == destination)
        throw AppError::invalid("请选择其他保存位置。");

    const struct stat info = VaultDisk::status(source);
    // Only a regular file is exported; a folder or special file is refused before any space check.
    if (!S_ISREG(info.st_mode))
        throw AppError::invalid("导出文件不可用，请重新准备。");

    // The temporary lives in this folder so that the final rename stays on one file system.
    const QString folder = QFileInfo(destination).path();
    if (environment.availableCapacity)
        VaultDisk::checkCapacity(qint64(info.st_size), environment.availableCapacity(folder));
    else
        VaultDisk::checkCapacity(qint64(info.st_size), folder);

    VaultFileNode snapshot;
    snapshot.source = source;
    snapshot.isDirectory = false;
    snapshot.bytes = qint64(info.st_size);
    snapshot.device = qint32(info.st_dev);
    snapshot.inode = quint64(info.st_ino);
    snapshot.modifiedSeconds = qint64(info.st_mtim.tv_sec);
    snapshot.modifiedNanoseconds = qint64(info.st_mtim.tv_nsec);

    // A fresh upper-case UUID without braces follows the prefix, so saves into one folder never
    // share a temporary name.
    const QString temporary =
        QDir(folder).filePath(QLatin1String(temporaryPrefix) +
                              QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    try {
        VaultFileSnapshot::copy(snapshot, temporary,
                                environment.progress ? environment.progress
                                                     : VaultFileSnapshot::Progress([](qint64) {}));
    } catch (...) {
        VaultDisk::removeItemIgnoringErrors(temporary);
        throw;
    }

    // The error is taken right after rename so that the clean-up cannot change errno before it is
    // thrown. After a successful rename, the removal finds nothing.
    const int renamed = ::rename(QFile::encodeName(temporary).constData(),
                                 QFile::encodeName(destination).constData());
    const std::system_error failure = VaultDisk::posixError();
    VaultDisk::removeItemIgnoringErrors(temporary);
    if (renamed != 0)
        throw failure;
}

} // namespace wm
