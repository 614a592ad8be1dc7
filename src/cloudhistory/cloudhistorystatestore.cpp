/*
 * Loads, saves and sets aside the sync ledger file. Reads go through the bounded reader capped at
 * 64 MiB, and a missing file means an empty ledger. Any other read failure becomes an AppError
 * whose reason text comes from a matching errno. A save first makes the folder 0700, then writes
 * the file atomically with mode 0600.
 */
#include "cloudhistory/cloudhistorystatestore.h"

#include "core/apperror.h"
#include "core/fileio.h"
#include "core/filerecovery.h"
#include "core/localizedtext.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

namespace wm::CloudHistoryStateStore {

namespace {

AppError unreadable(const QString &path, int error)
{
    return AppError::unavailable(
        LocalizedText(QStringLiteral("无法读取文件“{{0}}”（{{1}}）。"),
                        {QFileInfo(path).fileName(), qt_error_string(error)}));
}

// Far above any sync record (its ids and account deletions); a larger file is not one of ours.
constexpr qint64 maximumFileBytes = 64 * 1024 * 1024;

// Maps a refused read to an errno so the message reads like a system error; for example, TooLarge
// gives EFBIG and a link gives ELOOP.
int failureError(fileio::ReadFailure failure)
{
    switch (failure) {
    case fileio::ReadFailure::SymbolicLink:
        return ELOOP;
    case fileio::ReadFailure::TooLarge:
        return EFBIG;
    case fileio::ReadFailure::NotRegular:
        return EINVAL;
    case fileio::ReadFailure::Missing:
        return ENOENT;
    case fileio::ReadFailure::IoError:
        break;
    }
    return EIO;
}

} // namespace

CloudHistoryLedger load(const QString &path)
{
    const fileio::BoundedRead read = fileio::readBounded(path, maximumFileBytes);
    if (!read.ok()) {
        // A missing file is not an error: it yields a default ledger.
        if (read.failure == fileio::ReadFailure::Missing)
            return {};
        throw unreadable(path, failureError(read.failure));
    }
    return CloudHistoryLedger::fromJsonBytes(*read.data);
}

QByteArray readForSalvage(const QString &path)
{
    const fileio::BoundedRead read = fileio::readBounded(path, maximumFileBytes);
    // Any failure, including a missing file, gives empty bytes for salvage.
    return read.ok() ? *read.data : QByteArray();
}

void save(const CloudHistoryLedger &ledger, const QString &path)
{
    const QString folder = QFileInfo(path).path();
    if (!fileio::makeFolder(folder, 0700))
        throw AppError::unavailable(LocalizedText(QStringLiteral("无法创建文件夹“{{0}}”。"),
                                                     {QFileInfo(folder).fileName()}));
    // The folder must exist first, since the atomic write needs the target's folder.
    fileio::writeAtomically(path, ledger.toJsonBytes(), 0600);
}

bool moveAside(const QString &path, const QDateTime &now)
{
    return fileio::moveUnreadableAside(path, now);
}

} // namespace wm::CloudHistoryStateStore
