// The sharing account's model against the fake sharing service (with its account endpoints),
// the fake identity service, a real sharing model over a temporary folder and an in-memory
// Secret Service.
#include "cache/cancellation.h"
#include "core/errordescription.h"
#include "sharing/accountaccessmodel.h"
#include "sharing/sharingidentitystore.h"
#include "sharing/sharingmodel.h"
#include "support/fakesecretstore.h"
#include "support/fakesharingaccount.h"
#include "support/testhelpers.h"
#include "transport/transporttesthelpers.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;

namespace {

[[maybe_unused]] ::testing::Environment *const chineseTexts =
    ::testing::AddGlobalTestEnvironment(new ChineseTextEnvironment);

const QString apiKey = QStringLiteral("AIzaFakeKeyForTests_0123456789");
const QString password = QStringLiteral("correct horse battery");
const QString waitRefusal = QStringLiteral("请等待当前操作完成。");

QString cancellationText()
{
    return errorDescription(std::make_exception_ptr(CancellationError()));
}

// An answer of the identity service held back until the test lets it go.
ScriptedAnswer heldBack(const QByteArray &body, const bool &release)
{
    ScriptedAnswer answer = ScriptedAnswer::json(200, body);
    answer.answerWhen = [&release] { return release; };
    return answer;
}

class AccountAccessTest : public ::testing::Test {
protected:
    std::unique_ptr<QTemporaryDir> dir = makeTempDir();
    FakeSecretStore secrets;
    SharingIdentityStore store{secrets};
    FakeSharingService sharingService;
    FakeIdentityService identityService{apiKey};
    FakeSharingAccount accountEndpoints{sharingService, identityService};
    std::unique_ptr<SharingModel> sharing;
    std::unique_ptr<AccountAccessModel> model;
    SharingIdentity identity = SharingIdentity::generate("ann", "Ann");

    void SetUp() override
    {
        identity.registered = true;
        store.save(identity);
        sharingService.addUser(identity.user, identity.token);
        build();
    }

    SharingAPI api(const QString &token) const
    {
        return SharingAPI(token, sharingService.origin(), SharingAPI::defaultTransport());
    }

    void build()
    {
        model.reset();
        SharingModel::Collaborators c;
        c.loadIdentity = [this] { return store.load(); };
        c.saveIdentity = [this](const SharingIdentity &saved) { store.save(saved); };
        c.removeIdentity = [this] { store.remove(); };
        c.makeAPI = [this](const QString &token) { return api(token); };
        c.archiveIdentity = [this](const SharingIdentity &kept) { store.archive(kept); };
        c.loadArchivedIdentity = [this](const QString &id) { return store.loadArchived(id); };
        c.removeArchivedIdentity = [this](const QString &id) { store.removeArchived(id); };
        sharing = std::make_unique<SharingModel>(dir->filePath(QStringLiteral("Sharing")), c);

        AccountAccessModel::Collaborators a;
        a.makeAPI = [this](const QString &token) { return api(token); };
        a.makeClient = [this](const AccountConfiguration &configuration) {
            return FirebaseAccountClient(
                configuration, FirebaseAccountClient::defaultTransport(),
                FirebaseAccountClient::Endpoints::at(identityService.origin()));
        };
        a.loadDeletion = [this] { return store.loadPendingDeletion(); };
        a.saveDeletion = [this](const std::optional<AccountDeletionIntent> &intent) {
            store.savePendingDeletion(intent);
        };
        model = std::make_unique<AccountAccessModel>(*sharing, a);
    }

    // Links the installed identity to an identity-service account with a stored refresh token.
    FakeIdentityService::Account link()
    {
        const FakeIdentityService::Account account{
            QStringLiteral("uid-ann"), QStringLiteral("ann@example.com"), password, true, {}};
        identityService.addAccount(account);
        const FirebaseAccountClient client(
            AccountConfiguration::fromJson(accountEndpoints.defaultConfiguration()),
            FirebaseAccountClient::defaultTransport(),
            FirebaseAccountClient::Endpoints::at(identityService.origin()));
        const AccountLogin login =
            waitForResult(client.authenticate(account.email, password, false));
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
    waitForResult(model->registerAccount(QStringLiteral("bob@example.com"), password));
    EXPECT_EQ(model->error(), QStringLiteral("尝试次数较多，请稍后再试。"));
    EXPECT_FALSE(model->message());
    EXPECT_EQ(model->verificationEmail(), QStringLiteral("bob@example.com"));
    ASSERT_TRUE(model->verificationLogin());
    EXPECT_EQ(model->verificationLogin()->localId,
              identityService.account(QStringLiteral("bob@example.com"))->localId);

    waitForResult(model->resendVerification(QStringLiteral("ann@example.com"), password));
    EXPECT_EQ(model->message(), QStringLiteral("验证邮件已重新发送。"));
    EXPECT_EQ(model->verificationEmail(), QStringLiteral("bob@example.com"));
    EXPECT_EQ(identityService.mails().size(), 2);

    waitForResult(model->resetPassword(QStringLiteral("nobody@example.com")));
    EXPECT_EQ(model->error(), QStringLiteral("邮箱或密码不正确，请重试或重设密码。"));
    waitForResult(model->resetPassword(QStringLiteral("ann@example.com")));
    EXPECT_EQ(model->message(),
              QStringLiteral(
                  "如果该邮箱可用于登录，密码重设邮件将发送到邮箱。恢复码不会因重设密码而改变。"));
    model->cancelVerification();
    EXPECT_FALSE(model->verificationEmail());
    EXPECT_FALSE(model->verificationLogin());
}

TEST_F(AccountAccessTest, OneOperationAtATime)
{
    waitForResult(model->refreshConfiguration());
    bool release = false;
    identityService.failNext(QStringLiteral("sendOobCode"), heldBack("{}", release));
    auto first = model->resetPassword(QStringLiteral("ann@example.com"));
    ASSERT_TRUE(spinUntil([&] { return identityService.requests().size() == 1; }));
    EXPECT_TRUE(model->isBusy());

    waitForResult(model->registerAccount(QStringLiteral("bob@example.com"), password));
    EXPECT_EQ(model->error(), waitRefusal);
    EXPECT_TRUE(model->isBusy());
    waitForResult(model->refreshConfiguration()); // ignored while busy, no error of its own
    EXPECT_EQ(model->error(), waitRefusal);

    release = true;
    waitForResult(std::move(first));
    EXPECT_FALSE(model->isBusy());
    EXPECT_EQ(identityService.requests().size(), 1);

    // The sharing model's own busy flag refuses the same way.
    sharing->beginAccountOperation();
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
    auto pending = model->registerAccount(QStringLiteral("ann@example.com"), password);
    ASSERT_TRUE(spinUntil([&] { return identityService.requests().size() == 1; }));

    sharing->signOut(); // the account changes while the registration waits
    EXPECT_FALSE(model->hasFirebaseSession());
    release = true;
    waitForResult(std::move(pending));
    EXPECT_EQ(model->error(), cancellationText());
    EXPECT_FALSE(model->verificationEmail());
    EXPECT_FALSE(model->verificationLogin());
    EXPECT_TRUE(identityService.requestsTo(QStringLiteral("sendOobCode")).isEmpty());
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
    store.savePendingDeletion(intent);
    accountEndpoints.link(identity.user.id, {QStringLiteral("ann@example.com"),
                                             QStringLiteral("uid-ann"),
                                             {QStringLiteral("password")}});
    waitForResult(model->refreshConfiguration());
    EXPECT_EQ(model->pendingDeletionEmail(), QStringLiteral("ann@example.com"));
    ASSERT_TRUE(model->binding());
    EXPECT_TRUE(model->binding()->linked);
    EXPECT_EQ(model->binding()->identityID, identity.user.id);

    model->startReauthentication();
    EXPECT_TRUE(model->isReauthenticating());
    EXPECT_FALSE(model->binding());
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
    waitForResult(std::move(refresh));
    EXPECT_EQ(model->error(), cancellationText());
    EXPECT_EQ(model->binding()->linked, before->linked);

    // Without a registered identity only "auth/config" is asked.
    sharing->signOut();
    sharingService.clearRequests();
    waitForResult(model->refreshConfiguration());
    EXPECT_FALSE(model->error());
    EXPECT_FALSE(model->binding());
    ASSERT_EQ(sharingService.requests().size(), 1);
    EXPECT_EQ(sharingService.requests().first().path(), QStringLiteral("/v2/auth/config"));
}

TEST_F(AccountAccessTest, IDTokensAreFreshAndTheRotatedTokenIsStoredFirst)
{
    EXPECT_EQ(outcomeOf(model->currentIDToken()),
              QStringLiteral("unavailable: 请先登录已验证的邮箱账户。"));
    const auto account = link();
    build(); // a new model sees the session and has no configuration yet
    EXPECT_TRUE(model->hasFirebaseSession());

    const QString first = waitForResult(model->currentIDToken());
    EXPECT_EQ(identityService.accountForIDToken(first)->localId, account.localId);
    ASSERT_TRUE(model->configuration()); // fetched and published on the way
    const QString stored = *store.load()->accountRecovery->refreshToken;

    sharingService.clearRequests();
    identityService.clearRequests();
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
    waitForResult(model->refreshConfiguration());
    waitForResult(model->registerAccount(QStringLiteral("cat@example.com"), password));
    ASSERT_TRUE(model->verificationEmail());
    model->signOut();
    EXPECT_FALSE(sharing->identity());
    EXPECT_FALSE(model->binding());
    EXPECT_FALSE(model->hasFirebaseSession());
    EXPECT_FALSE(model->verificationEmail());
    EXPECT_EQ(model->message(), QStringLiteral("已退出登录。本机文件、收藏、历史和配对已保留。"));
    EXPECT_THROW(model->signOut(), TarnError); // nothing left to sign out
}
