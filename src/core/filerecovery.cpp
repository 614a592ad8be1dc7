#include "core/filerecovery.h"

#include "core/uniquefd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wm::fileio {

namespace {

// ".wm-write-XXXXXX" or ".wm-create-XXXXXX" as mkstemp fills them in.
bool isWriteLeftoverName(const char *name)
{
    for (const char *prefix : {".wm-write-", ".wm-create-"}) {
        const size_t length = std::strlen(prefix);
        if (std::strncmp(name, prefix, length) != 0)
            continue;
        const char *rest = name + length;
        if (std::strlen(rest) != 6)
            return false;
        for (const char *c = rest; *c != 0; ++c)
            if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9')))
                return false;
        return true;
    }
    return false;
}

} // namespace

int removeWriteLeftovers(const QString &folder, qint64 minimumAgeSeconds)
{
    const UniqueFd folderFd(::open(QFile::encodeName(folder).constData(),
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folderFd.isValid())
        return 0;
    // The listing gets a descriptor of its own; the checks and removals go through folderFd.
    const int listingFd = ::fcntl(folderFd.get(), F_DUPFD_CLOEXEC, 0);
    if (listingFd < 0)
        return 0;
    DIR *listing = ::fdopendir(listingFd);
    if (listing == nullptr) {
        ::close(listingFd);
        return 0;
    }
    const time_t now = ::time(nullptr);
    int removed = 0;
    while (const dirent *entry = ::readdir(listing)) {
        if (!isWriteLeftoverName(entry->d_name))
            continue;
        struct stat info {};
        if (::fstatat(folderFd.get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        if (minimumAgeSeconds > 0 && now - info.st_mtime < minimumAgeSeconds)
            continue;
        // unlinkat removes the name itself: should a link have taken its place meanwhile, the
        // link goes, never what it points to.
        if (::unlinkat(folderFd.get(), entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(listing);
    return removed;
}

bool moveUnreadableAside(const QString &path, const QDateTime &now)
{
    const QFileInfo info(path);
    const QByteArray from = QFile::encodeName(path);
    const QString stamp = now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    // The plain name, then numbered ones; should all of those be taken (many set-asides in one
    // second), random numbers, so that a copy is never refused for want of a free name.
    constexpr int numberedAttempts = 100;
    constexpr int randomAttempts = 100;
    for (int attempt = 0; attempt < numberedAttempts + randomAttempts; ++attempt) {
        QString number;
        if (attempt >= numberedAttempts)
            number = QLatin1Char('-') +
                     QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, u'0');
        else if (attempt > 0)
            number = QLatin1Char('-') + QString::number(attempt);
        const QString name =
            info.completeBaseName() + QStringLiteral(".unreadable-") + stamp + number + suffix;
        const QByteArray to = QFile::encodeName(info.dir().filePath(name));
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) ==
            0)
            return true;
        if (errno == ENOENT)
            return true; // gone already: nothing to keep
        if (errno != EEXIST)
            return false;
    }
    return false;
}

} // namespace wm::fileio
