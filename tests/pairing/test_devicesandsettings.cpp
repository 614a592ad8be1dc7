// The devices pane, the connection settings sheet and the background-run banner.
#include "app/pairing/backgroundhelppresenter.h"
#include "app/pairing/connectionsettingspresenter.h"
#include "app/pairing/devicespanepresenter.h"
#include "core/localizedtext.h"
#include "pairingfakes.h"
#include "receiver/receivertesthelpers.h"
#include "receiver/screens/receiversheets.h"
#include "support/historyselectiontestaccess.h"
#include "support/receivermodeltestaccess.h"

#include <gtest/gtest.h>

namespace wm {
namespace {

// Every test runs with zh-CN preferred, so the expected strings are the Chinese texts. TearDown
// removes the override so that later suites use the system languages.
class PairingScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-CN")});
    }
    void TearDown() override { L10n::setPreferredLanguagesOverride(std::nullopt); }

    test::ReceiverFixture fixture;
    test::CallLog log;
};

TEST_F(PairingScreens, DevicesPaneNamesThisComputerAndFollowsTheStatus)
{
    auto model = fixture.makeModel(
        PairingConfiguration::makeNew(QStringLiteral("王的工作站"), std::nullopt));
    ReceiverSheets sheets(*model);
    DevicesPanePresenter pane(*model, sheets);
    EXPECT_EQ(pane.receiverName(), QStringLiteral("王的工作站"));
    EXPECT_EQ(pane.badge(), QStringLiteral("这台电脑"));
    EXPECT_EQ(pane.statusText(), QStringLiteral("正在连接…"));

    // Emissions are counted only from here, after the initial reads. Each of the two model changes
    // below must reach the pane, hence at least two.
    int changes = 0;
    QObject::connect(&pane, &DevicesPanePresenter::changed, [&] { ++changes; });
    ReceiverModelTestAccess(*model).setLocalReady(true);
    EXPECT_EQ(pane.statusText(), QStringLiteral("等待新的分享"));
    ReceiverModelTestAccess(*model).setPaused(true);
    EXPECT_EQ(pane.statusText(), QStringLiteral("设备连接已暂停"));
    EXPECT_GE(changes, 2);

    // Without a configuration, the name falls back to the same text as the badge.
    ReceiverModelTestAccess(*model).setConfiguration(std::nullopt);
    EXPECT_EQ(pane.receiverName(), QStringLiteral("这台电脑"));
}

// The end of the reading of the saved settings changes nothing else the pane listens to when
// no pairing was saved: the status line must still leave "正在读取已保存的设置…".
TEST_F(PairingScreens, DevicesPaneStatusFollowsTheEndOfTheSettingsRead)
{
    auto model = fixture.makeModel(std::nullopt);
    ReceiverModelTestAccess(*model).setLoading(true);
    ReceiverSheets sheets(*model);
    DevicesPanePresenter pane(*model, sheets);
    const QString reading = QStringLiteral("正在读取已保存的设置…");
    EXPECT_EQ(pane.statusText(), reading);
    int changes = 0;
    QObject::connect(&pane, &DevicesPanePresenter::changed, [&] { ++changes; });
    ReceiverModelTestAccess(*model).setLoading(false);
    // An exact count: the single flag change must yield exactly one emission.
    EXPECT_EQ(changes, 1);
    // Only inequality is checked, so the wording after loading is left open.
    EXPECT_NE(pane.statusText(), reading);
}

TEST_F(PairingScreens, DevicesPaneButtonsOpenThePairingCodeOrSwitchToSettings)
{
    auto model =
        fixture.makeModel(PairingConfiguration::makeNew(QStringLiteral("S"), std::nullopt));
    ReceiverSheets sheets(*model);
    HistorySelection selection(*model);
    DevicesPanePresenter pane(*model, sheets);
    // Selection mode is switched on first, so the test can see manage end it.
    HistorySelectionTestAccess(selection).setIsSelectingHistory(true);
    // manage switches the section and leaves both sheets closed; only pair opens the pairing
    // sheet.
    pane.manage();
    EXPECT_EQ(model->section(), QStringLiteral("设置"));
    EXPECT_FALSE(selection.isSelectingHistory());
    EXPECT_FALSE(sheets.showPairing());
    EXPECT_FALSE(sheets.showConnectionSettings());
    pane.pair();
    EXPECT_TRUE(sheets.showPairing());
}

TEST_F(PairingScreens, ConnectionSettingsTitleFollowsThePairingsRelay)
{
    struct Case {
        const char *name;
        std::optional<PairingConfiguration> pairing;
        const char *title;
    };
    // Only a relay address changes the title. No pairing and a local-only pairing give the same
    // title.
    const Case cases[] = {
        {"no pairing", std::nullopt, "连接公网服务"},
        {"local only", PairingConfiguration::makeNew(QStringLiteral("S"), std::nullopt),
         "连接公网服务"},
        {"with a relay",
         PairingConfiguration::makeNew(QStringLiteral("S"), QUrl("https://relay.example.org")),
         "同步服务设置"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own model, operations and sheets, so no state carries over between
        // cases. They share the fixture's log, which is not checked here.
        auto model = fixture.makeModel(c.pairing);
        test::FakePairingOperations operations(*model, log);
        ReceiverSheets sheets(*model);
        ConnectionSettingsPresenter sheet(*model, sheets, operations);
        EXPECT_EQ(sheet.title(), QString::fromUtf8(c.title));
    }
}

TEST_F(PairingScreens, ConnectionSettingsCannotCloseWhileConnectingAndReportsItsEnd)
{
    auto model = fixture.makeModel(std::nullopt);
    test::FakePairingOperations operations(*model, log);
    ReceiverSheets sheets(*model);
    ConnectionSettingsPresenter sheet(*model, sheets, operations);
    model->openConnectionSettings();
    EXPECT_TRUE(sheets.showConnectionSettings());
    ReceiverModelTestAccess(*model).setPairingBusy(true);
    EXPECT_FALSE(sheet.canDismiss());
    // While the pairing is busy, dismiss is ignored and the sheet stays shown.
    sheet.dismiss();
    EXPECT_TRUE(sheets.showConnectionSettings());

    ReceiverModelTestAccess(*model).setPairingBusy(false);
    EXPECT_TRUE(sheet.canDismiss());
    sheet.dismiss();
    EXPECT_FALSE(sheets.showConnectionSettings());
    // dismiss itself logs nothing; the operation runs only from sheetDismissed, and exactly once.
    sheet.sheetDismissed();
    EXPECT_EQ(log.calls, QStringList{QStringLiteral("connectionSettingsDidDismiss")});
}

// One autostart state, with the expected banner description, the main button title and the single
// log entry the main button must produce.
struct BannerCase {
    const char *name;
    bool awaiting;
    std::optional<QString> error;
    const char *description;
    const char *main;
    const char *action;
};

TEST_F(PairingScreens, BackgroundBannerFollowsTheAutostart)
{
    // An error replaces the description even when not awaiting approval. Awaiting approval turns
    // the main button into opening system settings instead of enabling autostart.
    const BannerCase cases[] = {
        {"not registered", false, std::nullopt,
         "关闭窗口后仍在系统托盘运行；退出或休眠会暂停连接。自动发送需单独开启。", "开启登录时启动",
         "login.setEnabled(1)"},
        {"awaiting approval", true, std::nullopt, "等待你在系统设置中允许，尚未开启自动启动。",
         "前往系统设置", "login.openSystemSettings"},
        {"failed change", false, QStringLiteral("无法更改登录启动：拒绝访问"),
         "无法更改登录启动：拒绝访问", "开启登录时启动", "login.setEnabled(1)"},
    };
    for (const BannerCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own log, so the expected action is compared against that case's calls
        // only.
        test::CallLog calls;
        test::FakeAutostart login(calls);
        // Fields are set before the presenter is built, so no changed signal is needed.
        login.awaitingApproval = c.awaiting;
        login.failure = c.error;
        BackgroundHelpPresenter banner(login);
        EXPECT_TRUE(banner.visible());
        EXPECT_EQ(banner.description(), QString::fromUtf8(c.description));
        EXPECT_EQ(banner.mainTitle(), QString::fromUtf8(c.main));
        banner.main();
        EXPECT_EQ(calls.calls, QStringList{QString::fromUtf8(c.action)});
    }
}

TEST_F(PairingScreens, BackgroundBannerDeclineHidesItAndHelpAsksForTheGuide)
{
    test::FakeAutostart login(log);
    BackgroundHelpPresenter banner(login);
    banner.help();
    EXPECT_TRUE(banner.showBackgroundHelp());
    // busyNow is written without emitting changed, yet mainEnabled must read false, so the
    // presenter has to query the fake on every call.
    login.busyNow = true;
    EXPECT_FALSE(banner.mainEnabled());
    // help raised only the guide flag and logged nothing, so dismissing the suggestion is the one
    // logged call.
    banner.decline();
    EXPECT_FALSE(banner.visible());
    EXPECT_EQ(log.calls, QStringList{QStringLiteral("login.dismissSuggestion")});
}

} // namespace
} // namespace wm
