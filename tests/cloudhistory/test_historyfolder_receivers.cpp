// Two computers, each a receiver model with its own storage and its own history sync over the
// real folder store, share one folder: clips and deletions travel between them, and a record
// written by another program following docs/history-folder.md shows up in the history.
#include "cloudhistory/cloudhistorysync.h"
#include "cloudhistory/foldercloudatabase.h"
#include "receiver/receivertesthelpers.h"

#include <QProcess>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace wm;
using namespace wm::test;

namespace {

// A receiver model with its own preferences, state file and temporary directory inside the
// fixture's dir, whose cloud history is a CloudHistorySync over a FolderCloudDatabase that reads
// its folder from those preferences.
class Computer : public ReceiverFixture {
public:
    // settings is built in the initializer list from dir, so dir must already exist as part of the
    // ReceiverFixture base; the body then sets the folder, builds sync, enables it and only then
    // builds the model, so the model starts with history already on.
    explicit Computer(const QString &folder)
        : settings(std::make_shared<Preferences>(dir->filePath(QStringLiteral("folder.conf"))))
    {
        // The folder key goes into the preferences before FolderCloudDatabase is built on them.
        settings->setString(QLatin1String(FolderCloudDatabase::folderKey), folder);
        CloudHistorySync::Options options;
        options.stateURL = dir->filePath(QStringLiteral("CloudHistory/state.json"));
        // The lambda keeps this, so it is only valid while the Computer lives; the directory it
        // names is created on the next line, before sync exists.
        options.temporaryDirectory = [this] { return dir->filePath(QStringLiteral("Temporary")); };
        QDir(dir->path()).mkpath(QStringLiteral("Temporary"));
        sync = std::make_shared<CloudHistorySync>(std::make_shared<FolderCloudDatabase>(settings),
                                                  options);
        sync->setEnabled(true); // the shipped build's own entitlements
        ReceiverModel::Collaborators with = collaborators();
        with.cloudHistory = sync;
        model = std::make_unique<ReceiverModel>(parameters(pairing, /*allowsNetworking=*/true),
                                                std::move(with));
        waitUntilLoaded(*model);
    }
    // Destroys the model while sync, settings and the fixture's directory still exist.
    ~Computer() { model.reset(); }

    // Linear search of the model's clips for the id.
    bool has(const QUuid &id) const
    {
        return std::any_of(model->clips().cbegin(), model->clips().cend(),
                           [&](const ReceivedClip &clip) { return clip.id == id; });
    }
    // Starts a pass and waits for it (and for any pass it asks for) to end.
    void syncNow()
    {
        // The pass starts a turn later; wait for it to have started and ended.
        QSignalSpy requested(model.get(), &ReceiverModel::cloudHistoryPassRequested);
        model->syncCloudHistory();
        EXPECT_TRUE(spinUntil([&] {
            // requested proves the pass was asked for; idle model and idle sync together mean that
            // pass and any follow-up pass are over. A timeout only fails non-fatally.
            return requested.count() > 0 && !model->syncingHistory() && !sync->isSyncing();
        }));
    }

    // Each Computer makes its own new pairing, so a packet sealed for one is accepted through that
    // one.
    PairingConfiguration pairing = PairingConfiguration::makeNew("Desk", std::nullopt);
    std::shared_ptr<Preferences> settings;
    std::shared_ptr<CloudHistorySync> sync;
    std::unique_ptr<ReceiverModel> model;
};

// One temporary folder per test with a "Shared" subfolder that both computers use; the language is
// pinned to zh-CN so status texts compare as the Chinese sentences below.
class HistoryFolderReceivers : public ::testing::Test {
protected:
    HistoryFolderReceivers()
    {
        L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-CN")});
        QDir(folder->path()).mkpath(QStringLiteral("Shared"));
    }
    ~HistoryFolderReceivers() override { L10n::setPreferredLanguagesOverride(std::nullopt); }
    QString shared() const { return folder->filePath(QStringLiteral("Shared")); }
    // For example <Shared>/WrenmantleHistory/<uuid text>.record.json.
    QString recordFile(const QUuid &id) const
    {
        return shared() + QStringLiteral("/WrenmantleHistory/") + json::uuidText(id) +
               QStringLiteral(".record.json");
    }

    // Initialized before the constructor body, which creates "Shared" inside it.
    std::unique_ptr<QTemporaryDir> folder = makeTempDir();
};

TEST_F(HistoryFolderReceivers, AClipAndItsDeletionTravelBothWaysAndThePhoneCannotBringItBack)
{
    Computer a(shared());
    Computer b(shared());
    const ClipboardPayload clip = textPayload(QUuid::createUuid(), referenceTime, "from the phone");
    // The sealed packet is kept so the same clip can be delivered a second time after its
    // deletion.
    const QByteArray packet = CryptoEnvelope::seal(clip, a.pairing);
    a.model->acceptIncoming(packet, a.pairing, std::nullopt);
    ASSERT_TRUE(a.has(clip.id));
    // Accepting starts a pass by itself.
    ASSERT_TRUE(
        spinUntil([&] { return QFile::exists(recordFile(clip.id)) && !a.sync->isSyncing(); }));
    // "历史已同步" is the status after a successful pass.
    EXPECT_EQ(a.sync->status(), QStringLiteral("历史已同步"));

    b.syncNow();
    ASSERT_TRUE(b.has(clip.id));
    EXPECT_EQ(b.model->clips().first().title, QStringLiteral("from the phone"));

    b.model->deleteClips({clip.id});
    EXPECT_FALSE(b.has(clip.id));
    ASSERT_TRUE(
        spinUntil([&] {
            // The deletion is kept in the folder as the record's fields.deleted.int64 set to 1,
            // not by removing the file, so the wait reads that field once b is idle.
            return !b.sync->isSyncing() && readJson(recordFile(clip.id))
                                                   .value(QStringLiteral("fields"))
                                                   .toObject()
                                                   .value(QStringLiteral("deleted"))
                                                   .toObject()
                                                   .value(QStringLiteral("int64"))
                                                   .toInt() == 1;
        }));

    a.syncNow();
    EXPECT_FALSE(a.has(clip.id));
    // The phone sends it again: it stays deleted, here and after the next passes.
    a.model->acceptIncoming(packet, a.pairing, std::nullopt);
    EXPECT_FALSE(a.has(clip.id));
    a.syncNow();
    b.syncNow();
    EXPECT_FALSE(a.has(clip.id));
    EXPECT_FALSE(b.has(clip.id));

    // Nothing either computer wrote into the folder is open to other users.
    for (const QFileInfo &info : QDir(shared() + QStringLiteral("/WrenmantleHistory"))
                                     .entryInfoList(QDir::Files | QDir::Hidden)) {
        // Every file, hidden ones too, must have no group or other read or write bits.
        EXPECT_EQ(info.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup |
                                        QFileDevice::WriteOther | QFileDevice::WriteGroup),
                  QFileDevice::Permissions{})
            << info.fileName().toStdString();
    }
    struct stat zone {};
    ::stat(QFile::encodeName(shared() + QStringLiteral("/WrenmantleHistory")).constData(), &zone);
    // The history directory itself must be owner-only.
    EXPECT_EQ(zone.st_mode & 0777, 0700u);
}

TEST_F(HistoryFolderReceivers, AnotherFolderPausesSyncAndNoFolderAsksForOne)
{
    Computer a(shared());
    a.syncNow();
    EXPECT_EQ(a.sync->status(), QStringLiteral("历史已同步"));

    QDir(folder->path()).mkpath(QStringLiteral("Elsewhere"));
    a.settings->setString(QLatin1String(FolderCloudDatabase::folderKey),
                          folder->filePath(QStringLiteral("Elsewhere")));
    // Changing the folder key while enabled first leads to a waiting-for-recheck status before any
    // pass runs.
    ASSERT_TRUE(spinUntil(
        [&] { return a.sync->status() == QStringLiteral("同步文件夹已变化，等待重新检查"); }));
    // The pass then finds the new folder, pauses sync and turns it off.
    a.syncNow();
    EXPECT_EQ(a.sync->status(),
              QStringLiteral("同步文件夹已更换，同步已暂停；重新开启后不会上传先前文件夹的历史"));
    EXPECT_FALSE(a.sync->enabled());

    // Clearing the folder key must bump the generation; the wait stands for that notice arriving.
    const int before = a.sync->generation();
    a.settings->setString(QLatin1String(FolderCloudDatabase::folderKey), QString());
    ASSERT_TRUE(spinUntil([&] { return a.sync->generation() != before; })); // the notice
    // Re-enabled with no folder, the pass asks for one to be chosen in settings.
    a.sync->setEnabled(true);
    a.syncNow();
    EXPECT_EQ(a.sync->status(), QStringLiteral("请先在设置中选择历史同步文件夹"));
}

TEST_F(HistoryFolderReceivers, ARecordWrittenByAnotherProgramFollowingTheDocumentShowsUp)
{
    Computer a(shared());
    a.syncNow(); // makes the account file and the zone
    const QUuid id = QUuid::createUuid();
    QProcess script;
    // Runs the script at WM_WRITE_HISTORY_RECORD with the shared folder, the id text, the title
    // and two more arguments passed as they stand.
    script.start(QStringLiteral("python3"),
                 {QStringLiteral(WM_WRITE_HISTORY_RECORD), shared(), json::uuidText(id),
                  QStringLiteral("Written by a script"), QStringLiteral("794048400"),
                  QStringLiteral("Script")});
    ASSERT_TRUE(script.waitForFinished(60'000));
    // On a nonzero exit the script's error output is printed with the failure.
    ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();

    a.syncNow();
    EXPECT_EQ(a.sync->status(), QStringLiteral("历史已同步"));
    ASSERT_TRUE(a.has(id));
    // has() above guarantees the search finds the clip, so clip can be dereferenced.
    const auto clip = std::find_if(a.model->clips().cbegin(), a.model->clips().cend(),
                                   [&](const ReceivedClip &c) { return c.id == id; });
    EXPECT_EQ(clip->title, QStringLiteral("Written by a script"));
}

} // namespace
