// The relay setup form's rules: which service the typed address selects, when signing in is
// needed, the primary button's title, the sign-in road, the hosted-service shortcut and busy.
#include "app/pairing/relaysetupform.h"
#include "app/pairing/relaysetuppresenter.h"
#include "core/localizedtext.h"
#include "pairingfakes.h"
#include "receiver/receivertesthelpers.h"
#include "support/receivermodeltestaccess.h"
#include "transport/relayclient.h"
#include "ui/pairingwidgets.h"

#include <QAccessible>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace wm {
namespace {

class RelaySetup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before any presenter or form is built, because every expected title in this file is
        // the zh-CN text; TearDown clears the override so later tests get the normal language
        // list.
        L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-CN")});
    }
    void TearDown() override { L10n::setPreferredLanguagesOverride(std::nullopt); }

    // The hosted service address as text, used both as a typed address and as the value the hosted
    // shortcut must write into the model.
    static QString hosted() { return RelayClient::defaultServiceURL().toString(); }

    test::ReceiverFixture fixture;
    // Records calls on the fakes in order; tests compare it to exact lists, so a test that checks
    // a later step either clears it first or counts its entries.
    test::CallLog log;
};

// The pairing the model starts with: none, one on the hosted service, one on a self-hosted relay,
// or a local-only one made without a relay address.
enum class Pairing { none, hosted, selfHosted, localOnly };

// One row of the rule table: the typed address, the starting pairing, the account's sign-in state
// and whether this is the first connection, followed by the three expected outputs.
struct RuleCase {
    const char *name;
    QString address;
    Pairing pairing;
    bool signedIn;
    // Passed as the presenter's last argument; in the rows that need no sign-in, true gives "连接并配对
    // iPhone" and false gives "连接并更新配对码".
    bool initialSetup;
    bool hostedSelected;
    // In the table this is true only when the hosted address is selected, the account is signed
    // out and the model holds no hosted pairing.
    bool requiresSignIn;
    const char *primaryTitle;
};

TEST_F(RelaySetup, AddressPairingAndAccountDecideTheServiceAndThePrimaryButton)
{
    const QString h = hosted();
    // Drops one trailing slash so appending "/relay" gives a single slash between the root and the
    // extra path.
    const QString root = h.endsWith(QLatin1Char('/')) ? h.chopped(1) : h;
    // Read down the rows: surrounding spaces, tabs and line breaks are ignored; only the exact
    // hosted address counts as hosted, while an extra path, an unparsable host or empty text do
    // not; an existing hosted pairing renews without signing in, but a self-hosted or local-only
    // pairing needs sign-in to switch.
    const RuleCase cases[] = {
        {"hosted, signed out, first connection", h, Pairing::none, false, true, true, true,
         "登录并连接"},
        {"hosted, signed in, first connection", h, Pairing::none, true, true, true, false,
         "连接并配对 iPhone"},
        {"trimmed spaces and line breaks", QStringLiteral(" \n") + h + QStringLiteral(" \t\n"),
         Pairing::none, false, true, true, true, "登录并连接"},
        {"hosted with another path is self-hosted", root + QStringLiteral("/relay"), Pairing::none,
         false, true, false, false, "连接并配对 iPhone"},
        {"self-hosted address", QStringLiteral("https://relay.example.org"), Pairing::none, false,
         false, false, false, "连接并更新配对码"},
        {"unparsable address is not hosted", QStringLiteral("https://exa mple.org"), Pairing::none,
         false, true, false, false, "连接并配对 iPhone"},
        {"empty address", QString(), Pairing::none, false, true, false, false, "连接并配对 iPhone"},
        {"hosted pairing renews without signing in", h, Pairing::hosted, false, false, true, false,
         "连接并更新配对码"},
        {"self-hosted pairing switching to hosted needs sign-in", h, Pairing::selfHosted, false,
         false, true, true, "登录并连接"},
        {"local-only pairing switching to hosted needs sign-in", h, Pairing::localOnly, false,
         false, true, true, "登录并连接"},
    };
    for (const RuleCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Stays empty for Pairing::none, so the model is made with no pairing at all.
        std::optional<PairingConfiguration> pairing;
        if (c.pairing == Pairing::hosted)
            pairing = PairingConfiguration::makeNew(QStringLiteral("S"),
                                                    RelayClient::defaultServiceURL());
        else if (c.pairing == Pairing::selfHosted)
            pairing = PairingConfiguration::makeNew(QStringLiteral("S"),
                                                    QUrl("https://relay.example.org"));
        else if (c.pairing == Pairing::localOnly)
            pairing = PairingConfiguration::makeNew(QStringLiteral("S"), std::nullopt);
        // A fresh model, set of fakes and presenter for every row, so nothing carries over between
        // rows except entries in the shared call log.
        auto model = fixture.makeModel(pairing);
        test::FakePairingOperations operations(*model, log);
        test::FakeSharingAccount account(log);
        account.signedIn = c.signedIn;
        RelaySetupPresenter presenter(*model, operations, account, c.initialSetup);
        // Set after the presenter exists, so the checks below read outputs that follow a model
        // change made while the presenter is alive.
        model->setRelayURLText(c.address);

        EXPECT_EQ(presenter.hostedSelected(), c.hostedSelected);
        EXPECT_EQ(presenter.requiresSignIn(), c.requiresSignIn);
        EXPECT_EQ(presenter.primaryTitle(), QString::fromUtf8(c.primaryTitle));

        // The key field shows exactly when the hosted service is not selected.
        RelaySetupForm form(presenter, account);
        // Opening the section first means a hidden key field can only come from the hosted
        // selection, not from a closed section.
        presenter.setAdvanced(true);
        // isVisibleTo compares against the form itself, which is never shown here, so plain
        // isVisible would be false for every widget.
        EXPECT_EQ(form.hostedBlock()->isVisibleTo(&form), c.hostedSelected);
        EXPECT_EQ(form.keyField()->isVisibleTo(&form), !c.hostedSelected);
    }
}

TEST_F(RelaySetup, SignInRoadConnectsOnlyWhenTheSheetClosesSignedIn)
{
    auto model = fixture.makeModel(std::nullopt);
    test::FakePairingOperations operations(*model, log);
    test::FakeSharingAccount account(log);
    RelaySetupPresenter presenter(*model, operations, account, true);
    // With no pairing and the fake account starting signed out, the hosted address requires
    // sign-in.
    model->setRelayURLText(hosted());

    // "登录并连接" opens the sign-in sheet and connects nothing yet.
    presenter.connect();
    EXPECT_TRUE(presenter.accountPresented());
    EXPECT_TRUE(presenter.connectAfterSignIn());
    // The single entry shows that the sheet asked for re-authentication and that no connectRelay
    // call was made.
    EXPECT_EQ(log.calls, QStringList{QStringLiteral("startReauthentication")});

    // Closed while still signed out: nothing starts.
    presenter.accountSheetDismissed();
    EXPECT_FALSE(presenter.accountPresented());
    // Still one entry: closing the sheet while signed out adds no call.
    EXPECT_EQ(log.calls.size(), 1);

    // Again, signing in this time: closing starts the connection through the relay.
    presenter.connect();
    // The account becomes signed in before the sheet is dismissed; the dismissal is what starts
    // the connection.
    account.set(true);
    presenter.accountSheetDismissed();
    // The connection is started asynchronously, so the event loop is spun until the call shows up
    // in the log.
    test::spinUntil([&] { return log.calls.contains(QStringLiteral("connectRelay(relay)")); });
    // "(relay)" separates a connection through the relay from the local "connectRelay(local)"
    // started by the nearby button.
    EXPECT_EQ(log.calls.last(), QStringLiteral("connectRelay(relay)"));
    EXPECT_FALSE(presenter.connectAfterSignIn());

    // The account button's sheet never connects when it closes.
    log.calls.clear();
    // Opens the same sheet, but without the connect-after-sign-in flag.
    presenter.showAccount();
    EXPECT_FALSE(presenter.connectAfterSignIn());
    presenter.accountSheetDismissed();
    EXPECT_TRUE(log.calls.isEmpty()); // signed in: no re-authentication either
}

// The status line and button title follow the fake account: first signed out, then signed in
// without an email, then the email once one is set.
TEST_F(RelaySetup, AccountRowFollowsTheSession)
{
    auto model = fixture.makeModel(std::nullopt);
    test::FakePairingOperations operations(*model, log);
    test::FakeSharingAccount account(log);
    RelaySetupPresenter presenter(*model, operations, account, true);
    EXPECT_EQ(presenter.accountStatusText(), QStringLiteral("登录后即可开通，无需服务器密钥"));
    EXPECT_EQ(presenter.accountButtonTitle(), QStringLiteral("登录 / 注册"));
    account.set(true);
    EXPECT_EQ(presenter.accountStatusText(), QStringLiteral("账户已登录"));
    EXPECT_EQ(presenter.accountButtonTitle(), QStringLiteral("账户"));
    // The email is assigned as a plain field with no set() call, yet the next status text shows
    // it.
    account.email = QStringLiteral("me@example.org");
    EXPECT_EQ(presenter.accountStatusText(), QStringLiteral("me@example.org"));
}

TEST_F(RelaySetup, UseHostedServiceFillsTheAddressEmptiesTheKeyAndClosesTheSection)
{
    auto model = fixture.makeModel(std::nullopt);
    test::FakePairingOperations operations(*model, log);
    test::FakeSharingAccount account(log);
    // Built with initialSetup false, the case where a self-hosted pairing is being edited.
    RelaySetupPresenter presenter(*model, operations, account, false);
    model->setRelayURLText(QStringLiteral("https://relay.example.org"));
    // A server key that the hosted shortcut must clear.
    model->setSetupToken(QStringLiteral("server-key"));
    // appeared() decides from the current address whether the self-hosted section starts open.
    presenter.appeared();
    EXPECT_TRUE(presenter.advanced()); // a self-hosted address opens its section
    EXPECT_TRUE(presenter.useHostedEnabled());

    presenter.useHostedService();
    EXPECT_EQ(model->relayURLText(), hosted());
    EXPECT_TRUE(model->setupToken().isEmpty());
    EXPECT_FALSE(presenter.advanced());
    // Disabled once the address already is the hosted one.
    EXPECT_FALSE(presenter.useHostedEnabled());
    presenter.appeared();
    EXPECT_FALSE(presenter.advanced()); // the hosted address keeps it closed
}

TEST_F(RelaySetup, WhileBusyEveryControlIsDisabledAndOnlyPairingShowsProgress)
{
    auto model = fixture.makeModel(std::nullopt);
    test::FakePairingOperations operations(*model, log);
    test::FakeSharingAccount account(log);
    RelaySetupPresenter presenter(*model, operations, account, true);
    RelaySetupForm form(presenter, account);
    model->setRelayURLText(QStringLiteral("https://relay.example.org"));
    EXPECT_TRUE(form.primaryButton()->isEnabled());
    // Full opacity while idle; 0.6 below is the busy value.
    EXPECT_DOUBLE_EQ(presenter.primaryOpacity(), 1.0);

    // Sets the model's busy flag directly, without running any pairing.
    ReceiverModelTestAccess(*model).setPairingBusy(true);
    for (QWidget *control :
         {static_cast<QWidget *>(form.accountButton()),
          static_cast<QWidget *>(form.advancedToggle()),
          static_cast<QWidget *>(form.primaryButton()), static_cast<QWidget *>(form.nearbyButton()),
          static_cast<QWidget *>(form.useHostedButton())})
        EXPECT_FALSE(control->isEnabled());
    EXPECT_TRUE(form.primaryButton()->busy());
    // Only pairing work gives a busy button; the account-only case below disables and dims it
    // instead.
    EXPECT_DOUBLE_EQ(presenter.primaryOpacity(), 0.6);

    ReceiverModelTestAccess(*model).setPairingBusy(false);
    // The second argument marks the account as busy.
    account.set(false, true); // only an account operation runs
    EXPECT_FALSE(form.primaryButton()->isEnabled());
    EXPECT_FALSE(form.primaryButton()->busy());
    EXPECT_TRUE(form.primaryButton()->dimmed());
}

TEST_F(RelaySetup, NearbyButtonOnlyForTheFirstConnectionAndPairsWithoutARelay)
{
    auto model = fixture.makeModel(std::nullopt);
    test::FakePairingOperations operations(*model, log);
    test::FakeSharingAccount account(log);
    // The same model and fakes serve both presenters; only initialSetup differs between them.
    RelaySetupPresenter settings(*model, operations, account, false);
    EXPECT_FALSE(settings.showsNearbyButton());
    RelaySetupPresenter first(*model, operations, account, true);
    ASSERT_TRUE(first.showsNearbyButton());
    first.connectNearbyFirst();
    test::spinUntil([&] { return !log.calls.isEmpty(); });
    // The first-connection nearby path connects locally, with no relay.
    EXPECT_EQ(log.calls, QStringList{QStringLiteral("connectRelay(local)")});
}

TEST_F(RelaySetup, TheModelsErrorShowsInTheForm)
{
    auto model = fixture.makeModel(std::nullopt);
    test::FakePairingOperations operations(*model, log);
    test::FakeSharingAccount account(log);
    RelaySetupPresenter presenter(*model, operations, account, true);
    RelaySetupForm form(presenter, account);
    // No error on the model yet, so the label starts hidden.
    EXPECT_FALSE(form.errorLabel()->isVisibleTo(&form));
    // Setting the error on the model is enough; the form is given no further call.
    model->setError(QStringLiteral("请输入有效的 HTTPS 服务地址。"));
    EXPECT_TRUE(form.errorLabel()->isVisibleTo(&form));
    EXPECT_EQ(form.errorLabel()->text(), QStringLiteral("请输入有效的 HTTPS 服务地址。"));
}

// "Self-Hosted Server Settings" reads as a push button that says whether its section is open,
// and its accessible action opens and closes the section as a click does; the address field
// there is named by its title.
TEST_F(RelaySetup, SelfHostedSectionOpensThroughItsAccessibleAction)
{
    auto model = fixture.makeModel(std::nullopt);
    test::FakePairingOperations operations(*model, log);
    test::FakeSharingAccount account(log);
    RelaySetupPresenter presenter(*model, operations, account, false);
    RelaySetupForm form(presenter, account);
    // Shown so that isVisible, not only isVisibleTo, can be checked on the section.
    form.show();
    ASSERT_FALSE(presenter.advanced());
    QAccessibleInterface *toggle = QAccessible::queryAccessibleInterface(form.advancedToggle());
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->role(), QAccessible::Button);
    EXPECT_EQ(toggle->text(QAccessible::Name), QStringLiteral("自建服务器设置"));
    EXPECT_TRUE(toggle->state().expandable);
    EXPECT_FALSE(toggle->state().expanded);
    // Expandable but not checkable: the open state is reported as expanded, not as a checked
    // toggle.
    EXPECT_FALSE(toggle->state().checkable);
    QAccessibleActionInterface *actions = toggle->actionInterface();
    ASSERT_TRUE(actions);
    // Press is the only action offered.
    EXPECT_EQ(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});

    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(presenter.advanced());
    EXPECT_TRUE(form.advancedSection()->isVisible());
    EXPECT_TRUE(toggle->state().expanded);
    // The address field's accessible name is its title text.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(form.addressField())->text(QAccessible::Name),
              QStringLiteral("HTTPS 服务地址"));

    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(presenter.advanced());
    EXPECT_FALSE(form.advancedSection()->isVisible());
    EXPECT_FALSE(toggle->state().expanded);
}

} // namespace
} // namespace wm
