// The sharing model's account hooks over temporary folders: sign-out and restore moving the
// account's files and Secret Service items, their refusals and roll-backs, the account link and
// its credential, and the start-up settling an interrupted switch. The last test runs over the
// real Secret Service of the test session.
#include "core/base64.h"
#include "core/crypto.h"
#include "core/localizedtext.h"
#include "platform/libsecretstore.h"
#include "sharing/sharingaccountarchive.h"
#include "sharing/sharingidentitystore.h"
#include "sharing/sharingmodel.h"
#include "support/errorof.h"
#include "support/fakesecretstore.h"
#include "support/secrettool.h"
#include "support/testhelpers.h"
#include "transport/transporttesthelpers.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;

namespace {

// Registered at static initialisation so gtest sets the environment up before any test runs; gtest
// takes ownership of the pointer, and the variable is kept only for that side effect.
[[maybe_unused]] ::testing::Environment *const modelAccountChineseTexts =
    ::testing::AddGlobalTestEnvironment(new ChineseTextEnvironment);

// These expected texts are compared with exact equality, so they must match the model's sentences
// character for character.
const QString signedOutText = QStringLiteral("已退出登录。本机文件、收藏、历史和配对已保留。");
const QString signOutRefused = QStringLiteral("请等待当前传输完成，再退出登录。");
const QString restoreRefused = QStringLiteral("账户恢复身份校验失败，原有内容已保留。");

// Each call gives a fresh random id and a newly generated X25519 public key, base64-encoded, so
// two users made from the same name still differ in id and key.
SharingUser person(const QString &name)
{
    const crypto::X25519KeyPair keys = crypto::x25519Generate();
    return {QUuid::createUuid().toString(QUuid::WithoutBraces), name, name,
            base64::encode(keys.publicKey)};
}

// The account's files, a download beside them, and the model over one Secret Service store.
class AccountFixture {
public:
    // The identity store is built over whatever SecretStore is passed in, so the same fixture
    // serves both the fake store and the real Secret Service test.
    explicit AccountFixture(SecretStore &secrets) : store(secrets) {}

    // Members initialise in declaration order, and root is built from dir, so dir must stay
    // declared above root.
    std::unique_ptr<QTemporaryDir> dir = makeTempDir();
    QString root = dir->filePath(QStringLiteral("Sharing"));
    SharingIdentityStore store;
    SharingUser friendUser = person(QStringLiteral("bob"));
    QString transferID = QUuid::createUuid().toString(QUuid::WithoutBraces);

    // The registered flag matters because restoreAccount refuses an identity whose flag is false.
    SharingIdentity installRegistered()
    {
        SharingIdentity identity = SharingIdentity::generate("ann", "Ann");
        identity.registered = true;
        store.save(identity);
        return identity;
    }

    // Parent folders are made first so nested items such as Outgoing/<id>/source can be written.
    // Truncate lets a later call replace content, as the damaged-contacts step does. A file that
    // fails to open is skipped silently.
    void putFile(const QString &relative, const QByteArray &content) const
    {
        const QString path = QDir(root).filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(content);
    }

    // "contacts.json" with one pin, one unfinished send, a public link record, one download.
    void putAccountFiles() const
    {
        // Contacts are keyed by user id, and that is how knownUsers() is checked later with
        // contains(friendUser.id).
        QJsonObject contacts;
        contacts.insert(friendUser.id, friendUser.toJson());
        putFile(QStringLiteral("contacts.json"), QJsonDocument(contacts).toJson());
        const QString folder = QStringLiteral("Outgoing/") + transferID;
        putFile(folder + QStringLiteral("/source"), "data");
        // The transfer's URL points at the source file inside its own Outgoing folder, so moving
        // the folder moves both the record and its data.
        const PendingShare transfer{
            transferID,
            QStringLiteral("f"),
            QStringLiteral("Bob"),
            4,
            friendUser,
            QStringLiteral("m"),
            1,
            QUrl::fromLocalFile(QDir(root).filePath(folder + QStringLiteral("/source")))};
        putFile(folder + QStringLiteral("/transfer.json"),
                QJsonDocument(transfer.toJson()).toJson());
        putFile(QStringLiteral("PublicLinks/links.json"), "sealed");
        // Downloads is not among the account items; the tests check that it stays in place through
        // sign-out and through archive removal.
        putFile(QStringLiteral("Downloads/keep.txt"), "kept");
    }

    bool exists(const QString &relative) const
    {
        return QFileInfo::exists(QDir(root).filePath(relative));
    }
    // Archived items keep their relative path under AccountArchives/<user id>/, so each account
    // item can be checked at both its live and its archived location.
    QString archived(const QString &id, const QString &item) const
    {
        return QStringLiteral("AccountArchives/") + id + u'/' + item;
    }

    // The lambdas capture this, so a model must not outlive its fixture. Every identity call goes
    // through the one store, which lets the tests inspect through store whatever the model wrote.
    std::unique_ptr<SharingModel> makeModel()
    {
        SharingModel::Collaborators c;
        c.loadIdentity = [this] { return store.load(); };
        c.saveIdentity = [this](const SharingIdentity &identity) { store.save(identity); };
        c.removeIdentity = [this] { store.remove(); };
        c.makeAPI = [](const QString &token) {
            return SharingAPI(token, QUrl(QStringLiteral("http://127.0.0.1:9")),
                              SharingAPI::defaultTransport());
        };
        c.archiveIdentity = [this](const SharingIdentity &identity) { store.archive(identity); };
        c.loadArchivedIdentity = [this](const QString &id) { return store.loadArchived(id); };
        c.removeArchivedIdentity = [this](const QString &id) { store.removeArchived(id); };
        // Each call builds a new model over root, which reads the files and the identity again;
        // the tests use this to stand for an application start-up.
        return std::make_unique<SharingModel>(root, c);
    }
};

class SharingAccountTest : public ::testing::Test, public AccountFixture {
protected:
    // Passing the fake store to the fixture routes every store call in these tests through the
    // fake, whose statuses and counters the tests set and read.
    SharingAccountTest() : AccountFixture(secrets) {}
    FakeSecretStore secrets;
};

} // namespace

TEST_F(SharingAccountTest, SignOutSetsTheAccountAsideAndRestoreBringsItBack)
{
    const SharingIdentity identity = installRegistered();
    const QString id = identity.user.id;
    putAccountFiles();
    auto model = makeModel();
    // These preconditions show that the model loaded the unfinished send and the pin from disk
    // when it was built, so the later emptiness checks mean something.
    ASSERT_EQ(model->pendingTransfers().size(), 1);
    ASSERT_TRUE(model->knownUsers().contains(friendUser.id));
    // The generation is captured so the test can show that sign-out replaces it.
    const QUuid before = model->accountGeneration();

    model->signOut();
    EXPECT_FALSE(model->identity());
    EXPECT_FALSE(model->profile());
    EXPECT_TRUE(model->pendingTransfers().isEmpty());
    EXPECT_TRUE(model->knownUsers().isEmpty());
    EXPECT_FALSE(model->isBusy());
    EXPECT_EQ(model->status(), signedOutText);
    EXPECT_NE(model->accountGeneration(), before);
    EXPECT_FALSE(store.load());
    ASSERT_TRUE(store.loadArchived(id));
    EXPECT_EQ(*store.loadArchived(id), identity);
    // Every account item must be gone from its live place and present in the archive, so sign-out
    // moves the items rather than copying them.
    for (const QString &item : SharingAccountArchive::accountItems()) {
        EXPECT_FALSE(exists(item)) << qPrintable(item);
        EXPECT_TRUE(exists(archived(id, item))) << qPrintable(item);
    }
    EXPECT_TRUE(exists(QStringLiteral("Downloads/keep.txt")));
    // The transition record exists only while a switch is under way; after a completed sign-out it
    // must be gone.
    EXPECT_FALSE(exists(QStringLiteral("account-transition.json")));
    // With no identity left, a second sign-out gets the same refusal text as a sign-out during a
    // busy operation.
    EXPECT_EQ(errorOf([&] { model->signOut(); }), signOutRefused);

    // Restore the archived identity; the service's record brings a new display name.
    EXPECT_FALSE(model->beginAccountOperation());
    SharingUser me = identity.user;
    me.displayName = QStringLiteral("Ann Again");
    const QUuid signedOut = model->accountGeneration();
    // The archived identity supplies the keys, while the user record from the service supplies the
    // profile, so the new display name shows up in both the model and the store.
    model->restoreAccount(*store.loadArchived(id), me);
    model->clearBusy();
    EXPECT_EQ(model->profile(), me);
    EXPECT_EQ(store.load()->user, me);
    EXPECT_NE(model->accountGeneration(), signedOut);
    for (const QString &item : SharingAccountArchive::accountItems())
        EXPECT_TRUE(exists(item)) << qPrintable(item);
    EXPECT_TRUE(model->knownUsers().contains(friendUser.id));
    ASSERT_EQ(model->pendingTransfers().size(), 1);
    EXPECT_EQ(model->pendingTransfers().first().id, transferID);
    EXPECT_FALSE(exists(QStringLiteral("account-transition.json")));
    EXPECT_FALSE(model->isBusy());
}

TEST_F(SharingAccountTest, AFailedSignOutStepPutsEverythingBack)
{
    // Exactly one fault is injected per case: a failing save of the archive item, or a failing
    // removal of the current item.
    struct Case {
        const char *name;
        std::optional<int> saveStatus;   // the archive item is a save
        std::optional<int> removeStatus; // the current item's removal
        QString error;
    };
    const QList<Case> cases{
        {"archive item not written", secretstatus::locked, std::nullopt,
         QStringLiteral("无法安全保留当前账户，已取消退出。")},
        {"current item not removed", std::nullopt, secretstatus::internal,
         QStringLiteral("账户已在云端删除，但本机凭证未能移除，请重试。")},
    };
    const SharingIdentity identity = installRegistered();
    putAccountFiles();
    // All cases share one set of files and one installed identity, so each later case also depends
    // on the earlier case having been fully rolled back.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto model = makeModel();
        // The statuses are reset straight after the call because the checks below read through the
        // same fake store.
        secrets.saveStatus = c.saveStatus;
        secrets.removeStatus = c.removeStatus;
        EXPECT_EQ(errorOf([&] { model->signOut(); }), c.error);
        secrets.saveStatus.reset();
        secrets.removeStatus.reset();
        EXPECT_FALSE(model->isBusy());
        EXPECT_EQ(model->identity(), identity);
        EXPECT_EQ(store.load(), identity);
        EXPECT_EQ(model->pendingTransfers().size(), 1);
        for (const QString &item : SharingAccountArchive::accountItems())
            EXPECT_TRUE(exists(item)) << qPrintable(item);
        // No archived copy may be left behind, which shows that the roll-back undid the partial
        // move as well.
        EXPECT_FALSE(exists(archived(identity.user.id, QStringLiteral("contacts.json"))));
        EXPECT_FALSE(exists(QStringLiteral("account-transition.json")));
    }
}

TEST_F(SharingAccountTest, BusyFrameAndSignOutRefusals)
{
    // A model with no identity refuses sign-out; beginAccountOperation still succeeds and sets
    // busy, and a second call while busy throws its own refusal.
    auto empty = makeModel();
    EXPECT_EQ(errorOf([&] { empty->signOut(); }), signOutRefused);
    EXPECT_EQ(empty->beginAccountOperation(), std::nullopt);
    EXPECT_TRUE(empty->isBusy());
    EXPECT_EQ(errorOf([&] { empty->beginAccountOperation(); }),
              QStringLiteral("请等待当前分享操作完成。"));
    empty->clearBusy();
    EXPECT_FALSE(empty->isBusy());

    installRegistered();
    auto model = makeModel();
    // Even with an identity installed, sign-out is refused while an account operation holds the
    // busy frame, and the identity is kept.
    model->beginAccountOperation();
    EXPECT_EQ(errorOf([&] { model->signOut(); }), signOutRefused);
    EXPECT_TRUE(model->identity());
}

TEST_F(SharingAccountTest, TheLinkIsSealedOnceAndItsCredentialIsChecked)
{
    const SharingIdentity identity = installRegistered();
    auto model = makeModel();
    const QString project = QStringLiteral("wren-project");
    const QString provider = QStringLiteral("uid-1");

    // Outside the busy frame, preparing the link is refused.
    EXPECT_EQ(errorOf([&] { model->prepareAccountLink(project, provider); }),
              QStringLiteral("请先准备分享身份。"));
    model->beginAccountOperation();
    // Counting saves shows that the repeated call with the same project and provider writes
    // nothing new: it returns the stored state, and only the first call saves.
    const int saves = secrets.saveCount;
    const AccountRecoveryState first = model->prepareAccountLink(project, provider);
    const AccountRecoveryState again = model->prepareAccountLink(project, provider);
    EXPECT_EQ(again, first);
    // The recovery code's expected length is fixed by the test.
    EXPECT_EQ(first.recoveryCode.size(), 43);
    EXPECT_EQ(secrets.saveCount, saves + 1);
    EXPECT_EQ(store.load()->accountRecovery, first);
    // A different provider is refused, and the stored recovery state stays exactly as it was.
    EXPECT_EQ(errorOf([&] { model->prepareAccountLink(project, QStringLiteral("uid-2")); }),
              QStringLiteral("当前分享身份已准备绑定其他账户，本次未替换恢复密钥。"));
    EXPECT_EQ(store.load()->accountRecovery, first);
    model->clearBusy();
    EXPECT_EQ(model->recoveryCode(), first.recoveryCode);

    const QString refused = QStringLiteral("账户凭证校验失败。");
    struct Case {
        QString token;
        QString provider;
        QString error;
    };
    // The limit is counted in UTF-8 bytes, not characters: 5,461 euros plus 'a' is 5,461 × 3 + 1 =
    // 16,384 bytes and is accepted, while 5,462 euros is 16,386 bytes and is refused although it
    // is only 5,462 characters. 16,385 ASCII letters are refused, and so is an empty token or a
    // provider other than the linked one.
    const QString euro(QChar(0x20AC)); // three UTF-8 bytes
    const QList<Case> cases{
        {QString(16384, u'a'), provider, {}},
        {euro.repeated(5461) + u'a', provider, {}}, // 16,384 bytes
        {QString(16385, u'a'), provider, refused},
        {euro.repeated(5462), provider, refused}, // 16,386 bytes in 5,462 characters
        {QString(), provider, refused},
        {QStringLiteral("token"), QStringLiteral("uid-2"), refused},
    };
    for (const Case &c : cases) {
        // The token is captured before each call, so an accepted case expects the new token and a
        // refused case expects the token from the last accepted case.
        const auto stored = store.load()->accountRecovery->refreshToken;
        EXPECT_EQ(errorOf([&] { model->updateAccountCredential(c.token, c.provider); }), c.error);
        EXPECT_EQ(store.load()->accountRecovery->refreshToken,
                  c.error.isEmpty() ? std::optional<QString>(c.token) : stored);
        // After every attempt, accepted or refused, the model's copy must equal what the store
        // holds.
        EXPECT_EQ(model->accountRecovery(), store.load()->accountRecovery);
    }
    // Credential updates touch only the recovery record, never the user.
    EXPECT_EQ(store.load()->user, identity.user);
}

TEST_F(SharingAccountTest, ARestoreIsCheckedBeforeAnythingIsWritten)
{
    const SharingIdentity installed = installRegistered();
    SharingIdentity other = SharingIdentity::generate("cat", "Cat");
    other.registered = true;
    auto model = makeModel();
    SharingUser wrongKey = installed.user;
    wrongKey.publicKey = person(QStringLiteral("x")).publicKey;
    SharingIdentity unregistered = installed;
    unregistered.registered = false;

    // The first refusal comes from calling outside the busy frame; the next three are made inside
    // it.
    EXPECT_EQ(errorOf([&] { model->restoreAccount(installed, installed.user); }), restoreRefused);
    model->beginAccountOperation();
    // The Secret Service items and the generation are snapshotted so the test can show that
    // refused restores write nothing at all.
    const auto items = secrets.items;
    const QUuid generation = model->accountGeneration();
    EXPECT_EQ(errorOf([&] { model->restoreAccount(installed, wrongKey); }), restoreRefused);
    EXPECT_EQ(errorOf([&] { model->restoreAccount(unregistered, installed.user); }),
              restoreRefused);
    // An identity other than the installed one is refused too.
    EXPECT_EQ(errorOf([&] { model->restoreAccount(other, other.user); }), restoreRefused);
    EXPECT_EQ(secrets.items, items);
    EXPECT_EQ(model->accountGeneration(), generation);
    EXPECT_FALSE(exists(QStringLiteral("account-transition.json")));
    // No archive folder or transition record may exist, so the checks run before any move begins.
    EXPECT_FALSE(exists(QStringLiteral("AccountArchives")));

    // The same user over itself: contacts missing keeps the pins, damaged ones empty them.
    putAccountFiles();
    model->clearBusy();
    // The busy frame is cleared first so the new model can be built from files that now include
    // the account items.
    model = makeModel();
    ASSERT_FALSE(model->knownUsers().isEmpty());
    // A missing contacts.json leaves the pins already in memory, while damaged contents replace
    // them with an empty set.
    QFile::remove(QDir(root).filePath(QStringLiteral("contacts.json")));
    model->beginAccountOperation();
    model->restoreAccount(installed, installed.user);
    EXPECT_NE(model->accountGeneration(), generation);
    EXPECT_TRUE(model->knownUsers().contains(friendUser.id));
    putFile(QStringLiteral("contacts.json"), "not json");
    // The second restore runs in the same busy frame as the first, which was never cleared.
    model->restoreAccount(installed, installed.user);
    EXPECT_TRUE(model->knownUsers().isEmpty());
}

TEST_F(SharingAccountTest, StartUpSettlesAnInterruptedSwitch)
{
    const SharingIdentity installed = installRegistered();
    putAccountFiles();
    const QString x = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The record names a random id that does not match the installed identity.
    SharingAccountArchive::writeTransitionRecord(x, root);

    // A record for another account: nothing moves, nothing is listed.
    auto model = makeModel();
    // At start-up such a record blocks loading: no transfers or pins are listed, no file moves,
    // and the record stays for a later restore.
    EXPECT_EQ(model->error(), QStringLiteral("账户切换尚未完成，请先恢复原账户。"));
    EXPECT_TRUE(model->pendingTransfers().isEmpty());
    EXPECT_TRUE(model->knownUsers().isEmpty());
    for (const QString &item : SharingAccountArchive::accountItems())
        EXPECT_TRUE(exists(item)) << qPrintable(item);
    EXPECT_TRUE(exists(QStringLiteral("account-transition.json")));

    // A damaged record: the same, with its own sentence.
    putFile(QStringLiteral("account-transition.json"), "{");
    // A record that cannot be parsed is handled the same way, but with its own error text.
    EXPECT_EQ(makeModel()->error(), QStringLiteral("账户切换记录损坏，已停止切换以保留文件。"));
    for (const QString &item : SharingAccountArchive::accountItems())
        EXPECT_TRUE(exists(item)) << qPrintable(item);

    // A sign-out interrupted after the identity left the Secret Service: completed.
    SharingAccountArchive::writeTransitionRecord(installed.user.id, root);
    store.remove();
    model = makeModel();
    EXPECT_FALSE(model->error());
    for (const QString &item : SharingAccountArchive::accountItems())
        EXPECT_TRUE(exists(archived(installed.user.id, item))) << qPrintable(item);
    EXPECT_FALSE(exists(QStringLiteral("account-transition.json")));
    EXPECT_TRUE(model->pendingTransfers().isEmpty());
}

TEST_F(SharingAccountTest, RemovingAnArchivedAccountStartsWithTheSecretService)
{
    const SharingIdentity identity = installRegistered();
    putAccountFiles();
    auto model = makeModel();
    model->signOut();
    const QString id = identity.user.id;
    // The account was never linked, so its archive has no recovery state.
    EXPECT_EQ(model->archivedAccountRecovery(id), std::nullopt);

    // A failing removal of the archived Secret Service item stops the removal before any file is
    // touched; the archived files stay for a retry.
    secrets.removeStatus = secretstatus::internal;
    EXPECT_EQ(errorOf([&] { model->removeArchivedAccount(id); }),
              QStringLiteral("云端账户已删除，但本机归档凭证未能移除，请重试。"));
    EXPECT_TRUE(exists(archived(id, QStringLiteral("contacts.json"))));
    secrets.removeStatus.reset();
    // Once the item is removed, the retry deletes the account's archive folder and leaves
    // Downloads alone.
    model->removeArchivedAccount(id);
    EXPECT_FALSE(exists(QStringLiteral("AccountArchives/") + id));
    EXPECT_FALSE(store.loadArchived(id));
    EXPECT_TRUE(exists(QStringLiteral("Downloads/keep.txt")));
}

// Sign-out and restore over real files and the Secret Service of the test session.
TEST(SharingAccountSecretService, SignOutAndRestoreOverTheRealSecretService)
{
    // This test needs the Secret Service of a dedicated session, so it is skipped unless that
    // session's variable is set.
    if (!qEnvironmentVariableIsSet("WM_TEST_SESSION"))
        GTEST_SKIP() << "needs the private test session (scripts/with-test-session.sh)";
    LibSecretStore secrets;
    AccountFixture fixture(secrets);
    // Any identity left from an earlier run is removed first, so installRegistered starts from an
    // empty current item.
    fixture.store.remove();
    const SharingIdentity identity = fixture.installRegistered();
    const QString id = identity.user.id;
    // The archive item's attribute value is computed up front so that secret-tool can look it up
    // directly after sign-out.
    const QString archiveItem = SharingIdentityStore::archiveAccount(id);
    fixture.putAccountFiles();
    auto model = fixture.makeModel();
    ASSERT_FALSE(model->error());

    model->signOut();
    const QString service = SharingIdentityStore::service();
    // Looking up through secret-tool reads the real service rather than the store, confirming that
    // sign-out moved the identity to the archive item.
    EXPECT_FALSE(secretToolLookup(service, QStringLiteral("identity")));
    EXPECT_TRUE(secretToolLookup(service, archiveItem));
    for (const QString &item : SharingAccountArchive::accountItems()) {
        EXPECT_FALSE(fixture.exists(item)) << qPrintable(item);
        EXPECT_TRUE(fixture.exists(fixture.archived(id, item))) << qPrintable(item);
    }
    EXPECT_FALSE(fixture.exists(QStringLiteral("account-transition.json")));

    // A record for X while Y is installed: refused at start-up, nothing moves.
    SharingIdentity other = SharingIdentity::generate("cat", "Cat");
    other.registered = true;
    // A different installed identity, together with a record for the signed-out id, must block
    // start-up and leave the archived files untouched.
    fixture.store.save(other);
    SharingAccountArchive::writeTransitionRecord(id, fixture.root);
    EXPECT_EQ(fixture.makeModel()->error(), QStringLiteral("账户切换尚未完成，请先恢复原账户。"));
    for (const QString &item : SharingAccountArchive::accountItems())
        EXPECT_TRUE(fixture.exists(fixture.archived(id, item))) << qPrintable(item);
    // The record and the other identity are cleared so that the next model starts cleanly before
    // the restore.
    SharingAccountArchive::removeTransitionRecord(fixture.root);
    fixture.store.remove();

    // Restore from the archived item.
    model = fixture.makeModel();
    ASSERT_FALSE(model->error());
    model->beginAccountOperation();
    const auto archivedIdentity = fixture.store.loadArchived(id);
    ASSERT_TRUE(archivedIdentity);
    model->restoreAccount(*archivedIdentity, archivedIdentity->user);
    model->clearBusy();
    // After the restore, the current item holds the restored account's identity again.
    const auto shown = secretToolLookup(service, QStringLiteral("identity"));
    ASSERT_TRUE(shown);
    EXPECT_EQ(SharingIdentity::fromJsonBytes(*shown).user.id, id);
    for (const QString &item : SharingAccountArchive::accountItems())
        EXPECT_TRUE(fixture.exists(item)) << qPrintable(item);
    EXPECT_FALSE(fixture.exists(QStringLiteral("account-transition.json")));
    EXPECT_EQ(model->pendingTransfers().size(), 1);

    // Both Secret Service items are removed so that later runs in the same session start empty.
    fixture.store.remove();
    fixture.store.removeArchived(id);
}
