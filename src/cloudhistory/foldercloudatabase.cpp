/*
 * Serves the record store from a folder. Each call reads the folder path when it is made, from the
 * preferences or the fixed value, and runs the matching HistoryFolderDisk operation on the thread
 * pool. With preferences, a change of the folder key to a different path emits accountChanged.
 * saveZone also clears write leftovers the first time this object prepares each folder and zone.
 * Listings share one ZoneCache across pages and calls.
 */
#include "cloudhistory/foldercloudatabase.h"

#include "cloudhistory/historyfolderdisk.h"
#include "core/async.h"
#include "platform/preferences.h"

namespace wm {

FolderCloudDatabase::FolderCloudDatabase(std::shared_ptr<Preferences> preferences, QObject *parent)
    : CloudDatabase(parent), m_preferences(std::move(preferences))
{
    m_lastFolder = folder();
    connect(m_preferences.get(), &Preferences::valueChanged, this, [this](const QString &key) {
        // Comparing against the last path means rewriting the same value posts no account notice.
        if (key != QLatin1String(folderKey) || folder() == m_lastFolder)
            return;
        m_lastFolder = folder();
        Q_EMIT accountChanged();
    });
}

FolderCloudDatabase::FolderCloudDatabase(QString folder, QObject *parent)
    : CloudDatabase(parent), m_fixedFolder(std::move(folder))
{}

FolderCloudDatabase::~FolderCloudDatabase() = default;

QString FolderCloudDatabase::folder() const
{
    if (!m_preferences)
        return m_fixedFolder;
    // An unset preference gives an empty path, meaning no folder.
    return m_preferences->stringValue(QLatin1String(folderKey)).value_or(QString());
}

QCoro::Task<CloudAccountStatus> FolderCloudDatabase::accountStatus()
{
    // The path is captured by value when the call starts, so a folder change during the background
    // work does not affect it.
    auto work = runInBackground([root = folder()] { return HistoryFolderDisk::status(root); });
    co_return co_await work;
}

QCoro::Task<QString> FolderCloudDatabase::userRecordName()
{
    auto work = runInBackground([root = folder()] { return HistoryFolderDisk::accountID(root); });
    co_return co_await work;
}

QCoro::Task<> FolderCloudDatabase::saveZone(QString zoneName)
{
    const QString root = folder();
    // The first pass of a run over a folder also clears what an earlier run's cut-short writes
    // left there.
    const QString cleaning = root + QLatin1Char('/') + zoneName;
    const bool clean = !m_cleanedZones.contains(cleaning);
    auto work = runInBackground([root, zoneName, clean] {
        HistoryFolderDisk::makeZone(root, zoneName);
        if (clean)
            HistoryFolderDisk::removeWriteLeftovers(root, zoneName);
    });
    co_await work;
    // Marked only after the work completes; if it throws, the next saveZone for this zone cleans
    // again.
    m_cleanedZones.insert(cleaning);
}

QCoro::Task<CloudZoneChanges>
FolderCloudDatabase::fetchZoneChanges(QString zoneName, std::optional<QString> changeToken,
                                      QStringList desiredKeys, int resultsLimit)
{
    auto work = runInBackground(
        [root = folder(), zoneName, changeToken, desiredKeys, resultsLimit, zone = m_zone] {
            return HistoryFolderDisk::listPage(root, zoneName, changeToken, desiredKeys,
                                               resultsLimit, *zone);
        });
    co_return co_await work;
}

QCoro::Task<CloudRecord> FolderCloudDatabase::fetchRecord(CloudRecordID recordID)
{
    auto work = runInBackground(
        [root = folder(), recordID] { return HistoryFolderDisk::fetch(root, recordID); });
    co_return co_await work;
}

QCoro::Task<CloudRecord> FolderCloudDatabase::saveRecord(CloudRecord record)
{
    auto work = runInBackground(
        [root = folder(), record] { return HistoryFolderDisk::save(root, record); });
    co_return co_await work;
}

} // namespace wm

#include "moc_foldercloudatabase.cpp"
