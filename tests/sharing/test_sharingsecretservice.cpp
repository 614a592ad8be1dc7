// The sharing identity store against a real Secret Service: the private gnome-keyring that
// scripts/with-test-session.sh starts. Outside that session the test skips itself.
#include "core/localizedtext.h"
#include "platform/libsecretstore.h"
#include "sharing/sharingidentitystore.h"
#include "support/errorof.h"
#include "support/secrettool.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <iostream>

using namespace wm;

namespace {

// The item is read through secret-tool under the store's own service name, and nullopt comes back
// when no item exists. The test thereby sees what another Secret Service client sees, not only
// what the store reads back.
std::optional<QByteArray> secretToolLookup(const QString &account)
{
    return test::secretToolLookup(SharingIdentityStore::service(), account);
}

// Each test starts and ends with no identity, no pending deletion and no archived items of its
// own. Chinese is forced as the language because the error texts below are compared literally.
class SharingSecretService : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet("WM_TEST_SESSION"))
            GTEST_SKIP() << "needs the private test session (scripts/with-test-session.sh)";
        L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-Hans")});
        clear();
    }
    void TearDown() override
    {
        // TearDown still runs after SetUp skipped, so the guard keeps the Secret Service untouched
        // outside the test session.
        if (qEnvironmentVariableIsSet("WM_TEST_SESSION"))
            clear();
        L10n::setPreferredLanguagesOverride(std::nullopt);
    }
    void clear()
    {
        store.remove();
        store.savePendingDeletion(std::nullopt);
        for (const QString &id : archived)
            store.removeArchived(id);
    }

    // secrets is declared before store, so it already exists when store is built around it.
    LibSecretStore secrets;
    SharingIdentityStore store{secrets};
    // Tests add an id here before archiving it, so clear removes the item even when a later
    // assertion fails.
    QStringList archived;
};

} // namespace

TEST_F(SharingSecretService, IdentityItemsLiveInTheSecretService)
{
    EXPECT_FALSE(store.load());
    SharingIdentity identity =
        SharingIdentity::generate(QStringLiteral("ann"), QStringLiteral("Ann"));
    store.save(identity);

    const auto shown = secretToolLookup(QStringLiteral("identity"));
    ASSERT_TRUE(shown) << "secret-tool found no identity item";
    std::cout << "secret-tool lookup service " << SharingIdentityStore::service().toStdString()
              << " account identity\n"
              << shown->toStdString() << "\n";
    // The stored item must equal toJsonBytes byte for byte, with no wrapping added by the store.
    EXPECT_EQ(*shown, identity.toJsonBytes());
    EXPECT_EQ(*store.load(), identity);

    identity.registered = true;
    store.save(identity);
    EXPECT_EQ(secretToolLookup(QStringLiteral("identity")), identity.toJsonBytes());

    archived.append(identity.user.id);
    store.archive(identity);
    EXPECT_EQ(secretToolLookup(QStringLiteral("archive:") + identity.user.id),
              identity.toJsonBytes());
    EXPECT_EQ(*store.loadArchived(identity.user.id), identity);

    store.remove();
    EXPECT_FALSE(store.load());
    EXPECT_FALSE(secretToolLookup(QStringLiteral("identity")));
    // Removing an absent identity is not an error.
    EXPECT_NO_THROW(store.remove());
}

TEST_F(SharingSecretService, ReadCapsOfArchiveAndPendingDeletion)
{
    const SharingIdentity identity = SharingIdentity::generate("bo", "Bo");
    archived.append(identity.user.id);
    const QString service = SharingIdentityStore::service();
    const QString archive = SharingIdentityStore::archiveAccount(identity.user.id);
    // White space inside the object pads an item to an exact size.
    const auto padded = [](QByteArray json, qsizetype size) {
        return json.insert(1, QByteArray(size - json.size(), ' '));
    };

    // secrets.save returns 0 on success. Writing through it directly bypasses the store, so only
    // the store's read cap is tested: 65,536 bytes load, one byte more fails.
    ASSERT_EQ(secrets.save(service, archive, padded(identity.toJsonBytes(), 65'536)), 0);
    EXPECT_EQ(*store.loadArchived(identity.user.id), identity);
    ASSERT_EQ(secrets.save(service, archive, padded(identity.toJsonBytes(), 65'537)), 0);
    EXPECT_EQ(test::errorOf([&] { store.loadArchived(identity.user.id); }),
              QStringLiteral("无法读取此设备保留的账户。"));

    const QByteArray intent =
        json::encode(AccountDeletionIntent{"a@b.c", "p", "u", "t", true, {}}.toJson());
    const QString pending = QStringLiteral("pending-account-deletion");
    // Pending deletions have a lower cap: 32,768 bytes load, and 32,769 fail with their own text.
    ASSERT_EQ(secrets.save(service, pending, padded(intent, 32'768)), 0);
    EXPECT_TRUE(store.loadPendingDeletion());
    ASSERT_EQ(secrets.save(service, pending, padded(intent, 32'769)), 0);
    EXPECT_EQ(test::errorOf([&] { store.loadPendingDeletion(); }),
              QStringLiteral("无法读取待完成的账户删除请求。"));
}
