// The settings page's presenter over fake models: the account card, the switches' rules, the
// storage figures and their measurement, the sheets, and the version text.
#include "core/localizedtext.h"
#include "platform/preferences.h"
#include "settings/page/settingspagepresenter.h"
#include "settingspagefakes.h"
#include "support/testhelpers.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace wm {
namespace {

using Sheet = SettingsPagePresenter::SettingsSheet;

// Takes the presenter and the fakes it uses (profile, receiver, login, storage, preferences) as
// members from test::SettingsPageFakes.
class SettingsPage : public ::testing::Test, public test::SettingsPageFakes {};

TEST_F(SettingsPage, AccountCardFollowsTheProfile)
{
    // With the default profile both lines show fixed fallback texts.
    EXPECT_EQ(presenter->accountName(), QStringLiteral("我的空间"));
    EXPECT_EQ(presenter->accountHandle(), QStringLiteral("设备、文件与账户"));
    QSignalSpy changed(presenter.get(), &SettingsPagePresenter::changed);
    // The handle "wren" is shown as "@wren" and the display name as it is.
    profile.set(test::FakeSettingsProfile::Names{QStringLiteral("wren"), QStringLiteral("Wren")});
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(presenter->accountName(), QStringLiteral("Wren"));
    EXPECT_EQ(presenter->accountHandle(), QStringLiteral("@wren"));
    // An empty display name stays empty.
    profile.set(test::FakeSettingsProfile::Names{QStringLiteral("wren"), QString()});
    EXPECT_EQ(presenter->accountName(), QString());
    EXPECT_EQ(presenter->accountHandle(), QStringLiteral("@wren"));
}

TEST_F(SettingsPage, SheetsAcceptExactlyTheEightRawValues)
{
    const QStringList names = {"help",       "feedback", "account", "support",
                               "background", "icon",     "palette", "shortcuts"};
    for (const QString &name : names) {
        const auto sheet = SettingsPagePresenter::sheetFromRawValue(name);
        ASSERT_TRUE(sheet.has_value()) << name.toStdString();
        EXPECT_EQ(SettingsPagePresenter::rawValue(*sheet), name);
    }
    // Matching is exact: a different case, a trailing space, the empty string and unknown names
    // all give no sheet.
    for (const char *other : {"Help", "help ", "", "sharing", "cache"})
        EXPECT_FALSE(SettingsPagePresenter::sheetFromRawValue(QString::fromLatin1(other)));
}

TEST_F(SettingsPage, DeviceSwitchTogglesOnlyAgainstTheModel)
{
    struct Case {
        bool paired;
        bool paused;
        bool request;
        bool shownOn;
        bool enabled;
        int toggles;
    };
    // The switch shows on only when the device is paired and not paused, and it is enabled only
    // when paired. A request toggles the receiver only when it differs from what is shown: paired
    // and paused with "on" toggles once, and "on" while already running does nothing.
    const Case cases[] = {
        {false, false, true, false, false, 0}, // unpaired: off, disabled, calls nothing
        {true, true, true, false, true, 1},    // paused, switched on: resumes
        {true, false, false, true, true, 1},   // running, switched off: pauses
        {true, false, true, true, true, 0},    // running, "on" agrees: nothing
        {true, true, false, false, true, 0},   // paused, "off" agrees: nothing
    };
    for (const Case &c : cases) {
        receiver.paired = c.paired;
        receiver.isPaused = c.paused;
        receiver.toggles = 0;
        EXPECT_EQ(presenter->deviceSwitchOn(), c.shownOn);
        EXPECT_EQ(presenter->deviceSwitchEnabled(), c.enabled);
        presenter->setDeviceConnection(c.request);
        EXPECT_EQ(receiver.toggles, c.toggles) << c.paired << c.paused << c.request;
    }
}

TEST_F(SettingsPage, DeviceLinkIsDecidedAtTheClick)
{
    // The title and the target both follow receiver.paired when asked. Unpaired opens the devices
    // section, and paired opens the connection settings without touching the devices count.
    EXPECT_EQ(presenter->deviceLinkTitle(), QStringLiteral("连接设备"));
    presenter->openDeviceLink();
    EXPECT_EQ(receiver.devicesSection, 1);
    receiver.paired = true;
    EXPECT_EQ(presenter->deviceLinkTitle(), QStringLiteral("管理设备连接"));
    presenter->openDeviceLink();
    EXPECT_EQ(receiver.connectionSettings, 1);
    EXPECT_EQ(receiver.devicesSection, 1);
}

TEST_F(SettingsPage, InstantRelayAndLaunchAtLoginWriteThroughTheirModels)
{
    presenter->setInstantRelay(true);
    EXPECT_TRUE(presenter->instantRelayOn());
    EXPECT_EQ(presenter->recordingStatus(), QStringLiteral("已开启，等待新的复制"));

    EXPECT_TRUE(presenter->launchAtLoginEnabled());
    presenter->setLaunchAtLogin(true);
    EXPECT_EQ(login.requests, QList<bool>{true});
    EXPECT_FALSE(presenter->launchAtLoginOn()); // shows the model's value, not the request
    // While the model is busy, the switch is disabled and the spinner shows.
    login.isBusy = true;
    EXPECT_FALSE(presenter->launchAtLoginEnabled());
    EXPECT_TRUE(presenter->loginSpinner());
    login.isBusy = false;
    // A failure text is shown as the status line, word for word; once it is cleared the line goes
    // back to the plain "off" wording.
    login.failure = QStringLiteral("无法更改登录启动：denied");
    EXPECT_EQ(presenter->loginStatusLine(), QStringLiteral("无法更改登录启动：denied"));
    login.failure.reset();
    EXPECT_EQ(presenter->loginStatusLine(), QStringLiteral("登录时不自动启动"));
    EXPECT_FALSE(presenter->showsApprovalButtons()); // approval never happens here
}

TEST_F(SettingsPage, AppearanceReadsUnknownValuesAsSystemWithoutRewritingThem)
{
    // "Dark " with a capital and a trailing space is not a known value, so it reads as system, and
    // reading it does not rewrite the stored string.
    preferences->setString(QStringLiteral("appearance"), QStringLiteral("Dark "));
    EXPECT_EQ(presenter->appearance(), QStringLiteral("system"));
    EXPECT_EQ(preferences->stringValue(QStringLiteral("appearance")), QStringLiteral("Dark "));
    presenter->setAppearance(QStringLiteral("dark"));
    EXPECT_EQ(preferences->stringValue(QStringLiteral("appearance")), QStringLiteral("dark"));
    EXPECT_EQ(presenter->appearance(), QStringLiteral("dark"));
}

TEST_F(SettingsPage, StorageFiguresThroughFailureRetryAndALaterFailure)
{
    receiver.clips = 0;
    EXPECT_EQ(presenter->historyCountText(), QStringLiteral("0 条"));
    // Appearing starts one login refresh and one storage measurement, and the sizes read "计算中…"
    // until it ends.
    presenter->appeared();
    EXPECT_EQ(login.refreshes, 1);
    EXPECT_EQ(storage.started, 1);
    EXPECT_EQ(presenter->vaultBytesText(), QStringLiteral("计算中…"));

    // First failure: dashes and the error line with "重试".
    storage.fail(QStringLiteral("Permission denied"));
    EXPECT_EQ(presenter->vaultBytesText(), QStringLiteral("—"));
    EXPECT_EQ(presenter->downloadedBytesText(), QStringLiteral("—"));
    EXPECT_EQ(presenter->storageError(), QStringLiteral("Permission denied"));
    EXPECT_TRUE(presenter->retryEnabled());

    // A retry that succeeds: "重试" off while it runs, the old error kept until it ends.
    presenter->loadStorageUsage();
    EXPECT_FALSE(presenter->retryEnabled());
    EXPECT_EQ(presenter->storageError(), QStringLiteral("Permission denied"));
    // The last figure, 1'500 bytes, shows as "2 KB"; the render test's 52'000'000 shows as "52
    // MB", so the units are of 1000 bytes.
    storage.succeed({10, 2'500'000, 0, 1'500});
    // storageError is optional and is emptied only when a measurement succeeds.
    EXPECT_FALSE(presenter->storageError());
    EXPECT_EQ(presenter->vaultBytesText(), QStringLiteral("2 KB"));
    EXPECT_EQ(presenter->pendingUploadBytesText(), QStringLiteral("0 字节"));

    // A later failure keeps the sizes.
    presenter->loadStorageUsage();
    storage.fail(QStringLiteral("I/O error"));
    EXPECT_EQ(presenter->vaultBytesText(), QStringLiteral("2 KB"));
    EXPECT_EQ(presenter->storageError(), QStringLiteral("I/O error"));
    // The history count is read from the receiver each time it is asked for, not cached.
    receiver.clips = 3;
    EXPECT_EQ(presenter->historyCountText(), QStringLiteral("3 条"));
}

TEST_F(SettingsPage, ClosingASheetMeasuresAgainButNotDuringAMeasurement)
{
    QSignalSpy requested(presenter.get(), &SettingsPagePresenter::sheetRequested);
    // openSheet emits sheetRequested once and records the sheet; sheetClosed clears it again.
    presenter->openSheet(Sheet::feedback);
    ASSERT_EQ(requested.count(), 1);
    EXPECT_EQ(presenter->sheet(), Sheet::feedback);
    // Nothing had been measured before this close, so it starts the first measurement.
    presenter->sheetClosed();
    EXPECT_FALSE(presenter->sheet());
    EXPECT_EQ(storage.started, 1);

    // Closed while that one still runs: no second measurement.
    presenter->openSheet(Sheet::help);
    presenter->sheetClosed();
    EXPECT_EQ(storage.started, 1);
    storage.succeed({});
    // Once the earlier measurement has succeeded, a close starts a new one again.
    presenter->openSheet(Sheet::icon);
    presenter->sheetClosed();
    EXPECT_EQ(storage.started, 2);
}

TEST_F(SettingsPage, VersionTextNamesBothValues)
{
    EXPECT_EQ(presenter->versionText(), QStringLiteral("0.1.0 (42)"));
    // Without a profile or version parts, each missing version part reads "—" and the account name
    // falls back to its default.
    SettingsPagePresenter::Ports ports = this->ports();
    ports.profile = nullptr;
    ports.shortVersion.reset();
    ports.buildNumber.reset();
    SettingsPagePresenter bare(std::move(ports));
    EXPECT_EQ(bare.versionText(), QStringLiteral("— (—)"));
    EXPECT_EQ(bare.accountName(), QStringLiteral("我的空间"));
}

} // namespace
} // namespace wm
