#include "preview/clipexportdestination.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <sys/stat.h>

namespace wm::ClipExportDestination {

namespace {

// The path with every link in its existing part resolved; the part that does not exist yet is
// appended as written (after cleaning).
QString resolved(const QString &path)
{
    QString existing =
        QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    QStringList rest;
    while (true) {
        const QString canonical = QFileInfo(existing).canonicalFilePath();
        if (!canonical.isEmpty()) {
            rest.prepend(canonical);
            return QDir::cleanPath(rest.join(QLatin1Char('/')));
        }
        const QFileInfo info(existing);
        const QString parent = info.path();
        if (parent == existing)
            break;
        rest.prepend(info.fileName());
        existing = parent;
    }
    rest.prepend(existing);
    return QDir::cleanPath(rest.join(QLatin1Char('/')));
}

} // namespace

bool insideHistoryCache(const QString &chosen, const QString &storageDirectory)
{
    const QString cache = resolved(storageDirectory + QStringLiteral("/Received"));
    const QString target = resolved(chosen);
    return target == cache || target.startsWith(cache + QLatin1Char('/'));
}

bool isProgram(const QString &path)
{
    // Whatever a file manager would run instead of opening: executable by its mode (a vfat or
    // network mount may mark every file so) ...
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode) &&
        (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0)
        return true;
    // ... or of a type that runs, installs or holds code, or any type derived from one
    // (x-executable covers the interpreted scripts and AppImages, x-java-archive the Android
    // packages). Names the database lacks simply never match.
    static const char *const programs[] = {
        // executables, native and foreign
        "application/x-executable", "application/x-pie-executable", "application/x-sharedlib",
        "application/x-ms-dos-executable", "application/x-ms-ne-executable",
        "application/vnd.microsoft.portable-executable", "application/x-msdownload",
        "application/x-mach-binary",
        // launchers and scripts
        "application/x-desktop", "application/x-shellscript", "text/x-python",
        "application/x-perl", "application/x-ruby", "application/x-php", "text/x-tcl",
        "application/x-awk", "application/javascript", "application/x-powershell",
        "application/x-bat", "application/x-ms-shortcut",
        // installers and packages
        "application/x-msi", "application/vnd.debian.binary-package", "application/x-rpm",
        "application/vnd.flatpak", "application/vnd.flatpak.ref", "application/vnd.flatpak.repo",
        "application/vnd.snap", "application/vnd.appimage", "application/x-java-jnlp-file",
        // archives and compiled code that a runtime loads
        "application/x-java-archive", "application/x-java", "application/x-python-bytecode"};
    const QMimeDatabase database;
    for (QMimeDatabase::MatchMode mode :
         {QMimeDatabase::MatchDefault, QMimeDatabase::MatchExtension,
          QMimeDatabase::MatchContent}) {
        const QMimeType type = database.mimeTypeForFile(path, mode);
        for (const char *program : programs) {
            if (type.inherits(QString::fromLatin1(program)))
                return true;
        }
    }
    return false;
}

} // namespace wm::ClipExportDestination
