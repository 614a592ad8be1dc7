// The first-run setup guide: its states by permission and held-back capture, the primary
// button's steps (including a capture that expires while the guide is open), "稍后设置", and
// the launch-at-login and instant-relay cards.
#include "app/pairing/setupguidepresenter.h"
#include "core/localizedtext.h"
#include "pairingfakes.h"
#include "receiver/receivertesthelpers.h"

#include <gtest/gtest.h>

namespace wm {
namespace {

// Sets the language to zh-CN for the expected strings and builds a model with no pairing plus fake
// operations; the screen-capture and autostart fakes write into the same call log.
class SetupGuide : public ::testing::Test {
protected:
    void SetUp() override
    {
        L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-CN")});
        model = fixture.makeModel(std::nullopt);
        // Built after the model, because the fake operations take the model by reference.
        operations = std::make_unique<test::FakePairingOperations>(*model, log);
    }
    void TearDown() override { L10n::setPreferredLanguagesOverride(std::nullopt); }

    // With withFinish false, onFinish stays empty; finishing then emits dismissRequested, as a
    // later test shows.
    std::unique_ptr<SetupGuidePresenter> makeGuide(bool withFinish = true)
    {
        std::function<void()> onFinish;
        if (withFinish)
            onFinish = [this] { log.note(QStringLiteral("onFinish")); };
        return std::make_unique<SetupGuidePresenter>(
            SetupGuidePresenter::Neighbours{model.get(), operations.get(), &capture, &login},
            onFinish);
    }

    test::ReceiverFixture fixture;
    test::CallLog log;
    std::unique_ptr<ReceiverModel> model;
    std::unique_ptr<test::FakePairingOperations> operations;
    // Declared after log, so the log already exists when these fakes are given it, since members
    // are built in declaration order.
    test::FakeScreenCapturePermission capture{log};
    test::FakeAutostart login{log};
};

struct StateCase {
    const char *name;
    bool pending;
    bool granted;
    const char *title;
    const char *subtitle;
    const char *primary;
    // The icon name returned by primarySymbol.
    const char *symbol;
};

TEST_F(SetupGuide, HeaderAndPrimaryButtonFollowPermissionAndPendingCapture)
{
    const StateCase cases[] = {
        {"nothing pending, not granted", false, false, "准备好，即刻接力",
         "按你的习惯，设置这台电脑。", "开始使用", "arrow.right"},
        {"nothing pending, granted", false, true, "准备好，即刻接力", "按你的习惯，设置这台电脑。",
         "开始使用", "arrow.right"},
        {"pending, not granted", true, false, "继续你的截图", "授权后，回到这里开始截图。",
         "允许截图", "camera"},
        {"pending, granted", true, true, "继续你的截图", "授权后，回到这里开始截图。", "继续截图",
         "camera"},
    };
    for (const StateCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row builds its own permission fake instead of using the fixture's, so a capture
        // held back in one row cannot leak into the next.
        test::FakeScreenCapturePermission permission(log);
        permission.setGranted(c.granted);
        // Held back at the fake's current time, so it is not expired when the guide reads it.
        if (c.pending)
            permission.holdBack(permission.now);
        // Built with an empty finish action, because these rows only read titles.
        SetupGuidePresenter guide({model.get(), operations.get(), &permission, &login}, {});
        EXPECT_EQ(guide.title(), QString::fromUtf8(c.title));
        EXPECT_EQ(guide.subtitle(), QString::fromUtf8(c.subtitle));
        EXPECT_EQ(guide.primaryTitle(), QString::fromUtf8(c.primary));
        EXPECT_EQ(guide.primarySymbol(), QString::fromUtf8(c.symbol));
        EXPECT_EQ(guide.screenCaptureStep().done, c.granted);
        EXPECT_FALSE(guide.captureExpired());
    }
}

TEST_F(SetupGuide, PrimaryWithoutAPendingCaptureFinishes)
{
    auto guide = makeGuide();
    guide->primary();
    // With nothing held back: refresh, clear, dismiss the launch-at-login suggestion, then finish,
    // in that order.
    EXPECT_EQ(log.calls, (QStringList{"capture.refresh", "capture.clear", "login.dismissSuggestion",
                                      "onFinish"}));
}

TEST_F(SetupGuide, PrimaryWithAGrantedCaptureFinishesThenResumesIt)
{
    capture.setGranted(true);
    // Held back 30 seconds ago, well inside the window, so it is resumed after onFinish and never
    // cleared.
    capture.holdBack(capture.now.addSecs(-30));
    auto guide = makeGuide();
    guide->primary();
    EXPECT_EQ(log.calls, (QStringList{"capture.refresh", "login.dismissSuggestion", "onFinish",
                                      "capture.resume"}));
}

TEST_F(SetupGuide, PrimaryWithACaptureNotGrantedAsksAndStaysOpen)
{
    capture.holdBack(capture.now);
    auto guide = makeGuide();
    guide->primary();
    // Without permission the press only asks for access; the guide neither finishes nor clears.
    EXPECT_EQ(log.calls, (QStringList{"capture.refresh", "capture.requestAccess"}));

    // Back in the application with access granted: the card is done, the button continues.
    capture.grantedInSystem = true;
    guide->refreshPass();
    EXPECT_TRUE(guide->screenCaptureStep().done);
    EXPECT_EQ(guide->primaryTitle(), QStringLiteral("继续截图"));
}

TEST_F(SetupGuide, CaptureThatExpiresWhileTheGuideIsOpenOnlyShowsTheMessageFirst)
{
    capture.holdBack(capture.now);
    auto guide = makeGuide();
    guide->refreshPass();
    ASSERT_TRUE(guide->capturePending());
    EXPECT_EQ(guide->title(), QStringLiteral("继续你的截图"));

    // Ten minutes and a second later the user presses the button.
    capture.now = capture.now.addSecs(601);
    log.calls.clear();
    guide->primary();
    EXPECT_TRUE(guide->captureExpired());
    EXPECT_EQ(guide->expiredMessage(), QStringLiteral("这次截图请求已过期，请重新选择截图。"));
    EXPECT_EQ(guide->title(), QStringLiteral("准备好，即刻接力"));
    EXPECT_EQ(guide->primaryTitle(), QStringLiteral("开始使用"));
    EXPECT_EQ(log.calls, QStringList{"capture.refresh"}); // nothing finished, nothing asked

    // The second press finishes; the message stays for the life of the view.
    guide->primary();
    EXPECT_TRUE(log.calls.contains(QStringLiteral("onFinish")));
    // An expired capture is never resumed, even on the finishing press.
    EXPECT_FALSE(log.calls.contains(QStringLiteral("capture.resume")));
    EXPECT_TRUE(guide->captureExpired());
}

TEST_F(SetupGuide, ExpiryFoundByARefreshPassDropsTheCaptureSilently)
{
    capture.holdBack(capture.now);
    auto guide = makeGuide();
    // 700 seconds, past the window, but found by a refresh pass rather than a press, so there is
    // no message.
    capture.now = capture.now.addSecs(700);
    guide->refreshPass(); // the application became active
    EXPECT_FALSE(guide->capturePending());
    EXPECT_FALSE(guide->captureExpired());
    EXPECT_EQ(guide->primaryTitle(), QStringLiteral("开始使用"));
}

TEST_F(SetupGuide, LaterGivesUpThePendingCaptureAndFinishes)
{
    capture.setGranted(true);
    capture.holdBack(capture.now);
    auto guide = makeGuide();
    guide->later();
    // Later skips the permission refresh and clears the capture even though access was granted.
    EXPECT_EQ(log.calls, (QStringList{"capture.clear", "login.dismissSuggestion", "onFinish"}));
    EXPECT_FALSE(capture.hasPendingCapture());
}

TEST_F(SetupGuide, WithoutAFinishActionFinishingAsksTheSheetToClose)
{
    auto guide = makeGuide(false);
    int closes = 0;
    // Counts dismissRequested emissions; the guide has no finish action, so each finish should
    // emit once.
    QObject::connect(guide.get(), &SetupGuidePresenter::dismissRequested, [&] { ++closes; });
    guide->primary();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(log.calls.contains(QStringLiteral("login.dismissSuggestion")));
    guide->later();
    EXPECT_EQ(closes, 2);
}

TEST_F(SetupGuide, RefreshPassRefreshesPermissionThenAutostart)
{
    auto guide = makeGuide();
    guide->refreshPass();
    // Permission is refreshed before autostart.
    EXPECT_EQ(log.calls, (QStringList{"capture.refresh", "login.refresh"}));
}

TEST_F(SetupGuide, LaunchAtLoginCardFollowsTheController)
{
    auto guide = makeGuide();
    EXPECT_EQ(guide->autostartSwitchTitle(), QStringLiteral("开启"));
    EXPECT_EQ(guide->autostartStep().stateLine, QStringLiteral("登录时不自动启动"));
    // While autostart is off, the switch asks to enable it; the fake logs this as 1.
    guide->toggleAutostart();
    EXPECT_EQ(log.calls.last(), QStringLiteral("login.setEnabled(1)"));

    login.enabled = true;
    // The fake's state is changed and then published, after which the card reads as done and the
    // switch offers to turn it off.
    login.publish();
    EXPECT_TRUE(guide->autostartStep().done);
    EXPECT_EQ(guide->autostartSwitchTitle(), QStringLiteral("停用"));
    guide->toggleAutostart();
    EXPECT_EQ(log.calls.last(), QStringLiteral("login.setEnabled(0)"));

    // While a change runs the switch does nothing; a failure replaces the state line.
    login.busyNow = true;
    // Counted before the press so that any call made while busy would show.
    const int before = log.calls.size();
    guide->toggleAutostart();
    EXPECT_EQ(log.calls.size(), before);
    EXPECT_TRUE(guide->autostartBusy());
    login.busyNow = false;
    // The failure text replaces the card's state line as given.
    login.failure = QStringLiteral("无法更改登录启动：拒绝访问");
    EXPECT_EQ(guide->autostartStep().stateLine, QStringLiteral("无法更改登录启动：拒绝访问"));

    login.awaitingApproval = true;
    EXPECT_TRUE(guide->autostartAwaitingApproval());
    guide->openAutostartSettings();
    EXPECT_EQ(log.calls.last(), QStringLiteral("login.openSystemSettings"));
}

TEST_F(SetupGuide, InstantRelaySwitchFlipsTheModelBothWays)
{
    auto guide = makeGuide();
    EXPECT_FALSE(guide->instantRelayStep().done);
    EXPECT_EQ(guide->instantRelaySwitchTitle(), QStringLiteral("开启"));
    guide->toggleInstantRelay();
    // The switch writes the clipboard-recording flag on the model itself, and the card's done
    // state follows it.
    EXPECT_TRUE(model->clipboardRecordingEnabled());
    EXPECT_TRUE(guide->instantRelayStep().done);
    EXPECT_EQ(guide->instantRelaySwitchTitle(), QStringLiteral("停用"));
    guide->toggleInstantRelay();
    EXPECT_FALSE(model->clipboardRecordingEnabled());
    EXPECT_EQ(guide->instantRelayStep().stateLine,
              QStringLiteral("手机打开 Wrenmantle，即可接收。"));
}

} // namespace
} // namespace wm
