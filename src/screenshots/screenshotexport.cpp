/*
 * Builds the shared export file name, creates a private snapshot folder holding one PNG, and keeps
 * each share's snapshot alive while its menu is running. `ScreenshotShareSessions` stores the
 * snapshot in a static table under a fresh UUID, hands the menu the file path and an end callback,
 * and drops the entry when the share ends. The folder is removed by the snapshot's destructor once
 * the last holder releases it.
 */
#include "screenshots/screenshotexport.h"

#include "core/apperror.h"
#include "core/cliprowtext.h"
#include "core/fileio.h"
#include "core/localizedtext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace wm {

QString screenshotExportFileName(const QString &imagePath)
{
    QString name = QFileInfo(imagePath).fileName();
    // For "shot.final.png", the last dot gives "shot.final" and the result is
    // "shot.final-edited.png". A leading dot (".hidden") or a trailing one ("name.") leaves the
    // name whole.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0 && dot < name.size() - 1)
        name.truncate(dot);
    return cliprow::leftCharacters(name, 120) + QStringLiteral("-edited.png");
}

ScreenshotExportSnapshot::ScreenshotExportSnapshot(const QString &parentFolder,
                                                   const QByteArray &data, const QString &fileName)
{
    m_directory = parentFolder + QLatin1Char('/') + QLatin1String(folderPrefix) +
                  QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    m_path = m_directory + QLatin1Char('/') + fileName;
    // One level only, and exactly 0700: the picture is the user's own.
    if (::mkdir(QFile::encodeName(m_directory).constData(), 0700) != 0) {
        const int error = errno;
        throw AppError::unavailable(
            LocalizedText(QStringLiteral("无法写入文件“{{0}}”（{{1}}），原有内容已保留。"),
                            {fileName, qt_error_string(error)}));
    }
    try {
        fileio::writeAtomically(m_path, data, 0600);
    } catch (...) {
        QDir(m_directory).removeRecursively();
        throw;
    }
}

ScreenshotExportSnapshot::~ScreenshotExportSnapshot()
{
    QDir(m_directory).removeRecursively(); // a failure is ignored
}

std::map<QUuid, std::shared_ptr<ScreenshotExportSnapshot>> &ScreenshotShareSessions::table()
{
    // This is a function-local static, created on first use and shared by every share.
    static std::map<QUuid, std::shared_ptr<ScreenshotExportSnapshot>> sessions;
    return sessions;
}

int ScreenshotShareSessions::count()
{
    return int(table().size());
}

void ScreenshotShareSessions::present(const ScreenshotShareMenu &menu,
                                      std::shared_ptr<ScreenshotExportSnapshot> snapshot,
                                      QObject *anchor,
                                      std::function<void(QString failure)> reportError)
{
    const QUuid id = QUuid::createUuid();
    const QString path = snapshot->path();
    // The table's reference keeps the folder alive even after the caller drops its own.
    table()[id] = std::move(snapshot);
    // The `done` flag is shared by every copy of the callback, so however often the menu calls it,
    // only the first call reports and erases.
    auto ended = [id, reportError = std::move(reportError),
                  done = std::make_shared<bool>(false)](std::optional<QString> failure) {
        if (*done)
            return; // a share ends once
        *done = true;
        if (failure && reportError)
            reportError(*failure);
        table().erase(id); // the folder goes with the last holder
    };
    // The entry is stored first, so the menu can end at once and still find it.
    menu(anchor, path, std::move(ended));
}

ScreenshotShareMenu screenshotShareMenu(platform::ShareMenuOpener menu)
{
    // An empty opener gives an empty menu, which makes sharing do nothing.
    if (!menu)
        return {};
    return [menu](QObject *anchor, const QString &filePath,
                  std::function<void(std::optional<QString>)> ended) {
        menu(anchor, {platform::ShareItem::imageItem(filePath)},
             [ended](const platform::ShareOutcome &outcome) { ended(outcome.failure); });
    };
}

ScreenshotExportServices screenshotExportServices(Pasteboard *pasteboard, VaultStore *vault,
                                                  platform::ShareMenuOpener menu)
{
    // `saveDialog` and `snapshotParent` stay empty, leaving those to the editor window's defaults.
    ScreenshotExportServices services;
    services.pasteboard = pasteboard;
    services.vault = vault;
    services.shareMenu = screenshotShareMenu(std::move(menu));
    return services;
}

} // namespace wm
