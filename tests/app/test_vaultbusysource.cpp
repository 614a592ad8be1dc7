// Cache maintenance waits for the vault: while the store runs an operation, the receiver
// model's maintenance pass stops at its busy gate and removes nothing.
#include "app/vaultbusysource.h"
#include "core/localizedtext.h"
#include "receiver/cachemaintenanceports.h"
#include "receiver/receivertesthelpers.h"
#include "vault/vaultstore.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace wm {
namespace {

class VaultBusy : public ::testing::Test {
protected:
    void SetUp() override
    {
        L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-CN")});
    }
    void TearDown() override { L10n::setPreferredLanguagesOverride(std::nullopt); }
};

TEST_F(VaultBusy, MaintenanceWaitsWhileTheVaultRunsAnOperation)
{
    test::ReceiverFixture receiver;
    // Only the passes this test asks for run.
    receiver.timing.maintenanceDelay = std::chrono::minutes(10);
    VaultStore vault(receiver.dir->filePath(QStringLiteral("Vault")));
    ASSERT_TRUE(vault.readable());
    VaultBusySource source(vault);

    // As the application builds it: networking on, the model's own maintenance, the vault
    // among the busy sources.
    ReceiverModel::Collaborators parts = receiver.collaborators();
    parts.cacheMaintenance = std::make_shared<ReceiverCacheMaintenance>();
    parts.busySources = {&source};
    ReceiverModel model(receiver.parameters(std::nullopt, true), std::move(parts));
    test::ReceiverFixture::waitUntilLoaded(model);

    // A vault operation held open on the thread pool.
    QSemaphore release;
    QSignalSpy busyChanges(&source, &CacheBusySource::busyChanged);
    QCoro::Task<int> operation =
        vault.perform<int>(QStringLiteral("Holding"), [&release](const auto &) {
            release.acquire();
            return 1;
        });
    ASSERT_TRUE(vault.isBusy());
    EXPECT_TRUE(source.busy());
    EXPECT_EQ(busyChanges.count(), 1);

    test::waitForResult(model.maintainCache(true, false));
    EXPECT_EQ(model.cacheStatus(), tr8("传输或同步完成后继续整理"));
    EXPECT_FALSE(model.cacheMaintenanceBusy());
    EXPECT_FALSE(model.cachePlan().has_value());

    // Once the operation ends the gate opens again.
    release.release();
    EXPECT_EQ(test::waitForResult(std::move(operation)), 1);
    EXPECT_FALSE(source.busy());
    EXPECT_EQ(busyChanges.count(), 2);
    test::waitForResult(model.maintainCache(false, true));
    EXPECT_TRUE(model.cachePlan().has_value());
    EXPECT_FALSE(model.cacheMaintenanceBusy());
}

// The flag outlives nothing: a source whose vault is gone is simply not busy.
TEST_F(VaultBusy, SourceOfAVaultThatIsGoneIsNotBusy)
{
    const std::unique_ptr<QTemporaryDir> dir = test::makeTempDir();
    auto vault = std::make_unique<VaultStore>(dir->filePath(QStringLiteral("Vault")));
    VaultBusySource source(*vault);
    vault->setIsBusy(true);
    EXPECT_TRUE(source.busy());
    vault.reset();
    EXPECT_FALSE(source.busy());
}

} // namespace
} // namespace wm
