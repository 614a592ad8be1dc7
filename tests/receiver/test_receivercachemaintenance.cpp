// The receiver model with its real cache maintenance: the driver answers from the model's
// history, ledger and device outbox, the model's start-up sets a pass going, and the cache
// settings screen works on what the model publishes.
#include "cache/cachemaintenancedriver.h"
#include "cache/ui/cachesettingspresenter.h"
#include "core/clipboardwriter.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"
#include "core/typeidentifiers.h"
#include "platform/preferences.h"
#include "receiver/cachemaintenanceports.h"
#include "receiver/receiverledger.h"
#include "receiver/receivermodel.h"
#include "receiver/screens/historyselection.h"
#include "support/fakepasteboard.h"
#include "support/receivermodeltestaccess.h"
#include "support/testhelpers.h"
#include "transport/deviceinboxmessage.h"
#include "transport/deviceinboxoutbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;
using namespace std::chrono_literals;

namespace {

// Texts in the source language, so the status sentences can be compared.
class ChineseTexts {
public:
    ChineseTexts() { L10n::setPreferredLanguagesOverride(QStringList{"zh-CN"}); }
    ~ChineseTexts() { L10n::setPreferredLanguagesOverride(std::nullopt); }
};

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A model over a temporary folder that runs with networking (so maintenance is on) but has no
// pairing, its maintenance reached through the real port. The clock runs three days ahead of
// the files' times, so what the model finds at start-up is old enough to expire.
class CacheDesk {
public:
    CacheDesk()
        : dir(makeTempDir()), storage(dir->filePath(QStringLiteral("Storage"))),
          temporary(dir->filePath(QStringLiteral("Temporary"))),
          preferences(dir->filePath(QStringLiteral("settings.conf"))),
          clock(QDateTime::currentDateTimeUtc().addDays(3))
    {}

    std::unique_ptr<ReceiverModel> makeModel(std::optional<PairingConfiguration> pairing = {})
    {
        ReceiverModel::Parameters parameters;
        parameters.configuration = std::move(pairing);
        parameters.storageDirectory = storage;
        parameters.pasteboard = &pasteboard;
        parameters.allowsNetworking = true;
        parameters.preferences = &preferences;
        parameters.cacheTemporaryDirectory = temporary;
        ReceiverModel::Collaborators collaborators;
        collaborators.cacheMaintenance = port;
        collaborators.clock = [this] { return clock; };
        collaborators.timing.maintenanceDelay = 10ms;
        auto model =
            std::make_unique<ReceiverModel>(std::move(parameters), std::move(collaborators));
        spinUntil([&model] { return !model->loading(); });
        return model;
    }

    static ClipboardPayload textPayload(const QString &text, const QDateTime &createdAt)
    {
        ClipboardPayload payload;
        payload.id = QUuid::createUuid();
        payload.createdAt = createdAt;
        payload.sourceDevice = QStringLiteral("Phone");
        payload.items = {ClipboardItem{ClipboardKind::Text, QStringLiteral("text"),
                                       uti::utf8PlainText, text.toUtf8()}};
        return payload;
    }

    // A history clip stored the way receiving stores one, with the row it gets.
    ReceivedClip storeClip(const ClipboardPayload &payload)
    {
        return ClipboardWriter::write(payload, pasteboard, storage, false);
    }

    QString ledgerPath() const { return QDir(storage).filePath("receiver-ledger.json"); }

    std::unique_ptr<QTemporaryDir> dir;
    QString storage;
    QString temporary;
    FakePasteboard pasteboard;
    Preferences preferences;
    QDateTime clock;
    std::shared_ptr<ReceiverCacheMaintenance> port = std::make_shared<ReceiverCacheMaintenance>();
};

const QRegularExpression cleanedSentence(QStringLiteral("^已清理 .+，仅影响这台电脑$"));

} // namespace

TEST(ReceiverCacheMaintenance, StartUpRunsAPassThatRemovesAnOldLeftoverAndTheScreenReadsIt)
{
    ChineseTexts chinese;
    CacheDesk desk;
    // An export copy left in our temporary folder by an earlier run.
    const QString leftover =
        desk.temporary + "/WrenmantleExports/" + json::uuidText(QUuid::createUuid());
    writeFile(leftover + "/report.txt", QByteArray(64 * 1024, 'x'));

    auto model = desk.makeModel();
    // The driver exists from start-up on; nothing has run yet.
    CacheMaintenanceDriver *driver = ReceiverCacheMaintenance::driverOf(*model);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver, desk.port->driver());
    EXPECT_EQ(model->cacheStatus(), "尚未检查缓存");
    EXPECT_TRUE(QFileInfo::exists(leftover));

    // The pass runs on its own, through that driver, and the model publishes its outcome.
    ASSERT_TRUE(spinUntil([&] { return !QFileInfo::exists(leftover); }));
    ASSERT_TRUE(spinUntil([&] { return !model->cacheMaintenanceBusy(); }));
    EXPECT_TRUE(cleanedSentence.match(model->cacheStatus()).hasMatch())
        << model->cacheStatus().toStdString();
    EXPECT_EQ(model->cacheStatus(), driver->cacheStatus());
    EXPECT_FALSE(model->cacheError().has_value());
    ASSERT_TRUE(model->cachePlan().has_value());
    EXPECT_EQ(model->cachePlan()->totalBytes, 0);
    EXPECT_TRUE(QFileInfo::exists(desk.temporary + "/WrenmantleExports"));

    // The settings screen shows the same run, and its own actions land in the model.
    CacheSettingsPresenter screen(*driver);
    EXPECT_EQ(screen.statusText(), model->cacheStatus());
    screen.checkNow();
    ASSERT_TRUE(spinUntil([&] { return model->cacheStatus() == "暂无可回收缓存"; }));
    EXPECT_EQ(screen.statusText(), "暂无可回收缓存");
    screen.setRetention(CacheRetention::sevenDays);
    EXPECT_EQ(model->cachePolicy().retention, CacheRetention::sevenDays);
    EXPECT_EQ(CachePolicy::load(desk.preferences).retention, CacheRetention::sevenDays);
}

TEST(ReceiverCacheMaintenance, AnExpiredHistoryClipLeavesHistoryLedgerAndDiskWhileKeptOnesStay)
{
    ChineseTexts chinese;
    CacheDesk desk;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const ReceivedClip newest = desk.storeClip(CacheDesk::textPayload("selected at start-up", now));
    const ReceivedClip favourite =
        desk.storeClip(CacheDesk::textPayload("a favourite", now.addSecs(-60)));
    const ReceivedClip plain =
        desk.storeClip(CacheDesk::textPayload("nobody's", now.addSecs(-120)));
    const ReceivedClip pendingClip =
        desk.storeClip(CacheDesk::textPayload("waits for import", now.addSecs(-180)));
    // A clip recorded here that still waits in the device outbox for the phone.
    const PairingConfiguration pairing = PairingConfiguration::makeNew("Desk", std::nullopt);
    const ClipboardPayload queuedPayload = CacheDesk::textPayload("queued", now.addSecs(-240));
    const ReceivedClip queued = desk.storeClip(queuedPayload);
    DeviceInboxOutbox(pairing, desk.storage).enqueue(DeviceInboxMessage(queuedPayload));

    // Every lease ended long before the model's clock.
    ReceiverLedger ledger;
    ledger.clips = {newest, favourite, plain, pendingClip, queued};
    ledger.savedIDs = {favourite.id};
    ledger.cacheLeases = QHash<QUuid, QDateTime>{{newest.id, now},
                                                 {favourite.id, now},
                                                 {plain.id, now},
                                                 {pendingClip.id, now},
                                                 {queued.id, now}};
    writeFile(desk.ledgerPath(), ledger.toJsonBytes());
    const auto folderOf = [&](const ReceivedClip &clip) {
        return QFileInfo(clip.payloadURL.toLocalFile()).path();
    };

    auto model = desk.makeModel(pairing);
    HistorySelection selection(*model);
    EXPECT_EQ(selection.selectedID(), newest.id);
    EXPECT_EQ(model->clipOnScreen(), newest.id);
    // A file waiting for a manual import inside a clip's folder keeps that folder.
    const QString pendingPath = folderOf(pendingClip) + "/payload.json";
    ReceiverModelTestAccess(*model).setPendingClipboardFiles(
        {ClipboardFileCandidate{QUrl::fromLocalFile(pendingPath), "payload.json", 1, false}});
    ASSERT_TRUE(spinUntil([&] { return !QFileInfo::exists(folderOf(plain)); }));
    ASSERT_TRUE(spinUntil([&] { return !model->cacheMaintenanceBusy(); }));

    QStringList shown;
    for (const ReceivedClip &clip : model->clips())
        shown.append(clip.title);
    EXPECT_EQ(shown, (QStringList{newest.title, favourite.title, pendingClip.title, queued.title}));
    EXPECT_EQ(selection.selectedID(), newest.id);
    for (const ReceivedClip &kept : {newest, favourite, pendingClip, queued})
        EXPECT_TRUE(QFileInfo::exists(folderOf(kept))) << kept.title.toStdString();
    EXPECT_TRUE(cleanedSentence.match(model->cacheStatus()).hasMatch())
        << model->cacheStatus().toStdString();

    // The ledger on disk and in memory no longer lists the clip and remembers it as evicted, so
    // a history sync does not bring it back.
    QFile file(desk.ledgerPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(stored.value("cacheEvictedIDs").toArray().toVariantList(),
              QVariantList{json::uuidText(plain.id)});
    EXPECT_EQ(stored.value("clips").toArray().size(), 4);
    ASSERT_TRUE(model->ledger().cacheEvictedIDs.has_value());
    EXPECT_EQ(*model->ledger().cacheEvictedIDs, QSet<QUuid>{plain.id});
    EXPECT_EQ(model->ledger().clips.size(), 4);
}

// A lease renewal that cannot be written pauses the cleanup, and the cache settings screen says
// so: the model reports it in the cache state the screen reads.
TEST(ReceiverCacheMaintenance, AFailedLeaseWriteShowsOnTheSettingsScreen)
{
    ChineseTexts chinese;
    CacheDesk desk;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const ReceivedClip clip = desk.storeClip(CacheDesk::textPayload("leased", now));
    ReceiverLedger ledger;
    ledger.clips = {clip};
    ledger.cacheLeases = QHash<QUuid, QDateTime>{{clip.id, now}};
    writeFile(desk.ledgerPath(), ledger.toJsonBytes());

    auto model = desk.makeModel();
    CacheMaintenanceDriver *driver = ReceiverCacheMaintenance::driverOf(*model);
    ASSERT_NE(driver, nullptr);
    CacheSettingsPresenter screen(*driver);
    // The start-up pass keeps the selected clip and reports.
    ASSERT_TRUE(spinUntil([&] {
        return model->cacheStatus() == "暂无可回收缓存" && !model->cacheMaintenanceBusy() &&
               !model->maintenancePassPending();
    }));

    // The storage folder becomes a file: the next renewal cannot be written.
    QDir(desk.storage).removeRecursively();
    QFile blocker(desk.storage);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    desk.clock = desk.clock.addSecs(60); // a renewal that changes the ledger
    model->setClipOnScreen(std::nullopt);
    model->setClipOnScreen(clip.id);
    const QString paused = "无法保存文件使用状态，自动清理已暂停。";
    ASSERT_TRUE(spinUntil([&] { return screen.statusText() == paused; }));
    EXPECT_EQ(model->cacheError(), paused);
}
