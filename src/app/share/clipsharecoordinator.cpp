/*
 * Turns a history entry into a share. It snapshots the clip, converts the snapshot's items to
 * share-menu items, registers the snapshot in a process-wide table under a fresh ID, and opens the
 * menu. The menu's end callback reports any failure and removes the table entry.
 */
#include "app/share/clipsharecoordinator.h"

#include "core/errordescription.h"
#include "preview/clippreviewsnapshot.h"

#include <QMimeDatabase>

namespace wm {

std::map<QUuid, std::shared_ptr<ClipPreviewSnapshot>> &ClipShareCoordinator::active()
{
    // A function-local static, so it is created on first use and lives until the process ends.
    static std::map<QUuid, std::shared_ptr<ClipPreviewSnapshot>> running;
    return running;
}

int ClipShareCoordinator::activeCount()
{
    return int(active().size());
}

QList<platform::ShareItem> ClipShareCoordinator::shareItems(const ClipPreviewSnapshot &snapshot)
{
    QList<platform::ShareItem> items;
    const QMimeDatabase types;
    for (const ClipShareItem &item : snapshot.sharingItems()) {
        switch (item.kind) {
        case ClipShareItem::Kind::text:
            items.append(platform::ShareItem::textItem(item.text));
            break;
        case ClipShareItem::Kind::url:
            items.append(platform::ShareItem::linkItem(item.url));
            break;
        case ClipShareItem::Kind::file: {
            const QString path = item.url.toLocalFile();
            // Decided by the file name's extension only, without reading the file: "a.png" gives
            // image/png and becomes an image item, while "a.pdf" becomes a plain file item.
            const bool picture = types.mimeTypeForFile(path, QMimeDatabase::MatchExtension)
                                     .name()
                                     .startsWith(QLatin1String("image/"));
            items.append(picture ? platform::ShareItem::imageItem(path)
                                 : platform::ShareItem::fileItem(path));
            break;
        }
        }
    }
    return items;
}

void ClipShareCoordinator::share(const ReceivedClip &clip, QObject *anchor,
                                 const Environment &environment)
{
    std::shared_ptr<ClipPreviewSnapshot> snapshot;
    try {
        snapshot =
            ClipPreviewSnapshot::make(clip, environment.storageDirectory, environment.exportsRoot);
    } catch (...) {
        if (environment.reportError)
            environment.reportError(errorDescription(std::current_exception()));
        return;
    }
    // Without a menu, the snapshot is released here before it ever enters the table.
    if (!environment.menu)
        return;
    const QUuid shareID = QUuid::createUuid();
    active()[shareID] = snapshot;
    // Copied so the end callback does not depend on `environment`, which may be gone by the time
    // the menu closes.
    const std::function<void(const QString &)> report = environment.reportError;
    environment.menu(anchor, shareItems(*snapshot),
                     [shareID, report](const platform::ShareOutcome &outcome) {
                         if (outcome.failure && report)
                             report(*outcome.failure);
                         active().erase(shareID); // the snapshot's folder goes with it
                     });
}

} // namespace wm
