// The device send sheet: its presenter over fake models (layout without a pairing, the files
// block, the queue's progress block, the enabling of every button, the guest panel starting the
// send) and the sheet as widgets, with offscreen renders, light and dark, under
// <build>/test-output/devicesend/.
#include "app/devicesend/devicesendpresenter.h"
#include "app/devicesend/devicesendview.h"
#include "core/localizedtext.h"
#include "fakedevicesendsources.h"
#include "platform/preferences.h"
#include "sharing/screens/guestwelcomepresenter.h"
#include "sharing/ui/guestwelcomeview.h"
#include "sharingaccountportfakes.h"
#include "support/renderpng.h"
#include "support/tabstops.h"
#include "ui/viewenvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace wm {
namespace {

using Kind = DeviceSendPresenter::QueueProgress::Kind;
using Transfer = DeviceSendSources::Transfer;

// A fixed clock handed to every presenter, so the day words on job rows and the job ages below
// come out the same on any run date.
const QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(15, 30));

class DeviceSendSheet : public ::testing::Test {
protected:
    void SetUp() override
    {
        L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-Hans")});
        // A default identity with names, so the files block shows no guest panel unless a test
        // resets `names`.
        sharing.names = SharingIdentityPort::Names{"wren", "Wren"};
    }
    void TearDown() override { L10n::setPreferredLanguagesOverride(std::nullopt); }

    std::unique_ptr<DeviceSendPresenter> presenter()
    {
        // The presenter is built over the fixture's fakes and reads them on each query, so tests
        // may change fields after construction without rebuilding it.
        return std::make_unique<DeviceSendPresenter>(sources, sharing, [] { return now; });
    }

    test::FakeDeviceSendSources sources;
    test::FakeSharingIdentity sharing;
};

TEST_F(DeviceSendSheet, WithoutAPairingOnlyConnectingIsOffered)
{
    sources.paired = false;
    const auto sheet = presenter();
    EXPECT_FALSE(sheet->paired());
    QSignalSpy dismissed(sheet.get(), &DeviceSendPresenter::dismissRequested);
    sheet->connectDevice();
    // Connecting only asks the sources to open the devices section and then requests the sheet's
    // dismissal; nothing else is called.
    EXPECT_EQ(sources.calls, QStringList{QStringLiteral("section:设备")});
    EXPECT_EQ(dismissed.size(), 1);
}

TEST_F(DeviceSendSheet, TheOutboxBlockCountsFromOneAndShowsThePauseAndTheError)
{
    const auto sheet = presenter();
    DeviceSendPresenter::Outbox outbox = sheet->outbox();
    EXPECT_EQ(outbox.status, "准备发送到已配对设备");
    EXPECT_EQ(outbox.pendingLine, std::nullopt);
    EXPECT_FALSE(outbox.pausedLine);
    EXPECT_EQ(outbox.error, std::nullopt);

    // The presenter is not rebuilt: the same instance reads the changed fields, which shows the
    // outbox block is computed on each call.
    sources.pendingCount = 1;
    sources.isPaused = true;
    sources.outboxError = QStringLiteral("设备未响应");
    outbox = sheet->outbox();
    EXPECT_EQ(outbox.pendingLine, "1 项等待发送");
    EXPECT_TRUE(outbox.pausedLine);
    EXPECT_EQ(outbox.error, "设备未响应");
    // Nothing waiting and idle: no files, no queue line, no jobs.
    EXPECT_FALSE(sheet->files().has_value());
    EXPECT_EQ(sheet->queueProgress().kind, Kind::none);
    EXPECT_TRUE(sheet->jobs().isEmpty());
    EXPECT_TRUE(sheet->jobsLine().isEmpty());
}

TEST_F(DeviceSendSheet, SevenFilesAreAllCountedAndTheFirstFiveListed)
{
    // Seven files with the second marked a folder: the header counts all seven, while the rows
    // stop at five, and the folder shows as the second row's symbol.
    sources.files = test::FakeDeviceSendSources::named(7, {2});
    const auto sheet = presenter();
    const std::optional<DeviceSendPresenter::Files> files = sheet->files();
    ASSERT_TRUE(files);
    EXPECT_EQ(files->header, "7 个文件或文件夹");
    ASSERT_EQ(files->rows.size(), 5);
    EXPECT_EQ(files->rows[0].name, "file-1");
    EXPECT_EQ(files->rows[0].symbol, "doc");
    EXPECT_EQ(files->rows[1].symbol, "folder");
    EXPECT_EQ(files->rows[4].name, "file-5");
    EXPECT_FALSE(files->guestPanel);
}

TEST_F(DeviceSendSheet, TheQueueBlockFollowsTheBusiestWork)
{
    // Each case sets the queue's busy flag, both transfers and the queue status, then checks the
    // kind, title and value of the single progress line.
    struct Case {
        const char *what;
        bool queueBusy;
        Transfer vault;
        Transfer links;
        QString status;
        Kind kind;
        QString title;
        double value;
    };
    const Transfer idle;
    // Both busy transfers carry a distinct title and fraction, so each case shows which one the
    // progress line was taken from.
    const Transfer saving{true, QStringLiteral("正在保存"), 0.25};
    const Transfer uploading{true, QStringLiteral("正在上传"), 0.5};
    // Read together: while the queue is busy a busy vault transfer wins over a busy link transfer,
    // and with neither busy the queue status shows as an indeterminate line; while idle, transfers
    // are ignored and only a non-empty status shows.
    const QList<Case> cases = {
        {"vault busy", true, saving, uploading, "准备文件", Kind::bar, "正在保存", 0.25},
        {"link busy", true, idle, uploading, "准备文件", Kind::bar, "正在上传", 0.5},
        {"neither", true, idle, idle, "准备文件", Kind::indeterminate, "准备文件", 0},
        {"idle with status", false, saving, idle, "文件已上传", Kind::status, "文件已上传", 0},
        {"idle without status", false, idle, uploading, "", Kind::none, "", 0},
    };
    const auto sheet = presenter();
    for (const Case &c : cases) {
        sources.queueIsBusy = c.queueBusy;
        sources.vaultTransfer = c.vault;
        sources.linkTransfer = c.links;
        sources.queueText = c.status;
        const DeviceSendPresenter::QueueProgress progress = sheet->queueProgress();
        EXPECT_EQ(progress.kind, c.kind) << c.what;
        EXPECT_EQ(progress.title, c.title) << c.what;
        EXPECT_DOUBLE_EQ(progress.value, c.value) << c.what;
        // The divider under the progress line appears exactly when the queue is busy, in every
        // case.
        EXPECT_EQ(progress.divider(), c.queueBusy) << c.what;
    }
}

TEST_F(DeviceSendSheet, ButtonsAreEnabledExactlyAsTheirModelsAllow)
{
    sources.files = test::FakeDeviceSendSources::named(1);
    // One file and one kept job, so the send, cancel and retry controls all exist in every case
    // below.
    sources.jobList = {{QUuid::createUuid(), now.addSecs(-60)}};
    struct Case {
        const char *what;
        bool queueBusy, vaultBusy, linksBusy, sharingBusy, paused;
        bool send, cancel, retry;
    };
    // The table shows send needs everything idle but is allowed while paused, cancel is blocked
    // only by a busy queue, and retry is blocked by a busy queue or a pause.
    const QList<Case> cases = {
        {"all idle", false, false, false, false, false, true, true, true},
        {"queue busy", true, false, false, false, false, false, false, false},
        {"vault busy elsewhere", false, true, false, false, false, false, true, true},
        {"link busy elsewhere", false, false, true, false, false, false, true, true},
        {"sharing busy", false, false, false, true, false, false, true, true},
        {"paused", false, false, false, false, true, true, true, false},
    };
    const auto sheet = presenter();
    for (const Case &c : cases) {
        sources.queueIsBusy = c.queueBusy;
        sources.vaultTransfer.busy = c.vaultBusy;
        sources.linkTransfer.busy = c.linksBusy;
        // The sharing model is the fake identity port, so its busy flag is a separate input from
        // the three transfers.
        sharing.busy = c.sharingBusy;
        sources.isPaused = c.paused;
        // Cleared per case so each case's expectations see only the calls its own presses made.
        sources.calls.clear();
        EXPECT_EQ(sheet->files()->sendEnabled, c.send) << c.what;
        EXPECT_EQ(sheet->jobs().first().cancelEnabled, c.cancel) << c.what;
        EXPECT_EQ(sheet->retryEnabled(), c.retry) << c.what;
        EXPECT_EQ(sheet->showsResumeConnection(), c.paused) << c.what;
        // A press on a disabled control does nothing.
        sheet->sendFiles();
        // The first job's id is read back from the presenter's rows, so the press targets a real
        // row.
        sheet->cancelJob(sheet->jobs().first().id);
        sheet->retry();
        EXPECT_EQ(sources.calls.contains("sendClipboardFiles"), c.send) << c.what;
        EXPECT_EQ(sources.calls.filter("remove:").size(), c.cancel ? 1 : 0) << c.what;
        EXPECT_EQ(sources.calls.contains("resumeDeviceSending"), c.retry) << c.what;
        // Releases a send started by this case so its coroutine finishes before the next case;
        // when nothing was sent the signal has no listener.
        sources.finishSending();
    }
    sources.isPaused = true;
    sources.calls.clear();
    // Resuming while paused goes through togglePaused, which also flips the fake's flag and
    // announces, so the resume control hides afterwards.
    sheet->resumeConnection();
    EXPECT_EQ(sources.calls, QStringList{"togglePaused"});
    EXPECT_FALSE(sheet->showsResumeConnection());
}

TEST_F(DeviceSendSheet, JobRowsNameTheirDayAndCountTheJobs)
{
    const QUuid first = QUuid::createUuid();
    // The first job falls on the same date as the fixed clock and the second on the day before, so
    // their titles get the two different day words.
    sources.jobList = {{first, QDateTime(QDate(2026, 3, 1), QTime(9, 5))},
                       {QUuid::createUuid(), QDateTime(QDate(2026, 2, 28), QTime(22, 0))}};
    const auto sheet = presenter();
    // The line counts every kept job, here two, with a localized sentence.
    EXPECT_EQ(sheet->jobsLine(), "2 项文件任务已保留，可稍后继续。");
    const QList<DeviceSendPresenter::JobRow> rows = sheet->jobs();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].id, first);
    EXPECT_TRUE(rows[0].title.startsWith("文件任务 · 今天")) << rows[0].title.toStdString();
    EXPECT_TRUE(rows[1].title.startsWith("文件任务 · 昨天")) << rows[1].title.toStdString();
    // Cancelling passes the job id to the sources as "remove:" plus the id without braces.
    sheet->cancelJob(first);
    EXPECT_EQ(sources.calls, QStringList{"remove:" + first.toString(QUuid::WithoutBraces)});
}

TEST_F(DeviceSendSheet, TheGuestPanelMakesAnIdentityThenSendsAndRunsOneDeliveryPass)
{
    // No names means no identity, so the files block carries the guest panel instead of sending
    // directly.
    sharing.names.reset();
    sources.files = test::FakeDeviceSendSources::named(2);
    const auto sheet = presenter();
    ASSERT_TRUE(sheet->files()->guestPanel);
    QSignalSpy dismissed(sheet.get(), &DeviceSendPresenter::dismissRequested);

    // Starting the welcome flow asks the identity port to prepare an identity and holds the sheet
    // open until it settles.
    sheet->welcome().start();
    EXPECT_EQ(sharing.calls, QStringList{"prepareIdentity"});
    EXPECT_TRUE(sheet->creatingGuest());
    EXPECT_FALSE(sheet->canDismiss());
    // Done is ignored while the guest is being made, so no dismissal is requested yet.
    sheet->done();
    EXPECT_EQ(dismissed.size(), 0);

    // The identity exists: the files go to the queue, then one delivery pass.
    sharing.names = SharingIdentityPort::Names{"guest", "Guest"};
    // Names are set before finish() so the presenter sees a finished identity and moves on to
    // sending.
    sharing.finish();
    // Sending starts asynchronously after the identity completes, hence the wait for the first
    // recorded call.
    test::spinUntil([&] { return !sources.calls.isEmpty(); }, 10000);
    EXPECT_FALSE(sheet->creatingGuest());
    EXPECT_FALSE(sheet->files()->guestPanel);
    EXPECT_EQ(sources.calls, QStringList{"sendClipboardFiles"});
    sources.finishSending();
    // The third entry shows the delivery pass is requested only after the send task has finished,
    // not when it starts.
    test::spinUntil([&] { return sources.calls.size() == 3; }, 10000);
    EXPECT_EQ(sources.calls,
              (QStringList{"sendClipboardFiles", "sendClipboardFiles:done", "resumeDeviceSending"}));
    // With no work pending, done now dismisses the sheet once.
    sheet->done();
    EXPECT_EQ(dismissed.size(), 1);
}

TEST_F(DeviceSendSheet, AFailedIdentitySendsNothingAndShowsTheFailure)
{
    sharing.names.reset();
    sources.files = test::FakeDeviceSendSources::named(1);
    const auto sheet = presenter();
    sheet->welcome().start();
    // A failure set before finish() makes the identity step fail, so the presenter must not reach
    // sendClipboardFiles.
    sharing.failure = QStringLiteral("分享服务暂时无法连接。");
    sharing.finish();
    // Dismissal becomes possible again once the failed attempt has settled, which is the signal
    // this wait polls.
    test::spinUntil([&] { return sheet->canDismiss(); }, 10000);
    EXPECT_TRUE(sources.calls.isEmpty());
    EXPECT_EQ(sheet->welcome().failureText(), "分享服务暂时无法连接。");
    EXPECT_TRUE(sheet->canDismiss());
}

// ---- the sheet as widgets ----------------------------------------------------------------------

class DeviceSendSheetView : public DeviceSendSheet {
protected:
    DeviceSendView *make(ColorScheme scheme = ColorScheme::light)
    {
        // Presenter and view are heap objects: the presenter is parented to the view, and
        // WA_DeleteOnClose makes close() delete both.
        auto *sheet = new DeviceSendPresenter(sources, sharing, [] { return now; });
        auto *view = new DeviceSendView(*sheet, preferences);
        sheet->setParent(view);
        view->setAttribute(Qt::WA_DeleteOnClose);
        ViewEnvironment::setColorScheme(view, scheme);
        view->setPalette(ViewEnvironment::widgetPalette(scheme));
        // Kept as QPointer, so views already deleted on close read as null here and TearDown
        // deletes only the rest.
        views << view;
        return view;
    }
    void TearDown() override
    {
        // Deleting a null pointer does nothing, so closed views are skipped without a check.
        for (const QPointer<DeviceSendView> &view : views)
            delete view.data();
        DeviceSendSheet::TearDown();
    }

    void render(DeviceSendView *view, const QString &name, ColorScheme scheme,
                const QString &folder = QStringLiteral("devicesend"))
    {
        // The window must be exposed before grab(), otherwise the image may be blank on the
        // offscreen platform.
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
        QApplication::processEvents();
        const QImage image = view->grab().toImage();
        // The grabbed size must equal the presenter's width and height constants, so the sheet
        // keeps a fixed size at any content.
        EXPECT_EQ(image.size(), QSize(DeviceSendPresenter::width, DeviceSendPresenter::height));
        EXPECT_TRUE(test::hasContent(image));
        const QString file = name + (scheme == ColorScheme::dark ? QStringLiteral("-dark.png")
                                                                 : QStringLiteral("-light.png"));
        // One PNG per state and scheme, named with a -light or -dark suffix, under the given
        // folder of the render output path.
        EXPECT_TRUE(image.save(test::renderOutputPath(folder, file)));
        // Closing deletes the view through WA_DeleteOnClose, which the views list then sees as
        // null.
        view->close();
    }

    // Two files being prepared, three messages waiting, a link upload and two kept jobs.
    void busyWithJobs(const QString &status, const QString &work, const QString &transfer)
    {
        // Every field a render depends on is set here, so repeated calls start from the same state
        // whatever the previous render left.
        sources.files = test::FakeDeviceSendSources::named(2);
        sharing.names = SharingIdentityPort::Names{"wren", "Wren"};
        sources.pendingCount = 3;
        sources.status = status;
        sources.queueIsBusy = true;
        sources.queueText = work;
        // A busy link transfer at 0.4 fills the progress bar, because the queue is also busy and
        // the vault is idle.
        sources.linkTransfer = {true, transfer, 0.4};
        // Jobs an hour and a day old, so the rows show two different day words against the fixed
        // clock.
        sources.jobList = {{QUuid::createUuid(), now.addSecs(-3600)},
                           {QUuid::createUuid(), now.addDays(-1)}};
    }

    std::unique_ptr<QTemporaryDir> dir = test::makeTempDir();
    // Preferences live in a per-fixture temporary directory, so tests never read or write the
    // user's settings.
    std::shared_ptr<Preferences> preferences =
        std::make_shared<Preferences>(dir->filePath(QStringLiteral("settings.conf")));
    QList<QPointer<DeviceSendView>> views;
};

TEST_F(DeviceSendSheetView, IsTitledAndFollowsTheModels)
{
    sources.paired = false;
    DeviceSendView *view = make();
    view->show();
    EXPECT_EQ(view->windowTitle(), QStringLiteral("发送到我的设备"));
    EXPECT_EQ(test::namelessFillerStops(view), ""); // the area that scrolls is no stop
    // With no pairing the connect button is offered and the retry button is hidden.
    EXPECT_TRUE(view->connectButton()->isVisible());
    EXPECT_FALSE(view->retryButton()->isVisible());

    sources.paired = true;
    sources.isPaused = true;
    sources.queueIsBusy = true;
    sources.jobList = {{QUuid::createUuid(), now}, {QUuid::createUuid(), now}};
    // The view refreshes only on announce(); without it the visibility checks would still see the
    // unpaired state.
    sources.announce();
    EXPECT_FALSE(view->connectButton()->isVisible());
    EXPECT_TRUE(view->resumeButton()->isVisible());
    EXPECT_FALSE(view->retryButton()->isEnabled());
    ASSERT_EQ(view->cancelButtons().size(), 2);
    // A busy queue disables every cancel button; the second one is checked after the queue goes
    // idle.
    EXPECT_FALSE(view->cancelButtons()[0]->isEnabled());
    EXPECT_TRUE(view->progressBar()->isVisible());

    sources.queueIsBusy = false;
    sources.announce();
    EXPECT_TRUE(view->cancelButtons()[1]->isEnabled());
    // A real click on resume reaches togglePaused, which unpauses and announces, so retry becomes
    // enabled.
    QTest::mouseClick(view->resumeButton(), Qt::LeftButton);
    EXPECT_FALSE(view->resumeButton()->isVisible());
    EXPECT_TRUE(view->retryButton()->isEnabled());
}

TEST_F(DeviceSendSheetView, EscapeAndDoneWaitWhileAnIdentityIsMade)
{
    sharing.names.reset();
    sources.files = test::FakeDeviceSendSources::named(1);
    DeviceSendView *view = make();
    view->show();
    ASSERT_TRUE(view->welcome()->isVisible());
    // Clicking start begins the identity creation, which disables the done button.
    QTest::mouseClick(view->welcome()->startButton(), Qt::LeftButton);
    EXPECT_FALSE(view->doneButton()->isEnabled());
    QTest::keyClick(view, Qt::Key_Escape);
    // Both Escape and a direct reject() are tried; neither may close the view while the identity
    // is being made.
    view->reject();
    EXPECT_TRUE(view->isVisible());

    sharing.names = SharingIdentityPort::Names{"guest", "Guest"};
    sharing.finish();
    // Done is re-enabled once the identity has finished and the presenter has moved on to the
    // send.
    test::spinUntil([&] { return view->doneButton()->isEnabled(); }, 10000);
    EXPECT_TRUE(view->doneButton()->isEnabled());
    EXPECT_TRUE(view->sendButton()->isVisible());
    // With nothing in progress Escape now closes the sheet.
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_FALSE(view->isVisible());
}

TEST_F(DeviceSendSheetView, Renders)
{
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        // Fields persist across loop passes and busyWithJobs changed many of them, so every field
        // the first render reads is reset here.
        sources.files.clear();
        sources.pendingCount = 0;
        sources.status = QStringLiteral("准备发送到已配对设备");
        sources.queueIsBusy = false;
        sources.queueText.clear();
        sources.linkTransfer = {};
        sources.jobList.clear();
        sources.paired = false;
        sharing.names = SharingIdentityPort::Names{"wren", "Wren"};
        render(make(scheme), QStringLiteral("unpaired"), scheme);

        sources.paired = true;
        render(make(scheme), QStringLiteral("paired-idle"), scheme);

        sources.files = test::FakeDeviceSendSources::named(7, {3});
        // Reset names with files pending bring in the guest panel for the files-guest render.
        sharing.names.reset();
        render(make(scheme), QStringLiteral("files-guest"), scheme);

        busyWithJobs(QStringLiteral("文件需要准备后发送"), QStringLiteral("正在准备文件"),
                     QStringLiteral("正在上传 2/5"));
        render(make(scheme), QStringLiteral("busy-with-jobs"), scheme);
    }
}

// The busy sheet in each language the program has tables for, under
// <build>/test-output/languages/; the sources' status lines are resolved as the models do.
TEST_F(DeviceSendSheetView, RendersInEachLanguage)
{
    for (const char *uiLanguage : {"en-US", "ja-JP", "zh-CN", "zh-TW"}) {
        L10n::setPreferredLanguagesOverride(QStringList{QString::fromLatin1(uiLanguage)});
        // The resolved language, not the requested tag, names the render file and keys the table
        // lookups below.
        const QString language = L10n::preferredLanguage();
        SCOPED_TRACE(language.toStdString());
        sources.paired = true;
        // tr8 resolves the strings through the program's tables, as the real models would, so each
        // render shows translated status lines.
        busyWithJobs(tr8("文件需要准备后发送"), tr8("正在准备文件…"), tr8("正在准备文件…"));
        DeviceSendView *view = make();
        // A missing table entry fails the test here instead of comparing the button with nothing.
        const std::optional<QString> done = L10n::tableValue(language, QStringLiteral("完成"));
        ASSERT_TRUE(done.has_value());
        EXPECT_EQ(view->doneButton()->text(), *done);
        EXPECT_EQ(view->windowTitle(),
                  L10n::tableValue(language, QStringLiteral("发送到我的设备")));
        render(view, QStringLiteral("devicesend-sheet-") + language, ColorScheme::light,
               QStringLiteral("languages"));
    }
}

} // namespace
} // namespace wm
