#include "core/jsoncoding.h"
#include "core/pairingstore.h"
#include "core/pendingrelaypairing.h"
#include "pairingtestdata.h"
#include "support/fakesecretstore.h"

using namespace wm;
using namespace wm::test;

namespace {

// The two stores behave alike apart from the item they own and their sentences; every test
// runs against both.
struct StoreKind {
    const char *name;
    QString service;
    const char *readFailure;
    const char *writeFailure;
};

const StoreKind active{"active", "org.wrenmantle.Wrenmantle.pairing", "无法读取配对信息（{{0}}）。",
                       "无法保存配对信息（{{0}}）。"};
const StoreKind pending{"pending", "org.wrenmantle.Wrenmantle.pending-relay-pairing",
                        "无法读取待完成的设备连接（{{0}}）。",
                        "无法保存待完成的设备连接（{{0}}）。"};

class PairingStoresTest : public ChineseSentences, public ::testing::WithParamInterface<StoreKind> {
protected:
    std::optional<PairingConfiguration> load()
    {
        return isActive() ? PairingStore(secrets).load() : PendingRelayPairing(secrets).load();
    }
    void save(const PairingConfiguration &configuration)
    {
        if (isActive())
            PairingStore(secrets).save(configuration);
        else
            PendingRelayPairing(secrets).save(configuration);
    }
    bool isActive() const { return GetParam().service == active.service; }
    FakeSecretStore::Key key() const { return {GetParam().service, QStringLiteral("primary")}; }
    QString failure(const char *key, int status)
    {
        return QString::fromUtf8(key).replace(QStringLiteral("{{0}}"), QString::number(status));
    }

    FakeSecretStore secrets;
};

TEST_P(PairingStoresTest, ServiceNames)
{
    EXPECT_EQ(isActive() ? PairingStore::service() : PendingRelayPairing::service(),
              GetParam().service);
}

TEST_P(PairingStoresTest, SaveLoadAndReplace)
{
    EXPECT_FALSE(load()); // nothing stored is not an error

    const PairingConfiguration first = samplePairing();
    save(first);
    ASSERT_EQ(secrets.items.size(), 1);
    EXPECT_EQ(secrets.items.value(key()), first.toJsonBytes()); // the JSON, nothing around it
    expectSameFields(*load(), first);

    PairingConfiguration second = PairingConfiguration::makeNew("Mac", std::nullopt);
    save(second);
    EXPECT_EQ(secrets.items.size(), 1);
    expectSameFields(*load(), second);
}

TEST_P(PairingStoresTest, InvalidConfigurationIsNotWritten)
{
    save(samplePairing());
    PairingConfiguration broken = samplePairing();
    broken.relayURL = QUrl(QStringLiteral("http://relay.example.com"));
    expectInvalid([&] { save(broken); }, "公网服务必须使用 HTTPS 根地址。");
    EXPECT_EQ(secrets.saveCount, 1);
    expectSameFields(*load(), samplePairing());
}

TEST_P(PairingStoresTest, BadStoredValuesThrowAndStay)
{
    secrets.items.insert(key(), "not a pairing");
    EXPECT_THROW(load(), json::DecodingError);
    EXPECT_THROW(load(), json::DecodingError);
    EXPECT_TRUE(secrets.items.contains(key()));

    PairingConfiguration shortKey = samplePairing();
    shortKey.encryptionKey.chop(1);
    secrets.items.insert(key(), shortKey.toJsonBytes());
    expectInvalid([&] { load(); }, "配对信息无效。");
    EXPECT_TRUE(secrets.items.contains(key()));
}

TEST_P(PairingStoresTest, StoreFailuresCarryTheStatus)
{
    secrets.readStatus = -25308;
    expectAppError([&] { load(); }, AppError::Kind::Unavailable,
                    failure(GetParam().readFailure, -25308));
    EXPECT_EQ(failure(active.readFailure, -25308), QStringLiteral("无法读取配对信息（-25308）。"));

    secrets.readStatus.reset();
    secrets.readSucceedsWithoutData = true;
    expectAppError([&] { load(); }, AppError::Kind::Unavailable,
                    failure(GetParam().readFailure, 0));

    secrets.saveStatus = -25291;
    expectAppError([&] { save(samplePairing()); }, AppError::Kind::Unavailable,
                    failure(GetParam().writeFailure, -25291));
}

TEST_P(PairingStoresTest, StoresNeverSeeEachOthersItem)
{
    save(samplePairing());
    if (isActive())
        EXPECT_FALSE(PendingRelayPairing(secrets).load());
    else
        EXPECT_FALSE(PairingStore(secrets).load());
}

INSTANTIATE_TEST_SUITE_P(Both, PairingStoresTest, ::testing::Values(active, pending),
                         [](const auto &info) { return std::string(info.param.name); });

class PendingClearTest : public ChineseSentences {};

TEST_F(PendingClearTest, ClearIsQuietAndRemovesOnlyThePendingItem)
{
    FakeSecretStore secrets;
    PendingRelayPairing pendingStore(secrets);
    EXPECT_NO_THROW(pendingStore.clear()); // nothing stored

    PairingStore(secrets).save(samplePairing());
    pendingStore.save(samplePairing());
    pendingStore.clear();
    EXPECT_FALSE(pendingStore.load());
    EXPECT_TRUE(PairingStore(secrets).load());

    pendingStore.save(samplePairing());
    secrets.removeStatus = -25308;
    EXPECT_NO_THROW(pendingStore.clear());
    EXPECT_TRUE(pendingStore.load());
}

} // namespace
