#include "preview/clipexportdestination.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>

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
    static const char *const programs[] = {"application/x-executable", "application/x-sharedlib",
                                           "application/x-shellscript", "application/x-desktop"};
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
