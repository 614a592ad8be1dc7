/*
 * Drives CacheMaintenanceDriver end to end over a FakeCacheHost and real folders: history clips
 * under Received, delivered device messages under DeviceOutbox, vault exports and temporary
 * leftovers. A run passes a gate (busy sources, history sync, ledger state), gathers and plans,
 * checks before applying that the revision, policy, pasteboard and leases are unchanged, and then
 * evicts from the history and removes from disk. Tests observe only the published status, error
 * and plan, the host's evictions and what stays on disk. Table tests call SetUp again for each
 * case to get fresh folders, preferences and host.
 */
#include "cache/cachebytecount.h"
#include "cache/cachemaintenancedriver.h"
#include "cache/ownedcacheinventory.h"
#include "cachefixture.h"
#include "core/base64.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"
#include "fakecachehost.h"
#include "support/cachemaintenancedrivertestaccess.h"
#include "support/testhelpers.h"

#include <QFile>
#include <QJsonDocument>
#include <QSemaphore>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace wm;
using namespace wm::test;

namespace {

QString zh(const char *key)
{
    // This resolves under the zh-CN override set in SetUp.
    return LocalizedText(key).resolved();
}

class DriverTest : public ::testing::Test {
public:
    void SetUp() override
    {
        L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-CN")});
        // A table case sets up again: what writes into the last folder goes before the folder,
        // or the settings file written as it goes makes that folder again in /tmp.
        m_driver.reset();
        // The driver refers to the host and the host to the preferences, so they are reset in that
        // order.
        m_host.reset();
        m_prefs.reset();
        m_dir = makeTempDir();
        m_root = m_dir->filePath(QStringLiteral("app"));
        m_temp = m_dir->filePath(QStringLiteral("tmp"));
        QDir().mkpath(m_root);
        QDir().mkpath(m_temp);
        m_prefs = std::make_unique<Preferences>(m_dir->filePath(QStringLiteral("prefs.json")));
        m_host = std::make_unique<FakeCacheHost>(m_root, m_temp, *m_prefs);
        // The time is fixed per setup. The default clock returns m_now, so a test moves time by
        // changing it, as the +2 days do below.
        m_now = QDateTime::currentDateTimeUtc();
    }
    void TearDown() override { L10n::setPreferredLanguagesOverride(std::nullopt); }

    CacheMaintenanceDriver &driver(CacheMaintenanceDriver::Options options = {})
    {
        // The clock reads m_now when it is called, so later changes to m_now are seen by a driver
        // already built.
        if (!options.clock)
            options.clock = [this] { return m_now; };
        // The 20 ms debounce replaces whatever the caller passed, so the coalescing test ends
        // quickly.
        options.debounce = std::chrono::milliseconds(20);
        // Building a new driver destroys the previous one.
        m_driver = std::make_unique<CacheMaintenanceDriver>(*m_host, std::move(options));
        return *m_driver;
    }

    void setPolicy(bool automatic, CacheRetention retention)
    {
        // Only the automatic flag and the retention vary; the capacity stays at its default.
        CachePolicy{CachePolicy::defaultCapacityBytes, automatic, retention}.save(*m_prefs);
    }

    // A history clip folder made a week ago; returns the folder's total bytes.
    qint64 clip(const QUuid &id, qint64 dataBytes, bool sparse = false)
    {
        const QString folder = m_root + QStringLiteral("/Received/") + json::uuidText(id);
        QDir().mkpath(folder);
        // The payload dates the clip seven days before m_now, so a one-day retention makes it old.
        QJsonObject payload{
            {QStringLiteral("id"), json::uuidText(id)},
            {QStringLiteral("createdAt"), json::dateToReference(m_now.addDays(-7))}};
        const QByteArray json = QJsonDocument(payload).toJson(QJsonDocument::Compact);
        writeFile(QFile::encodeName(folder + QStringLiteral("/payload.json")), json);
        QFile data(folder + QStringLiteral("/data"));
        EXPECT_TRUE(data.open(QIODevice::WriteOnly));
        // A sparse file reaches a large logical size without writing blocks. This is how the saved
        // clip gets past the 4 GiB capacity.
        if (sparse)
            EXPECT_TRUE(data.resize(dataBytes)); // no blocks written
        else
            data.write(QByteArray(dataBytes, 'd'));
        // The returned total is the compact JSON length plus the data bytes, the figure named in
        // the cleaned status.
        return json.size() + dataBytes;
    }

    bool hasClip(const QUuid &id) const
    {
        return QFileInfo::exists(m_root + QStringLiteral("/Received/") + json::uuidText(id));
    }

    // One delivered device message beside a receipt file; returns the message's path.
    QString deliveredMessage(const QByteArray &receipts, const QString &id)
    {
        // Each message gets its own random folder under DeviceOutbox, holding a subfolder with a
        // 64-character name.
        const QString folder = m_root + QStringLiteral("/DeviceOutbox/") +
                               json::uuidText(QUuid::createUuid()) + QLatin1Char('/') +
                               QString(64, QLatin1Char('e'));
        QDir().mkpath(folder + QStringLiteral("/Sent"));
        writeFile(QFile::encodeName(folder + QStringLiteral("/receipts.json")), receipts);
        const QString message =
            folder + QStringLiteral("/Sent/") + id + QStringLiteral(".encrypted");
        // Each message is 10 bytes, the amount the delivered-message test expects freed.
        writeFile(QFile::encodeName(message), QByteArray(10, 'm'));
        return message;
    }

    void run(bool reclaimAll = false, bool previewOnly = false)
    {
        // This waits for the whole run, after which the driver must no longer report itself busy.
        waitForResult(m_driver->maintainCache(reclaimAll, previewOnly));
        EXPECT_FALSE(m_driver->cacheMaintenanceBusy());
    }

    QString cleaned(qint64 bytes) const
    {
        // The expected cleaned status is the template filled with formatCacheByteCount of the
        // given bytes.
        return LocalizedText(QStringLiteral("已清理 {{0}}，仅影响这台 Mac"),
                               {formatCacheByteCount(bytes)})
            .resolved();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;
    QString m_temp;
    std::unique_ptr<Preferences> m_prefs;
    std::unique_ptr<FakeCacheHost> m_host;
    std::unique_ptr<CacheMaintenanceDriver> m_driver;
    QDateTime m_now;
};

} // namespace

// The example: a delivered device message with a valid receipt goes, one beside a
// malformed receipt file stays, and the status says what was freed.
TEST_F(DriverTest, DeliveredMessagesGoOnlyWithAValidReceipt)
{
    setPolicy(false, CacheRetention::oneDay);
    const QString goodID = json::uuidText(QUuid::createUuid());
    const QString badID = json::uuidText(QUuid::createUuid());
    // 32 bytes encoded in base64 form a valid receipt; the bad file's value is not base64.
    const QString receipt = base64::encode(QByteArray(32, 'r'));
    const QString good = deliveredMessage(
        QJsonDocument(QJsonObject{{goodID, receipt}}).toJson(QJsonDocument::Compact), goodID);
    const QString bad =
        deliveredMessage(QByteArray("{\"") + badID.toLatin1() + "\": \"not base64\"}", badID);
    // Two days on, both messages are past the one-day retention, so only the receipt decides.
    m_now = m_now.addDays(2); // both older than the one-day retention
    driver();
    run();
    EXPECT_FALSE(QFileInfo::exists(good));
    EXPECT_TRUE(QFileInfo::exists(bad));
    // Only the good message's 10 bytes were freed.
    EXPECT_EQ(m_driver->cacheStatus(), QStringLiteral("已清理 10 字节，仅影响这台电脑"));
    EXPECT_EQ(m_driver->cacheError(), std::nullopt);
    ASSERT_TRUE(m_driver->cachePlan().has_value());
    // The plan published after the run covers the message that stayed, counted as protected: 10
    // bytes in all, all 10 of them protected.
    EXPECT_EQ(m_driver->cachePlan()->totalBytes, 10); // the kept message, protected
    EXPECT_EQ(m_driver->cachePlan()->protectedBytes, 10);
}

TEST_F(DriverTest, StatusLineReportsTheOutcome)
{
    struct Case {
        const char *name;
        bool automatic;
        CacheRetention retention;
        bool reclaimAll;
        bool bigSavedClip; // protected bytes above the 4 GiB capacity
        bool removesClip;
        const char *status; // null: the "已清理" text with the clip's bytes
    };
    const Case cases[] = {
        {"policy removes nothing", false, CacheRetention::off, false, false, false,
         "暂无可回收缓存"},
        {"retention removes the old clip", false, CacheRetention::oneDay, false, false, true,
         nullptr},
        {"reclaim all", false, CacheRetention::off, true, false, true, nullptr},
        {"still above the capacity", true, CacheRetention::off, false, true, true,
         "仍高于上限；收藏、正在使用及待发送内容已保留"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder, host and preferences for each case keep cases from seeing each other's
        // clips.
        SetUp();
        setPolicy(c.automatic, c.retention);
        const QUuid old = QUuid::createUuid();
        const qint64 bytes = clip(old, 300);
        if (c.bigSavedClip) {
            const QUuid big = QUuid::createUuid();
            // The sparse clip of capacity + 1 bytes is saved and cannot go. So the total stays
            // above the capacity, and the status says so even though the 300-byte clip was
            // removed.
            clip(big, CachePolicy::defaultCapacityBytes + 1, true);
            m_host->saved.insert(big);
        }
        driver();
        run(c.reclaimAll);
        EXPECT_EQ(hasClip(old), !c.removesClip);
        EXPECT_EQ(m_driver->cacheStatus(), c.status ? zh(c.status) : cleaned(bytes));
        // A removed clip shows up as one eviction holding exactly its id.
        EXPECT_EQ(m_host->evictions.size(), c.removesClip ? 1 : 0);
        if (c.removesClip) {
            EXPECT_EQ(m_host->evictions[0], QSet<QUuid>{old});
        }
    }
}

TEST_F(DriverTest, GateStopsBeforeAnythingIsRead)
{
    struct Case {
        const char *name;
        std::function<void(FakeCacheHost &, FakeBusySource &, FakeBusySource &)> arrange;
        const char *status;
    };
    const Case cases[] = {
        {"a neighbour is busy", [](auto &, auto &vault, auto &) { vault.setBusy(true); },
         "传输或同步完成后继续整理"},
        {"an iCloud pass runs", [](auto &, auto &, auto &cloud) { cloud.setBusy(true); },
         "传输或同步完成后继续整理"},
        {"the model syncs history", [](auto &host, auto &, auto &) { host.syncing = true; },
         "传输或同步完成后继续整理"},
        {"ledger unreadable", [](auto &host, auto &, auto &) { host.ledgerReadable = false; },
         "使用记录暂不可用，已暂停自动清理"},
        {"last ledger write failed",
         [](auto &host, auto &, auto &) { host.protectionBlocked = true; },
         "使用记录暂不可用，已暂停自动清理"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        setPolicy(false, CacheRetention::off);
        const QUuid id = QUuid::createUuid();
        clip(id, 50);
        FakeBusySource vault;
        FakeBusySource cloud;
        c.arrange(*m_host, vault, cloud);
        CacheMaintenanceDriver::Options options;
        // The vault is a busy source and cloud is the history-sync source, so either one being
        // busy stops the run.
        options.busySources = {&vault};
        options.cloudHistorySync = &cloud;
        driver(std::move(options));
        // Even reclaimAll stops at the gate: no plan is published and the clip stays.
        run(true);
        EXPECT_EQ(m_driver->cacheStatus(), zh(c.status));
        EXPECT_FALSE(m_driver->cachePlan().has_value());
        EXPECT_TRUE(hasClip(id));
    }
}

// Whatever changes between gathering and applying stops the run before anything is removed.
TEST_F(DriverTest, ChangesBeforeApplyingStopTheRun)
{
    struct Case {
        const char *name;
        std::function<void(DriverTest &, const QUuid &)> change;
    };
    const Case cases[] = {
        {"a ledger write", [](DriverTest &t, const QUuid &) { ++t.m_host->revision; }},
        {"a policy change",
         [](DriverTest &t, const QUuid &) {
             t.m_driver->setCachePolicy(
                 CachePolicy{CachePolicy::defaultCapacityBytes, false, CacheRetention::off});
         }},
        {"a new copy",
         [](DriverTest &t, const QUuid &) {
             PasteboardBundle bundle;
             bundle.set(QStringLiteral("text/plain"), "x");
             // A copy from another application changes the pasteboard.
             t.m_host->board.putFromOtherApplication(bundle);
         }},
        {"a lease taken after the scan",
         [](DriverTest &t, const QUuid &id) { t.m_host->leases.insert(id, t.m_now.addDays(1)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const QUuid id = QUuid::createUuid();
        clip(id, 50);
        CacheMaintenanceDriver::Options options;
        // The hook runs after gathering and before anything is applied. Each change here must make
        // the pre-apply check stop the run.
        options.beforeApply = [this, &c, id] { c.change(*this, id); };
        driver(std::move(options));
        run(true);
        EXPECT_EQ(m_driver->cacheStatus(), zh("内容正在使用，稍后重新检查"));
        EXPECT_TRUE(hasClip(id));
        EXPECT_TRUE(m_host->evictions.isEmpty());
    }
}

TEST_F(DriverTest, ClipsInUseStay)
{
    struct Case {
        const char *name;
        std::function<void(FakeCacheHost &, const QUuid &, const QString &folder)> protect;
        bool stays;
    };
    const Case cases[] = {
        {"favourite", [](auto &host, auto &id, auto &) { host.saved.insert(id); }, true},
        {"on screen", [](auto &host, auto &id, auto &) { host.shown = id; }, true},
        {"queued for the device", [](auto &host, auto &id, auto &) { host.outbox.insert(id); },
         true},
        {"copied and still on the pasteboard",
         [](auto &host, auto &id, auto &) {
             host.copied = id;
             // Equal change counts mean the model's own copy is still on the pasteboard, so the
             // clip stays. One less (the next case) means it was replaced, and the clip may go.
             host.ownChangeCount = host.board.changeCount();
         },
         true},
        {"copied but replaced since",
         [](auto &host, auto &id, auto &) {
             host.copied = id;
             host.ownChangeCount = host.board.changeCount() - 1;
         },
         false},
        {"a pasteboard file inside its folder",
         [](auto &host, auto &, auto &folder) {
             PasteboardBundle bundle;
             // A file URL inside the clip's folder on the pasteboard protects the whole folder.
             bundle.set(QStringLiteral("text/uri-list"),
                        QUrl::fromLocalFile(folder + QStringLiteral("/data")).toEncoded());
             host.board.putFromOtherApplication(bundle);
         },
         true},
        {"a pending clipboard file inside its folder",
         [](auto &host, auto &, auto &folder) {
             host.pending = {folder + QStringLiteral("/data")};
         },
         true},
        {"a running lease",
         [](auto &host, auto &id, auto &) {
             // The lease runs an hour on the real clock, which is close to m_now in these tests.
             host.leases.insert(id, QDateTime::currentDateTimeUtc().addSecs(3600));
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const QUuid id = QUuid::createUuid();
        const qint64 bytes = clip(id, 40);
        c.protect(*m_host, id, m_root + QStringLiteral("/Received/") + json::uuidText(id));
        driver();
        run(true);
        EXPECT_EQ(hasClip(id), c.stays);
        EXPECT_EQ(m_driver->cacheStatus(), c.stays ? zh("暂无可回收缓存") : cleaned(bytes));
    }
}

TEST_F(DriverTest, PreviewPublishesThePlanOnly)
{
    const QUuid id = QUuid::createUuid();
    const qint64 bytes = clip(id, 70);
    driver();
    // The earlier error is set first to show that a preview clears it.
    m_driver->setCacheError(QStringLiteral("earlier failure"));
    // A preview publishes the plan but leaves the status at its unchecked text, evicts nothing and
    // removes nothing.
    run(true, true);
    ASSERT_TRUE(m_driver->cachePlan().has_value());
    // Plan ids are "history:" followed by the clip's UUID text.
    EXPECT_EQ(m_driver->cachePlan()->removeIDs,
              QSet<QString>{QStringLiteral("history:") + json::uuidText(id)});
    // The reclaimable bytes are the clip's JSON plus its 70 data bytes.
    EXPECT_EQ(m_driver->cachePlan()->reclaimableBytes, bytes);
    EXPECT_EQ(m_driver->cacheError(), std::nullopt);
    EXPECT_EQ(m_driver->cacheStatus(), zh("尚未检查缓存"));
    EXPECT_TRUE(hasClip(id));
    EXPECT_TRUE(m_host->evictions.isEmpty());
}

// Runs of one driver remember the history headers: a run over an unchanged history reads no
// payload; a new clip's is read.
TEST_F(DriverTest, RunsReadOnlyNewOrChangedPayloads)
{
    int reads = 0;
    CacheMaintenanceDriver::Options options;
    options.readHistoryPayload = [&reads](const QString &root,
                                          const CacheFileDisk::Components &components,
                                          qint64 limit, const CancellationToken &cancel) {
        ++reads;
        // The hook counts reads and then does the real bounded read.
        return CacheFileDisk::readSmallFile(root, components, limit, cancel);
    };
    clip(QUuid::createUuid(), 10);
    clip(QUuid::createUuid(), 10);
    driver(std::move(options));
    run(true, true);
    // The counts are 2 on the first run, still 2 on the unchanged second run, and 3 once the new
    // clip appears.
    EXPECT_EQ(reads, 2);
    run(true, true);
    EXPECT_EQ(reads, 2);
    const QUuid added = QUuid::createUuid();
    clip(added, 10);
    run(true, true);
    EXPECT_EQ(reads, 3);
    ASSERT_TRUE(m_driver->cachePlan().has_value());
    EXPECT_TRUE(m_driver->cachePlan()->removeIDs.contains(QStringLiteral("history:") +
                                                          json::uuidText(added)));
}

// Work that starts while history folders are removed ends the history part; the owned caches
// are still handled and the status reports what went.
TEST_F(DriverTest, WorkStartingMidRunStopsTheHistoryPart)
{
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    clip(a, 10);
    clip(b, 10);
    const QString exportFolder =
        m_root + QStringLiteral("/Vault/Exports/") + json::uuidText(QUuid::createUuid());
    QDir().mkpath(exportFolder);
    // A 2000-byte export under Vault/Exports is an owned cache that is handled apart from the
    // history.
    writeFile(QFile::encodeName(exportFolder + QStringLiteral("/a.zip")), QByteArray(2000, 'z'));
    int asked = 0;
    CacheMaintenanceDriver::Options options;
    // Calls 1 and 2 report free, for the gate and the re-check; from call 3 on the driver sees
    // busy. The history removal therefore stops after the eviction, while the export is still
    // removed.
    options.busyOverride = [&asked] { return ++asked > 2; }; // free at the gate and re-check
    driver(std::move(options));
    run(true);
    EXPECT_TRUE(hasClip(a));
    EXPECT_TRUE(hasClip(b));
    EXPECT_EQ(m_host->evictions.size(), 1); // taken out of the history before the loop
    EXPECT_FALSE(QFileInfo::exists(exportFolder));
    // The status counts only the 2000 export bytes, since both clip folders stayed.
    EXPECT_EQ(m_driver->cacheStatus(), cleaned(2000));
    // The kept folders stay candidates for the next run.
    EXPECT_EQ(m_driver->cachePlan()->removeIDs.size(), 2);
}

TEST_F(DriverTest, FailuresAreReportedAndKeepFiles)
{
    const QUuid id = QUuid::createUuid();
    clip(id, 10);
    struct Case {
        const char *name;
        std::function<void(DriverTest &)> arrange;
    };
    const Case cases[] = {
        {"ledger write fails", [](DriverTest &t) { t.m_host->evictionFails = true; }},
        {"outbox unreadable at apply", [](DriverTest &t) { t.m_host->outboxFails = true; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // No SetUp is called here, so both cases share the one clip; the flags are cleared at the
        // end of each pass.
        driver();
        c.arrange(*this);
        // The status is preset so the test can show that a failed run leaves it untouched.
        CacheMaintenanceDriverTestAccess(*m_driver).setCacheStatus(QStringLiteral("before"));
        run(true);
        // The failure is reported as the wrapper sentence around the host's thrown message.
        EXPECT_EQ(m_driver->cacheError(),
                  LocalizedText(QStringLiteral("缓存整理未完成：{{0}}"), {zh("操作未完成")})
                      .resolved());
        EXPECT_EQ(m_driver->cacheStatus(), QStringLiteral("before"));
        EXPECT_TRUE(hasClip(id));
        m_host->evictionFails = m_host->outboxFails = false;
    }
}

TEST_F(DriverTest, DebounceCoalescesRequests)
{
    int runs = 0;
    CacheMaintenanceDriver::Options options;
    // Counting calls to the override counts runs, and returning true stops each run at the gate.
    options.busyOverride = [&runs] {
        ++runs;
        return true; // each run stops at the gate
    };
    driver(std::move(options));
    // Twenty requests within the 20 ms debounce must coalesce into a single run.
    for (int i = 0; i < 20; ++i)
        m_driver->scheduleCacheMaintenance();
    EXPECT_TRUE(m_driver->hasPendingRun());
    EXPECT_TRUE(spinUntil([&] { return runs > 0; }));
    // Waiting another 100 ms gives a second run time to appear if coalescing failed.
    spinUntil([] { return false; }, 100);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(m_driver->hasPendingRun());

    // Without networking, a request schedules nothing.
    m_host->networking = false;
    m_driver->requestCacheMaintenance();
    EXPECT_FALSE(m_driver->hasPendingRun());
}

TEST_F(DriverTest, TimerAndBusySourcesRequestRuns)
{
    int runs = 0;
    FakeBusySource sharing;
    CacheMaintenanceDriver::Options options;
    options.busySources = {&sharing};
    options.busyOverride = [&runs] {
        ++runs;
        return true;
    };
    // A one-minute interval keeps the timer out of the test, so both runs come from the start and
    // from the busy source.
    options.interval = std::chrono::milliseconds(60'000);
    driver(std::move(options));
    m_driver->startCacheMaintenance(); // the first request
    EXPECT_TRUE(spinUntil([&] { return runs == 1; }));
    // The source was not busy, yet publishing a value still requests a run.
    sharing.setBusy(false); // any published value asks again
    EXPECT_TRUE(spinUntil([&] { return runs == 2; }));
}

TEST_F(DriverTest, PolicyChangesAreSavedOrRefused)
{
    driver();
    const CachePolicy before = m_driver->cachePolicy();
    m_driver->setCacheError(QStringLiteral("old"));
    // A capacity above the maximum is refused, leaving the policy, the stored preferences and the
    // error as they were.
    EXPECT_THROW(m_driver->setCachePolicy(CachePolicy{CachePolicy::maximumCapacityBytes + 1, true,
                                                      CacheRetention::oneDay}),
                 AppError);
    EXPECT_EQ(m_driver->cachePolicy(), before);
    EXPECT_FALSE(m_prefs->contains(CachePolicy::storageKey));
    EXPECT_EQ(m_driver->cacheError(), QStringLiteral("old"));

    const CachePolicy chosen{CachePolicy::minimumCapacityBytes, false, CacheRetention::thirtyDays};
    // An accepted policy is saved to the preferences and clears the error.
    m_driver->setCachePolicy(chosen);
    EXPECT_EQ(m_driver->cachePolicy(), chosen);
    EXPECT_EQ(CachePolicy::load(*m_prefs), chosen);
    EXPECT_EQ(m_driver->cacheError(), std::nullopt);
}

// The owner may go while a run gathers in the background: the run stops without touching it.
// Every thread of the pool is held until the driver is gone, so the gathering cannot end (and
// the run cannot go on to evict) before that, however the machine schedules the threads.
TEST_F(DriverTest, DriverMayGoWhileARunGathers)
{
    QList<QUuid> ids;
    for (int i = 0; i < 20; ++i) {
        ids.append(QUuid::createUuid());
        clip(ids.last(), 1000);
    }
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    // Shared with the held threads, which may still be leaving acquire() when the test ends.
    const auto started = std::make_shared<QSemaphore>();
    const auto release = std::make_shared<QSemaphore>();
    // The destructor releases `count` more permits and waits up to 120 s for the pool. An ASSERT
    // that returns early therefore still frees the held threads.
    struct Releaser {
        std::shared_ptr<QSemaphore> release;
        int count;
        ~Releaser()
        {
            release->release(count);
            QThreadPool::globalInstance()->waitForDone(120'000);
        }
    } releaser{release, threads}; // also when the test stops early
    // One blocking task per pool thread, so nothing else queued on the pool can start.
    for (int i = 0; i < threads; ++i)
        pool->start([started, release] {
            started->release();
            release->acquire();
        });
    // The test waits until every thread is actually held before starting the run.
    ASSERT_TRUE(started->tryAcquire(threads, 60'000));

    driver();
    QCoro::Task<> running = m_driver->maintainCache(true, false);
    EXPECT_FALSE(running.isReady()); // gathering: queued behind the held threads
    // The driver is destroyed while its gathering is still queued, and only then are the threads
    // released.
    m_driver.reset();
    release->release(threads);
    // The permits are already released, so the destructor releases none and only waits.
    releaser.count = 0;
    // The run must still finish, with nothing evicted and every clip kept.
    EXPECT_TRUE(spinUntil([&] { return running.isReady(); }, 60'000));
    EXPECT_TRUE(m_host->evictions.isEmpty());
    for (const QUuid &id : ids)
        EXPECT_TRUE(hasClip(id));
}

// The owner may also go in the last moment before anything is applied (here from the hook that
// runs then): the run stops there, evicting and removing nothing.
TEST_F(DriverTest, DriverMayGoJustBeforeApplying)
{
    const QUuid id = QUuid::createUuid();
    clip(id, 50);
    CacheMaintenanceDriver::Options options;
    // The hook destroys the driver at the last point before applying.
    options.beforeApply = [this] { m_driver.reset(); };
    driver(std::move(options));
    QCoro::Task<> running = m_driver->maintainCache(true, false);
    EXPECT_TRUE(spinUntil([&] { return running.isReady(); }, 60'000));
    // A null m_driver shows that the hook ran.
    EXPECT_EQ(m_driver, nullptr);
    EXPECT_TRUE(m_host->evictions.isEmpty());
    EXPECT_TRUE(hasClip(id));
}

// Another user's entries in the private temporary folder are never deleted, by the driver's run
// nor by the stale-leftover removal, also inside a folder of ours; our own entries beside them go.
TEST_F(DriverTest, LeftoversOfAnotherUserStay)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a file of another user needs root";
    const uid_t other = 65'534; // nobody
    const QByteArray temp = QFile::encodeName(m_temp);
    makeFolder(temp + "/WrenmantlePhotoImports");
    const QByteArray ours = temp + "/WrenmantlePhotoImports/" + uuidName();
    const QByteArray theirs = temp + "/WrenmantlePhotoImports/" + uuidName();
    const QByteArray theirAsset = temp + "/Wrenmantle-cloud-" + uuidName() + ".json";
    const QByteArray mixed = temp + "/WrenmantlePhotoImports/" + uuidName();
    writeFile(ours, "ours");
    writeFile(theirs, "theirs");
    writeFile(theirAsset, "asset");
    makeFolder(mixed);
    writeFile(mixed + "/inner", "theirs inside ours");
    // lchown changes the owner without following links.
    for (const QByteArray &path : {theirs, theirAsset, QByteArray(mixed + "/inner")})
        ASSERT_EQ(::lchown(path.constData(), other, other), 0) << path.constData();
    // Every entry is made three days old, so age alone would let each of them go.
    const QDateTime old = m_now.addDays(-3);
    for (const QByteArray &path : {ours, theirs, theirAsset, QByteArray(mixed + "/inner"), mixed})
        setModified(path, old);

    driver();
    run(true);
    // Only our own file goes. The mixed folder stays because its inner file belongs to the other
    // user.
    EXPECT_FALSE(exists(ours));
    EXPECT_TRUE(exists(theirs));
    EXPECT_TRUE(exists(theirAsset));
    EXPECT_TRUE(exists(mixed + "/inner"));

    // Called with both times three days after m_now, the leftover removal deletes nothing and
    // returns 0.
    EXPECT_EQ(LocalMaintenance::removeCloudHistoryAssets(m_temp, m_now.addDays(3),
                                                         m_now.addDays(3), false),
              0);
    EXPECT_TRUE(exists(theirs));
    EXPECT_TRUE(exists(theirAsset));
    EXPECT_TRUE(exists(mixed + "/inner"));
}
