// The sync model: creation from the state file, the switch, deletions, failed saves, the
// account notice and the error texts.
#include "cloudhistoryfixture.h"
#include "core/apperror.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <functional>
#include <sys/stat.h>

using namespace wm;
using namespace wm::test;

namespace {

using CloudHistoryModel = CloudHistoryFixture;

// These are the status sentences several tests compare against: sync off, on at launch, state file
// unreadable, and state not saved.
const QString off = QStringLiteral("历史同步未开启");
const QString onAtLaunch = QStringLiteral("打开 App 时同步历史");
const QString unreadable = QStringLiteral("无法读取历史同步记录，已暂停同步");
const QString unsaved = QStringLiteral("无法保存历史同步记录，已暂停同步");

TEST_F(CloudHistoryModel, WithoutAStateFileSyncIsOffAndStorageReady)
{
    // No state file exists in a fresh fixture. The model must start off, with storage usable, and
    // write nothing just from being created.
    auto sync = makeSync();
    EXPECT_FALSE(sync->enabled());
    EXPECT_TRUE(sync->storageReady());
    EXPECT_EQ(sync->status(), off);
    EXPECT_FALSE(QFile::exists(statePath())); // nothing written until something changes
}

TEST_F(CloudHistoryModel, AFileThatSaysOnTurnsSyncOnEvenWhenTheBuildCannotSync)
{
    // configured false only gates switching on. A state file that already says enabled still turns
    // sync on at creation.
    configured = false;
    writeState(R"({"enabled":true,"owners":[],"accounts":{},"unboundDeletions":[]})");
    auto sync = makeSync();
    EXPECT_TRUE(sync->enabled());
    EXPECT_EQ(sync->status(), onAtLaunch);
}

TEST_F(CloudHistoryModel, AnUnreadableFileIsMovedAsideUnchangedAndDeletionsStillWork)
{
    const QUuid pending = QUuid::createUuid();
    const QUuid unbound = QUuid::createUuid();
    // Unlike the readable file above, this one gives owners as an object. Its status and switch
    // are rejected as a whole, yet its pending and unbound deletions are expected to carry over
    // into the new file.
    const QByteArray broken =
        QStringLiteral("{\"enabled\":true,\"owners\":{},\"accounts\":{\"acct-1\":{\"deletedIDs\":"
                       "[\"%1\"],\"pendingDeletionIDs\":[\"%1\"]}},\"unboundDeletions\":[\"%2\"]}")
            .arg(json::uuidText(pending), json::uuidText(unbound))
            .toUtf8();
    writeState(broken);
    auto sync = makeSync();
    EXPECT_EQ(sync->status(), unreadable);
    EXPECT_FALSE(sync->enabled());
    EXPECT_TRUE(sync->storageReady());

    const QUuid deleted = QUuid::createUuid();
    // Recording a deletion saves the state. That save moves the broken file aside and writes a new
    // one, and the checks below depend on it.
    EXPECT_TRUE(sync->recordDeletion({deleted}));
    EXPECT_EQ(sync->status(), unreadable); // until the user switches sync

    const QDir folder(QFileInfo(statePath()).path());
    const QStringList aside =
        folder.entryList({QStringLiteral("state.unreadable-*.json")}, QDir::Files);
    ASSERT_EQ(aside, QStringList{QStringLiteral("state.unreadable-20260301T090000Z.json")});
    QFile kept(folder.filePath(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The aside copy must hold the original bytes unchanged.
    EXPECT_EQ(kept.readAll(), broken);

    // The new file keeps the pending tombstones of the old one and the new deletion.
    const CloudHistoryLedger written = [&] {
        // The new state file is read back through the ledger parser, the same way the model reads
        // it.
        QFile file(statePath());
        file.open(QIODevice::ReadOnly);
        return CloudHistoryLedger::fromJsonBytes(file.readAll());
    }();
    // The saved ledger is off because the unreadable file never turned sync on.
    EXPECT_FALSE(written.enabled);
    EXPECT_EQ(written.accounts.value(QStringLiteral("acct-1")).pendingDeletionIDs,
              QSet<QUuid>{pending});
    // The unbound set joins the old file's unbound id with the new deletion. The account's
    // deletedIDs are not asserted, only its pending ones.
    EXPECT_EQ(written.unboundDeletions, (QSet<QUuid>{unbound, deleted}));

    // Switching on replaces the unreadable status.
    sync->setEnabled(true);
    EXPECT_TRUE(sync->enabled());
    EXPECT_EQ(sync->status(), onAtLaunch);
}

// A state file that is no file at all is refused at once, sync pauses, and the first save moves
// it aside as it was.
TEST_F(CloudHistoryModel, AStateThatIsNotARegularFileIsNeverWaitedOnAndIsMovedAside)
{
    // Each case puts a different entry that is not a regular file at the state path. type is the
    // file type the moved-aside entry must keep, checked with lstat so a link stays a link.
    const struct {
        const char *name;
        std::function<void(const QString &)> make;
        mode_t type;
    } cases[] = {
        {"named pipe",
         [](const QString &path) {
             ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
         },
         S_IFIFO},
        {"link to /dev/zero",
         [](const QString &path) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path)); },
         S_IFLNK},
        {"folder", [](const QString &path) { ASSERT_TRUE(QDir().mkdir(path)); }, S_IFDIR},
    };
    // The state folder is removed and made again each round, so earlier aside entries do not count
    // against the single one expected.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QDir folder(QFileInfo(statePath()).path());
        ASSERT_TRUE(QDir(folder).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(folder.path()));
        c.make(statePath());
        // Opening a pipe with no writer blocks, and reading /dev/zero never ends. The two-second
        // bound requires makeSync to refuse such entries without reading them.
        QElapsedTimer timer;
        timer.start();
        auto sync = makeSync();
        EXPECT_LT(timer.elapsed(), 2000);
        EXPECT_EQ(sync->status(), unreadable);
        EXPECT_FALSE(sync->enabled());

        // This save is what moves the entry aside and leaves a regular file at the state path.
        EXPECT_TRUE(sync->recordDeletion({QUuid::createUuid()}));
        struct stat info {};
        ASSERT_EQ(::lstat(QFile::encodeName(statePath()).constData(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        const QStringList aside = folder.entryList({QStringLiteral("state.unreadable-*.json")},
                                                   QDir::AllEntries | QDir::System);
        ASSERT_EQ(aside.size(), 1);
        ASSERT_EQ(::lstat(QFile::encodeName(folder.filePath(aside.first())).constData(), &info), 0);
        // Masking with S_IFMT compares only the file type bits, not the permissions.
        EXPECT_EQ(info.st_mode & S_IFMT, c.type);
    }
}

TEST_F(CloudHistoryModel, SwitchingOnNeedsTheBuildSwitchingOffNeverDoes)
{
    // Unconfigured, switching on is refused outright: the generation stays 0 and no state file is
    // written.
    configured = false;
    auto sync = makeSync();
    sync->setEnabled(true);
    EXPECT_FALSE(sync->enabled());
    EXPECT_EQ(sync->generation(), 0);
    EXPECT_EQ(sync->status(), QStringLiteral("此版本尚未设置历史同步"));
    EXPECT_FALSE(QFile::exists(statePath()));

    // Switching off is accepted even unconfigured. It bumps the generation and writes enabled
    // false; the default of true in toBool would make a missing key fail this check.
    sync->setEnabled(false);
    EXPECT_EQ(sync->generation(), 1); // the current value still counts
    EXPECT_EQ(sync->status(), off);
    EXPECT_FALSE(readState().value(QStringLiteral("enabled")).toBool(true));

    configured = true;
    // The spy starts here, so it counts only this switch-on.
    QSignalSpy enabledSpy(sync.get(), &CloudHistorySync::enabledChanged);
    sync->setEnabled(true);
    EXPECT_TRUE(sync->enabled());
    EXPECT_EQ(enabledSpy.count(), 1);
    // Each accepted setEnabled bumps the generation by one: 0, then 1, then 2.
    EXPECT_EQ(sync->generation(), 2);
    EXPECT_TRUE(readState().value(QStringLiteral("enabled")).toBool());
    EXPECT_EQ(sync->status(), onAtLaunch);
}

TEST_F(CloudHistoryModel, AFailedSavePausesSyncForTheRestOfTheRun)
{
    // A file where the state folder should be: the folder cannot be made, also for root.
    QFile blocker(QFileInfo(statePath()).path());
    // A plain file now sits where the state folder must be made, so every save fails.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    auto sync = makeSync();
    // The save fails, so enabled() reads false and storage is not ready, while the in-memory
    // ledger still says on.
    sync->setEnabled(true);
    EXPECT_FALSE(sync->enabled());
    EXPECT_FALSE(sync->storageReady());
    EXPECT_EQ(sync->status(), unsaved);
    EXPECT_TRUE(sync->ledger().enabled); // in memory only

    // For the rest of the run a switch-on reports unreadable rather than unsaved. Deletions are
    // refused, and a pass neither uploads nor asks the database for the account status.
    sync->setEnabled(true);
    EXPECT_EQ(sync->status(), unreadable);
    EXPECT_FALSE(sync->recordDeletion({QUuid::createUuid()}));
    EXPECT_TRUE(
        pass(*sync, {textPayload(QUuid::createUuid(), referenceTime())}).payloads.isEmpty());
    EXPECT_EQ(database->calls(InMemoryCloudDatabase::Operation::AccountStatus), 0);
}

TEST_F(CloudHistoryModel, TheAccountNoticeMakesPassesStaleAndSaysSoOnlyWhileOn)
{
    auto sync = makeSync();
    // An account notice bumps the generation even while sync is off, but the status stays off.
    database->switchAccount(QStringLiteral("other"));
    ASSERT_TRUE(spinUntil([&] { return sync->generation() == 1; }));
    EXPECT_EQ(sync->status(), off);

    // Switching on bumps the generation to 2 and the notice to 3. Only while on does the status
    // change, and sync stays enabled.
    sync->setEnabled(true);
    database->switchAccount(QStringLiteral("third"));
    ASSERT_TRUE(spinUntil([&] { return sync->generation() == 3; }));
    EXPECT_EQ(sync->status(), QStringLiteral("同步文件夹已变化，等待重新检查"));
    EXPECT_TRUE(sync->enabled());
}

TEST(CloudHistoryMessages, EachStoreCodeHasItsSentenceAndEverythingElseSaysWhatFailed)
{
    // The language is forced so the sentences compare exactly. The override is cleared at the end
    // so other tests see the default.
    L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-CN")});
    const auto of = [](const auto &error) {
        return CloudHistorySync::message(std::make_exception_ptr(error));
    };
    // Several codes share one sentence. Codes 14 and 26 have none of their own, so they give the
    // failure prefix followed by the error's own text.
    const QList<std::pair<int, QString>> codes{
        {3, QStringLiteral("网络不可用，联网后可重试历史同步")},
        {4, QStringLiteral("网络不可用，联网后可重试历史同步")},
        {5, QStringLiteral("此版本尚未配置好历史同步")},
        {6, QStringLiteral("同步文件夹暂时繁忙，请稍后重试")},
        {7, QStringLiteral("同步文件夹暂时繁忙，请稍后重试")},
        {8, QStringLiteral("此版本尚未配置好历史同步")},
        {9, QStringLiteral("请先在设置中选择历史同步文件夹")},
        {10, QStringLiteral("此版本尚未配置好历史同步")},
        {23, QStringLiteral("同步文件夹暂时繁忙，请稍后重试")},
        {24, QStringLiteral("此版本尚未配置好历史同步")},
        {25, QStringLiteral("同步文件夹空间不足，请腾出空间后重试")},
        {14, QStringLiteral("历史同步失败：Server record changed")},
        {26, QStringLiteral("历史同步失败：Server record changed")},
    };
    for (const auto &[code, text] : codes)
        EXPECT_EQ(of(CloudError(code, QStringLiteral("Server record changed"))), text) << code;
    // An invalid-content AppError is reworded, not passed through with its own text.
    EXPECT_EQ(of(AppError::invalid("iCloud 历史内容不完整")),
              QStringLiteral("历史同步失败：一项已同步的历史内容不完整"));
    L10n::setPreferredLanguagesOverride(std::nullopt);
}

TEST(CloudHistoryOrder, NewerFirstEqualDatesByUuidTextUndatedLast)
{
    const QDateTime t = referenceTime();
    // The ids are made from the prefixes 0A and 9F, so their texts sort in that order.
    const QUuid a0 = idWithPrefix(QStringLiteral("0A")), f9 = idWithPrefix(QStringLiteral("9F"));
    // The order: the later date comes first; equal dates go by id text; any date, even year 1,
    // comes before no date; an undated entry never precedes a dated one.
    EXPECT_TRUE(CloudHistorySync::precedes(t, a0, t, f9));
    EXPECT_FALSE(CloudHistorySync::precedes(t, f9, t, a0));
    EXPECT_TRUE(CloudHistorySync::precedes(t.addSecs(1), f9, t, a0));
    EXPECT_TRUE(CloudHistorySync::precedes(QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC), f9,
                                           std::nullopt, a0));
    EXPECT_FALSE(CloudHistorySync::precedes(std::nullopt, a0, t, f9));
}

} // namespace
