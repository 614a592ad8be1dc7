/*
 * Lists folders with lstat, removes listed entries, creates folders or throws, and names clip
 * files for the phone-side stores. removeEntry relies on isDirectory as list sets it, so a link to
 * a folder is unlinked, never emptied.
 */
#include "phone/phonefiles.h"

#include "core/apperror.h"
#include "core/fileio.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <sys/stat.h>
#include <unistd.h>

namespace wm::phonefiles {

std::optional<QList<Entry>> list(const QString &folder)
{
    QDir dir(folder);
    if (!QFileInfo(folder).isDir())
        return std::nullopt;
    const QStringList names = dir.entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QList<Entry> entries;
    for (const QString &name : names) {
        Entry entry;
        entry.name = name;
        entry.path = dir.filePath(name);
        struct stat status {};
        // An entry that vanished after the listing or cannot be examined is skipped rather than
        // failing the whole list.
        if (::lstat(QFile::encodeName(entry.path).constData(), &status) != 0)
            continue;
        // For a link, lstat's size is the length of its target path, not the target's size;
        // folders and other kinds report 0.
        entry.size = S_ISREG(status.st_mode) || S_ISLNK(status.st_mode) ? status.st_size : 0;
        entry.isDirectory = S_ISDIR(status.st_mode);
        // Milliseconds from seconds and nanoseconds: 2 s and 1 999 999 ns give 2001 ms, and the
        // sub-millisecond rest is dropped.
        entry.modified = QDateTime::fromMSecsSinceEpoch(
            qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1'000'000, Qt::UTC);
        entries.append(entry);
    }
    return entries;
}

bool removeEntry(const Entry &entry)
{
    if (entry.isDirectory)
        return QDir(entry.path).removeRecursively();
    return ::unlink(QFile::encodeName(entry.path).constData()) == 0;
}

void makeFolderOrThrow(const QString &path)
{
    if (!fileio::makeFolder(path))
        throw AppError::unavailable(
            LocalizedText(QStringLiteral("无法创建文件夹“{{0}}”。"), {path}));
}

QString clipFileName(const QUuid &id, const QString &extension)
{
    return json::uuidText(id) + u'.' + extension;
}

} // namespace wm::phonefiles
