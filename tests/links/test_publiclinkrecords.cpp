/*
 * Checks the public-link records in isolation: how a manifest is validated against the byte and
 * chunk counts a link claims, how manifests, remote links, checkpoints, creations and saved links
 * are coded to and from JSON, and when a saved link counts as expired. Manifest cases start from
 * one sample and change a single field, so each expected message points at one rule. Decoding
 * tests compare the exact DecodingError text, which names the field and what was wrong with it.
 */
#include "core/jsoncoding.h"
#include "core/pairingtestdata.h"
#include "links/publiclinkrecords.h"
#include "support/errorof.h"

using namespace wm;
using namespace wm::test;

namespace {

// Every manifest fault yields this message, except a bad name.
constexpr char checkFailed[] = "文件信息校验失败。";

class PublicLinkRecordsTest : public ChineseSentences {};

// 4,194,305 bytes is 4 MiB plus one, so it needs 2 chunks. The digest is 64 lower-case hex digits.
PublicLinkManifest sampleManifest()
{
    PublicLinkManifest manifest;
    manifest.id = QStringLiteral("3f2a8c1e-5b7d-4e9a-8c6b-2d1e0f9a8b7c");
    manifest.name = QStringLiteral("报告.pdf");
    manifest.typeIdentifier = QStringLiteral("com.adobe.pdf");
    manifest.mimeType = QStringLiteral("application/pdf");
    manifest.byteCount = 4'194'305;
    manifest.chunkCount = 2;
    manifest.sha256 = QString(64, u'a');
    return manifest;
}

TEST_F(PublicLinkRecordsTest, ManifestCheck)
{
    const struct {
        const char *name;
        std::function<void(PublicLinkManifest &)> change;
        qint64 expectedBytes; // what the link claims; -2 means "the manifest's own"
        qint64 expectedChunks;
        QString expected;
    } cases[] = {
        {"as registered", [](PublicLinkManifest &) {}, -2, -2, ""},
        {"empty file in one chunk",
         [](PublicLinkManifest &m) {
             // An empty file needs exactly one chunk; zero chunks are refused.
             m.byteCount = 0;
             m.chunkCount = 1;
         },
         -2, -2, ""},
        {"empty file in no chunk",
         [](PublicLinkManifest &m) {
             m.byteCount = 0;
             m.chunkCount = 0;
         },
         -2, -2, checkFailed},
        {"4 MiB in one chunk",
         [](PublicLinkManifest &m) {
             m.byteCount = 4'194'304;
             m.chunkCount = 1;
         },
         -2, -2, ""},
        {"4 MiB and a byte claiming 3 chunks", [](PublicLinkManifest &m) { m.chunkCount = 3; }, -2,
         -2, checkFailed},
        {"exactly 1 GiB",
         [](PublicLinkManifest &m) {
             // 1,073,741,824 / 4,194,304 = 256 chunks is the limit. One byte more gives the right
             // count of 257, but it is over the size limit.
             m.byteCount = 1'073'741'824;
             m.chunkCount = 256;
         },
         -2, -2, ""},
        {"1 GiB and a byte",
         [](PublicLinkManifest &m) {
             m.byteCount = 1'073'741'825;
             m.chunkCount = 257;
         },
         -2, -2, checkFailed},
        {"other size than the link", [](PublicLinkManifest &) {}, 4'194'306, -2, checkFailed},
        {"version 2", [](PublicLinkManifest &m) { m.version = 2; }, -2, -2, checkFailed},
        {"id in other letter case", [](PublicLinkManifest &m) { m.id = m.id.toUpper(); }, -2, -2,
         checkFailed},
        {"upper-case digest", [](PublicLinkManifest &m) { m.sha256 = QString(64, u'A'); }, -2, -2,
         checkFailed},
        {"63-digit digest", [](PublicLinkManifest &m) { m.sha256.chop(1); }, -2, -2, checkFailed},
        {"65-digit digest", [](PublicLinkManifest &m) { m.sha256 += u'a'; }, -2, -2, checkFailed},
        {"empty name wins",
         [](PublicLinkManifest &m) {
             m.name.clear();
             m.version = 2;
         },
         -2, -2, QStringLiteral("文件名称无效。")},
        {"name with a slash", [](PublicLinkManifest &m) { m.name = QStringLiteral("a/b"); }, -2, -2,
         QStringLiteral("文件名称无效。")},
    };
    for (const auto &c : cases) {
        PublicLinkManifest manifest = sampleManifest();
        const QString id = manifest.id;
        c.change(manifest);
        const qint64 bytes = c.expectedBytes == -2 ? manifest.byteCount : c.expectedBytes;
        const qint64 chunks = c.expectedChunks == -2 ? manifest.chunkCount : c.expectedChunks;
        // errorOf gives the thrown message, or an empty string when validate passes.
        EXPECT_EQ(errorOf([&] { manifest.validate(id, bytes, chunks); }), c.expected) << c.name;
    }
    // The manifest survives a round trip through its JSON bytes unchanged.
    EXPECT_EQ(PublicLinkManifest::fromJsonBytes(sampleManifest().toJsonBytes()), sampleManifest());
}

// Whole numbers are written exactly: a count above 2^53 read from a link comes back as it was
// read, and the usual ones are written as before.
TEST_F(PublicLinkRecordsTest, CountsAreWrittenExactly)
{
    PublicLinkManifest manifest = sampleManifest();
    manifest.byteCount = 3;
    // 1,333,333,333,333,333,333 is far above 2^53 (9,007,199,254,740,992), beyond which a double
    // no longer holds every whole number.
    manifest.chunkCount = 1'333'333'333'333'333'333;
    EXPECT_EQ(PublicLinkManifest::fromJsonBytes(manifest.toJsonBytes()), manifest);
    EXPECT_TRUE(manifest.toJsonBytes().contains("\"chunkCount\":1333333333333333333"));
    // The trailing comma shows that the count is written as a plain integer and directly followed
    // by the next field.
    EXPECT_TRUE(sampleManifest().toJsonBytes().contains("\"byteCount\":4194305,"));

    // 9,007,199,254,740,995 and 9,007,199,254,740,997 are odd numbers just past 2^53, which a
    // double cannot hold exactly.
    const PublicLinkRemote remote{"3f2a8c1e-5b7d-4e9a-8c6b-2d1e0f9a8b7c",
                                  "c2VhbGVk",
                                  9'007'199'254'740'995,
                                  1,
                                  "2026-01-01T00:00:00Z",
                                  "2026-01-08T00:00:00Z",
                                  "ready",
                                  {9'007'199'254'740'997}};
    EXPECT_EQ(PublicLinkRemote::fromJson(remote.toJson()), remote);
    const PublicLinkCheckpoint checkpoint{"f", 9'007'199'254'740'995};
    EXPECT_EQ(PublicLinkCheckpoint::fromJson(json::decodeObject(json::encode(checkpoint.toJson()))),
              checkpoint);
}

TEST_F(PublicLinkRecordsTest, LocalLinkExpiry)
{
    // now is 08:00:00 in UTC; expiries at or before it count as expired.
    const QDateTime now(QDate(2030, 1, 31), QTime(8, 0), Qt::UTC);
    // 09:00 at +02:00 is 07:00 UTC, an hour before now, so it is expired. A value without a zone,
    // or one that does not parse, counts as not expired.
    const struct {
        std::optional<QString> expiresAt;
        bool expired;
    } cases[] = {
        {std::nullopt, false},
        {QStringLiteral("2030-01-31T08:00:00Z"), true}, // the current second
        {QStringLiteral("2030-01-31T08:00:00.000Z"), true},
        {QStringLiteral("2030-01-31T08:00:01Z"), false},
        {QStringLiteral("2020-01-01T00:00:00.000Z"), true},
        {QStringLiteral("2020-01-01T00:00:00Z"), true},
        {QStringLiteral("2030-01-31T09:00:00+02:00"), true},
        {QStringLiteral("2020-01-01T00:00:00"), false}, // no zone: unreadable
        {QStringLiteral("tomorrow"), false},
    };
    for (const auto &c : cases) {
        LocalPublicLink link;
        link.expiresAt = c.expiresAt;
        EXPECT_EQ(link.isExpired(now), c.expired) << c.expiresAt.value_or("absent").toStdString();
    }

    // The fields are, in order: capability, manifest, encrypted manifest, expiry (absent) and
    // ready.
    LocalPublicLink link{PublicLinkCapability::generate(), sampleManifest(), "c2VhbGVk",
                         std::nullopt, true};
    const QJsonObject object = link.toJson();
    // An absent expiry is left out of the JSON rather than written as null.
    EXPECT_FALSE(object.contains(QStringLiteral("expiresAt")));
    EXPECT_EQ(LocalPublicLink::fromJson(object), link);
    EXPECT_EQ(link.id(), link.capability.id);
}

TEST_F(PublicLinkRecordsTest, RemoteAndCheckpointCoding)
{
    const PublicLinkRemote remote{"3f2a8c1e-5b7d-4e9a-8c6b-2d1e0f9a8b7c",
                                  "c2VhbGVk",
                                  10,
                                  1,
                                  "2026-01-01T00:00:00Z",
                                  "2026-01-08T00:00:00Z",
                                  "ready",
                                  {0}};
    EXPECT_EQ(PublicLinkRemote::fromJson(remote.toJson()), remote);
    // chunkIndices is required, and expiresAt must not be null; each of these faults gives a
    // DecodingError.
    QJsonObject withoutIndices = remote.toJson();
    withoutIndices.remove(QStringLiteral("chunkIndices"));
    QJsonObject nullExpiry = remote.toJson();
    nullExpiry.insert(QStringLiteral("expiresAt"), QJsonValue::Null);
    for (const QJsonObject &object : {withoutIndices, nullExpiry})
        EXPECT_EQ(errorOf([&] { PublicLinkRemote::fromJson(object); }), "DecodingError");

    const PublicLinkCheckpoint checkpoint{"abc", 3};
    EXPECT_EQ(PublicLinkCheckpoint::fromJson(checkpoint.toJson()), checkpoint);
    // A creation writes exactly five fields, the read token among them.
    const QJsonObject creation = PublicLinkCreation{"id", "token", "c2VhbGVk", 10, 1}.toJson();
    EXPECT_EQ(creation.value("readToken").toString(), "token");
    EXPECT_EQ(creation.size(), 5);
}

// The manifest from its bytes, and a saved link holding one, read in full or fail naming the
// fault.
TEST_F(PublicLinkRecordsTest, ManifestAndSavedLinkReadOrNameTheFault)
{
    const QJsonObject manifest = sampleManifest().toJson();
    // The helper copies the manifest and removes the key for an undefined value, otherwise
    // inserting or replacing it; QJsonValue() is null, not undefined, so it is inserted.
    const auto changed = [&manifest](const char *key, const QJsonValue &value) {
        QJsonObject object = manifest;
        if (value.isUndefined())
            object.remove(QLatin1String(key));
        else
            object.insert(QLatin1String(key), value);
        return object;
    };
    struct Case {
        QJsonObject manifest;
        const char *error; // nullptr: reads as written
    };
    // Extra keys are ignored. Each error text names the field and its fault.
    const Case cases[] = {
        {manifest, nullptr},
        {changed("extra", QJsonArray{1}), nullptr},
        {changed("version", 1.5), "\"version\": not a whole number"},
        {changed("sha256", QJsonValue::Null), "\"sha256\": missing"},
        {changed("mimeType", QJsonValue()), "\"mimeType\": missing"},
        {changed("byteCount", "1"), "\"byteCount\": expected a number, found a string"},
        {changed("name", QJsonObject{}), "\"name\": expected a string, found an object"},
    };
    const PublicLinkCapability capability = PublicLinkCapability::generate();
    for (const Case &c : cases) {
        SCOPED_TRACE(json::encode(c.manifest).toStdString());
        QJsonObject link{{"capability", capability.toJson()},
                         {"manifest", c.manifest},
                         {"encryptedManifest", "c2VhbGVk"},
                         {"ready", false}};
        // Both readers, from bytes and through a saved link, must give the same manifest or the
        // same message; the nested field's name is not prefixed with manifest.
        for (const auto &read : std::initializer_list<std::function<PublicLinkManifest()>>{
                 [&] { return PublicLinkManifest::fromJsonBytes(json::encode(c.manifest)); },
                 [&] { return LocalPublicLink::fromJson(link).manifest; }}) {
            try {
                const PublicLinkManifest value = read();
                if (c.error)
                    ADD_FAILURE() << "read, expected: " << c.error;
                EXPECT_EQ(value, sampleManifest());
            } catch (const json::DecodingError &error) {
                EXPECT_STREQ(error.what(), c.error);
            }
        }
    }
    QJsonObject link{{"capability", capability.toJson()},
                     {"manifest", manifest},
                     {"encryptedManifest", "c2VhbGVk"},
                     {"ready", false}};
    const std::pair<const char *, QJsonValue> faults[] = {
        {"\"ready\": expected a boolean, found a string", QJsonValue("no")},
        {"\"manifest\": expected an object, found an array", QJsonArray{}},
        {"\"key\": not Base64", QJsonObject{{"id", "i"}, {"token", "t"}, {"key", "%"}}},
        {"\"expiresAt\": expected a string, found a number", QJsonValue(1)},
    };
    // keys[i] names the field that faults[i] replaces. For capability, the message names the
    // nested key field.
    const char *keys[] = {"ready", "manifest", "capability", "expiresAt"};
    for (size_t i = 0; i < std::size(faults); ++i) {
        QJsonObject broken = link;
        broken.insert(QLatin1String(keys[i]), faults[i].second);
        // errorOf first proves that a throw happens, since the try below passes silently when
        // nothing throws.
        EXPECT_EQ(errorOf([&] { LocalPublicLink::fromJson(broken); }), "DecodingError");
        try {
            LocalPublicLink::fromJson(broken);
        } catch (const json::DecodingError &error) {
            EXPECT_STREQ(error.what(), faults[i].first);
        }
    }
}

} // namespace
