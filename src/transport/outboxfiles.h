#pragma once

#include "core/apperror.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <sys/stat.h>

// File-system steps of the device outbox. Failures of the system calls are thrown as
// AppError::unavailable naming the file and the system's reason.
namespace wm::outboxfiles {

AppError fileError(const QString &path, int error);

// lstat of the path itself; nullopt when nothing is there, throws for any other failure.
std::optional<struct stat> statNoFollow(const QString &path);

// The names in a folder (without "." and ".."), in the order the file system gives them.
QStringList listNames(const QString &folder);

// True when the name ends in ".<extension>".
bool hasExtension(const QString &name, const char *extension);
// The name without its last extension.
QString withoutExtension(const QString &name);

QDateTime modificationDate(const struct stat &info);
void setModificationDate(const QString &path, const QDateTime &date);
void removeFile(const QString &path);
void moveFile(const QString &from, const QString &to);
void makePrivateFolder(const QString &path); // with missing parents, mode 0700

} // namespace wm::outboxfiles
