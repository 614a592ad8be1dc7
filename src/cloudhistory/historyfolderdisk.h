#pragma once

#include "cloudhistory/clouddatabase.h"
#include "cloudhistory/foldercloudatabase.h"

// The disk work of FolderCloudDatabase, one blocking call per store operation, run on the
// thread pool. `root` is the chosen folder. Every failure is a CloudError whose description
// names the file or folder concerned.
namespace wm::HistoryFolderDisk {

CloudAccountStatus status(const QString &root);
// The account ID kept at the folder's root; made once, never replacing one another computer
// made meanwhile.
QString accountID(const QString &root);
void makeZone(const QString &root, const QString &zone);
// Removes the temporary files of uploads cut short (".wm-create-*", ".wm-write-*": regular
// files of this user, never through a link) from the folder's root and the zone. The user's
// sync program may copy another computer's upload in progress: only files untouched for
// leftoverAgeSeconds are taken for leftovers.
constexpr qint64 leftoverAgeSeconds = 15 * 60;
void removeWriteLeftovers(const QString &root, const QString &zone);
CloudZoneChanges listPage(const QString &root, const QString &zone,
                          const std::optional<QString> &token, const QStringList &desiredKeys,
                          int limit, FolderCloudDatabase::ZoneCache &cache);
CloudRecord fetch(const QString &root, const CloudRecordID &id);
CloudRecord save(const QString &root, CloudRecord record);

} // namespace wm::HistoryFolderDisk
