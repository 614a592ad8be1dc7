#pragma once

#include "cloudhistory/clouddatabase.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <functional>
#include <memory>

namespace wm {

class Preferences;

// The shared record store kept as plain files in a folder that the user's own file-sync program
// mirrors between their computers (docs/history-folder.md). Every computer pointed at the same
// folder shares one account; another folder is another account; no folder is no account.
//
// The folder is written by other programs too: nothing in it is followed through a symbolic
// link, record files are read within HistoryFolderFormat::maximumRecordBytes, assets are bare
// names inside the zone folder. Files made here are 0600, folders 0700. The disk work runs on
// the thread pool.
class FolderCloudDatabase : public CloudDatabase {
    Q_OBJECT
public:
    // The user default holding the folder's path.
    static constexpr char folderKey[] = "wrenmantle.cloudHistory.folder";

    // The folder from the user default; a change of it posts the account notice.
    explicit FolderCloudDatabase(std::shared_ptr<Preferences> preferences,
                                 QObject *parent = nullptr);
    // A fixed folder (empty: none), for tools and benchmarks.
    explicit FolderCloudDatabase(QString folder, QObject *parent = nullptr);
    ~FolderCloudDatabase() override;

    // The chosen folder, empty when none is.
    QString folder() const;

    QCoro::Task<CloudAccountStatus> accountStatus() override;
    QCoro::Task<QString> userRecordName() override;
    QCoro::Task<> saveZone(QString zoneName) override;
    QCoro::Task<CloudZoneChanges> fetchZoneChanges(QString zoneName,
                                                   std::optional<QString> changeToken,
                                                   QStringList desiredKeys,
                                                   int resultsLimit) override;
    QCoro::Task<CloudRecord> fetchRecord(CloudRecordID recordID) override;
    QCoro::Task<CloudRecord> saveRecord(CloudRecord record) override;

    // What listings keep of a zone: the sorted record names, read once per listing and reused
    // by its later pages, and every record file read so far with what identified the file then
    // (name, size, modification and change times, inode), so that a listing reads again only
    // the files that changed. Files that could not be read, or that changed a moment before
    // they were read, are not kept.
    struct ZoneCache {
        struct FileStamp {
            qint64 size = 0;
            qint64 modifiedNs = 0;
            qint64 changedNs = 0;
            quint64 inode = 0;
            bool operator==(const FileStamp &) const = default;
        };
        struct KnownRecord {
            FileStamp stamp;
            CloudRecord record;
        };
        QMutex mutex;
        QString zonePath;
        QStringList names;
        QHash<QString, KnownRecord> records; // by record name
    };

private:
    std::shared_ptr<Preferences> m_preferences;
    QString m_fixedFolder;
    QString m_lastFolder;
    QSet<QString> m_cleanedZones; // "<folder>/<zone>" cleared of write leftovers in this run
    std::shared_ptr<ZoneCache> m_zone = std::make_shared<ZoneCache>();
};

} // namespace wm
