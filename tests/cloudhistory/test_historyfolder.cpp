// The record store on a folder: the account file, records and assets as files, listing pages,
// conflicts, and what another program may have put there; then whole passes over a folder,
// including the worked example of docs/history-folder.md.
#include "cloudhistory/foldercloudatabase.h"
#include "cloudhistory/historyfolderdisk.h"
#include "cloudhistory/historyfolderformat.h"
#include "cloudhistoryfixture.h"

#include "platform/preferences.h"

#include <QRegularExpression>
#include <QThread>
#include <QSignalSpy>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace wm;
using namespace wm::test;

namespace {

// The zone names the subfolder of the shared folder that holds the record and asset files (see
// zonePath).
const QString zone = QStringLiteral("WrenmantleHistory");

// Only the permission bits are kept: 07777 drops the file type. lstat reports a link's own mode,
// and the zeroed info gives 0 if lstat fails.
int modeOf(const QString &path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return int(info.st_mode & 07777);
}

// Parent folders are made first and the file is truncated. A failed ASSERT here returns only from
// this helper, not from the test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The Shared folder inside the temporary dir stands for the folder a file-sync program keeps in
// step between computers.
class HistoryFolderTest : public CloudHistoryFixture {
protected:
    HistoryFolderTest() { QDir(dir->path()).mkpath(QStringLiteral("Shared")); }
    QString shared() const { return dir->filePath(QStringLiteral("Shared")); }
    QString zonePath() const { return QDir(shared()).filePath(zone); }

    // A store over the shared folder, and a sync over it (switched on).
    std::shared_ptr<FolderCloudDatabase> folderStore(const QString &folder)
    {
        return std::make_shared<FolderCloudDatabase>(folder);
    }
    // Each named sync keeps its own state file under dir/name, so several syncs on one folder
    // behave as separate computers. Preflight always passes, and the sync is switched on before it
    // is returned.
    std::unique_ptr<CloudHistorySync> folderSync(std::shared_ptr<CloudDatabase> store,
                                                 const QString &name = QStringLiteral("a"))
    {
        CloudHistorySync::Options options;
        options.stateURL = dir->filePath(name + QStringLiteral("/CloudHistory/state.json"));
        options.temporaryDirectory = [this] { return temporaryDirectory; };
        options.preflight = [] { return true; };
        auto sync = std::make_unique<CloudHistorySync>(std::move(store), options);
        sync->setEnabled(true);
        return sync;
    }
    // The record is named by the payload id in the zone. Its payload asset points at a local file,
    // byteCount is the size of the encoded payload, and deleted is 0.
    CloudRecord liveRecord(const ClipboardPayload &payload, const QString &assetPath)
    {
        CloudRecord record;
        record.recordType = QStringLiteral("ClipboardHistory");
        record.recordID = {zone, json::uuidText(payload.id)};
        record.fields.insert(QStringLiteral("payload"), CloudAsset{assetPath});
        record.fields.insert(QStringLiteral("createdAt"), payload.createdAt);
        record.fields.insert(QStringLiteral("byteCount"), qint64(payload.toJsonBytes().size()));
        record.fields.insert(QStringLiteral("deleted"), qint64(0));
        return record;
    }
    // The payload is written outside the shared folder. saveRecord then stores it in the zone
    // under an asset name of its own.
    QString assetFile(const ClipboardPayload &payload)
    {
        const QString path = dir->filePath(json::uuidText(payload.id) + QStringLiteral(".json"));
        writeFile(path, payload.toJsonBytes());
        return path;
    }
    // Change tokens are followed until moreComing is false, and record names are collected from
    // every page. Any per-record error fails the test.
    QStringList listedNames(FolderCloudDatabase &store, int limit = 200)
    {
        QStringList names;
        std::optional<QString> token;
        for (;;) {
            const CloudZoneChanges page = waitForResult(
                store.fetchZoneChanges(zone, token, {QStringLiteral("deleted")}, limit));
            for (const CloudRecordResult &result : page.results) {
                EXPECT_FALSE(result.error) << result.error->description().toStdString();
                if (result.record)
                    names.append(result.record->recordID.recordName);
            }
            if (!page.moreComing)
                return names;
            token = page.changeToken;
        }
    }
};

TEST_F(HistoryFolderTest, TheAccountIsTheFolder)
{
    struct Case {
        QString folder;
        CloudAccountStatus status;
    };
    writeFile(dir->filePath(QStringLiteral("plain-file")), "x");
    // An empty folder means no account. A missing folder or a plain file is only temporarily
    // unavailable; an existing folder is available.
    const QList<Case> cases{
        {QString(), CloudAccountStatus::NoAccount},
        {dir->filePath(QStringLiteral("missing")), CloudAccountStatus::TemporarilyUnavailable},
        {dir->filePath(QStringLiteral("plain-file")), CloudAccountStatus::TemporarilyUnavailable},
        {shared(), CloudAccountStatus::Available},
    };
    for (const Case &c : cases)
        EXPECT_EQ(waitForResult(folderStore(c.folder)->accountStatus()), c.status)
            << c.folder.toStdString();

    // Made once and shared: two stores on one folder agree, another folder is another account.
    const QString first = waitForResult(folderStore(shared())->userRecordName());
    EXPECT_EQ(waitForResult(folderStore(shared())->userRecordName()), first);
    const QString accountFile = QDir(shared()).filePath(QStringLiteral("WrenmantleAccount.json"));
    EXPECT_EQ(modeOf(accountFile), 0600);
    QDir(dir->path()).mkpath(QStringLiteral("Other"));
    EXPECT_NE(waitForResult(folderStore(dir->filePath(QStringLiteral("Other")))->userRecordName()),
              first);
}

TEST_F(HistoryFolderTest, TheFolderSettingIsTheAccountAndChangingItPostsTheNotice)
{
    auto preferences = std::make_shared<Preferences>(dir->filePath(QStringLiteral("p.conf")));
    // This store follows the folder key in preferences. Setting the same value twice must post the
    // account notice only once.
    FolderCloudDatabase store(preferences);
    QSignalSpy notices(&store, &CloudDatabase::accountChanged);
    EXPECT_EQ(waitForResult(store.accountStatus()), CloudAccountStatus::NoAccount);
    preferences->setString(QLatin1String(FolderCloudDatabase::folderKey), shared());
    preferences->setString(QLatin1String(FolderCloudDatabase::folderKey), shared());
    EXPECT_EQ(notices.count(), 1); // only a change counts
    EXPECT_EQ(waitForResult(store.accountStatus()), CloudAccountStatus::Available);
}

TEST_F(HistoryFolderTest, RecordsAreCreatedWithoutReplacingAndChangedOnlyAtTheirTag)
{
    auto store = folderStore(shared());
    // Saving the zone makes its folder private to the owner (0700).
    waitForResult(store->saveZone(zone));
    EXPECT_EQ(modeOf(zonePath()), 0700);

    const ClipboardPayload payload = textPayload(QUuid::createUuid(), referenceTime());
    // A saved record gets a change tag. Its asset is stored in the zone under a name tied to the
    // payload id, and both the record file and the asset are 0600.
    const CloudRecord saved =
        waitForResult(store->saveRecord(liveRecord(payload, assetFile(payload))));
    EXPECT_FALSE(saved.changeTag.isEmpty());
    const QString assetName =
        QFileInfo(saved.asset(QStringLiteral("payload"))->filePath).fileName();
    EXPECT_TRUE(HistoryFolderFormat::isAssetOf(assetName, json::uuidText(payload.id)));
    const QString recordFile =
        QDir(zonePath()).filePath(json::uuidText(payload.id) + QStringLiteral(".record.json"));
    EXPECT_EQ(modeOf(recordFile), 0600);
    EXPECT_EQ(modeOf(QDir(zonePath()).filePath(assetName)), 0600);

    // Another computer's new record of the same name: a conflict carrying the stored one.
    const ClipboardPayload again = textPayload(payload.id, referenceTime(), "other");
    try {
        waitForResult(store->saveRecord(liveRecord(again, assetFile(again))));
        ADD_FAILURE() << "saved over an existing record";
    } catch (const CloudError &error) {
        EXPECT_EQ(error.code(), 14);
        ASSERT_TRUE(error.serverRecord());
        EXPECT_EQ(error.serverRecord()->changeTag, saved.changeTag);
    }
    // Only the first record file and its asset remain; the asset copied in for the rejected save
    // is removed.
    EXPECT_EQ(QDir(zonePath()).entryList(QDir::Files).size(), 2); // its asset went away again

    // A tombstone at the current tag replaces it and removes the old asset; a stale tag fails.
    CloudRecord tombstone = saved;
    tombstone.fields.remove(QStringLiteral("payload"));
    tombstone.fields.insert(QStringLiteral("deleted"), qint64(1));
    const CloudRecord stored = waitForResult(store->saveRecord(tombstone));
    EXPECT_NE(stored.changeTag, saved.changeTag);
    EXPECT_FALSE(QFile::exists(QDir(zonePath()).filePath(assetName)));
    try {
        // The tag saved here is now stale, so the save must fail with the same conflict code.
        waitForResult(store->saveRecord(tombstone)); // the old tag
        ADD_FAILURE() << "saved at a stale tag";
    } catch (const CloudError &error) {
        EXPECT_EQ(error.code(), 14);
    }
    // Fetching shows the tombstone and the new tag.
    const CloudRecord fetched = waitForResult(store->fetchRecord(saved.recordID));
    EXPECT_TRUE(fetched.isTrueNumber(QStringLiteral("deleted")));
    EXPECT_EQ(fetched.changeTag, stored.changeTag);
}

// Uploads cut short leave their temporary files in the shared folder; the first pass of a run
// removes those that have been left long enough, at the root and in the zone.
TEST_F(HistoryFolderTest, TheFirstPassRemovesOldLeftoversOfCutShortUploads)
{
    // The zone is made first so leftovers can be placed in it. The cleanup is then left to a
    // second store's saveZone.
    waitForResult(folderStore(shared())->saveZone(zone));
    // Access and modification times are both set the given number of seconds in the past.
    const auto age = [](const QString &path, qint64 seconds) {
        const timespec times[2] = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    };
    const QString oldAtRoot = QDir(shared()).filePath(QStringLiteral(".wm-create-r00t01"));
    const QString oldInZone = QDir(zonePath()).filePath(QStringLiteral(".wm-write-z0ne01"));
    const QString oldCreate = QDir(zonePath()).filePath(QStringLiteral(".wm-create-z0ne02"));
    const QString recent = QDir(zonePath()).filePath(QStringLiteral(".wm-create-n0w001"));
    for (const QString &path : {oldAtRoot, oldInZone, oldCreate, recent})
        writeFile(path, "partial");
    // Three files are aged 60 seconds past the leftover age; the fourth is only 60 seconds old.
    for (const QString &path : {oldAtRoot, oldInZone, oldCreate})
        age(path, HistoryFolderDisk::leftoverAgeSeconds + 60);
    age(recent, 60); // perhaps another computer's upload, copied before its rename

    // The new store's saveZone removes the old leftovers at the root and in the zone, and keeps
    // the recent one.
    auto store = folderStore(shared());
    waitForResult(store->saveZone(zone));
    for (const QString &path : {oldAtRoot, oldInZone, oldCreate})
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    EXPECT_TRUE(QFile::exists(recent));
}

TEST_F(HistoryFolderTest, ListingPagesSkipFilesThatAreNotRecordsAndLinksAreNeverFollowed)
{
    auto store = folderStore(shared());
    waitForResult(store->saveZone(zone));
    QStringList expected;
    // 450 tombstone record files are written straight into the zone, not through the store.
    // Sorting the names gives the order the listing must return.
    for (int i = 0; i < 450; ++i) {
        CloudRecord record;
        record.recordType = QStringLiteral("ClipboardHistory");
        record.recordID = {zone, json::uuidText(QUuid::createUuid())};
        record.changeTag = QStringLiteral("tag");
        record.fields.insert(QStringLiteral("deleted"), qint64(1));
        writeFile(QDir(zonePath()).filePath(record.recordID.recordName + ".record.json"),
                  HistoryFolderFormat::encodeRecord(record));
        expected.append(record.recordID.recordName);
    }
    std::sort(expected.begin(), expected.end());
    const QString some = expected.first();
    // Each of these lies beside a real record and must be skipped: a temporary upload, a text
    // file, and conflict copies named as other file-sync programs name them.
    for (const QString &name :
         QStringList{QStringLiteral(".wm-create-Ab12Cd"), QStringLiteral("notes.txt"),
                     some + QStringLiteral(".sync-conflict-20260301-090000-ABCDEFG.record.json"),
                     some + QStringLiteral(" (conflicted copy).record.json")})
        writeFile(QDir(zonePath()).filePath(name), "{}");
    // A record file that is a link to a readable record elsewhere is not followed.
    const QString elsewhere = dir->filePath(QStringLiteral("elsewhere.record.json"));
    const QString linked = json::uuidText(QUuid::createUuid());
    CloudRecord target;
    target.recordType = QStringLiteral("ClipboardHistory");
    target.recordID = {zone, linked};
    target.changeTag = QStringLiteral("tag");
    writeFile(elsewhere, HistoryFolderFormat::encodeRecord(target));
    // A record-named symlink to a valid record elsewhere must be neither listed nor fetched.
    ASSERT_EQ(
        ::symlink(
            QFile::encodeName(elsewhere).constData(),
            QFile::encodeName(QDir(zonePath()).filePath(linked + ".record.json")).constData()),
        0);

    EXPECT_EQ(listedNames(*store), expected);
    // A limit of 7 gives 65 pages (450 / 7, rounded up), against 3 pages at 200. The names must
    // come out the same, which needs a stable order across tokens.
    EXPECT_EQ(listedNames(*store, 7), expected);
    EXPECT_THROW(waitForResult(store->fetchRecord({zone, linked})), CloudError);
}

// The record files opened in the zone folder while `work` runs (inotify sees every open).
int recordFilesOpened(const QString &zonePath, const std::function<void()> &work)
{
    // The non-blocking watcher sees every open inside the zone folder while work runs. Its queued
    // events are drained afterwards.
    const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(watcher, 0);
    EXPECT_GE(::inotify_add_watch(watcher, QFile::encodeName(zonePath).constData(), IN_OPEN), 0);
    work();
    int opened = 0;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        // With the queue empty, a non-blocking read returns -1, which ends the loop.
        const ssize_t got = ::read(watcher, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            // Only opens of entries inside the folder carry a name (len above 0). Of those, only
            // names ending in .record.json are counted.
            if (event->len > 0 && QByteArray(event->name).endsWith(".record.json"))
                ++opened;
            // Events vary in length: a fixed header followed by len bytes of name.
            at += ssize_t(sizeof(inotify_event)) + event->len;
        }
    }
    ::close(watcher);
    return opened;
}

// A listing reads only the record files that changed since the last one: an unchanged file
// (same name, size, times and inode) is answered from what was read, a file rewritten in place
// with its size and modification time put back is still read again.
TEST_F(HistoryFolderTest, AListingReadsOnlyTheRecordFilesThatChanged)
{
    auto store = folderStore(shared());
    waitForResult(store->saveZone(zone));
    // Encodes a tombstone or live marker for a name. Later the flag 0 and flag 1 encodings are
    // required to be the same size.
    const auto encoded = [](const QString &name, qint64 deleted) {
        CloudRecord record;
        record.recordType = QStringLiteral("ClipboardHistory");
        record.recordID = {zone, name};
        record.changeTag = QStringLiteral("tag");
        record.fields.insert(QStringLiteral("deleted"), deleted);
        return HistoryFolderFormat::encodeRecord(record);
    };
    QStringList names;
    for (int i = 0; i < 50; ++i) {
        names.append(json::uuidText(QUuid::createUuid()));
        writeFile(QDir(zonePath()).filePath(names.last() + ".record.json"),
                  encoded(names.last(), 1));
    }
    std::sort(names.begin(), names.end());
    // Files changed within the last tenth of a second are read every time (a coarse clock may
    // not tell two quick writes apart); these have settled.
    QThread::msleep(250);
    const auto deletedFlags = [&] {
        QList<qint64> flags;
        std::optional<QString> token;
        for (;;) {
            const CloudZoneChanges page = waitForResult(
                store->fetchZoneChanges(zone, token, {QStringLiteral("deleted")}, 7));
            for (const CloudRecordResult &result : page.results)
                flags.append(result.record ? result.record->integer("deleted").value_or(-1) : -2);
            if (!page.moreComing)
                return flags;
            token = page.changeToken;
        }
    };
    QList<qint64> flags;
    // The first listing opens all 50 files; an unchanged second listing opens none and gives the
    // same flags.
    EXPECT_EQ(recordFilesOpened(zonePath(), [&] { flags = deletedFlags(); }), 50);
    EXPECT_EQ(flags, QList<qint64>(50, 1));
    EXPECT_EQ(recordFilesOpened(zonePath(), [&] { flags = deletedFlags(); }), 0);
    EXPECT_EQ(flags, QList<qint64>(50, 1));

    // The same number of bytes written over the file, its modification time put back.
    const QString changed = QDir(zonePath()).filePath(names[20] + ".record.json");
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(changed).constData(), &before), 0);
    const QByteArray live = encoded(names[20], 0);
    ASSERT_EQ(live.size(), qint64(before.st_size));
    {
        QFile file(changed);
        // Opening ReadWrite without Truncate writes over the existing bytes in place.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite)); // in place: the same inode
        file.write(live);
    }
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(changed).constData(), times, 0), 0);
    EXPECT_EQ(recordFilesOpened(zonePath(), [&] { flags = deletedFlags(); }), 1);
    QList<qint64> expected(50, 1);
    expected[20] = 0;
    EXPECT_EQ(flags, expected);

    // A file gone is gone from the listing; one put back is read again.
    ASSERT_TRUE(QFile::remove(changed));
    EXPECT_EQ(recordFilesOpened(zonePath(), [&] { flags = deletedFlags(); }), 0);
    EXPECT_EQ(flags.size(), 49);
    writeFile(changed, live);
    EXPECT_EQ(recordFilesOpened(zonePath(), [&] { flags = deletedFlags(); }), 1);
    EXPECT_EQ(flags, expected);
}

TEST_F(HistoryFolderTest, ABadRecordFileFailsWithItsNameAndAnAssetIsABareNameOnly)
{
    auto store = folderStore(shared());
    waitForResult(store->saveZone(zone));
    const QString name = json::uuidText(QUuid::createUuid());
    const QString file = QDir(zonePath()).filePath(name + ".record.json");
    // Neither text nor 70,000 spaces decodes. Each must give one error result whose description
    // names the zone-relative record file.
    for (const QByteArray &bad : {QByteArray("not json"), QByteArray(70'000, ' ')}) {
        writeFile(file, bad);
        const CloudZoneChanges page = waitForResult(store->fetchZoneChanges(zone, {}, {}, 200));
        ASSERT_EQ(page.results.size(), 1);
        ASSERT_TRUE(page.results.first().error);
        EXPECT_TRUE(page.results.first().error->description().contains(
            zone + QLatin1Char('/') + name + QStringLiteral(".record.json")));
    }

    // "../x" and "/etc/passwd" are not bare names: the record has no asset at all.
    writeFile(dir->filePath(QStringLiteral("Shared/x")), "secret");
    for (const QString &asset :
         {QStringLiteral("../x"), QStringLiteral("/etc/passwd"), QStringLiteral(".hidden")}) {
        writeFile(file,
                  QStringLiteral("{\"recordType\":\"ClipboardHistory\",\"recordName\":\"%1\","
                                 "\"changeTag\":\"t\",\"fields\":{\"payload\":{\"asset\":\"%2\"}}}")
                      .arg(name, asset)
                      .toUtf8());
        const CloudRecord record = waitForResult(store->fetchRecord({zone, name}));
        EXPECT_FALSE(record.asset(QStringLiteral("payload"))) << asset.toStdString();
    }
}

TEST_F(HistoryFolderTest, ADateBeyondAnyDateIsReadAsNoDateAndWritesBackTheSame)
{
    namespace format = HistoryFolderFormat;
    const QString name = json::uuidText(QUuid::createUuid());
    const struct {
        const char *date;
        bool kept;
    } cases[] = {{"794048400", true},
                 {"-978307200", true},
                 {"7777777777777777777777777777777777777777777777777777777794048400", false},
                 {"-1e67", false},
                 {"1e300", false}};
    for (const auto &c : cases) {
        const QByteArray bytes =
            QStringLiteral("{\"recordType\":\"ClipboardHistory\",\"recordName\":\"%1\","
                           "\"changeTag\":\"t\",\"fields\":{\"createdAt\":{\"date\":%2},"
                           "\"deleted\":{\"int64\":1}}}")
                .arg(name, QLatin1String(c.date))
                .toUtf8();
        const CloudRecord read = format::decodeRecord(bytes, name, zone, zonePath());
        EXPECT_EQ(read.fields.contains(QStringLiteral("createdAt")), c.kept) << c.date;
        EXPECT_TRUE(read.fields.value(QStringLiteral("deleted")) == CloudValue(qint64(1)))
            << c.date;
        // Encoding the decoded record and decoding it again must give an equal record, so a
        // dropped date stays dropped.
        const CloudRecord again =
            format::decodeRecord(format::encodeRecord(read), name, zone, zonePath());
        EXPECT_TRUE(again == read) << c.date;
    }
}

TEST_F(HistoryFolderTest, TwoComputersShareTheHistoryAndAnAssetThatArrivesLateIsReadNextTime)
{
    // a uploads the clip and downloads nothing; b, on the same folder, downloads it.
    auto a = folderSync(folderStore(shared()), QStringLiteral("a"));
    auto b = folderSync(folderStore(shared()), QStringLiteral("b"));
    const ClipboardPayload clip = textPayload(QUuid::createUuid(), referenceTime(), "shared");
    EXPECT_TRUE(pass(*a, {clip}).payloads.isEmpty());
    EXPECT_EQ(a->status(), QStringLiteral("历史已同步"));
    EXPECT_EQ(pass(*b, {}).payloads, QList<ClipboardPayload>{clip});

    // A record whose asset the file-sync program has not delivered yet.
    const QString assetName =
        QDir(zonePath()).entryList({json::uuidText(clip.id) + QStringLiteral("-*.asset")}).first();
    const QString held = dir->filePath(QStringLiteral("held.asset"));
    ASSERT_TRUE(QFile::rename(QDir(zonePath()).filePath(assetName), held));
    auto c = folderSync(folderStore(shared()), QStringLiteral("c"));
    // A new sync skips the record and names the asset in its status. Once the asset is back, its
    // next pass downloads the clip.
    EXPECT_TRUE(pass(*c, {}).payloads.isEmpty());
    EXPECT_EQ(c->status(), QStringLiteral("同步文件夹中的“%1/%2”无法读取（一项已同步的历史内容不完整），已跳过。")
                               .arg(zone, assetName));
    ASSERT_TRUE(QFile::rename(held, QDir(zonePath()).filePath(assetName)));
    EXPECT_EQ(pass(*c, {}).payloads, QList<ClipboardPayload>{clip});
    EXPECT_EQ(c->status(), QStringLiteral("历史已同步"));
}

// The folder store, but the folder goes away just before the zone is listed.
class VanishingFolder : public CloudDatabase {
public:
    // Members are initialized in declaration order, so m_folder copies folder before m_store takes
    // it by move.
    explicit VanishingFolder(QString folder) : m_folder(folder), m_store(std::move(folder)) {}
    QCoro::Task<CloudAccountStatus> accountStatus() override { return m_store.accountStatus(); }
    QCoro::Task<QString> userRecordName() override { return m_store.userRecordName(); }
    QCoro::Task<> saveZone(QString zoneName) override { return m_store.saveZone(zoneName); }
    QCoro::Task<CloudZoneChanges> fetchZoneChanges(QString zoneName, std::optional<QString> token,
                                                   QStringList keys, int limit) override
    {
        // The whole folder is deleted just before the listing is delegated.
        QDir(m_folder).removeRecursively();
        return m_store.fetchZoneChanges(zoneName, token, keys, limit);
    }
    QCoro::Task<CloudRecord> fetchRecord(CloudRecordID id) override
    {
        return m_store.fetchRecord(id);
    }
    QCoro::Task<CloudRecord> saveRecord(CloudRecord record) override
    {
        return m_store.saveRecord(record);
    }

private:
    QString m_folder;
    FolderCloudDatabase m_store;
};

TEST_F(HistoryFolderTest, TheFolderVanishingMidPassEndsItWithAnError)
{
    // The pass must end with the failure prefix and not be left syncing. The local state stays
    // ready.
    auto sync = folderSync(std::make_shared<VanishingFolder>(shared()));
    pass(*sync, {textPayload(QUuid::createUuid(), referenceTime())});
    EXPECT_TRUE(sync->status().startsWith(QStringLiteral("历史同步失败：")))
        << sync->status().toStdString();
    EXPECT_FALSE(sync->isSyncing());
    EXPECT_TRUE(sync->storageReady()); // the local state is untouched
}

TEST_F(HistoryFolderTest, NoFolderAndAnotherFolderHaveTheirSentences)
{
    // A store with no folder gives the choose-a-folder status after a pass.
    auto none = folderSync(folderStore(QString()), QStringLiteral("none"));
    pass(*none, {});
    EXPECT_EQ(none->status(), QStringLiteral("请先在设置中选择历史同步文件夹"));

    auto preferences = std::make_shared<Preferences>(dir->filePath(QStringLiteral("p.conf")));
    preferences->setString(QLatin1String(FolderCloudDatabase::folderKey), shared());
    auto sync = folderSync(std::make_shared<FolderCloudDatabase>(preferences));
    pass(*sync, {});
    EXPECT_EQ(sync->status(), QStringLiteral("历史已同步"));
    QDir(dir->path()).mkpath(QStringLiteral("Other"));
    // Changing the folder key posts the account notice, and the status turns to waiting before any
    // pass.
    preferences->setString(QLatin1String(FolderCloudDatabase::folderKey),
                           dir->filePath(QStringLiteral("Other")));
    ASSERT_TRUE(spinUntil(
        [&] { return sync->status() == QStringLiteral("同步文件夹已变化，等待重新检查"); }));
    // The next pass reports the account change, switches sync off and says so.
    const CloudHistorySyncResult result = pass(*sync, {});
    EXPECT_TRUE(result.accountChanged);
    EXPECT_EQ(sync->status(),
              QStringLiteral("同步文件夹已更换，同步已暂停；重新开启后不会上传先前文件夹的历史"));
    EXPECT_FALSE(sync->enabled());
}

// The worked example of docs/history-folder.md, file by file, is read as the entry it describes.
TEST_F(HistoryFolderTest, TheDocumentsWorkedExampleReadsAsItsEntry)
{
    QFile document(QStringLiteral(WM_HISTORY_FOLDER_DOC));
    ASSERT_TRUE(document.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(document.readAll());
    // The pattern captures the relative path after file= and the block body. The lazy .*?, which
    // may cross lines, stops each body at its own closing fence.
    static const QRegularExpression block(QStringLiteral("```json file=(\\S+)\\n(.*?)\\n```"),
                                          QRegularExpression::DotMatchesEverythingOption);
    int files = 0;
    for (auto it = block.globalMatch(text); it.hasNext(); ++files) {
        const QRegularExpressionMatch match = it.next();
        writeFile(QDir(shared()).filePath(match.captured(1)), match.captured(2).toUtf8());
    }
    // Three blocks are expected, each written into the shared folder at its relative path.
    ASSERT_EQ(files, 3);

    auto store = folderStore(shared());
    // The account file from the document fixes the user record name.
    EXPECT_EQ(waitForResult(store->userRecordName()),
              QStringLiteral("2C0F7A51-6E3B-4D8A-9B1F-5A7C3E9D2B46"));
    auto sync = folderSync(store);
    const QList<ClipboardPayload> downloaded = pass(*sync, {}).payloads;
    EXPECT_EQ(sync->status(), QStringLiteral("历史已同步"));
    ASSERT_EQ(downloaded.size(), 1);
    const ClipboardPayload &entry = downloaded.first();
    EXPECT_EQ(json::uuidText(entry.id), QStringLiteral("6F1C2A9E-1F0B-4E5C-9D0A-3B7E2C4D5F60"));
    EXPECT_EQ(entry.createdAt, QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC));
    EXPECT_EQ(entry.sourceDevice, QStringLiteral("Laptop"));
    ASSERT_EQ(entry.items.size(), 1);
    EXPECT_EQ(entry.items.first().data, QByteArray("Hello from the other computer"));
    const QString asset =
        QDir(zonePath())
            .filePath(QStringLiteral(
                "6F1C2A9E-1F0B-4E5C-9D0A-3B7E2C4D5F60-0B8E4D21-7C3A-4E5F-A196-D24F6B8C0E73.asset"));
    // The downloaded asset must have the size the document shows, 223 bytes.
    EXPECT_EQ(QFileInfo(asset).size(), 223);

    // Deleting it here writes the tombstone the document shows, and the asset goes.
    ASSERT_TRUE(sync->recordDeletion({entry.id}));
    pass(*sync, {});
    const QJsonObject tombstone =
        QJsonDocument::fromJson([&] {
            QFile file(QDir(zonePath()).filePath(json::uuidText(entry.id) + ".record.json"));
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        }())
            .object();
    const QJsonObject fields = tombstone.value(QStringLiteral("fields")).toObject();
    // Builds a tagged field value like {"int64": 1}, the form record files use for field values.
    const auto typed = [](const QString &type, double value) {
        return QJsonValue(QJsonObject{{type, value}});
    };
    EXPECT_EQ(fields.value(QStringLiteral("deleted")), typed(QStringLiteral("int64"), 1));
    EXPECT_EQ(fields.value(QStringLiteral("byteCount")), typed(QStringLiteral("int64"), 0));
    // The tombstone keeps createdAt as a date value and zeroes byteCount. It has no payload field,
    // and the asset file is removed.
    EXPECT_EQ(fields.value(QStringLiteral("createdAt")), typed(QStringLiteral("date"), 794048400));
    EXPECT_FALSE(fields.contains(QStringLiteral("payload")));
    EXPECT_FALSE(QFile::exists(asset));
}

} // namespace
