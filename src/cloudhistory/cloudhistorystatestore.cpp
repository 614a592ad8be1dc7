#include "cloudhistory/cloudhistorystatestore.h"

#include "core/fileio.h"
#include "core/localizedtext.h"
#include "core/tarnerror.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

namespace wm::CloudHistoryStateStore {

namespace {

TarnError unreadable(const QString &path, int error)
{
    return TarnError::unavailable(
        WMLocalizedText(QStringLiteral("无法读取文件“{{0}}”（{{1}}）。"),
                        {QFileInfo(path).fileName(), qt_error_string(error)}));
}

// rename(2) that fails instead of replacing an existing target.
bool renameWithoutReplacing(const QByteArray &from, const QByteArray &to)
{
    return ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0;
}

} // namespace

CloudHistoryLedger load(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        if (errno == ENOENT)
            return {};
        throw unreadable(path, errno);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw unreadable(path, EIO);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw unreadable(path, EIO);
    return CloudHistoryLedger::fromJsonBytes(bytes);
}

void save(const CloudHistoryLedger &ledger, const QString &path)
{
    const QString folder = QFileInfo(path).path();
    if (!fileio::makeFolder(folder, 0700))
        throw TarnError::unavailable(WMLocalizedText(QStringLiteral("无法创建文件夹“{{0}}”。"),
                                                     {QFileInfo(folder).fileName()}));
    fileio::writeAtomically(path, ledger.toJsonBytes(), 0600);
}

bool moveAside(const QString &path, const QDateTime &now)
{
    const QFileInfo info(path);
    const QByteArray from = QFile::encodeName(path);
    const QString stamp = now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString suffix =
            attempt == 0 ? QString() : QLatin1Char('-') + QString::number(attempt);
        const QString name = info.completeBaseName() + QStringLiteral(".unreadable-") + stamp +
                             suffix + QStringLiteral(".json");
        if (renameWithoutReplacing(from, QFile::encodeName(info.dir().filePath(name))))
            return true;
        if (errno == ENOENT)
            return true; // gone already: nothing to keep
        if (errno != EEXIST)
            return false;
    }
    return false;
}

} // namespace wm::CloudHistoryStateStore
