// The pairing stores against a real Secret Service: the private gnome-keyring that
// scripts/with-test-session.sh starts. Outside that session the test skips itself.
#include "core/apperror.h"
#include "core/localizedtext.h"
#include "core/pairingstore.h"
#include "core/pendingrelaypairing.h"
#include "platform/libsecretstore.h"
#include "support/secrettool.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <iostream>

using namespace wm;

namespace {

// Reads the secret for the primary account of a service through secret-tool, as another program
// would, and gives nullopt when no item is found.
std::optional<QByteArray> secretToolLookup(const QString &service)
{
    return test::secretToolLookup(service, QStringLiteral("primary"));
}

// Configurations are compared through their JSON bytes, so every field written out has to match.
void expectSame(const PairingConfiguration &a, const PairingConfiguration &b)
{
    EXPECT_EQ(a.toJsonBytes(), b.toJsonBytes());
}

class SecretServiceTest : public ::testing::Test {
protected:
    // Outside the private session the test is skipped; inside it, both items are cleared first, so
    // an earlier run's leftovers cannot make a load succeed.
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet("WM_TEST_SESSION"))
            GTEST_SKIP() << "needs the private test session (scripts/with-test-session.sh)";
        PendingRelayPairing(secrets).clear();
        secrets.remove(PairingStore::service(), QStringLiteral("primary"));
    }
    // GoogleTest still calls TearDown after a skip in SetUp, so the same check keeps it away from
    // the Secret Service outside the session.
    void TearDown() override
    {
        if (!qEnvironmentVariableIsSet("WM_TEST_SESSION"))
            return;
        PendingRelayPairing(secrets).clear();
        secrets.remove(PairingStore::service(), QStringLiteral("primary"));
    }

    // One store shared by both wrappers; each wrapper keeps its item under its own service and the
    // account primary.
    LibSecretStore secrets;
};

TEST_F(SecretServiceTest, BothPairingItemsLiveInTheSecretService)
{
    const PairingStore active(secrets);
    const PendingRelayPairing pending(secrets);
    EXPECT_FALSE(active.load());
    EXPECT_FALSE(pending.load());

    // A non-ASCII device name checks that text survives the trip through the Secret Service; the
    // second configuration has no relay address.
    const auto first = PairingConfiguration::makeNew(
        QStringLiteral("测试 Mac"), QUrl(QStringLiteral("https://relay.example.com")));
    const auto second = PairingConfiguration::makeNew(QStringLiteral("Other Mac"), std::nullopt);

    active.save(first);
    pending.save(second);
    expectSame(*active.load(), first);
    expectSame(*pending.load(), second);

    // Another program sees the items under their service and account.
    const auto shown = secretToolLookup(PairingStore::service());
    ASSERT_TRUE(shown) << "secret-tool found no item for " << PairingStore::service().toStdString();
    // Printed so the stored item can be seen in the test log.
    std::cout << "secret-tool lookup service " << PairingStore::service().toStdString()
              << " account primary\n"
              << shown->toStdString() << "\n";
    // The secret is exactly the configuration's JSON bytes, with nothing added around them.
    EXPECT_EQ(*shown, first.toJsonBytes());
    EXPECT_EQ(secretToolLookup(PendingRelayPairing::service()), second.toJsonBytes());

    // Replacing keeps one item per store.
    active.save(second);
    pending.save(first);
    expectSame(*active.load(), second);
    expectSame(*pending.load(), first);
    EXPECT_EQ(secretToolLookup(PairingStore::service()), second.toJsonBytes());

    // Deleting: the pending item by its store, the active one directly (the app never does).
    pending.clear();
    EXPECT_FALSE(pending.load());
    EXPECT_FALSE(secretToolLookup(PendingRelayPairing::service()));
    expectSame(*active.load(), second);
    EXPECT_EQ(secrets.remove(PairingStore::service(), QStringLiteral("primary")),
              secretstatus::success);
    EXPECT_FALSE(active.load());
    EXPECT_FALSE(secretToolLookup(PairingStore::service()));
    // A second removal finds nothing, and reports itemNotFound rather than success.
    EXPECT_EQ(secrets.remove(PairingStore::service(), QStringLiteral("primary")),
              secretstatus::itemNotFound);
    // Clearing a pending item that is already gone does not throw.
    EXPECT_NO_THROW(pending.clear());
}

TEST_F(SecretServiceTest, AnItemWrittenBySecretToolIsRead)
{
    const auto configuration = PairingConfiguration::makeNew(QStringLiteral("Mac"), std::nullopt);
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("store"), QStringLiteral("--label=written by hand"),
                QStringLiteral("service"), PendingRelayPairing::service(),
                QStringLiteral("account"), QStringLiteral("primary")});
    // secret-tool reads the secret from standard input, and closing the write channel ends that
    // input so the tool can store it and exit.
    tool.write(configuration.toJsonBytes());
    tool.closeWriteChannel();
    ASSERT_TRUE(tool.waitForFinished(60'000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    // An item stored by another program is loaded just like one the store saved itself.
    expectSame(*PendingRelayPairing(secrets).load(), configuration);
}

// Without a Secret Service there is no fallback: the stores fail with their sentences. libsecret
// keeps its bus connection for the life of the process, so this runs in a child process of its
// own whose session bus address leads nowhere.
TEST(NoSecretService, StoresFailWithTheirSentences)
{
    // Set only by the parent branch below, so this part runs only in the child process.
    if (qEnvironmentVariableIsSet("WM_SECRETSTORE_CHILD")) {
        // The sentences are checked in one fixed language, so the messages can be compared
        // exactly.
        L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-Hans")});
        LibSecretStore secrets;
        const auto configuration =
            PairingConfiguration::makeNew(QStringLiteral("Mac"), std::nullopt);
        const struct {
            std::function<void()> work;
            const char *message;
        } cases[] = {
            {[&] { PairingStore(secrets).load(); }, "无法读取配对信息（-25291）。"},
            {[&] { PairingStore(secrets).save(configuration); }, "无法保存配对信息（-25291）。"},
            {[&] { PendingRelayPairing(secrets).load(); }, "无法读取待完成的设备连接（-25291）。"},
            {[&] { PendingRelayPairing(secrets).save(configuration); },
             "无法保存待完成的设备连接（-25291）。"},
        };
        // Each operation must throw an AppError of kind Unavailable with its own sentence;
        // returning without an error counts as a failure.
        for (const auto &c : cases) {
            try {
                c.work();
                ADD_FAILURE() << "no error, expected " << c.message;
            } catch (const AppError &error) {
                EXPECT_EQ(error.kind(), AppError::Kind::Unavailable);
                EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
            }
        }
        // Even without a Secret Service, clearing the pending item does not throw.
        EXPECT_NO_THROW(PendingRelayPairing(secrets).clear());
        return;
    }
    // An empty temporary folder: the bus address below names a socket that does not exist in it,
    // so any connection attempt fails.
    const QTemporaryDir nowhere;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WM_SECRETSTORE_CHILD"), QStringLiteral("1"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + nowhere.filePath(QStringLiteral("no-bus")));
    environment.remove(QStringLiteral("WM_TEST_SESSION")); // offscreen, no display needed
    QProcess child;
    child.setProcessEnvironment(environment);
    // Merged output, so the child's test report appears in the failure message below.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Runs this same test binary limited to this test; the child sees WM_SECRETSTORE_CHILD and
    // takes the branch above.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=NoSecretService.*")});
    ASSERT_TRUE(child.waitForFinished(60'000));
    // Exit code 0 means every expectation in the child passed.
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
}

} // namespace
