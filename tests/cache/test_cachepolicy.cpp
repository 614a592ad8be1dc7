#include "cache/cachepolicy.h"
#include "core/localizedtext.h"
#include "core/tarnerror.h"
#include "platform/preferences.h"
#include "support/testhelpers.h"

#include <gtest/gtest.h>

using namespace wm;

namespace {

class CachePolicyStorage : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = test::makeTempDir();
        m_defaults = std::make_unique<Preferences>(m_dir->filePath("defaults.conf"));
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Preferences> m_defaults;
};

QByteArray record(qint64 capacity, const char *automatic = "true", const char *retention = "7")
{
    return QByteArray(R"({"capacityBytes":)") + QByteArray::number(capacity) +
           R"(,"automaticCapacityCleanup":)" + automatic + R"(,"retention":)" + retention + "}";
}

} // namespace

TEST_F(CachePolicyStorage, NothingStoredIsFirstUse)
{
    EXPECT_EQ(CachePolicy::load(*m_defaults),
              (CachePolicy{4'294'967'296, true, CacheRetention::oneDay}));
    EXPECT_FALSE(m_defaults->contains(CachePolicy::storageKey));
}

TEST_F(CachePolicyStorage, StoredValuesLoadOrFallBack)
{
    const CachePolicy fallback{4'294'967'296, false, CacheRetention::off};
    struct Case {
        const char *name;
        QByteArray data;
        CachePolicy expected;
    };
    const QList<Case> cases{
        {"exact minimum", record(134'217'728), {134'217'728, true, CacheRetention::sevenDays}},
        {"exact maximum",
         record(68'719'476'736, "false", "30"),
         {68'719'476'736, false, CacheRetention::thirtyDays}},
        {"one byte below the minimum", record(134'217'727), fallback},
        {"one byte above the maximum", record(68'719'476'737), fallback},
        {"retention 2", record(134'217'728, "true", "2"), fallback},
        {"automatic cleanup missing", R"({"capacityBytes":134217728,"retention":1})", fallback},
        {"capacity as text",
         R"({"capacityBytes":"134217728","automaticCapacityCleanup":true,"retention":1})",
         fallback},
        {"malformed JSON", "{\"capacityBytes\":", fallback},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_defaults->setData(CachePolicy::storageKey, c.data);
        EXPECT_EQ(CachePolicy::load(*m_defaults), c.expected);
        EXPECT_EQ(m_defaults->dataValue(CachePolicy::storageKey), c.data); // never rewritten
    }
}

TEST_F(CachePolicyStorage, TextInsteadOfDataFallsBack)
{
    m_defaults->setString(CachePolicy::storageKey, QString::fromUtf8(record(134'217'728)));
    EXPECT_EQ(CachePolicy::load(*m_defaults), CachePolicy::fallback());
}

TEST_F(CachePolicyStorage, SaveRoundTripsAndRefusesOutOfBounds)
{
    const CachePolicy saved{68'719'476'736, false, CacheRetention::sevenDays};
    saved.save(*m_defaults);
    EXPECT_EQ(CachePolicy::load(*m_defaults), saved);

    for (qint64 capacity : {qint64(-1), qint64(68'719'476'737), qint64(134'217'727)}) {
        SCOPED_TRACE(capacity);
        try {
            CachePolicy{capacity, true, CacheRetention::oneDay}.save(*m_defaults);
            ADD_FAILURE() << "saved";
        } catch (const TarnError &error) {
            EXPECT_TRUE(error.isInvalid());
            EXPECT_EQ(error.message(),
                      WMLocalizedText("缓存容量应在 128 MiB 到 64 GiB 之间。").resolved());
        }
        EXPECT_EQ(CachePolicy::load(*m_defaults), saved);
    }
}

TEST(CacheRetention, RawValues)
{
    EXPECT_EQ(cacheRetention::allCases(),
              (QList<CacheRetention>{CacheRetention::off, CacheRetention::oneDay,
                                     CacheRetention::sevenDays, CacheRetention::thirtyDays}));
    EXPECT_EQ(cacheRetention::fromRawValue(14), std::nullopt);
    EXPECT_EQ(cacheRetention::fromRawValue(7), CacheRetention::sevenDays);
}
