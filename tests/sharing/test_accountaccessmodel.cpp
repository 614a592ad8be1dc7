// The sharing account's model against the fake sharing service (with its account endpoints),
// the fake identity service, a real sharing model over a temporary folder and an in-memory
// Secret Service.
#include "accountmodels.h"
#include "core/cancellation.h"
#include "core/errordescription.h"
#include "core/jsoncoding.h"
#include "core/pairingconfiguration.h"
#include "platform/httpclient.h"
#include "platform/libsecretstore.h"
#include "sharing/accountaccessmodel.h"
#include "sharing/sharingidentitystore.h"
#include "sharing/sharingmodel.h"
#include "support/fakerelay.h"
#include "support/fakesecretstore.h"
#include "support/fakesharingaccount.h"
#include "support/secrettool.h"
#include "support/testhelpers.h"
#include "transport/relayclient.h"
#include "transport/transporttesthelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;

namespace {

// Registering in a static initialiser adds the environment before any test runs. The returned
// pointer is kept only so the call happens, and gtest owns the environment.
[[maybe_unused]] ::testing::Environment *const chineseTexts =
    ::testing::AddGlobalTestEnvironment(new ChineseTextEnvironment);

// The same key is given to every FakeIdentityService in this file, so clients configured from the
// fake account endpoints are accepted.
const QString apiKey = QStringLiteral("AIzaFakeKeyForTests_0123456789");
const QString password = QStringLiteral("correct horse battery");
// The error expected whenever either the account model or the sharing model's busy flag refuses to
// start an operation.
const QString waitRefusal = QStringLiteral("请等待当前操作完成。");

// Derives the expected text of a dropped late result from errorDescription itself, so the tests
// follow its wording instead of repeating it.
QString cancellationText()
{
    return errorDescription(std::make_exception_ptr(CancellationError()));
}

// An answer of the identity service held back until the test lets it go.
ScriptedAnswer heldBack(const QByteArray &body, const bool &release)
{
    // The answer is a 200 with the given body, sent only once release becomes true. release is
    // captured by reference and must live until the answer goes out.
    ScriptedAnswer answer = ScriptedAnswer::json(200, body);
    answer.answerWhen = [&release] { return release; };
    return answer;
}

class AccountAccessTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the models go before the store, the services and
    // the folder they use.
    std::unique_ptr<QTemporaryDir> dir = makeTempDir();
    FakeSecretStore secrets;
    // The store wraps secrets by reference, so secrets must be declared above it.
    SharingIdentityStore store{secrets};
    FakeSharingService sharingService;
    FakeIdentityService identityService{apiKey};
    // Adds the account endpoints to the sharing service and ties them to the identity service, so
    // the service can resolve ID tokens the identity service issued.
    FakeSharingAccount accountEndpoints{sharingService, identityService};
    std::unique_ptr<SharingModel> sharing;
    std::unique_ptr<AccountAccessModel> model;
    // A new key pair and token for each test, so no two tests share an identity.
    SharingIdentity identity = SharingIdentity::generate("ann", "Ann");

    void SetUp() override
    {
        // The identity is marked registered and both saved and known to the service before
        // build(). That way the new sharing model starts with a usable identity.
        identity.registered = true;
        store.save(identity);
        sharingService.addUser(identity.user, identity.token);
        build();
    }

    void build()
    {
        // The account model holds a reference to the sharing model. It is reset first, because
        // replacing sharing while it still existed would leave that reference dangling.
        model.reset();
        sharing = makeSharingModel(dir->filePath(QStringLiteral("Sharing")), store, sharingService,
                                   identityService);
        model = makeAccountModel(*sharing, store, sharingService, identityService);
    }

    // Links the installed identity to an identity-service account with a stored refresh token.
    FakeIdentityService::Account link()
    {
        // The fake account is added directly, so no registration or verification mail is needed
        // before logging in with the password.
        const FakeIdentityService::Account account{
            QStringLiteral("uid-ann"), QStringLiteral("ann@example.com"), password, true, {}};
        identityService.addAccount(account);
        // A separate client with the default configuration logs in directly, leaving the account
        // model and its busy state untouched.
        const FirebaseAccountClient client(
            AccountConfiguration::fromJson(accountEndpoints.defaultConfiguration()),
            FirebaseAccountClient::defaultTransport(),
            FirebaseAccountClient::Endpoints::at(identityService.origin()));
        const AccountLogin login =
            waitForResult(client.authenticate(account.email, password, false));
        // prepareAccountLink runs between beginAccountOperation and clearBusy, as inside an
        // account operation. Afterwards the refresh token and local id are stored as the
        // identity's account credential.
        sharing->beginAccountOperation();
        sharing->prepareAccountLink(QStringLiteral("wren-project"), login.localId);
        sharing->clearBusy();
        sharing->updateAccountCredential(login.refreshToken, login.localId);
        return account;
    }
};

} // namespace

TEST_F(AccountAccessTest, RegistrationKeepsTheLoginForVerification)
{
    // Before any refreshConfiguration the model has no configuration. Registration is refused with
    // the connecting error and reaches no identity-service endpoint.
    waitForResult(model->registerAccount(QStringLiteral("ann@example.com"), password));
    EXPECT_EQ(model->error(), QStringLiteral("正在连接账户服务，请稍后重试。"));
    EXPECT_TRUE(identityService.requests().isEmpty());

    waitForResult(model->refreshConfiguration());
    ASSERT_TRUE(model->configuration());
    EXPECT_TRUE(model->isAvailable());
    ASSERT_TRUE(model->binding());
    EXPECT_FALSE(model->binding()->linked);
    EXPECT_FALSE(model->error());

    waitForResult(model->registerAccount(QStringLiteral("  ann@example.com \n"), password));
    EXPECT_FALSE(model->error());
    EXPECT_EQ(model->message(), QStringLiteral("验证邮件已发送，请在邮箱中打开验证链接。"));
    EXPECT_EQ(model->verificationEmail(), QStringLiteral("ann@example.com"));
    ASSERT_EQ(identityService.mails().size(), 1);
    EXPECT_EQ(identityService.mails().first().email, QStringLiteral("ann@example.com"));

    // The mail fails: the verification step stays, with the login for a later resend.
    identityService.failNext(
        QStringLiteral("sendOobCode"),
        FakeIdentityService::error(QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER")));
    // bob's account is created before the mail fails. The verification step therefore switches to
    // bob and keeps his login, whose localId matches the identity service's record.
    waitForResult(model->registerAccount(QStringLiteral("bob@example.com"), password));
    EXPECT_EQ(model->error(), QStringLiteral("尝试次数较多，请稍后再试。"));
    EXPECT_FALSE(model->message());
    EXPECT_EQ(model->verificationEmail(), QStringLiteral("bob@example.com"));
    ASSERT_TRUE(model->verificationLogin());
    EXPECT_EQ(model->verificationLogin()->localId,
              identityService.account(QStringLiteral("bob@example.com"))->localId);

    // The resend uses the kept login, not the address passed in. The verification address stays
    // bob's, and the mail count goes from 1 to 2.
    waitForResult(model->resendVerification(QStringLiteral("ann@example.com"), password));
    EXPECT_EQ(model->message(), QStringLiteral("验证邮件已重新发送。"));
    EXPECT_EQ(model->verificationEmail(), QStringLiteral("bob@example.com"));
    EXPECT_EQ(identityService.mails().size(), 2);

    // An unknown address is reported with the wrong-credentials text, while a known one gets a
    // neutral message that does not reveal whether the address exists.
    waitForResult(model->resetPassword(QStringLiteral("nobody@example.com")));
    EXPECT_EQ(model->error(), QStringLiteral("邮箱或密码不正确，请重试或重设密码。"));
    waitForResult(model->resetPassword(QStringLiteral("ann@example.com")));
    EXPECT_EQ(model->message(),
              QStringLiteral(
                  "如果该邮箱可用于登录，密码重设邮件将发送到邮箱。恢复码不会因重设密码而改变。"));
    // Cancelling drops both the address and the kept login, so no later resend is possible.
    model->cancelVerification();
    EXPECT_FALSE(model->verificationEmail());
    EXPECT_FALSE(model->verificationLogin());
}

TEST_F(AccountAccessTest, OneOperationAtATime)
{
    waitForResult(model->refreshConfiguration());
    bool release = false;
    // The reset mail request is held open; the spin waits until it has reached the service, so the
    // model is mid-operation.
    identityService.failNext(QStringLiteral("sendOobCode"), heldBack("{}", release));
    auto first = model->resetPassword(QStringLiteral("ann@example.com"));
    ASSERT_TRUE(spinUntil([&] { return identityService.requests().size() == 1; }));
    EXPECT_TRUE(model->isBusy());

    // While the first operation waits, a second one is refused with the wait text and busy stays
    // set.
    waitForResult(model->registerAccount(QStringLiteral("bob@example.com"), password));
    EXPECT_EQ(model->error(), waitRefusal);
    EXPECT_TRUE(model->isBusy());
    waitForResult(model->refreshConfiguration()); // ignored while busy, no error of its own
    EXPECT_EQ(model->error(), waitRefusal);

    release = true;
    // After release the first operation ends and clears busy. Exactly 1 request in total shows the
    // refused calls sent nothing.
    waitForResult(std::move(first));
    EXPECT_FALSE(model->isBusy());
    EXPECT_EQ(identityService.requests().size(), 1);

    // The sharing model's own busy flag refuses the same way.
    sharing->beginAccountOperation();
    // Here the account model is idle, but the sharing model's flag alone is enough to refuse, and
    // still no request is sent.
    waitForResult(model->resetPassword(QStringLiteral("ann@example.com")));
    EXPECT_EQ(model->error(), waitRefusal);
    EXPECT_EQ(identityService.requests().size(), 1);
    sharing->clearBusy();
}

TEST_F(AccountAccessTest, ALateResultOfAnotherAccountIsDropped)
{
    waitForResult(model->refreshConfiguration());
    bool release = false;
    identityService.failNext(
        QStringLiteral("signUp"),
        heldBack(R"({"localId":"uid-late","idToken":"id-late","refreshToken":"rt-late"})",
                 release));
    // The registration's signUp answer is held, so the sign-out below happens while it waits.
    auto pending = model->registerAccount(QStringLiteral("ann@example.com"), password);
    ASSERT_TRUE(spinUntil([&] { return identityService.requests().size() == 1; }));

    sharing->signOut(); // the account changes while the registration waits
    EXPECT_FALSE(model->hasFirebaseSession());
    release = true;
    waitForResult(std::move(pending));
    // The late signUp result is dropped with the cancellation text. No verification address or
    // login is kept, and no mail request is made.
    EXPECT_EQ(model->error(), cancellationText());
    EXPECT_FALSE(model->verificationEmail());
    EXPECT_FALSE(model->verificationLogin());
    EXPECT_TRUE(identityService.requestsTo(QStringLiteral("sendOobCode")).isEmpty());
}

// A value is announced when it changes: a second refresh that finds the same configuration and
// binding, or a second start of a re-authentication, announces nothing.
TEST_F(AccountAccessTest, AnEqualWriteIsNotAnnounced)
{
    // A service-side link makes refreshConfiguration find a binding, so the binding case has a
    // value to change.
    accountEndpoints.link(identity.user.id, {QStringLiteral("ann@example.com"),
                                             QStringLiteral("uid-ann"),
                                             {QStringLiteral("password")},
                                             {}});
    using Signal = void (AccountAccessModel::*)();
    // Each case names the change signal to watch and a write that is run twice.
    struct Case {
        const char *name;
        Signal changed;
        std::function<void()> write;
    };
    const auto refresh = [this] { waitForResult(model->refreshConfiguration()); };
    const Case cases[] = {
        {"configuration", &AccountAccessModel::configurationChanged, refresh},
        {"binding", &AccountAccessModel::bindingChanged, refresh},
        {"re-authentication", &AccountAccessModel::isReauthenticatingChanged,
         [this] { model->startReauthentication(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh model per case makes the first write a real change (count 1). The identical
        // second write must leave the count at 1.
        build();
        QSignalSpy spy(model.get(), c.changed);
        c.write();
        EXPECT_EQ(spy.count(), 1);
        c.write();
        EXPECT_EQ(spy.count(), 1);
    }
}

TEST_F(AccountAccessTest, ConfigurationRefresh)
{
    // A pending deletion is mirrored; a re-authentication hides the binding.
    AccountDeletionIntent intent{QStringLiteral("ann@example.com"),
                                 QStringLiteral("wren-project"),
                                 QStringLiteral("uid-ann"),
                                 QStringLiteral("id"),
                                 false,
                                 {}};
    // A stored intent is mirrored by the next refreshConfiguration as pendingDeletionEmail.
    store.savePendingDeletion(intent);
    accountEndpoints.link(identity.user.id, {QStringLiteral("ann@example.com"),
                                             QStringLiteral("uid-ann"),
                                             {QStringLiteral("password")},
                                             {}});
    waitForResult(model->refreshConfiguration());
    EXPECT_EQ(model->pendingDeletionEmail(), QStringLiteral("ann@example.com"));
    ASSERT_TRUE(model->binding());
    EXPECT_TRUE(model->binding()->linked);
    EXPECT_EQ(model->binding()->identityID, identity.user.id);

    // Starting a re-authentication hides the binding, and a later refresh does not bring it back
    // while re-authenticating.
    model->startReauthentication();
    EXPECT_TRUE(model->isReauthenticating());
    EXPECT_FALSE(model->binding());
    // Clearing the intent in the store and refreshing also clears the mirrored e-mail.
    store.savePendingDeletion(std::nullopt);
    waitForResult(model->refreshConfiguration());
    EXPECT_FALSE(model->binding());
    EXPECT_FALSE(model->pendingDeletionEmail());

    // The binding arrives after the identity changed: dropped, the configuration kept.
    build();
    waitForResult(model->refreshConfiguration());
    const auto before = model->binding();
    ASSERT_TRUE(before);
    bool release = false;
    // The "GET account" answer is held and would report identity "x". The configuration is also
    // switched to disabled, so isAvailable turning false shows the configuration was applied
    // before the binding arrived.
    ScriptedAnswer late = FakeSharingService::json(
        200, {{"linked", true}, {"providers", QJsonArray()}, {"identityID", "x"}});
    late.answerWhen = [&release] { return release; };
    sharingService.failNext("GET", QStringLiteral("account"), late);
    accountEndpoints.setConfiguration(
        QJsonObject{{"enabled", false}, {"emailPasswordEnabled", false}});
    auto refresh = model->refreshConfiguration();
    ASSERT_TRUE(spinUntil([&] { return !model->isAvailable(); })); // new configuration is in
    sharing->beginAccountOperation();
    sharing->restoreAccount(*store.load(), identity.user); // renews the account generation
    sharing->clearBusy();
    release = true;
    // The binding answer comes after the generation was renewed. It is dropped with the
    // cancellation text, and the earlier binding's linked value remains.
    waitForResult(std::move(refresh));
    EXPECT_EQ(model->error(), cancellationText());
    EXPECT_EQ(model->binding()->linked, before->linked);

    // Without a registered identity only "auth/config" is asked.
    sharing->signOut();
    // With the identity signed out, one refresh makes exactly one request, to auth/config, and
    // leaves no binding and no error.
    sharingService.clearRequests();
    waitForResult(model->refreshConfiguration());
    EXPECT_FALSE(model->error());
    EXPECT_FALSE(model->binding());
    ASSERT_EQ(sharingService.requests().size(), 1);
    EXPECT_EQ(sharingService.requests().first().path(), QStringLiteral("/v2/auth/config"));
}

TEST_F(AccountAccessTest, IDTokensAreFreshAndTheRotatedTokenIsStoredFirst)
{
    // outcomeOf gives "kind: text". With no linked login the token request fails as unavailable.
    EXPECT_EQ(outcomeOf(model->currentIDToken()),
              QStringLiteral("unavailable: 请先登录已验证的邮箱账户。"));
    const auto account = link();
    build(); // a new model sees the session and has no configuration yet
    EXPECT_TRUE(model->hasFirebaseSession());

    // The first token also fetches and publishes the configuration on a fresh model, and it
    // belongs to the linked account.
    const QString first = waitForResult(model->currentIDToken());
    EXPECT_EQ(identityService.accountForIDToken(first)->localId, account.localId);
    ASSERT_TRUE(model->configuration()); // fetched and published on the way
    const QString stored = *store.load()->accountRecovery->refreshToken;

    sharingService.clearRequests();
    identityService.clearRequests();
    // The second call gets a new token with exactly one identity request, to "token", and none to
    // the sharing service. The configuration is reused, and the rotated refresh token replaces the
    // stored one.
    const QString second = waitForResult(model->currentIDToken());
    EXPECT_NE(second, first);
    EXPECT_TRUE(sharingService.requests().isEmpty());
    ASSERT_EQ(identityService.requests().size(), 1);
    EXPECT_EQ(identityService.requestsTo(QStringLiteral("token")).size(), 1);
    EXPECT_NE(*store.load()->accountRecovery->refreshToken, stored); // rotated and kept
    EXPECT_FALSE(model->isBusy());

    // A refused refresh ends the session and writes neither message nor error.
    identityService.failNext(QStringLiteral("token"),
                             FakeIdentityService::error(QStringLiteral("TOKEN_EXPIRED")));
    EXPECT_EQ(outcomeOf(model->currentIDToken()),
              QStringLiteral("unavailable: 登录已失效，请重新登录。"));
    EXPECT_FALSE(model->hasFirebaseSession());
    EXPECT_FALSE(model->message());
    EXPECT_FALSE(model->error());
    EXPECT_FALSE(model->isBusy());

    // A configuration of another project.
    QJsonObject other = accountEndpoints.defaultConfiguration();
    other.insert("projectID", "other-project");
    accountEndpoints.setConfiguration(other);
    build();
    EXPECT_EQ(outcomeOf(model->currentIDToken()),
              QStringLiteral("invalid: 账户服务配置已改变，请重新登录。"));
    EXPECT_FALSE(model->isBusy());
}

TEST_F(AccountAccessTest, SignOutClearsTheAccountState)
{
    link();
    build();
    // The refresh and registration leave a binding and a verification step that sign-out must both
    // clear.
    waitForResult(model->refreshConfiguration());
    waitForResult(model->registerAccount(QStringLiteral("cat@example.com"), password));
    ASSERT_TRUE(model->verificationEmail());
    model->signOut();
    EXPECT_FALSE(sharing->identity());
    EXPECT_FALSE(model->binding());
    EXPECT_FALSE(model->hasFirebaseSession());
    EXPECT_FALSE(model->verificationEmail());
    EXPECT_EQ(model->message(), QStringLiteral("已退出登录。本机文件、收藏、历史和配对已保留。"));
    EXPECT_THROW(model->signOut(), AppError); // nothing left to sign out
}

// Register, verify and link on one computer (the Secret Service of the test session when there
// is one), then sign in on a second computer with its own folder and store and recover with the
// code.
TEST(AccountSignIn, RegisterLinkAndRecoverOnASecondComputer)
{
    FakeSharingService sharingService;
    FakeIdentityService identityService{apiKey};
    FakeSharingAccount endpoints{sharingService, identityService};
    // With WM_TEST_SESSION set, computer A uses the session's real Secret Service; otherwise it
    // uses an in-memory store.
    const bool realSecrets = qEnvironmentVariableIsSet("WM_TEST_SESSION");
    std::unique_ptr<SecretStore> secretsA;
    if (realSecrets)
        secretsA = std::make_unique<LibSecretStore>();
    else
        secretsA = std::make_unique<FakeSecretStore>();
    SharingIdentityStore storeA{*secretsA};
    // Removes any identity a previous run left in a real store, so registration starts from
    // nothing.
    storeA.remove();
    auto dirA = makeTempDir();
    auto sharingA =
        makeSharingModel(dirA->filePath(QStringLiteral("Sharing")), storeA, sharingService,
                         identityService);
    auto modelA = makeAccountModel(*sharingA, storeA, sharingService, identityService);
    const QString email = QStringLiteral("ann@example.com");

    waitForResult(modelA->refreshConfiguration());
    waitForResult(modelA->registerAccount(email, password));
    ASSERT_EQ(modelA->verificationEmail(), email);
    // Before the mail link is opened, continuing only reports that the address is unverified,
    // without an error.
    waitForResult(modelA->continueAfterVerification());
    EXPECT_FALSE(modelA->error());
    EXPECT_EQ(modelA->message(),
              QStringLiteral("邮箱尚未验证。打开邮件中的链接后，再点“继续登录”。"));
    ASSERT_EQ(identityService.mails().size(), 1);
    // A plain GET of the mailed link marks the address verified at the fake identity service.
    HttpRequest open;
    open.url = identityService.mails().first().link;
    ASSERT_EQ(waitForResult(FirebaseAccountClient::defaultTransport()(open)).status, 200);

    waitForResult(modelA->continueAfterVerification());
    ASSERT_FALSE(modelA->error()) << qPrintable(*modelA->error());
    EXPECT_EQ(modelA->message(),
              QStringLiteral("已登录。原有内容和配对已保留；可在账户详情保存恢复码。"));
    EXPECT_FALSE(modelA->verificationEmail());
    EXPECT_TRUE(modelA->hasFirebaseSession());
    ASSERT_TRUE(modelA->binding());
    EXPECT_TRUE(modelA->binding()->linked);
    EXPECT_FALSE(sharingA->isBusy());
    // Linking stored account recovery data and made exactly one "PUT account" carrying the same
    // encryptedVault.
    const SharingIdentity linked = *storeA.load();
    ASSERT_TRUE(linked.accountRecovery);
    const auto puts = sharingService.requestsTo("PUT", QStringLiteral("account"));
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(json::decodeObject(puts.first().body).value("encryptedVault").toString(),
              linked.accountRecovery->encryptedVault);
    const QString providerUID = identityService.account(email)->localId;
    EXPECT_EQ(linked.accountRecovery->providerUID, providerUID);
    EXPECT_TRUE(linked.accountRecovery->refreshToken);
    // With a real store, secret-tool reads back the same recovery code and refresh token the model
    // keeps.
    if (realSecrets) {
        const auto shown =
            secretToolLookup(SharingIdentityStore::service(), QStringLiteral("identity"));
        ASSERT_TRUE(shown);
        const SharingIdentity stored = SharingIdentity::fromJsonBytes(*shown);
        EXPECT_EQ(stored.accountRecovery->recoveryCode, linked.accountRecovery->recoveryCode);
        EXPECT_EQ(stored.accountRecovery->refreshToken, linked.accountRecovery->refreshToken);
    }

    // The second computer asks for the code, keeps the login after a wrong one, and restores
    // the same identity after the service accepted its token.
    FakeSecretStore secretsB;
    SharingIdentityStore storeB{secretsB};
    auto dirB = makeTempDir();
    auto sharingB =
        makeSharingModel(dirB->filePath(QStringLiteral("Sharing")), storeB, sharingService,
                         identityService);
    auto modelB = makeAccountModel(*sharingB, storeB, sharingService, identityService);
    // Computer B has its own folder and store but the same services. Signing in finds the account
    // and asks for the recovery code.
    waitForResult(modelB->refreshConfiguration());
    waitForResult(modelB->signIn(email, password));
    ASSERT_FALSE(modelB->error()) << qPrintable(*modelB->error());
    EXPECT_TRUE(modelB->needsRecovery());
    EXPECT_EQ(
        modelB->message(),
        QStringLiteral("登录验证已完成。输入原设备账户详情中的恢复码，继续恢复好友与分享密钥。"));

    // A 43-character code of 'A' fails to decrypt the vault. The login is kept for another try,
    // and no identity is installed.
    waitForResult(modelB->recover(QString(43, u'A')));
    EXPECT_EQ(modelB->error(), QStringLiteral("恢复码不正确，或账户恢复数据已损坏。"));
    EXPECT_TRUE(modelB->needsRecovery());
    EXPECT_FALSE(sharingB->identity());

    sharingService.clearRequests();
    // The leading space is tolerated. The right code restores the same id and keys, and the
    // restored token is used for exactly one "GET me".
    waitForResult(modelB->recover(QStringLiteral(" ") + linked.accountRecovery->recoveryCode));
    ASSERT_FALSE(modelB->error()) << qPrintable(*modelB->error());
    EXPECT_EQ(modelB->message(),
              QStringLiteral("已登录，好友与分享密钥已恢复。本机收藏和设备配对保持原样。"));
    EXPECT_FALSE(modelB->needsRecovery());
    ASSERT_TRUE(sharingB->identity());
    EXPECT_EQ(sharingB->identity()->user.id, linked.user.id);
    EXPECT_EQ(sharingB->identity()->user.publicKey, linked.user.publicKey);
    EXPECT_EQ(storeB.load()->privateKey, linked.privateKey);
    const auto me = sharingService.requestsTo("GET", QStringLiteral("me"));
    ASSERT_EQ(me.size(), 1);
    EXPECT_EQ(me.first().header("Authorization"), "Bearer " + linked.token.toUtf8());
    EXPECT_FALSE(sharingB->isBusy());

    // A sign-out while a sign-in waits drops the sign-in's late result.
    bool release = false;
    // A held sign-in on computer A is overtaken by a sign-out. Its late result is dropped with the
    // cancellation text, and no sharing request follows.
    identityService.failNext(QStringLiteral("signInWithPassword"),
                             heldBack(json::encode({{"localId", providerUID},
                                                    {"idToken", "id-late"},
                                                    {"refreshToken", "rt-late"}}),
                                      release));
    auto late = modelA->signIn(email, password);
    ASSERT_TRUE(spinUntil([&] {
        return !identityService.requestsTo(QStringLiteral("signInWithPassword")).isEmpty();
    }));
    sharingA->signOut();
    sharingService.clearRequests();
    release = true;
    waitForResult(std::move(late));
    EXPECT_EQ(modelA->error(), cancellationText());
    EXPECT_FALSE(modelA->binding());
    EXPECT_TRUE(sharingService.requests().isEmpty());

    // Clears the live identity and the archive that the sign-out left, which matters when the
    // store is the real session's.
    storeA.remove();
    storeA.removeArchived(linked.user.id);
}

namespace {

// The error expected when auth/delete answers with deleted false.
const QString unconfirmed = QStringLiteral("账户删除尚未确认。");

QString postedToken(const RecordedRequest &request)
{
    // Reads the idToken field from a request's JSON body; this is how the tests identify which
    // token each deletion attempt posted.
    return json::decodeObject(request.body).value("idToken").toString();
}

// Creates the parent folders first. The ASSERT returns from this void helper if the file cannot be
// opened.
void putFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The account's files and a download beside them.
void putSharingFiles(const QString &root)
{
    // contacts.json, Outgoing and PublicLinks are expected to be removed by a deletion, while the
    // file under Downloads is expected to stay.
    putFile(root + QStringLiteral("/contacts.json"), "{}");
    putFile(root + QStringLiteral("/Outgoing/x/source"), "data");
    putFile(root + QStringLiteral("/PublicLinks/links.json"), "{}");
    putFile(root + QStringLiteral("/Downloads/d/Files/kept.txt"), "kept");
}

} // namespace

// The sharing model's own deletion: DELETE "me" for an identity never linked to an account,
// POST "auth/delete" with a fresh token saved before it is sent, the stored token on the next
// attempt, and a fresh token once when the stored one is turned down.
TEST_F(AccountAccessTest, TheSharingModelDeletesByWhatTheIdentityCarries)
{
    const QString root = sharing->root();
    putSharingFiles(root);
    sharingService.clearRequests();
    // An identity never linked to an account is deleted with a single DELETE. The local account
    // files go, and Downloads stays.
    waitForResult(sharing->deleteAccount(false));
    ASSERT_FALSE(sharing->error()) << qPrintable(*sharing->error());
    ASSERT_EQ(sharingService.requests().size(), 1);
    EXPECT_EQ(sharingService.requests().first().method, "DELETE");
    EXPECT_EQ(accountEndpoints.deletedIdentities(), QStringList{identity.user.id});
    EXPECT_FALSE(store.load());
    EXPECT_FALSE(sharing->profile());
    EXPECT_EQ(sharing->status(), QStringLiteral("账户已删除。剪贴板历史和已下载文件已保留。"));
    for (const char *gone : {"contacts.json", "Outgoing", "PublicLinks"})
        EXPECT_FALSE(QFileInfo::exists(root + "/" + gone)) << gone;
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/Downloads/d/Files/kept.txt")));

    // A linked identity: the failed POST leaves the fresh token and the rotated refresh token
    // stored; the next attempt posts that token without asking for a new one.
    identity = SharingIdentity::generate("ann", "Ann");
    identity.registered = true;
    store.save(identity);
    sharingService.addUser(identity.user, identity.token);
    build();
    const auto account = link();
    accountEndpoints.link(identity.user.id, {account.email, account.localId, {"password"}, "v"});
    const QString refreshBefore = *store.load()->accountRecovery->refreshToken;
    sharingService.clearRequests();
    // The first linked attempt gets a 500. The profile stays and the model is not busy. The posted
    // token equals the one saved as pendingDeletionToken, and the refresh token has rotated, so
    // both were stored before sending.
    sharingService.failNext("POST", QStringLiteral("auth/delete"),
                            FakeSharingService::error(500, QStringLiteral("busy")));
    waitForResult(sharing->deleteAccount(false));
    ASSERT_TRUE(sharing->error());
    EXPECT_FALSE(sharing->isBusy());
    ASSERT_TRUE(sharing->profile());
    const AccountRecoveryState saved = *store.load()->accountRecovery;
    ASSERT_TRUE(saved.pendingDeletionToken);
    EXPECT_NE(saved.refreshToken, refreshBefore);
    auto posts = sharingService.requestsTo("POST", QStringLiteral("auth/delete"));
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(postedToken(posts.first()), *saved.pendingDeletionToken);

    // {"deleted": false} removes nothing; the stored token is posted again, without a refresh.
    sharingService.clearRequests();
    identityService.clearRequests();
    // A deleted:false answer removes nothing. The saved token is posted again with no auth/config
    // request and no identity-service request.
    sharingService.failNext("POST", QStringLiteral("auth/delete"),
                            FakeSharingService::json(200, {{"deleted", false}}));
    waitForResult(sharing->deleteAccount(false));
    EXPECT_EQ(sharing->error(), unconfirmed);
    EXPECT_TRUE(sharing->profile());
    EXPECT_TRUE(sharingService.requestsTo("GET", QStringLiteral("auth/config")).isEmpty());
    EXPECT_TRUE(identityService.requests().isEmpty());
    posts = sharingService.requestsTo("POST", QStringLiteral("auth/delete"));
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(postedToken(posts.first()), *saved.pendingDeletionToken);

    // The stored token expired: it is turned down once, a fresh one is saved and posted.
    identityService.expireIDTokens();
    sharingService.clearRequests();
    waitForResult(sharing->deleteAccount(false));
    ASSERT_FALSE(sharing->error()) << qPrintable(*sharing->error());
    posts = sharingService.requestsTo("POST", QStringLiteral("auth/delete"));
    ASSERT_EQ(posts.size(), 2);
    EXPECT_EQ(postedToken(posts.at(0)), *saved.pendingDeletionToken);
    EXPECT_NE(postedToken(posts.at(1)), *saved.pendingDeletionToken);
    EXPECT_EQ(sharingService.requestsTo("GET", QStringLiteral("auth/config")).size(), 1);
    EXPECT_EQ(accountEndpoints.deletedIdentities().last(), identity.user.id);
    EXPECT_FALSE(store.load());
    EXPECT_FALSE(sharing->profile());
}

// What stops the fresh-token path before anything is posted.
TEST_F(AccountAccessTest, TheSharingModelRefusesAForeignConfigurationOrUser)
{
    link();
    build();
    struct Case {
        const char *name;
        std::function<void()> arrange;
        QString error;
    };
    // The cases run in order, each changing the configuration or the next token answer. The third
    // case restores the default configuration so only the user differs.
    const QList<Case> cases{
        {"no project", [&] {
             QJsonObject configuration = accountEndpoints.defaultConfiguration();
             configuration.insert("projectID", QJsonValue::Null);
             accountEndpoints.setConfiguration(configuration);
         },
         QStringLiteral("账户服务配置不匹配。")},
        {"another project", [&] {
             QJsonObject configuration = accountEndpoints.defaultConfiguration();
             configuration.insert("projectID", "other-project");
             accountEndpoints.setConfiguration(configuration);
         },
         QStringLiteral("账户服务配置不匹配。")},
        {"another user", [&] {
             accountEndpoints.setConfiguration(accountEndpoints.defaultConfiguration());
             identityService.failNext(
                 QStringLiteral("token"),
                 ScriptedAnswer::json(200, json::encode({{"user_id", "uid-other"},
                                                          {"id_token", "id-other"},
                                                          {"refresh_token", "rt-other"}})));
         },
         QStringLiteral("账户身份不匹配。")},
    };
    const SharingIdentity before = *store.load();
    for (const Case &c : cases) {
        c.arrange();
        sharingService.clearRequests();
        waitForResult(sharing->deleteAccount(false));
        EXPECT_EQ(sharing->error(), c.error) << c.name;
        EXPECT_TRUE(sharingService.requestsTo("POST", QStringLiteral("auth/delete")).isEmpty())
            << c.name;
        // Compares the whole stored identity, so even a rotated refresh token saved along the way
        // would fail the case.
        EXPECT_EQ(*store.load(), before) << c.name; // nothing saved
        EXPECT_FALSE(sharing->isBusy()) << c.name;
    }

    // A refresh running keeps even a local deletion from starting.
    bool release = false;
    // A held "GET me" keeps a refresh running. A local deletion is then refused with its own wait
    // text, and the generation and stored identity stay unchanged.
    sharingService.failNext("GET", QStringLiteral("me"),
                            heldBack(json::encode(identity.user.toJson()), release));
    auto refreshing = sharing->refresh();
    ASSERT_TRUE(spinUntil([&] { return sharing->isRefreshing(); }));
    const QUuid generation = sharing->accountGeneration();
    waitForResult(sharing->deleteAccount(true));
    EXPECT_EQ(sharing->error(), QStringLiteral("请等待当前操作完成，再删除账户。"));
    EXPECT_EQ(sharing->accountGeneration(), generation);
    EXPECT_TRUE(store.load());
    release = true;
    // Lets the refresh end before the fixture is destroyed, since the model must not go away while
    // a request waits.
    waitForResult(std::move(refreshing));
}

// The account screen's deletion: kept as a request, resent with the same token for the same
// e-mail, renewed with the password once the service turns the token down, finished locally.
TEST_F(AccountAccessTest, DeletionSurvivesFailuresAndRenewsAnExpiredToken)
{
    const auto account = link();
    accountEndpoints.link(identity.user.id, {account.email, account.localId, {"password"}, "v"});
    build();
    putSharingFiles(sharing->root());
    waitForResult(model->refreshConfiguration());
    ASSERT_TRUE(model->binding());

    sharingService.failNext("POST", QStringLiteral("auth/delete"),
                            FakeSharingService::json(200, {{"deleted", false}}));
    waitForResult(model->deleteAccount(QStringLiteral("  Ann@Example.COM\n"), password));
    EXPECT_EQ(model->error(), unconfirmed);
    EXPECT_EQ(model->pendingDeletionEmail(), QStringLiteral("ann@example.com"));
    const auto requested = store.loadPendingDeletion();
    ASSERT_TRUE(requested);
    EXPECT_FALSE(requested->serverConfirmed);
    EXPECT_EQ(requested->providerUID, account.localId);
    EXPECT_EQ(requested->projectID, QStringLiteral("wren-project"));

    // Another address is refused while the request waits.
    waitForResult(model->deleteAccount(QStringLiteral("cat@example.com"), password));
    // While an intent waits, another address is refused before any request.
    EXPECT_EQ(model->error(), QStringLiteral("请先完成上一次账户删除，再管理另一账户。"));

    // The same address resends the same token without signing in (the password is not used).
    identityService.clearRequests();
    sharingService.clearRequests();
    sharingService.failNext("POST", QStringLiteral("auth/delete"),
                            FakeSharingService::json(200, {{"deleted", false}}));
    // Because an intent exists for the same address, the password "x" is never checked. No
    // identity request is made and the stored token is posted again.
    waitForResult(model->deleteAccount(QStringLiteral("ann@example.com"), QStringLiteral("x")));
    EXPECT_EQ(model->error(), unconfirmed);
    EXPECT_TRUE(identityService.requests().isEmpty());
    auto posts = sharingService.requestsTo("POST", QStringLiteral("auth/delete"));
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(postedToken(posts.first()), requested->idToken);

    // The token expired: without a password the model asks for a fresh login…
    identityService.expireIDTokens();
    // With an expired token and no password, resuming needs a login, and the stored intent stays
    // exactly as before.
    waitForResult(model->resumeDeletion());
    EXPECT_TRUE(model->error());
    EXPECT_TRUE(model->deletionNeedsLogin());
    EXPECT_EQ(*store.loadPendingDeletion(), *requested);

    // … a login of another user does not renew it …
    identityService.failNext(
        QStringLiteral("signInWithPassword"),
        ScriptedAnswer::json(200, json::encode({{"localId", "uid-other"},
                                                 {"idToken", "id-other"},
                                                 {"refreshToken", "rt-other"}})));
    waitForResult(model->deleteAccount(QStringLiteral("ann@example.com"), password));
    EXPECT_EQ(model->error(), QStringLiteral("账户凭证校验失败。"));
    EXPECT_EQ(*store.loadPendingDeletion(), *requested);

    // … and the account's own password renews it, once, and the deletion finishes.
    sharingService.clearRequests();
    // The real password renews the token. Two posts are made (the expired token, then a fresh
    // one), and the deletion completes locally and at the service.
    waitForResult(model->deleteAccount(QStringLiteral("ann@example.com"), password));
    ASSERT_FALSE(model->error()) << qPrintable(*model->error());
    posts = sharingService.requestsTo("POST", QStringLiteral("auth/delete"));
    ASSERT_EQ(posts.size(), 2);
    EXPECT_NE(postedToken(posts.at(1)), requested->idToken);
    EXPECT_EQ(model->message(), QStringLiteral("账户已删除。本机收藏、历史和已下载文件已保留。"));
    EXPECT_FALSE(store.loadPendingDeletion());
    EXPECT_FALSE(model->pendingDeletionEmail());
    EXPECT_FALSE(model->deletionNeedsLogin());
    EXPECT_FALSE(model->binding());
    EXPECT_FALSE(model->hasFirebaseSession());
    EXPECT_FALSE(sharing->profile());
    EXPECT_FALSE(store.load());
    EXPECT_FALSE(QFileInfo::exists(sharing->root() + QStringLiteral("/contacts.json")));
    EXPECT_TRUE(QFileInfo::exists(sharing->root() + QStringLiteral("/Downloads/d/Files/kept.txt")));
    EXPECT_EQ(accountEndpoints.deletedIdentities(), QStringList{identity.user.id});
    // The service deleted the login account too: the address and password no longer sign in.
    EXPECT_FALSE(identityService.account(QStringLiteral("ann@example.com")));

    // Nothing left to resume: the mirror is cleared and no message is set.
    waitForResult(model->resumeDeletion());
    EXPECT_FALSE(model->error());
    EXPECT_FALSE(model->message());

    // The deleted account can no longer sign in, and no session is left.
    waitForResult(model->signIn(QStringLiteral("ann@example.com"), password));
    EXPECT_TRUE(model->error());
    EXPECT_FALSE(model->hasFirebaseSession());
}

// A confirmed request for an identity that was signed out (archived) removes the archive; a
// configuration of another project keeps every request as it is.
TEST_F(AccountAccessTest, ConfirmedDeletionOfAnArchivedAccountAndAForeignConfiguration)
{
    // Sign-out archives the linked identity. The confirmed intent names that archived identity by
    // its id.
    const auto account = link();
    build();
    waitForResult(model->refreshConfiguration());
    model->signOut();
    ASSERT_TRUE(store.loadArchived(identity.user.id));
    const AccountDeletionIntent confirmed{account.email, QStringLiteral("wren-project"),
                                          account.localId, QStringLiteral("id-old"), true,
                                          identity.user.id};
    store.savePendingDeletion(confirmed);

    // With another project configured, resuming keeps the confirmed intent unchanged and reports
    // the configuration change.
    QJsonObject other = accountEndpoints.defaultConfiguration();
    other.insert("projectID", "other-project");
    accountEndpoints.setConfiguration(other);
    waitForResult(model->refreshConfiguration());
    EXPECT_TRUE(model->pendingDeletionEmail());
    waitForResult(model->resumeDeletion());
    EXPECT_EQ(model->error(), QStringLiteral("账户服务配置已改变，已保留删除请求，请联系支持。"));
    EXPECT_EQ(*store.loadPendingDeletion(), confirmed);

    // Back on the default configuration, a confirmed intent finishes locally with no auth/delete
    // post, removing both the archive and the intent.
    accountEndpoints.setConfiguration(accountEndpoints.defaultConfiguration());
    waitForResult(model->refreshConfiguration());
    sharingService.clearRequests();
    waitForResult(model->resumeDeletion());
    ASSERT_FALSE(model->error()) << qPrintable(*model->error());
    EXPECT_TRUE(sharingService.requestsTo("POST", QStringLiteral("auth/delete")).isEmpty());
    EXPECT_FALSE(store.loadArchived(identity.user.id));
    EXPECT_FALSE(store.loadPendingDeletion());
    EXPECT_FALSE(model->pendingDeletionEmail());
}

// Adding Sign in with Apple to the account of this computer's identity.
TEST_F(AccountAccessTest, LinkingAppleNeedsThisIdentitysAccountAndTheSameUser)
{
    const auto account = link();
    // The service-side link carries the vault actually stored here, so the later restore with this
    // computer's recovery code can decrypt it.
    accountEndpoints.link(identity.user.id, {account.email, account.localId, {"password"},
                                             store.load()->accountRecovery->encryptedVault});
    build();
    waitForResult(model->refreshConfiguration());

    // Another account, linked to another identity, is not this computer's.
    const FakeIdentityService::Account other{QStringLiteral("uid-cat"),
                                             QStringLiteral("cat@example.com"), password, true,
                                             {}};
    identityService.addAccount(other);
    // cat is linked to a random identity id, so her account belongs to another identity.
    accountEndpoints.link(QUuid::createUuid().toString(QUuid::WithoutBraces),
                          {other.email, other.localId, {"password"}, "v"});
    identityService.clearRequests();
    const QString nonce(43, u'n'); // the form Apple's sign-in hands out
    // cat's address is refused before any Apple sign-in request is made.
    waitForResult(model->linkApple("apple-ann", nonce, other.email, password));
    EXPECT_EQ(model->error(), QStringLiteral("请使用当前分享账户的邮箱验证身份。"));
    EXPECT_TRUE(identityService.requestsTo(QStringLiteral("signInWithIdp")).isEmpty());

    // An Apple login of another user.
    identityService.failNext(
        QStringLiteral("signInWithIdp"),
        ScriptedAnswer::json(200, json::encode({{"localId", "uid-cat"},
                                                 {"idToken", "id-cat"},
                                                 {"refreshToken", "rt-cat"}})));
    waitForResult(model->linkApple("apple-ann", nonce, account.email, password));
    EXPECT_EQ(model->error(), QStringLiteral("账户关联校验失败，本次未切换账户。"));

    // The right pair links Apple and restores with the code kept here; the stored refresh
    // token is now the Apple login's.
    const QString refreshBefore = *store.load()->accountRecovery->refreshToken;
    // The right address and Apple login link the subject to ann's account. The identity is
    // restored with the local code, and the stored refresh token becomes the Apple login's.
    waitForResult(model->linkApple("apple-ann", nonce, account.email, password));
    ASSERT_FALSE(model->error()) << qPrintable(*model->error());
    EXPECT_EQ(identityService.account(account.email)->appleSubject, QStringLiteral("apple-ann"));
    EXPECT_EQ(model->message(),
              QStringLiteral("已登录，好友与分享密钥已恢复。本机收藏和设备配对保持原样。"));
    EXPECT_NE(*store.load()->accountRecovery->refreshToken, refreshBefore);
    EXPECT_FALSE(sharing->isBusy());
    EXPECT_FALSE(model->isBusy());
}

// The hosted relay provisions a channel with the token the account hands out: fresh at the
// identity service, with the rotated refresh token stored before the relay sees it.
TEST_F(AccountAccessTest, TheHostedRelayIsProvisionedWithAFreshToken)
{
    const auto account = link();
    build();
    const QString stored = *store.load()->accountRecovery->refreshToken;

    // Every official relay host is routed to the local fake relay and trusts its certificate, so
    // RelayClient keeps its real host names.
    const QSet<QString> &hosts = RelayClient::officialHosts();
    const QStringList hostNames(hosts.begin(), hosts.end());
    FakeRelay relay(hostNames);
    HttpClient::Settings settings{{relay.certificate()}, {}};
    for (const QString &host : hostNames)
        settings.routes.append({host, 443, QStringLiteral("127.0.0.1"), relay.server().port()});
    HttpClient http(settings);
    const PairingConfiguration pairing =
        PairingConfiguration::makeNew(QStringLiteral("Desk"), RelayClient::defaultServiceURL());

    // Handing out the token rotates the stored refresh token first, so it already differs when the
    // relay request is made.
    const QString idToken = waitForResult(model->currentIDToken());
    const QString rotated = *store.load()->accountRecovery->refreshToken;
    EXPECT_NE(rotated, stored); // kept before the token was handed out
    // An empty outcome means provisioning raised no error.
    EXPECT_EQ(outcomeOf(RelayClient(pairing, http).provisionChannel(idToken)), QString());
    ASSERT_EQ(relay.requests().size(), 1);
    const QString seen =
        json::decodeObject(relay.requests().first().body).value("idToken").toString();
    EXPECT_EQ(seen, idToken);
    // The relay received exactly the handed-out token, which the identity service maps to the
    // linked account.
    const auto holder = identityService.accountForIDToken(seen);
    ASSERT_TRUE(holder); // a token the identity service issued and still honours
    EXPECT_EQ(holder->localId, account.localId);
    EXPECT_TRUE(relay.hasChannel(pairing.channelID));
}
