/*
 * Tests the receiver model's view state over a fixture of three clips (text, link, image) with
 * only the link saved as a favourite, under a zh-CN language override. Filtering by section,
 * category and search is checked through visibleClips, and a HistorySelection built on the model
 * is checked as the filter moves under it. Other tests check that cacheRevision and each change
 * signal move only on real changes, and that rewriting an equal pairing starts nothing. They also
 * cover the status line's precedence, lease renewal in the ledger when a clip is selected, and the
 * debouncing of cache maintenance passes. State is written through the TestAccess helpers.
 */
#include "core/localizedtext.h"
#include "receiver/receivermodel.h"
#include "receiver/screens/historyselection.h"
#include "receivertesthelpers.h"
#include "support/historyselectiontestaccess.h"
#include "support/receivermodeltestaccess.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;

namespace {

// Each call gets a fresh id, so every row is its own clip even when titles match; the payload URL
// names a file that does not exist.
ReceivedClip row(ClipboardKind kind, const QString &title, const QString &subtitle)
{
    ReceivedClip clip;
    clip.id = QUuid::createUuid();
    clip.createdAt = referenceTime;
    clip.kind = kind;
    clip.title = title;
    clip.subtitle = subtitle;
    clip.payloadURL = QUrl::fromLocalFile(QStringLiteral("/nonexistent/payload.json"));
    return clip;
}

// Each test gets a fresh model, a selection over it and the three clips, through the shared
// ReceiverFixture helpers.
class ReceiverState : public ::testing::Test, public ReceiverFixture {
protected:
    void SetUp() override
    {
        // The section and category strings in these tests are the zh-CN titles, so the override
        // must be set; TearDown clears it so later tests run without it.
        L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-CN")});
        model = makeModel(std::nullopt);
        // The selection holds the model by reference, which is why TearDown resets it before the
        // model goes.
        selection = std::make_unique<HistorySelection>(*model);
        text = row(ClipboardKind::Text, QStringLiteral("Meeting notes"), QStringLiteral("3 lines"));
        link = row(ClipboardKind::Link, QStringLiteral("example.org"), QStringLiteral("https://"));
        image = row(ClipboardKind::Image, QStringLiteral("photo.png"), QStringLiteral("PNG"));
        // The order text, link, image is the order visibleIDs is compared against, since the
        // comparison is of ordered lists.
        ReceiverModelTestAccess(*model).setClips({text, link, image});
        // Only the link is a favourite, so the 收藏 section shows just {link.id} unless a test
        // changes this.
        ReceiverModelTestAccess(*model).setSavedIDs({link.id});
    }
    void TearDown() override
    {
        selection.reset();
        L10n::setPreferredLanguagesOverride(std::nullopt);
    }

    // Returns ids in the model's visible order, so each expectation pins ordering as well as
    // membership.
    QList<QUuid> visibleIDs() const
    {
        QList<QUuid> ids;
        for (const ReceivedClip &clip : model->visibleClips())
            ids.append(clip.id);
        return ids;
    }

    std::unique_ptr<ReceiverModel> model;
    std::unique_ptr<HistorySelection> selection;
    ReceivedClip text, link, image;
};

} // namespace

TEST_F(ReceiverState, HistoryFilterBySectionKindAndSearch)
{
    struct Case {
        const char *name;
        QString section;
        QString category;
        QString search;
        QList<QUuid> expected;
    };
    // "notes 3" finds the text clip although neither "Meeting notes" nor "3 lines" holds it alone,
    // so the query reaches across title and subtitle. The untranslated "Link" matches no category.
    // 收藏 with 图片 is empty because the one favourite is a link.
    const Case cases[] = {
        {"everything", "剪贴板", "全部", "", {text.id, link.id, image.id}},
        {"favourites", "收藏", "全部", "", {link.id}},
        {"links by their source title", "剪贴板", "链接", "", {link.id}},
        {"a translated title shows nothing", "剪贴板", "Link", "", {}},
        {"search ignores case", "剪贴板", "全部", "MEETING", {text.id}},
        {"search spans title and subtitle", "剪贴板", "全部", "notes 3", {text.id}},
        {"a single space matches all", "剪贴板", "全部", " ", {text.id, link.id, image.id}},
        {"favourites and another kind", "收藏", "图片", "", {}},
        {"any other section shows the history", "设置", "全部", "", {text.id, link.id, image.id}},
    };
    // Every case sets all three filters, so no value carries over from the case before.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model->setSection(c.section);
        model->setCategory(c.category);
        model->setSearch(c.search);
        EXPECT_EQ(visibleIDs(), c.expected);
    }
}

TEST_F(ReceiverState, SelectedClipFallsBackToTheFirstVisible)
{
    selection->setSelectedID(image.id);
    EXPECT_EQ(selection->selectedClip()->id, image.id);
    // 文字 hides the image, so the selection falls back to the first visible clip, the text one.
    model->setCategory(QStringLiteral("文字"));
    EXPECT_EQ(selection->selectedClip()->id, text.id);
    ReceiverModelTestAccess(*model).setSavedIDs({});
    // With no favourites left, the 收藏 section shows nothing and there is no clip to fall back to.
    model->setSection(QStringLiteral("收藏"));
    EXPECT_FALSE(selection->selectedClip().has_value());
}

TEST_F(ReceiverState, SelectionModeFollowsSectionAndFilter)
{
    // Two of three visible clips are picked, so the count is 2 but not all are selected.
    HistorySelectionTestAccess(*selection).setIsSelectingHistory(true);
    HistorySelectionTestAccess(*selection).setHistorySelection({text.id, link.id});
    EXPECT_EQ(selection->selectedHistoryCount(), 2);
    EXPECT_FALSE(selection->allVisibleClipsSelected());

    model->setCategory(QStringLiteral("链接")); // prunes to what is visible
    EXPECT_EQ(selection->historySelection(), QSet<QUuid>{link.id});
    EXPECT_TRUE(selection->allVisibleClipsSelected());

    // The spy is made after the pruning above, so it counts only the exit caused by the section
    // write.
    QSignalSpy spy(selection.get(), &HistorySelection::isSelectingHistoryChanged);
    model->setSection(model->section()); // the same section again still leaves the mode
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(selection->isSelectingHistory());
    EXPECT_TRUE(selection->historySelection().isEmpty());
}

TEST_F(ReceiverState, CacheRevisionRisesOnlyForRealChanges)
{
    struct Case {
        const char *name;
        std::function<void()> write;
        qint64 rise;
    };
    // The cases share one model and run in order, so a rise depends on the case before. "pending
    // files cleared" rises because the previous case added a file. "the same selection" stays flat
    // because link was just selected.
    const Case cases[] = {
        {"same favourites", [&] { ReceiverModelTestAccess(*model).setSavedIDs(model->savedIDs()); },
         0},
        {"other favourites", [&] { ReceiverModelTestAccess(*model).setSavedIDs({text.id}); }, 1},
        {"still no pending files",
         [&] { ReceiverModelTestAccess(*model).setPendingClipboardFiles({}); }, 0},
        {"pending files",
         [&] {
             ReceiverModelTestAccess(*model).setPendingClipboardFiles(
                 {{QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt")), QStringLiteral("a.txt"), 1,
                   false}});
         },
         1},
        {"pending files cleared",
         [&] { ReceiverModelTestAccess(*model).setPendingClipboardFiles({}); }, 1},
        {"same copied clip",
         [&] { ReceiverModelTestAccess(*model).setCopiedID(model->copiedID()); }, 0},
        {"another copied clip", [&] { ReceiverModelTestAccess(*model).setCopiedID(image.id); }, 1},
        // The ledger of this fixture lists no clips, so no lease is renewed or written.
        {"another selection", [&] { selection->setSelectedID(link.id); }, 1},
        {"the same selection", [&] { selection->setSelectedID(link.id); }, 0},
        {"no selection", [&] { selection->setSelectedID(std::nullopt); }, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 before = model->cacheRevision();
        c.write();
        // Only the difference is checked, so the starting revision does not matter.
        EXPECT_EQ(model->cacheRevision() - before, c.rise);
    }
}

// Each setter announces a new value once, and an equal write not at all.
TEST_F(ReceiverState, AnEqualWriteIsNotAnnounced)
{
    using Signal = void (ReceiverModel::*)();
    struct Case {
        const char *name;
        Signal changed;
        std::function<void()> write;
    };
    ReceiverModel &m = *model;
    // The category is written as the image kind's title key, not as a literal string.
    const QString photos = clipboardKindTitleKey(ClipboardKind::Image);
    // Each write hands over a fresh copy: the pairing is compared by value.
    const QByteArray pairing =
        PairingConfiguration::makeNew("Desk", QUrl("https://relay.example")).toJsonBytes();
    const Case cases[] = {
        {"pairing", &ReceiverModel::configurationChanged,
         [&] {
             ReceiverModelTestAccess(m).setConfiguration(
                 PairingConfiguration::fromJsonBytes(pairing));
         }},
        {"paused", &ReceiverModel::pausedChanged,
         [&] { ReceiverModelTestAccess(m).setPaused(true); }},
        {"local ready", &ReceiverModel::localReadyChanged,
         [&] { ReceiverModelTestAccess(m).setLocalReady(true); }},
        {"relay ready", &ReceiverModel::cloudReadyChanged,
         [&] { ReceiverModelTestAccess(m).setCloudReady(true); }},
        {"pairing busy", &ReceiverModel::pairingBusyChanged,
         [&] { ReceiverModelTestAccess(m).setPairingBusy(true); }},
        {"error", &ReceiverModel::errorChanged, [&] { m.setError(QStringLiteral("失败")); }},
        {"favourites", &ReceiverModel::savedIDsChanged,
         [&] { ReceiverModelTestAccess(m).setSavedIDs({text.id}); }},
        {"copied clip", &ReceiverModel::copiedIDChanged,
         [&] { ReceiverModelTestAccess(m).setCopiedID(text.id); }},
        {"search", &ReceiverModel::searchChanged, [&] { m.setSearch(QStringLiteral("photo")); }},
        {"category", &ReceiverModel::categoryChanged, [&] { m.setCategory(photos); }},
        {"section", &ReceiverModel::sectionChanged, [&] { m.setSection(QStringLiteral("收藏")); }},
        {"relay address", &ReceiverModel::relayURLTextChanged,
         [&] { m.setRelayURLText(QStringLiteral("https://relay.example")); }},
        {"setup token", &ReceiverModel::setupTokenChanged,
         [&] { m.setSetupToken(QStringLiteral("token")); }},
        {"recording", &ReceiverModel::clipboardRecordingEnabledChanged,
         [&, on = !m.clipboardRecordingEnabled()] {
             // `on` is captured once as the negation of the starting value, so the first write
             // flips it and the second repeats it.
             ReceiverModelTestAccess(m).setClipboardRecordingEnabled(on);
         }},
        {"send error", &ReceiverModel::sendErrorChanged,
         [&] { m.setSendError(QStringLiteral("发送失败")); }},
        {"device send sheet", &ReceiverModel::showDeviceSendChanged,
         [&] { m.setShowDeviceSend(true); }},
    };
    // Each write runs twice on a fresh spy; the count must stay at 1, so the second equal write
    // makes no signal. Each value differs from the fixture's starting state.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy spy(model.get(), c.changed);
        c.write();
        EXPECT_EQ(spy.count(), 1);
        c.write();
        EXPECT_EQ(spy.count(), 1);
    }
}

// Rewriting the pairing in force is no new pairing: nothing hears of it, so no screen refreshes
// and no listener, inbox sender or Secret Service item is touched.
TEST_F(ReceiverState, AnEqualPairingWriteStartsNothing)
{
    const PairingConfiguration pairing = PairingConfiguration::makeNew("Desk", {});
    auto networked = makeModel(pairing, true);
    // The counts taken here are the baseline that the equal write must leave exactly as they are.
    ASSERT_EQ(localReceivers->started.size(), 1);
    const qsizetype senders = inboxSenders->directories.size();
    const int saves = secrets.saveCount;
    const qint64 revision = networked->cacheRevision();
    QSignalSpy announced(networked.get(), &ReceiverModel::configurationChanged);

    // A JSON round trip gives a separate object equal by value to the pairing in force.
    ReceiverModelTestAccess(*networked)
        .setConfiguration(PairingConfiguration::fromJsonBytes(pairing.toJsonBytes()));

    EXPECT_EQ(announced.count(), 0);
    EXPECT_EQ(localReceivers->started.size(), 1);
    EXPECT_FALSE(*localReceivers->started.first().stopped);
    EXPECT_EQ(inboxSenders->directories.size(), senders);
    EXPECT_EQ(secrets.saveCount, saves);
    EXPECT_EQ(networked->cacheRevision(), revision);
}

TEST_F(ReceiverState, StatusLineInItsOrder)
{
    struct Case {
        const char *name;
        bool paused, localReady, cloudReady, paired, recording;
        const char *expected;
    };
    // Paused wins even when everything is ready. Either the local receiver or the relay being
    // ready gives the waiting line. A pairing with nothing ready gives the connecting line.
    // Without a pairing, the line depends on recording.
    const Case cases[] = {
        {"paused wins over ready", true, true, true, true, false, "设备连接已暂停"},
        {"local receiver ready", false, true, false, true, false, "等待新的分享"},
        {"relay ready", false, false, true, true, false, "等待新的分享"},
        {"paired, nothing ready yet", false, false, false, true, false, "正在连接…"},
        {"unpaired, recording", false, false, false, false, true, "记录这台电脑的复制内容"},
        {"unpaired", false, false, false, false, false, "连接你的 iPhone"},
    };
    // All five inputs are written in every case, so the outcome depends only on that row.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReceiverModelTestAccess(*model).setPaused(c.paused);
        ReceiverModelTestAccess(*model).setLocalReady(c.localReady);
        ReceiverModelTestAccess(*model).setCloudReady(c.cloudReady);
        ReceiverModelTestAccess(*model).setConfiguration(
            c.paired
                ? std::optional<PairingConfiguration>(PairingConfiguration::makeNew("Desk", {}))
                : std::nullopt);
        ReceiverModelTestAccess(*model).setClipboardRecordingEnabled(c.recording);
        EXPECT_EQ(model->statusText().resolved(), QString::fromUtf8(c.expected));
    }
}

TEST_F(ReceiverState, LeaseRenewalWritesTheLedgerAndReportsAFailedWrite)
{
    auto isolated = makeModel(PairingConfiguration::makeNew("Desk", {}));
    HistorySelection shown(*isolated);
    const QUuid id = QUuid::createUuid();
    // A sealed text payload with this id is accepted, so the ledger now lists the clip a lease can
    // be renewed for.
    isolated->acceptIncoming(
        CryptoEnvelope::seal(textPayload(id, referenceTime), *isolated->configuration()),
        *isolated->configuration(), std::nullopt);
    clock = referenceTime.addSecs(3600);
    // Clearing first makes the reselect a real change, since selecting the same id again is
    // ignored.
    shown.setSelectedID(std::nullopt);
    shown.setSelectedID(id);
    isolated->drainLedgerWrites(); // the renewal is written off the GUI thread
    // The lease runs one day past the renewal time: reference + 3,600 s renewed gives reference +
    // 90,000 s.
    EXPECT_EQ(ReceiverLedger::fromJsonBytes(readFile(ledgerPath())).cacheLeases->value(id),
              clock.addSecs(86'400));

    // The storage folder becomes a file: the write fails, the selection still changes.
    QDir(storage).removeRecursively();
    // A plain file now sits at the storage path, so the ledger write fails.
    QFile blocker(storage);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    clock = clock.addSecs(60); // a renewal that changes the ledger
    shown.setSelectedID(std::nullopt);
    shown.setSelectedID(id);
    EXPECT_EQ(shown.selectedID(), id);
    // The failure is reported only after the write has run, hence the wait.
    ASSERT_TRUE(spinUntil([&] { return isolated->cacheError().has_value(); }));
    EXPECT_TRUE(isolated->cacheProtectionBlocked());
    EXPECT_EQ(isolated->cacheError(), QStringLiteral("无法保存文件使用状态，自动清理已暂停。"));
}

TEST_F(ReceiverState, MaintenanceRequestsAreDebouncedIntoOnePass)
{
    // A short delay keeps the waits below brief; all requests inside it join one pass.
    timing.maintenanceDelay = std::chrono::milliseconds(20);
    auto busySource = std::make_unique<FakeBusySource>();
    ReceiverModel::Collaborators parts = collaborators();
    // The busy source is passed in so its busy changes count among the requests for a pass.
    parts.busySources = {busySource.get()};
    ReceiverModel networked(parameters(std::nullopt, true), std::move(parts));
    // Start-up asks for a pass. (Whether the short delay has run out by the time the wait for
    // the start-up returns depends on the machine's load, so the pass itself is waited for.)
    ASSERT_TRUE(spinUntil([&] {
        return !networked.loading() && cacheMaintenance->passes == 1 &&
               !networked.maintenancePassPending();
    }));

    // Three requests before the delay runs out make one pass.
    busySource->setBusy(true);
    fileSender->setBusy(true);
    networked.saveLedger();
    ASSERT_TRUE(networked.maintenancePassPending());
    ASSERT_TRUE(spinUntil([&] { return cacheMaintenance->passes == 2; }));
    EXPECT_FALSE(networked.maintenancePassPending());
    // The predicate never holds, so this only waits out the timeout before the pass count is
    // checked.
    spinUntil([] { return false; }, 80); // the requests during the wait made no second pass
    EXPECT_EQ(cacheMaintenance->passes, 2);

    busySource->setBusy(false); // a later change asks again
    EXPECT_TRUE(spinUntil([&] { return cacheMaintenance->passes == 3; }));

    // An isolated model never schedules maintenance.
    auto isolated = makeModel(std::nullopt);
    // The explicit request is ignored, so nothing is pending afterwards.
    isolated->scheduleCacheMaintenance();
    EXPECT_FALSE(isolated->maintenancePassPending());
}

// The driver is the one scheduler: a policy change made on it, as the cache settings screen
// makes it, asks for a pass through the model's port, and the model reads the new policy.
TEST_F(ReceiverState, PolicyChangeOnTheDriverAsksThePortForAPass)
{
    timing.maintenanceDelay = std::chrono::milliseconds(20);
    auto model = makeModel(std::nullopt, true);
    ASSERT_TRUE(spinUntil(
        [&] { return cacheMaintenance->passes >= 1 && !model->maintenancePassPending(); }));
    // The count is read after start-up's pass has run, so only the pass asked for by the policy
    // change is counted.
    const int before = cacheMaintenance->passes;
    const CachePolicy chosen{CachePolicy::minimumCapacityBytes, false, CacheRetention::sevenDays};
    // The policy is set on the driver, not on the model; the model's reads and the pending pass
    // follow from it.
    model->cacheMaintenance().setCachePolicy(chosen);
    EXPECT_EQ(model->cachePolicy(), chosen);
    EXPECT_TRUE(model->maintenancePassPending());
    EXPECT_TRUE(spinUntil([&] { return cacheMaintenance->passes == before + 1; }));
}
