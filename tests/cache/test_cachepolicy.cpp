/*
 * Tests for how CachePolicy is stored in Preferences and read back. load falls back instead of
 * failing when the stored value is missing fields, out of bounds, malformed, stored as text or in
 * some other shape, and it never rewrites what it found. save rejects a capacity outside 128 MiB
 * to 64 GiB and leaves the stored policy as it was. decoded turns a JSON record into a policy or
 * throws a json::DecodingError that names the faulty field. A raw-file test checks that unreadable
 * values survive other settings being written.
 */
#include "cache/cachepolicy.h"
#include "core/apperror.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"
#include "platform/preferences.h"
#include "support/testhelpers.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace wm;

namespace {

class CachePolicyStorage : public ::testing::Test {
protected:
    // Each test gets a fresh temporary directory and its own defaults file, so stored values never
    // carry over between tests.
    void SetUp() override
    {
        m_dir = test::makeTempDir();
        m_defaults = std::make_unique<Preferences>(m_dir->filePath("defaults.conf"));
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Preferences> m_defaults;
};

// Builds the JSON record load reads. Automatic cleanup and retention are spliced in unquoted, so a
// caller can pass any JSON token, such as a number, null or a quoted string.
QByteArray record(qint64 capacity, const char *automatic = "true", const char *retention = "7")
{
    return QByteArray(R"({"capacityBytes":)") + QByteArray::number(capacity) +
           R"(,"automaticCapacityCleanup":)" + automatic + R"(,"retention":)" + retention + "}";
}

} // namespace

TEST_F(CachePolicyStorage, NothingStoredIsFirstUse)
{
    // With nothing stored, load returns 4 GiB with automatic cleanup and a one-day retention, and
    // does not write that default back.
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
    // Bounds are inclusive: 134'217'728 (128 MiB) and 68'719'476'736 (64 GiB) load, while one byte
    // outside either bound falls back. A retention that is not a known raw value, a missing field,
    // a capacity given as text, or JSON that does not parse also falls back.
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
    // Stores the same JSON as a string instead of data; load must not read it.
    m_defaults->setString(CachePolicy::storageKey, QString::fromUtf8(record(134'217'728)));
    EXPECT_EQ(CachePolicy::load(*m_defaults), CachePolicy::fallback());
}

// A value in a shape no getter reads is the user's, not nothing: the policy takes the fallback
// (not the first-use cleanup), and writing another setting keeps the value in the file.
TEST(CachePolicyOddShapes, FallBackAndSurviveOtherWrites)
{
    // Each shape is stored directly under the key, outside the shape that load reads. The first is
    // a plain object with valid values; the others are an array, null, and "data" values that
    // cannot be read as data. The keys in the first shape are in sorted order because QJsonObject
    // writes them sorted, so the compact round trip can match byte for byte.
    const QByteArray shapes[] = {
        R"({"automaticCapacityCleanup":false,"capacityBytes":134217728,"retention":0})",
        R"([1,"two",{"three":3}])",
        "null",
        R"({"data":"@@ not Base64 @@"})",
        R"({"data":"Zm9v!"})",
        "{\"data\":\"\xc3\xa9\"}",
        R"({"data":5})",
    };
    for (const QByteArray &shape : shapes) {
        SCOPED_TRACE(shape.constData());
        const auto dir = test::makeTempDir();
        const QString path = dir->filePath(QStringLiteral("defaults.conf"));
        // Writes the file by hand so the odd shape reaches disk without going through Preferences.
        const QByteArray file = "{\n  \"wrenmantle.cache-policy.v1\": " + shape + "\n}\n";
        {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            ASSERT_EQ(out.write(file), file.size());
        }
        {
            Preferences defaults(path);
            EXPECT_TRUE(defaults.contains(CachePolicy::storageKey));
            EXPECT_EQ(CachePolicy::load(defaults), CachePolicy::fallback());
            defaults.setBool(QStringLiteral("wrenmantle.other"), true);
            // Writing an unrelated setting and syncing rewrites the file; the check below proves
            // the odd value was carried through.
            defaults.sync();
        }
        QJsonParseError error{};
        QFile in(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QJsonObject stored = QJsonDocument::fromJson(in.readAll(), &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError);
        EXPECT_EQ(stored.value(QStringLiteral("wrenmantle.other")), QJsonValue(true));
        ASSERT_TRUE(stored.contains(CachePolicy::storageKey));
        const QJsonValue kept = stored.value(CachePolicy::storageKey);
        // Scalars other than null become "?", which can never equal a shape. All shapes here are
        // objects, arrays or null.
        const QByteArray compact =
            kept.isObject()  ? QJsonDocument(kept.toObject()).toJson(QJsonDocument::Compact)
            : kept.isArray() ? QJsonDocument(kept.toArray()).toJson(QJsonDocument::Compact)
                             : QByteArray(kept.isNull() ? "null" : "?");
        EXPECT_EQ(compact, shape);
    }
}

TEST_F(CachePolicyStorage, SaveRoundTripsAndRefusesOutOfBounds)
{
    const CachePolicy saved{68'719'476'736, false, CacheRetention::sevenDays};
    saved.save(*m_defaults);
    EXPECT_EQ(CachePolicy::load(*m_defaults), saved);

    // Values just below the minimum, just above the maximum, and negative must all be refused.
    // After each refusal, the policy saved earlier must still load unchanged.
    for (qint64 capacity : {qint64(-1), qint64(68'719'476'737), qint64(134'217'727)}) {
        SCOPED_TRACE(capacity);
        try {
            CachePolicy{capacity, true, CacheRetention::oneDay}.save(*m_defaults);
            ADD_FAILURE() << "saved";
        } catch (const AppError &error) {
            EXPECT_TRUE(error.isInvalid());
            EXPECT_EQ(error.message(),
                      LocalizedText("缓存容量应在 128 MiB 到 64 GiB 之间。").resolved());
        }
        EXPECT_EQ(CachePolicy::load(*m_defaults), saved);
    }
}

TEST(CacheRetention, RawValues)
{
    // The order of allCases is part of the contract. Only the listed raw values map to a
    // retention, so 14 gives nothing.
    EXPECT_EQ(cacheRetention::allCases(),
              (QList<CacheRetention>{CacheRetention::off, CacheRetention::oneDay,
                                     CacheRetention::sevenDays, CacheRetention::thirtyDays}));
    EXPECT_EQ(cacheRetention::fromRawValue(14), std::nullopt);
    EXPECT_EQ(cacheRetention::fromRawValue(7), CacheRetention::sevenDays);
}

TEST(CachePolicyRecord, ReadsEachFieldOrNamesTheFault)
{
    struct Case {
        QByteArray bytes;
        const char *expected; // the policy as "capacity cleanup retention", or the error text
    };
    // 30.0 counts as the whole number 30, while 7.5 does not. A JSON null counts as missing, and
    // the number 1 is not accepted as a boolean. A field's error names that field; a non-object
    // reports the whole record instead.
    const Case cases[] = {
        {record(1 << 30), "1073741824 1 7"},
        {record(1 << 30, "false", "0"), "1073741824 0 0"},
        {record(1 << 30, "true", "30.0"), "1073741824 1 30"},
        {record(1 << 30, "1"), "\"automaticCapacityCleanup\": expected a boolean, found a number"},
        {record(1 << 30, "null"), "\"automaticCapacityCleanup\": missing"},
        {record(1 << 30, "true", "14"), "retention: unknown value 14"},
        {record(1 << 30, "true", "7.5"), "\"retention\": not a whole number"},
        {record(1 << 30, "true", "\"7\""), "\"retention\": expected a number, found a string"},
        {R"({"automaticCapacityCleanup":true,"retention":7})", "\"capacityBytes\": missing"},
        {"[]", "expected a JSON object"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes.constData());
        std::string verdict;
        try {
            const CachePolicy policy = CachePolicy::decoded(c.bytes);
            verdict = std::to_string(policy.capacityBytes) + " " +
                      (policy.automaticCapacityCleanup ? "1 " : "0 ") +
                      std::to_string(cacheRetention::rawValue(policy.retention));
        } catch (const json::DecodingError &error) {
            verdict = error.what();
        }
        EXPECT_EQ(verdict, c.expected);
    }
}
