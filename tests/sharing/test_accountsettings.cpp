// The sharing account sheet's presenter and the guest welcome panel's presenter over fake
// ports: what shows, what is enabled, and how saves, deletions and creations end.
#include "core/localizedtext.h"
#include "sharing/screens/accountsettingspresenter.h"
#include "sharing/screens/guestwelcomepresenter.h"
#include "sharingaccountportfakes.h"
#include "support/testhelpers.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace wm {
namespace {

// Sentences are compared in their source language.
class SourceTexts : public ::testing::Environment {
public:
    void SetUp() override { L10n::setPreferredLanguagesOverride(QStringList{"zh-Hans"}); }
    void TearDown() override { L10n::setPreferredLanguagesOverride(std::nullopt); }
};
[[maybe_unused]] ::testing::Environment *const sourceTexts =
    ::testing::AddGlobalTestEnvironment(new SourceTexts);

const QString retryDeletion = QStringLiteral("暂时无法删除，请稍后重试。");
const QString waitFirst = QStringLiteral("请先等待当前传输完成。");

class AccountSettingsTest : public ::testing::Test {
protected:
    test::FakeSharingIdentity sharing;
    test::FakeSharingLogin login;

    AccountSettingsTest() { sharing.names = SharingIdentityPort::Names{"wren", "Wren Li"}; }

    std::unique_ptr<AccountSettingsPresenter> make()
    {
        return std::make_unique<AccountSettingsPresenter>(sharing, login);
    }
    // Ends the model call and waits until the presenter has taken its outcome.
    static void finish(test::FakeSharingIdentity &model, AccountSettingsPresenter &p)
    {
        model.finish();
        test::spinUntil([&] { return !p.submitting() && !p.deleting(); });
    }
};

TEST_F(AccountSettingsTest, FieldsAreFilledOnceFromTheProfile)
{
    auto p = make();
    EXPECT_EQ(p->username(), QStringLiteral("wren"));
    EXPECT_EQ(p->displayName(), QStringLiteral("Wren Li"));
    EXPECT_TRUE(p->hasProfile());

    sharing.names = SharingIdentityPort::Names{"other", "Someone Else"};
    sharing.announce();
    EXPECT_EQ(p->username(), QStringLiteral("wren"));
    EXPECT_EQ(p->displayName(), QStringLiteral("Wren Li"));

    sharing.names.reset();
    auto guest = make();
    EXPECT_FALSE(guest->hasProfile());
    EXPECT_TRUE(guest->username().isEmpty());
    EXPECT_FALSE(guest->deleteVisible()); // no action bar without a profile
}

TEST_F(AccountSettingsTest, DeleteButtonOnlyWithoutRecoveryStateAndLinkedBinding)
{
    const struct {
        bool recovery;
        bool linked;
        bool visible;
    } cases[] = {
        {false, false, true}, {true, false, false}, {false, true, false}, {true, true, false}};
    auto p = make();
    for (const auto &c : cases) {
        sharing.recovery = c.recovery;
        login.isLinked = c.linked;
        login.announce();
        EXPECT_EQ(p->deleteVisible(), c.visible) << c.recovery << c.linked;
    }
    // A refreshed binding shows or hides it at once.
    sharing.recovery = false;
    login.isLinked = false;
    QSignalSpy changed(p.get(), &AccountSettingsPresenter::changed);
    login.announce();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(p->deleteVisible());

    EXPECT_TRUE(p->deleteEnabled());
    sharing.busy = true;
    EXPECT_FALSE(p->deleteEnabled());
    p->requestDelete(); // impossible while the model is busy
    EXPECT_FALSE(p->confirmingDelete());
}

TEST_F(AccountSettingsTest, LoginRowFollowsTheBinding)
{
    const struct {
        bool linked;
        std::optional<QString> email;
        const char *headline;
        const char *subtitle;
    } cases[] = {
        {false, std::nullopt, "登录或注册", "在其他设备继续使用你的分享身份"},
        {true, QStringLiteral("wren@example.org"), "登录与安全", "wren@example.org"},
        {true, std::nullopt, "登录与安全", "在其他设备继续使用你的分享身份"},
        {false, QStringLiteral("pending@example.org"), "登录或注册", "pending@example.org"},
    };
    auto p = make();
    for (const auto &c : cases) {
        login.isLinked = c.linked;
        login.address = c.email;
        EXPECT_EQ(p->loginHeadline(), QString::fromUtf8(c.headline));
        EXPECT_EQ(p->loginSubtitle(), QString::fromUtf8(c.subtitle));
    }

    // Showing the sheet fetches the configuration once; the row always opens the screen.
    p->appeared();
    p->appeared();
    EXPECT_EQ(login.refreshes, 1);
    QSignalSpy opened(p.get(), &AccountSettingsPresenter::loginRequested);
    p->setDisplayName(QStringLiteral("New"));
    p->save();
    ASSERT_TRUE(p->submitting());
    p->openLogin();
    EXPECT_EQ(opened.count(), 1);
    finish(sharing, *p);
}

TEST_F(AccountSettingsTest, SaveNeedsBothNamesAndSendsThemAsTyped)
{
    const struct {
        const char *username;
        const char *displayName;
        bool enabled;
    } cases[] = {{"wren", "Wren Li", true}, {"   ", "Wren", false}, {"wren", " \n\t", false},
                 {"", "Wren", false},       {"wren", "", false},    {" Wren_1 ", " W ", true}};
    auto p = make();
    for (const auto &c : cases) {
        p->setUsername(QString::fromUtf8(c.username));
        p->setDisplayName(QString::fromUtf8(c.displayName));
        EXPECT_EQ(p->saveEnabled(), c.enabled) << c.username << "|" << c.displayName;
    }
    sharing.busy = true;
    EXPECT_FALSE(p->saveEnabled());
    p->save();
    EXPECT_TRUE(sharing.calls.isEmpty());
    sharing.busy = false;

    QSignalSpy closed(p.get(), &AccountSettingsPresenter::closeRequested);
    p->save();
    EXPECT_EQ(sharing.calls, QStringList{QStringLiteral("updateProfile[ Wren_1 ][ W ]")});
    // While it runs nothing else can start and the sheet cannot be closed.
    EXPECT_TRUE(p->submitting());
    EXPECT_FALSE(p->canDismiss());
    EXPECT_FALSE(p->formEnabled());
    EXPECT_FALSE(p->saveEnabled());
    EXPECT_FALSE(p->deleteEnabled());
    EXPECT_TRUE(p->showsProgress());
    EXPECT_FALSE(p->welcome().startEnabled());
    finish(sharing, *p);
    EXPECT_TRUE(p->canDismiss());
    EXPECT_FALSE(p->accountError());
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(AccountSettingsTest, SaveOutcomes)
{
    const QString rule =
        QStringLiteral("用户名需为 3–24 位小写字母、数字或下划线；昵称为 1–80 字。");
    const struct {
        const char *name;
        bool runs;
        std::optional<QString> errorAfter;
        std::optional<QString> shown;
    } cases[] = {
        {"refused by the model's rule", true, rule, rule},
        // A stale error from before must not read as this save's failure, and a save that
        // never ran must not close the sheet as if it had.
        {"refused because busy", false, QStringLiteral("an earlier failure"), waitFirst},
        {"refused because busy, no error", false, std::nullopt, waitFirst},
    };
    for (const auto &c : cases) {
        sharing.calls.clear();
        sharing.failure.reset();
        auto p = make();
        QSignalSpy closed(p.get(), &AccountSettingsPresenter::closeRequested);
        p->setUsername(QStringLiteral("AB"));
        p->save();
        ASSERT_TRUE(p->submitting()) << c.name;
        sharing.updateRuns = c.runs;
        sharing.failure = c.errorAfter;
        finish(sharing, *p);
        EXPECT_EQ(p->accountError(), c.shown) << c.name;
        EXPECT_EQ(closed.count(), 0) << c.name;
        EXPECT_TRUE(p->formEnabled()) << c.name;
        EXPECT_EQ(p->username(), QStringLiteral("AB")) << c.name; // fields unchanged
        // The next save clears the message when it starts; editing does not.
        p->setUsername(QStringLiteral("abc"));
        EXPECT_EQ(p->accountError(), c.shown) << c.name;
        sharing.updateRuns = true;
        sharing.failure.reset();
        p->save();
        EXPECT_FALSE(p->accountError()) << c.name;
        finish(sharing, *p);
        EXPECT_EQ(closed.count(), 1) << c.name;
    }
}

TEST_F(AccountSettingsTest, DeletionAsksFirstAndReportsAFailureWithoutModelMessage)
{
    auto p = make();
    QSignalSpy closed(p.get(), &AccountSettingsPresenter::closeRequested);
    p->requestDelete();
    EXPECT_TRUE(p->confirmingDelete());
    p->cancelDelete();
    EXPECT_FALSE(p->confirmingDelete());
    EXPECT_TRUE(sharing.calls.isEmpty());

    p->requestDelete();
    p->confirmDelete();
    EXPECT_EQ(sharing.calls, QStringList{QStringLiteral("deleteAccount")});
    EXPECT_TRUE(p->deleting());
    EXPECT_FALSE(p->canDismiss());
    EXPECT_FALSE(p->formEnabled());
    EXPECT_FALSE(p->saveEnabled());
    EXPECT_TRUE(p->showsProgress());
    finish(sharing, *p); // the profile is still there and the model said nothing
    EXPECT_EQ(p->accountError(), retryDeletion);
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(p->formEnabled());
    EXPECT_TRUE(p->canDismiss());

    p->requestDelete();
    p->confirmDelete();
    EXPECT_FALSE(p->accountError()); // cleared when the deletion starts
    sharing.failure = QStringLiteral("请等待当前操作完成，再删除账户。");
    finish(sharing, *p);
    EXPECT_EQ(p->accountError(), QStringLiteral("请等待当前操作完成，再删除账户。"));

    p->requestDelete();
    p->confirmDelete();
    sharing.names.reset();
    sharing.failure.reset();
    finish(sharing, *p);
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(AccountSettingsTest, GuestPanelCreatesAnIdentityUnderTheSheetsBusyFlag)
{
    sharing.names.reset();
    auto p = make();
    GuestWelcomePresenter &welcome = p->welcome();
    QSignalSpy closed(p.get(), &AccountSettingsPresenter::closeRequested);

    welcome.start();
    EXPECT_EQ(sharing.calls, QStringList{QStringLiteral("prepareIdentity")});
    EXPECT_TRUE(p->submitting());
    EXPECT_FALSE(p->canDismiss());
    EXPECT_TRUE(welcome.showsProgress());
    EXPECT_FALSE(welcome.startEnabled());
    welcome.start(); // ignored while it runs
    EXPECT_EQ(sharing.calls.size(), 1);

    finish(sharing, *p); // no profile and no model message
    EXPECT_EQ(welcome.failureText(), QStringLiteral("暂时无法创建，请稍后重试。"));
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(welcome.startEnabled());

    welcome.start();
    EXPECT_FALSE(welcome.failureText()); // a new press hides the old failure
    sharing.names = SharingIdentityPort::Names{"wm_1", "Wrenmantle 用户"};
    finish(sharing, *p);
    EXPECT_EQ(closed.count(), 1);
}

TEST(GuestWelcome, BusyModelHostFlagAndHiddenFailures)
{
    test::FakeSharingIdentity sharing;
    bool hostFlag = false;
    int created = 0;
    GuestWelcomePresenter panel(
        sharing, {[&] { return hostFlag; }, [&](bool on) { hostFlag = on; }}, [&] { ++created; },
        false);
    // Busy with another operation: disabled, without the progress indicator.
    sharing.busy = true;
    EXPECT_FALSE(panel.startEnabled());
    EXPECT_FALSE(panel.showsProgress());
    sharing.busy = false;
    // The host's flag set by another control of the host.
    hostFlag = true;
    EXPECT_FALSE(panel.startEnabled());
    EXPECT_TRUE(panel.showsProgress());
    hostFlag = false;

    panel.start();
    EXPECT_TRUE(hostFlag);
    sharing.failure = QStringLiteral("网络不可用。");
    sharing.finish();
    test::spinUntil([&] { return !hostFlag; });
    EXPECT_FALSE(panel.failureText()); // the host shows the model's error itself
    EXPECT_TRUE(panel.startEnabled());
    EXPECT_EQ(sharing.failure, QStringLiteral("网络不可用。")); // never cleared by the panel

    // A profile made elsewhere meanwhile: the model returns at once, and it counts as created.
    sharing.names = SharingIdentityPort::Names{"wm_2", "Wrenmantle 用户"};
    panel.start();
    sharing.finish();
    test::spinUntil([&] { return created == 1; });
    EXPECT_EQ(created, 1);
}

} // namespace
} // namespace wm
