#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// Small file-system steps shared by the phone-side stores. Entries are examined with lstat, so
// a symbolic link is described as itself and never followed.
namespace wm::phonefiles {

struct Entry {
    QString path;
    QString name;
    std::optional<QDateTime> modified; // nullopt when unknown
    qint64 size = 0;
    bool isDirectory = false; // a real folder, not a link to one
};

// The entries of a folder (not "." and ".."), or nullopt when it cannot be listed. Entries whose
// attributes cannot be read are left out.
std::optional<QList<Entry>> list(const QString &folder);

// Removes a file or link (unlinked, never followed) or a folder with its contents.
bool removeEntry(const Entry &entry);

// Creates the folder with its missing parents or throws AppError::unavailable
// "无法创建文件夹“{{0}}”。".
void makeFolderOrThrow(const QString &path);

// "upper-case UUID" + suffix: the stored file of a clip.
QString clipFileName(const QUuid &id, const QString &extension);

} // namespace wm::phonefiles
