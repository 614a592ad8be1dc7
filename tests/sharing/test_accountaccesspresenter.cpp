// The account screen's presenter over a scripted account state: the input rules, the card and
// header for each state, what each control may start, and how the outcome of an operation
// lands in the screen's fields.
#include "core/apperror.h"
#include "core/concealedclipboard.h"
#include "core/localizedtext.h"
#include "core/pasteboard.h"
#include "scriptedaccountscreen.h"
#include "sharing/identityservice.h"
#include "sharing/ui/accountaccesspresenter.h"
#include "support/testhelpers.h"
#include "transport/transporttesthelpers.h"

#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;

namespace {

// Registering the environment at static initialisation is the variable's only job, hence
// [[maybe_unused]]; the Chinese expected strings throughout this file rely on it.
[[maybe_unused]] ::testing::Environment *const chineseTexts =
    ::testing::AddGlobalTestEnvironment(new ChineseTextEnvironment);

using Card = AccountAccessPresenter::Card;
using Mode = AccountAccessPresenter::Mode;
using Operation = AccountAccessPresenter::Operation;

// A 43-character recovery code built only from letters, digits, '_' and '-'; the rule cases below
// cut it to 42, lengthen it to 44 or swap in '+', '/' or '='.
const QString code43 = QStringLiteral("abcdefghijABCDEFGHIJ0123456789_-abcdefghijk");

// Fixture giving each presenter test a scripted account, a fake Apple provider and recorders for
// the clipboard and share sheet.
class PresenterTest : public ::testing::Test {
protected:
    // The model the presenter reads. Tests set its state through s and set(), script an
    // operation's effect through outcome, and read the requests it received from calls.
    ScriptedAccount account;
    FakeApple apple;
    // Texts copied with the concealed pasteboard type, in copy order.
    QList<QString> clipboardTexts;
    // One entry per share request, holding the items passed to it.
    QList<QList<platform::ShareItem>> shared;
    // Held by pointer so make() can rebuild it with other collaborators mid-test.
    std::unique_ptr<AccountAccessPresenter> presenter;

    void SetUp() override
    {
        account.s.configuration = emailConfiguration();
        account.s.isAvailable = true;
        account.s.profileID = QStringLiteral("id-ann");
        // Baseline for every test: email configuration, service available, profile "id-ann", Apple
        // sign-in switched off in the collaborators.
        make(false);
    }
    // Builds a fresh presenter, so anything typed into the previous one is gone while the scripted
    // account state is kept.
    void make(bool appleEnabled)
    {
        AccountAccessPresenter::Collaborators c;
        c.model = &account;
        // Always reports success. A bundle without the concealed type is not recorded, so a plain
        // copy would leave clipboardTexts empty and fail the copy check in ManagementActions.
        c.writeClipboard = [this](const PasteboardBundle &bundle) {
            // Only a concealed copy counts.
            if (bundle.contains(QStringLiteral("org.nspasteboard.ConcealedType")))
                clipboardTexts << QString::fromUtf8(bundle.value(QStringLiteral("text/plain")));
            return true;
        };
        // Records the items and calls ended at once with a default outcome, so a share finishes
        // before shareRecoveryCode returns.
        c.share = [this](QObject *, QList<platform::ShareItem> items,
                         std::function<void(platform::ShareOutcome)> ended) {
            shared << items;
            ended({});
        };
        c.apple = &apple;
        c.appleSignInEnabled = appleEnabled;
        presenter = std::make_unique<AccountAccessPresenter>(c);
    }
    // Waits on the result returned by run, so each check after it sees the finished operation's
    // fields.
    void run(Operation operation) { waitForResult(presenter->run(operation)); }
};

} // namespace

TEST(AccountScreenRules, InputRules)
{
    const QString at = QStringLiteral("@example.com");
    struct Case {
        const char *name;
        bool (*rule)(const QString &);
        QString text;
        bool valid;
    };
    // Worked limits: "@example.com" is 12 characters, so 308 'a's plus it make exactly 320 bytes
    // and pass, while 309 make 321 and fail. Spaces or a newline around an address are tolerated,
    // but a space inside is not.
    const QList<Case> cases{
        {"320 bytes", &AccountAccessPresenter::isValidEmail, QString(320 - at.size(), u'a') + at,
         true},
        {"321 bytes", &AccountAccessPresenter::isValidEmail, QString(321 - at.size(), u'a') + at,
         false},
        {"spaces around", &AccountAccessPresenter::isValidEmail, " ann@example.com \n", true},
        {"space inside", &AccountAccessPresenter::isValidEmail, "ann @example.com", false},
        {"no at", &AccountAccessPresenter::isValidEmail, "ann.example.com", false},
        {"empty", &AccountAccessPresenter::isValidEmail, "", false},
        {"4096 bytes", &AccountAccessPresenter::isValidPassword, QString(4096, u'p'), true},
        {"4097 bytes", &AccountAccessPresenter::isValidPassword, QString(4097, u'p'), false},
        {"1366 × 中", &AccountAccessPresenter::isValidPassword, QString(1366, QChar(0x4E2D)),
         false},
        {"spaces only", &AccountAccessPresenter::isValidPassword, "   ", true},
        {"empty password", &AccountAccessPresenter::isValidPassword, "", false},
        {"code", &AccountAccessPresenter::isValidRecoveryCode, code43, true},
        {"code with spaces and newline", &AccountAccessPresenter::isValidRecoveryCode,
         "  " + code43 + "\n", true},
        {"42", &AccountAccessPresenter::isValidRecoveryCode, code43.left(42), false},
        {"44", &AccountAccessPresenter::isValidRecoveryCode, code43 + "a", false},
        {"plus", &AccountAccessPresenter::isValidRecoveryCode, code43.left(42) + "+", false},
        {"slash", &AccountAccessPresenter::isValidRecoveryCode, code43.left(42) + "/", false},
        {"equals", &AccountAccessPresenter::isValidRecoveryCode, code43.left(42) + "=", false},
    };
    // The case name is streamed into the failure message so a failing row can be identified.
    for (const Case &c : cases)
        EXPECT_EQ(c.rule(c.text), c.valid) << c.name;

    // The family emoji is 8 UTF-16 units but one visible character. Eleven copies are 88 units yet
    // are rejected, and twelve are accepted, so the 12 minimum counts visible characters.
    const QString family = QStringLiteral("👨‍👩‍👧");
    EXPECT_FALSE(AccountAccessPresenter::isValidNewPassword(QString(11, u'x'), QString(11, u'x')));
    EXPECT_TRUE(AccountAccessPresenter::isValidNewPassword(QString(12, u'x'), QString(12, u'x')));
    EXPECT_TRUE(AccountAccessPresenter::isValidNewPassword(family.repeated(12), family.repeated(12)));
    EXPECT_FALSE(AccountAccessPresenter::isValidNewPassword(family.repeated(11), family.repeated(11)));
    // "é" as one code point against "e" plus a combining accent: the pair is accepted as matching,
    // so the comparison normalises Unicode. A real mismatch still fails.
    const QString composed = QStringLiteral("passwordpasé");
    const QString decomposed = QStringLiteral("passwordpase\u0301");
    EXPECT_TRUE(AccountAccessPresenter::isValidNewPassword(composed, decomposed));
    EXPECT_FALSE(AccountAccessPresenter::isValidNewPassword(composed, composed + "x"));
}

TEST_F(PresenterTest, CardAndHeaderForEveryState)
{
    struct Case {
        const char *name;
        std::function<void(AccountScreenModel::State &)> arrange;
        Mode mode;
        Card card;
        QString title;
    };
    // Order of precedence shown by the cases: pending deletion beats verification, verification
    // beats recovery, recovery beats management. On the verification card the header follows
    // needsRecovery first, then binding, then the plain check-mail title.
    const QList<Case> cases{
        {"deletion wins", [](auto &s) {
             s.pendingDeletionEmail = "ann@example.com";
             s.verificationEmail = "ann@example.com";
             s.needsRecovery = true;
             s.binding = linkedBinding();
         },
         Mode::Register, Card::PendingDeletion, "继续账户删除"},
        {"verification card, recovery header", [](auto &s) {
             s.verificationEmail = "ann@example.com";
             s.needsRecovery = true;
         },
         Mode::SignIn, Card::Verification, "恢复你的账户"},
        {"verification card, linked header", [](auto &s) {
             s.verificationEmail = "ann@example.com";
             s.binding = linkedBinding();
         },
         Mode::SignIn, Card::Verification, "你的账户"},
        {"verification", [](auto &s) { s.verificationEmail = "ann@example.com"; }, Mode::Reset,
         Card::Verification, "查看你的邮箱"},
        {"recovery", [](auto &s) { s.needsRecovery = true; }, Mode::SignIn, Card::Recovery,
         "恢复你的账户"},
        {"linked", [](auto &s) { s.binding = linkedBinding(); }, Mode::SignIn, Card::Management,
         "你的账户"},
        {"bound without profile", [](auto &s) {
             // A binding without a profile ID does not count as signed in; the screen falls back
             // to the sign-in card.
             s.binding = linkedBinding();
             s.profileID.reset();
         },
         Mode::SignIn, Card::SignIn, "登录 Wrenmantle"},
        {"loading", [](auto &s) {
             // With no configuration, busy gives Loading and idle gives Unavailable; the title
             // then follows the mode.
             s.configuration.reset();
             s.isAvailable = false;
             s.isBusy = true;
         },
         Mode::Register, Card::Loading, "创建 Wrenmantle 账户"},
        {"nothing loaded, idle", [](auto &s) {
             s.configuration.reset();
             s.isAvailable = false;
         },
         Mode::Reset, Card::Unavailable, "找回密码"},
        {"closed configuration", [](auto &s) {
             s.configuration->enabled = false;
             s.isAvailable = false;
         },
         Mode::SignIn, Card::Unavailable, "登录 Wrenmantle"},
        {"apple only without apple here", [](auto &s) {
             // An Apple-only configuration is Unavailable here because the fixture's presenter has
             // Apple sign-in off; compare the Apple-only step in SignInAreaWithAndWithoutApple.
             s.configuration->emailPasswordEnabled = false;
             s.configuration->appleEnabled = true;
         },
         Mode::SignIn, Card::Unavailable, "登录 Wrenmantle"},
    };
    for (const Case &c : cases) {
        // Rebuilds the SetUp baseline before each case so one arrangement cannot leak into the
        // next.
        account.s = {};
        account.s.configuration = emailConfiguration();
        account.s.isAvailable = true;
        account.s.profileID = QStringLiteral("id-ann");
        account.set(c.arrange);
        presenter->switchMode(c.mode);
        EXPECT_EQ(presenter->card(), c.card) << c.name;
        EXPECT_EQ(presenter->header().title, c.title) << c.name;
    }
}

TEST_F(PresenterTest, SignInAreaWithAndWithoutApple)
{
    account.set([](auto &s) { s.configuration = emailConfiguration(true); });
    // Even with Apple in the configuration, the button needs the collaborator flag as well.
    EXPECT_FALSE(presenter->showsAppleButton()); // off in this build's collaborators
    EXPECT_FALSE(presenter->showsDivider());
    EXPECT_TRUE(presenter->showsCredentialsForm());

    // Rebuilds with Apple enabled; the account keeps the Apple configuration set above.
    make(true);
    EXPECT_TRUE(presenter->showsAppleButton());
    EXPECT_TRUE(presenter->showsDivider());
    // Reset mode hides the Apple button and its divider.
    presenter->switchMode(Mode::Reset);
    EXPECT_FALSE(presenter->showsAppleButton());
    EXPECT_FALSE(presenter->showsDivider());

    // Apple only: the button alone.
    account.set([](auto &s) { s.configuration->emailPasswordEnabled = false; });
    presenter->switchMode(Mode::SignIn);
    // Unlike the Apple-off case in the card table, the sign-in card stays when Apple is the only
    // method and is enabled here; only the credentials form disappears.
    EXPECT_EQ(presenter->card(), Card::SignIn);
    EXPECT_TRUE(presenter->showsAppleButton());
    EXPECT_FALSE(presenter->showsDivider());
    EXPECT_FALSE(presenter->showsCredentialsForm());

    // The add-Apple section only for a password account with an address and without Apple.
    account.set([](auto &s) { s.configuration = emailConfiguration(true); });
    struct Case {
        QList<QString> providers;
        std::optional<QString> email;
        bool offered;
    };
    const QString appleID = FirebaseAccountClient::appleProviderID();
    // Across these rows, only a binding whose providers are just "password" and whose address is
    // non-empty is offered linking. An empty string counts as no address, just like nullopt.
    for (const Case &c : QList<Case>{{{"password"}, "ann@example.com", true},
                                     {{"password", appleID}, "ann@example.com", false},
                                     {{appleID}, "ann@example.com", false},
                                     {{"password"}, QString(), false},
                                     {{"password"}, std::nullopt, false}}) {
        account.set([&](auto &s) {
            s.binding = linkedBinding(c.providers);
            s.binding->email = c.email;
        });
        EXPECT_EQ(presenter->showsAppleLinkSection(), c.offered) << qPrintable(c.providers.join(u','));
    }
}

TEST_F(PresenterTest, WhatTheControlsMayStart)
{
    presenter->setEmail(QStringLiteral("ann@example.com"));
    // The Resend check that follows is off because no verification is pending.
    EXPECT_FALSE(presenter->primaryEnabled()); // no password
    EXPECT_FALSE(presenter->resendVerificationEnabled());
    // A single space is enough for sign-in, because sign-in passwords are not trimmed or
    // length-checked beyond being non-empty.
    presenter->setPassword(QStringLiteral(" "));
    EXPECT_TRUE(presenter->primaryEnabled());
    EXPECT_TRUE(presenter->deleteFormEnabled());

    // Registration enforces the 12-character new-password rule and needs the confirmation to
    // match.
    presenter->switchMode(Mode::Register);
    presenter->setPassword(QString(11, u'x'));
    presenter->setConfirmation(QString(11, u'x'));
    EXPECT_FALSE(presenter->primaryEnabled());
    presenter->setPassword(QString(12, u'x'));
    presenter->setConfirmation(QString(12, u'x'));
    EXPECT_TRUE(presenter->primaryEnabled());
    EXPECT_EQ(presenter->primaryTitle(), QStringLiteral("注册并发送验证邮件"));

    // Switching keeps the password, empties the confirmation; reset empties the password too.
    presenter->switchMode(Mode::SignIn);
    EXPECT_EQ(presenter->password(), QString(12, u'x'));
    EXPECT_TRUE(presenter->confirmation().isEmpty());
    presenter->switchMode(Mode::Reset);
    EXPECT_TRUE(presenter->password().isEmpty());
    // The reset mode needs only a valid address, since its password was just emptied.
    EXPECT_TRUE(presenter->primaryEnabled()); // an address is enough
    presenter->setEmail(QStringLiteral("ann @example.com"));
    EXPECT_FALSE(presenter->primaryEnabled());

    // Recovery input follows isValidRecoveryCode, including the trimming of surrounding
    // whitespace.
    presenter->setRecoveryInput(code43.left(42));
    EXPECT_FALSE(presenter->recoverEnabled());
    presenter->setRecoveryInput(" " + code43 + "\n");
    EXPECT_TRUE(presenter->recoverEnabled());

    // Nothing while the sharing model is busy; a run then starts nothing.
    account.set([](auto &s) { s.sharingBusy = true; });
    EXPECT_FALSE(presenter->isIdle());
    EXPECT_FALSE(presenter->recoverEnabled());
    // The call list is still empty from the start of this test, so any request made by run would
    // show up here.
    run(Operation::Recover);
    EXPECT_TRUE(account.calls.isEmpty());
}

TEST_F(PresenterTest, OutcomesOfOperations)
{
    // Typed with surrounding spaces and a capital letter to show what reaches the model and what
    // stays in the field.
    presenter->setEmail(QStringLiteral("  Ann@example.com "));
    presenter->setPassword(QStringLiteral(" secret "));

    // A failure goes to the alert; the address stays as typed and the password stays.
    account.outcome = [this](const QString &) { account.s.error = QStringLiteral("密码不正确。"); };
    run(Operation::SignIn);
    // The model gets the address trimmed but with its case kept, and the password untouched,
    // spaces included.
    EXPECT_EQ(account.calls.last(), QStringLiteral("signIn Ann@example.com| secret "));
    EXPECT_EQ(presenter->issue(), QStringLiteral("密码不正确。"));
    EXPECT_FALSE(presenter->feedback());
    EXPECT_EQ(presenter->email(), QStringLiteral("  Ann@example.com "));
    EXPECT_EQ(presenter->password(), QStringLiteral(" secret "));
    EXPECT_FALSE(presenter->working());

    // A sign-in that waits for verification empties the passwords although it succeeded.
    account.outcome = [this](const QString &) {
        account.s.verificationEmail = QStringLiteral("Ann@example.com");
        account.s.message = QStringLiteral("请先验证邮箱，再继续登录。");
    };
    run(Operation::SignIn);
    EXPECT_FALSE(presenter->issue());
    EXPECT_EQ(presenter->feedback(), QStringLiteral("请先验证邮箱，再继续登录。"));
    EXPECT_TRUE(presenter->password().isEmpty());

    // A failing "继续登录" on the card also empties them.
    presenter->setPassword(QStringLiteral("typed"));
    account.outcome = [this](const QString &) { account.s.error = QStringLiteral("x"); };
    run(Operation::VerifyEmail);
    EXPECT_TRUE(presenter->password().isEmpty());
    // Clears the alert so it does not carry into the later checks.
    presenter->clearIssue();

    // "使用其他邮箱": back to sign-in with the address kept.
    presenter->switchMode(Mode::Register);
    // Returns to sign-in even from Register mode, and asks the model to drop the pending
    // verification.
    presenter->useOtherEmail();
    EXPECT_EQ(account.calls.last(), QStringLiteral("cancelVerification"));
    EXPECT_EQ(presenter->mode(), Mode::SignIn);
    // The scripted account is cleared here so the following steps do not run with a verification
    // pending.
    account.set([](auto &s) { s.verificationEmail.reset(); });

    // A registration returns to sign-in mode with both passwords empty.
    presenter->switchMode(Mode::Register);
    presenter->setPassword(QString(12, u'x'));
    presenter->setConfirmation(QString(12, u'x'));
    // An empty outcome means the request changes no state, so only the presenter's own handling of
    // a registration is seen.
    account.outcome = {};
    run(Operation::Register);
    EXPECT_EQ(presenter->mode(), Mode::SignIn);
    EXPECT_TRUE(presenter->password().isEmpty());
    EXPECT_TRUE(presenter->confirmation().isEmpty());
    EXPECT_EQ(presenter->email(), QStringLiteral("  Ann@example.com "));

    // Recovery passes the code as typed; once linked the typed code is emptied.
    presenter->setRecoveryInput(" " + code43);
    account.outcome = [this](const QString &) {
        account.s.binding = linkedBinding();
        account.s.message = QStringLiteral("done");
    };
    run(Operation::Recover);
    EXPECT_EQ(account.calls.last(), "recover  " + code43);
    EXPECT_TRUE(presenter->recoveryInput().isEmpty());
    EXPECT_EQ(presenter->feedback(), QStringLiteral("done"));
}

TEST_F(PresenterTest, DeletionAsksForThePasswordWhenTheTokenWasTurnedDown)
{
    account.set([](auto &s) { s.pendingDeletionEmail = QStringLiteral("ann@example.com"); });
    // While the stored token is still accepted, deletion resumes without asking for a password.
    EXPECT_FALSE(presenter->deletionAsksForPassword());
    EXPECT_TRUE(presenter->resumeDeletionEnabled());
    run(Operation::ResumeDeletion);
    EXPECT_EQ(account.calls.last(), QStringLiteral("resumeDeletion"));

    // Once the model reports that a login is needed, Resume is disabled until a password is typed.
    account.set([](auto &s) { s.deletionNeedsLogin = true; });
    EXPECT_TRUE(presenter->deletionAsksForPassword());
    EXPECT_FALSE(presenter->resumeDeletionEnabled());
    presenter->setPassword(QStringLiteral("secret"));
    EXPECT_TRUE(presenter->resumeDeletionEnabled());
    account.outcome = [this](const QString &) {
        account.s.pendingDeletionEmail.reset();
        account.s.deletionNeedsLogin = false;
        account.s.message = QStringLiteral("账户已删除。本机收藏、历史和已下载文件已保留。");
    };
    // Switched to Register and given the password again so the last checks show that a finished
    // deletion always lands in sign-in mode with the password emptied.
    presenter->switchMode(Mode::Register);
    presenter->setPassword(QStringLiteral("secret"));
    run(Operation::ResumeDeletion);
    // The request pairs the pending-deletion address, not the typed email, with the password.
    EXPECT_EQ(account.calls.last(), QStringLiteral("delete ann@example.com|secret"));
    EXPECT_EQ(presenter->mode(), Mode::SignIn);
    EXPECT_TRUE(presenter->password().isEmpty());
}

TEST_F(PresenterTest, ManagementActions)
{
    account.set([](auto &s) {
        s.binding = linkedBinding();
        s.recoveryCode = code43;
    });
    // The code must be showing before copying; the copy goes through the concealed pasteboard
    // type, so the fixture records it.
    presenter->setShowsRecoveryCode(true);
    presenter->copyRecoveryCode();
    EXPECT_EQ(clipboardTexts, QList<QString>{code43});
    EXPECT_TRUE(presenter->copiedRecoveryCode());
    // A null parent is accepted. The share carries exactly one text item holding the code.
    presenter->shareRecoveryCode(nullptr);
    ASSERT_EQ(shared.size(), 1);
    ASSERT_EQ(shared.first().size(), 1);
    EXPECT_EQ(shared.first().first().kind, platform::ShareItem::Kind::Text);
    EXPECT_EQ(shared.first().first().text, code43);

    // Another identity hides the code and resets the mark.
    account.set([](auto &s) { s.profileID = QStringLiteral("id-other"); });
    EXPECT_FALSE(presenter->showsRecoveryCode());
    EXPECT_FALSE(presenter->copiedRecoveryCode());
    account.set([](auto &s) { s.profileID = QStringLiteral("id-ann"); });

    // A refused sign-out shows the reason and changes nothing else.
    account.signOutRefusal = QStringLiteral("请等待账户操作完成。");
    presenter->setPassword(QStringLiteral("p"));
    // A refused sign-out only sets the alert; the typed password survives.
    presenter->performSignOut();
    EXPECT_EQ(presenter->issue(), QStringLiteral("请等待账户操作完成。"));
    EXPECT_EQ(presenter->password(), QStringLiteral("p"));
    presenter->clearIssue();
    account.signOutRefusal.reset();
    presenter->setEmail(QStringLiteral("kept@example.com"));
    // A successful sign-out clears the password but keeps the address that was typed.
    presenter->performSignOut();
    EXPECT_EQ(presenter->feedback(),
              QStringLiteral("已退出登录。本机文件、收藏、历史和配对已保留。"));
    EXPECT_TRUE(presenter->password().isEmpty());
    EXPECT_EQ(presenter->email(), QStringLiteral("kept@example.com"));

    // "重新登录" reads the bound address before the binding goes.
    account.set([](auto &s) { s.binding = linkedBinding(); });
    presenter->switchMode(Mode::Reset);
    // Fills the email from the binding, moves to sign-in from whatever mode, and asks the model to
    // start reauthentication.
    presenter->reauthenticate();
    EXPECT_EQ(presenter->email(), QStringLiteral("ann@example.com"));
    EXPECT_EQ(presenter->mode(), Mode::SignIn);
    EXPECT_EQ(account.calls.last(), QStringLiteral("startReauthentication"));
}

TEST_F(PresenterTest, CloseHooksAndRetry)
{
    int dismissed = 0;
    QObject::connect(presenter.get(), &AccountAccessPresenter::dismissRequested,
                     [&] { ++dismissed; });
    // Returns true when no Apple authorization is open; see the refusal in AppleCompletions. The
    // dismiss signal fires once, and the model is asked to clear the pending login and then cancel
    // verification, in that order.
    EXPECT_TRUE(presenter->close());
    EXPECT_EQ(dismissed, 1);
    EXPECT_TRUE(presenter->password().isEmpty());
    EXPECT_EQ(account.calls.mid(account.calls.size() - 2),
              (QStringList{"clearPendingLogin", "cancelVerification"}));

    // Coming back continues a pending verification only when idle.
    account.calls.clear();
    account.set([](auto &s) { s.verificationEmail = QStringLiteral("ann@example.com"); });
    // While the model is busy, becameActive must not start a verification.
    account.set([](auto &s) { s.isBusy = true; });
    presenter->becameActive();
    EXPECT_TRUE(account.calls.isEmpty());
    account.set([](auto &s) { s.isBusy = false; });
    presenter->becameActive();
    // becameActive does not hand back a result to wait on, so the test spins until the presenter
    // stops working before checking that exactly one verify was sent.
    ASSERT_TRUE(spinUntil([&] { return !presenter->working(); }));
    EXPECT_EQ(account.calls, QStringList{"verify"});

    // Leaving empties the secrets, keeps the address.
    presenter->setEmail(QStringLiteral("ann@example.com"));
    presenter->setPassword(QStringLiteral("p"));
    presenter->setRecoveryInput(code43);
    // Leaving clears both the password and the recovery input, keeping the address.
    presenter->disappeared();
    EXPECT_TRUE(presenter->password().isEmpty());
    EXPECT_TRUE(presenter->recoveryInput().isEmpty());
    EXPECT_EQ(presenter->email(), QStringLiteral("ann@example.com"));

    // The retry raises the model's error only when the service is usable.
    account.outcome = [this](const QString &) { account.s.error = QStringLiteral("离线。"); };
    // Set directly on the state so the first retry finishes with the service unusable; the error
    // it raises is then not shown.
    account.s.isAvailable = false;
    waitForResult(presenter->retryConfiguration());
    EXPECT_FALSE(presenter->issue());
    // This time the retry's outcome makes the service usable, so the model's error reaches the
    // alert.
    account.outcome = [this](const QString &) {
        account.s.isAvailable = true;
        account.s.error = QStringLiteral("删除未完成。");
    };
    waitForResult(presenter->retryConfiguration());
    EXPECT_EQ(presenter->issue(), QStringLiteral("删除未完成。"));
}

TEST_F(PresenterTest, AppleCompletions)
{
    // Apple enabled in both the collaborators and the configuration.
    make(true);
    account.set([](auto &s) { s.configuration = emailConfiguration(true); });
    using Outcome = AppleSignInProvider::Result::Outcome;

    // false means sign-in; true, used further down, means linking to the current account.
    presenter->startAppleSignIn(false);
    EXPECT_TRUE(presenter->appleAuthorizing());
    // Closing is refused while an Apple authorization is still open.
    EXPECT_FALSE(presenter->close());
    // The request handed to the provider carries a hash of 64 characters.
    EXPECT_EQ(apple.lastHash.size(), 64);
    // A cancellation ends authorization silently, with no alert.
    apple.completion({Outcome::Cancelled, {}});
    EXPECT_FALSE(presenter->appleAuthorizing());
    EXPECT_FALSE(presenter->issue());

    presenter->startAppleSignIn(false);
    apple.completion({Outcome::Failed, {}});
    EXPECT_EQ(presenter->issue(), QStringLiteral("Apple 登录未完成，请稍后重试。"));

    presenter->startAppleSignIn(false);
    // The profile changes between the start and the completion, so even an authorized token is
    // turned down with a restart message.
    account.set([](auto &s) { s.profileID = QStringLiteral("id-other"); });
    apple.completion({Outcome::Authorized, "token"});
    EXPECT_EQ(presenter->issue(), QStringLiteral("账户状态已改变，请重新开始登录。"));

    presenter->startAppleSignIn(false);
    // These token bytes are not valid UTF-8 and are rejected before any request.
    apple.completion({Outcome::Authorized, QByteArray("\xff\xfe")});
    EXPECT_EQ(presenter->issue(), QStringLiteral("未收到有效的 Apple 登录凭证，请重试。"));

    presenter->startAppleSignIn(false);
    // Only a clean authorization reaches the model; the presenter works asynchronously, hence the
    // spin.
    apple.completion({Outcome::Authorized, "token"});
    ASSERT_TRUE(spinUntil([&] { return !presenter->working(); }));
    EXPECT_EQ(account.calls.last(), QStringLiteral("apple token|43"));

    // Linking without the password sends nothing and clears the consent.
    account.set([](auto &s) { s.binding = linkedBinding(); });
    // Consent is switched on first so the checks that follow isolate the password rule, which uses
    // the same 4096-byte limit as isValidPassword.
    presenter->toggleAppleLinkConsent();
    EXPECT_FALSE(presenter->appleLinkEnabled());
    presenter->setAppleLinkPassword(QString(4096, u'p'));
    EXPECT_TRUE(presenter->appleLinkEnabled());
    presenter->setAppleLinkPassword(QString(1366, QChar(0x4E2D)));
    EXPECT_FALSE(presenter->appleLinkEnabled());
    // With the password emptied, the linking attempt that follows must stop inside the presenter.
    presenter->setAppleLinkPassword(QString());
    const qsizetype before = account.calls.size();
    presenter->startAppleSignIn(true);
    apple.completion({Outcome::Authorized, "token"});
    ASSERT_TRUE(spinUntil([&] { return !presenter->working(); }));
    EXPECT_EQ(presenter->issue(), QStringLiteral("请重新输入当前邮箱密码。"));
    // No request reached the model, and the consent was switched off, so the user must agree
    // again.
    EXPECT_EQ(account.calls.size(), before);
    EXPECT_FALSE(presenter->agreesToAppleLink());

    presenter->clearIssue();
    presenter->toggleAppleLinkConsent();
    presenter->setAppleLinkPassword(QStringLiteral("pw"));
    // The link section is opened first, so the final check proves a successful link closes it.
    presenter->setShowsAppleLink(true);
    presenter->startAppleSignIn(true);
    apple.completion({Outcome::Authorized, "token"});
    ASSERT_TRUE(spinUntil([&] { return !presenter->working(); }));
    // The link request carries the token, the bound address and the typed password; afterwards the
    // password is emptied.
    EXPECT_EQ(account.calls.last(), QStringLiteral("linkApple token|ann@example.com|pw"));
    EXPECT_FALSE(presenter->showsAppleLink());
    EXPECT_TRUE(presenter->appleLinkPassword().isEmpty());
}
