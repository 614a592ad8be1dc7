/*
 * Tests how device inbox messages are checked and read: a valid sample message gets one change per
 * table row, and the error text that validate or a reader reports is compared with the expected
 * one. An empty expected text means the call must pass. The JSON tests check several things:
 * absent parts are left out, a null part reads as absent, file sizes survive a round trip exactly,
 * and the byte-level reader always matches the generic reader's result or error. The last test
 * keeps the link reader's host list equal to the relay client's list.
 */
#include "core/base64.h"
#include "core/jsoncoding.h"
#include "devicetestdata.h"
#include "transport/deviceinboxenvelope.h"
#include "transport/relayclient.h"

#include <QJsonDocument>

using namespace wm;
using namespace wm::test;

namespace {

class DeviceMessageTest : public ChineseSentences {};

// Expected error texts, each shared by several table rows; they are raw UTF-8 and are converted
// with QString::fromUtf8 before comparing.
constexpr char bothOrNeither[] = "设备消息必须包含一项剪贴板内容或一个文件。";
constexpr char sourceOrTime[] = "设备消息的来源或时间无效。";
constexpr char mismatch[] = "剪贴板内容与设备消息不一致。";
constexpr char tooBig[] = "每个文件最多支持 1 GiB。";
constexpr char badCapability[] = "文件分享信息无效。";
constexpr char badName[] = "文件名称无效。";

// One named change to a valid sample message and the error validate must then report. "" means the
// message stays valid; in the clipboard table, nullptr means the payload's own error is expected.
struct ValidationCase {
    const char *name;
    std::function<void(DeviceInboxMessage &)> change;
    const char *expected; // "" when the message stays valid
};

TEST_F(DeviceMessageTest, ValidationTable)
{
    const QDateTime now = sampleNow();
    // Boundaries shown by the rows: sizes 0 to 2^30 bytes (1'073'741'824) pass, while 2^30+1 and
    // negative sizes fail. Dates up to exactly 300 s ahead pass, with no lower limit. A capability
    // needs a lower-case hyphenated id, a 43-character token without '+', and a 32-byte key.
    const ValidationCase cases[] = {
        {"a file message", [](DeviceInboxMessage &) {}, ""},
        {"both parts", [](DeviceInboxMessage &m) { m.clipboard = samplePayload(); }, bothOrNeither},
        {"neither part", [](DeviceInboxMessage &m) { m.file.reset(); }, bothOrNeither},
        {"both parts win over a bad date",
         [&](DeviceInboxMessage &m) {
             // A date a day ahead would fail on its own; the part-count error is still the one
             // reported, so that check comes first.
             m.clipboard = samplePayload();
             m.createdAt = now.addDays(1);
         },
         bothOrNeither},
        {"exactly 1 GiB", [](DeviceInboxMessage &m) { m.file->byteCount = 1'073'741'824; }, ""},
        {"1 GiB and one byte", [](DeviceInboxMessage &m) { m.file->byteCount = 1'073'741'825; },
         tooBig},
        {"empty file", [](DeviceInboxMessage &m) { m.file->byteCount = 0; }, ""},
        {"negative size", [](DeviceInboxMessage &m) { m.file->byteCount = -1; }, tooBig},
        {"name checked before size",
         [](DeviceInboxMessage &m) {
             // Both the name and the size are bad, and the name error wins.
             m.file->name = QStringLiteral("a/b");
             m.file->byteCount = -1;
         },
         badName},
        {"upper-case capability id",
         [](DeviceInboxMessage &m) { m.file->capability.id = m.file->capability.id.toUpper(); },
         badCapability},
        {"capability id without hyphens",
         [](DeviceInboxMessage &m) { m.file->capability.id.remove(u'-'); }, badCapability},
        {"42-character token", [](DeviceInboxMessage &m) { m.file->capability.token.chop(1); },
         badCapability},
        {"token with '+'", [](DeviceInboxMessage &m) { m.file->capability.token[0] = u'+'; },
         badCapability},
        {"31-byte key", [](DeviceInboxMessage &m) { m.file->capability.key.chop(1); },
         badCapability},
        {"empty key", [](DeviceInboxMessage &m) { m.file->capability.key.clear(); }, badCapability},
        {"date 300 s ahead", [&](DeviceInboxMessage &m) { m.createdAt = now.addSecs(300); }, ""},
        {"date 300.001 s ahead",
         [&](DeviceInboxMessage &m) { m.createdAt = now.addMSecs(300'001); }, sourceOrTime},
        {"date 301 s ahead", [&](DeviceInboxMessage &m) { m.createdAt = now.addSecs(301); },
         sourceOrTime},
        {"date years ago", [&](DeviceInboxMessage &m) { m.createdAt = now.addYears(-20); }, ""},
        {"no date", [](DeviceInboxMessage &m) { m.createdAt = QDateTime(); }, sourceOrTime},
        {"200 emoji as source",
         [](DeviceInboxMessage &m) {
             // 200 copies of this two-code-point emoji pass while 201 ASCII letters fail, so the
             // 200 limit does not count UTF-16 units or code points.
             m.sourceDevice = QString::fromUtf8("👍🏽").repeated(200);
         },
         ""},
        {"201 characters as source",
         [](DeviceInboxMessage &m) { m.sourceDevice = QString(201, u'x'); }, sourceOrTime},
        {"empty source", [](DeviceInboxMessage &m) { m.sourceDevice.clear(); }, ""},
    };
    // Each row starts from a fresh sample, so no row's change leaks into the next.
    for (const ValidationCase &c : cases) {
        DeviceInboxMessage message = sampleFileMessage();
        c.change(message);
        EXPECT_EQ(errorOf([&] { message.validate(now); }), QString::fromUtf8(c.expected)) << c.name;
    }
}

TEST_F(DeviceMessageTest, ClipboardMessageMustAgreeWithItsPayload)
{
    const QDateTime now = sampleNow();
    const ValidationCase cases[] = {
        {"copied from the payload", [](DeviceInboxMessage &) {}, ""},
        {"other id", [](DeviceInboxMessage &m) { m.id = QUuid::createUuid(); }, mismatch},
        {"date 1 ms apart", [](DeviceInboxMessage &m) { m.createdAt = m.createdAt.addMSecs(1); },
         mismatch},
        {"other source", [](DeviceInboxMessage &m) { m.sourceDevice = QStringLiteral("iPad"); },
         mismatch},
        {"invalid payload reports its own text",
         [](DeviceInboxMessage &m) {
             // Clearing items makes the payload invalid, and the new id also breaks agreement. The
             // payload's own error is still expected, so payload validation runs before the
             // agreement check.
             m.clipboard->items.clear();
             m.id = QUuid::createUuid();
         },
         nullptr},
    };
    for (const ValidationCase &c : cases) {
        DeviceInboxMessage message = sampleClipboardMessage();
        c.change(message);
        const QString error = errorOf([&] { message.validate(now); });
        if (c.expected) {
            EXPECT_EQ(error, QString::fromUtf8(c.expected)) << c.name;
        } else {
            const QString payloadError = errorOf([&] { message.clipboard->validate(); });
            // Guards the comparison below: if both errors were empty, it would pass without
            // testing anything.
            EXPECT_FALSE(payloadError.isEmpty());
            EXPECT_EQ(error, payloadError) << c.name;
        }
    }
}

TEST_F(DeviceMessageTest, JsonLeavesAbsentPartsOutAndReadsNullAsAbsent)
{
    const DeviceInboxMessage file = sampleFileMessage();
    const QJsonObject object = file.toJson();
    // An absent part is left out of the object rather than written as null.
    EXPECT_FALSE(object.contains(QStringLiteral("clipboard")));
    EXPECT_EQ(object.value(QStringLiteral("id")).toString(), json::uuidText(file.id));
    const QJsonObject offer = object.value(QStringLiteral("file")).toObject();
    const QString key =
        offer.value(QStringLiteral("capability")).toObject().value("key").toString();
    // 32 key bytes make 11 base64 groups of 4, which is 44 characters with padding.
    EXPECT_EQ(key.size(), 44);
    EXPECT_EQ(base64::decodeStrict(key), sampleCapability().key);
    EXPECT_EQ(DeviceInboxMessage::fromJsonBytes(file.toJsonBytes()), file);

    QJsonObject withNull = object;
    withNull.insert(QStringLiteral("clipboard"), QJsonValue::Null);
    const DeviceInboxMessage read = DeviceInboxMessage::fromJson(withNull);
    EXPECT_FALSE(read.clipboard.has_value());
    EXPECT_EQ(read, file);

    // The directly written clipboard message is what the generic writer gives.
    const DeviceInboxMessage clip = sampleClipboardMessage();
    // The byte writer must give exactly the bytes the generic encoder gives, not just equivalent
    // JSON.
    EXPECT_EQ(clip.toJsonBytes(), json::encode(clip.toJson()));
    EXPECT_EQ(DeviceInboxMessage::fromJsonBytes(clip.toJsonBytes()), clip);

    QJsonObject missing = object;
    missing.remove(QStringLiteral("sourceDevice"));
    // An empty source is valid, but a missing sourceDevice key is a decoding error.
    EXPECT_EQ(errorOf([&] { DeviceInboxMessage::fromJson(missing); }), "DecodingError");
}

// A file's size is written back as a JSON number, so only a count that number holds exactly
// is read: one beyond 2^53 (105555555555646886 came back as 105555555555646880) is refused
// by both readers, and every count that is read comes back unchanged.
TEST_F(DeviceMessageTest, FileSizesAreReadOnlyWhenTheyComeBackExactly)
{
    // The accepted range ends at ±2^53 (9007199254740992). 9007199254740994 is refused even though
    // it is only 2 beyond that limit.
    const struct {
        const char *count;
        bool read;
    } cases[] = {
        {"1048576", true},
        {"9007199254740992", true},
        {"-9007199254740992", true},
        {"9007199254740994", false},
        {"-9007199254740994", false},
        {"105555555555646886", false},
        {"9223372036854775807", false},
    };
    const QByteArray message = sampleFileMessage().toJsonBytes();
    const QByteArray offer =
        json::encode(sampleFileMessage().toJson().value(QStringLiteral("file")).toObject());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        const auto withCount = [&](const QByteArray &bytes) -> QByteArray {
            // 12 is the length of "byteCount": including both quotes and the colon, so at points
            // at the first digit. The loop then runs to the next ',' or '}'.
            const qsizetype at = bytes.indexOf("\"byteCount\":") + 12;
            qsizetype end = at;
            while (end < bytes.size() && bytes[end] != ',' && bytes[end] != '}')
                ++end;
            return bytes.left(at) + c.count + bytes.sliced(end);
        };
        const QByteArray offerBytes = withCount(offer);
        const QByteArray messageBytes = withCount(message);
        // Makes sure the splice really replaced the number before judging the reader.
        ASSERT_TRUE(offerBytes.contains(QByteArray("\"byteCount\":").append(c.count)));
        // A refused count must fail in the bare offer reader and in the whole-message reader
        // alike.
        if (!c.read) {
            EXPECT_EQ(errorOf([&] { DeviceFileOffer::fromJson(json::decodeObject(offerBytes)); }),
                      "DecodingError");
            EXPECT_EQ(errorOf([&] { DeviceInboxMessage::fromJsonBytes(messageBytes); }),
                      "DecodingError");
            continue;
        }
        const DeviceFileOffer read = DeviceFileOffer::fromJson(json::decodeObject(offerBytes));
        EXPECT_EQ(read.byteCount, QByteArray(c.count).toLongLong());
        // Every accepted count must come back unchanged after writing and reading again.
        EXPECT_EQ(DeviceFileOffer::fromJson(read.toJson()), read);
        const DeviceInboxMessage readMessage = DeviceInboxMessage::fromJsonBytes(messageBytes);
        EXPECT_EQ(DeviceInboxMessage::fromJsonBytes(readMessage.toJsonBytes()), readMessage);
    }
}

// A clipboard message is read straight from its bytes; whatever that reading does not take is
// read by the generic reader, and either way the result is the generic reader's.
TEST_F(DeviceMessageTest, BytesReadAsTheGenericReaderReadsThem)
{
    const QByteArray clip = sampleClipboardMessage().toJsonBytes();
    const QByteArray fileObject =
        json::encode(sampleFileMessage().toJson().value(QStringLiteral("file")).toObject());
    // sliced(1) drops the opening brace, so the extra field becomes the first member of the same
    // object.
    const QByteArray withFile = "{\"file\":" + fileObject + "," + clip.sliced(1);
    const QByteArray withNullFile = "{\"file\":null," + clip.sliced(1);
    const QByteArray withOther = "{\"later\":{\"a\":[1,\"b\"]}," + clip.sliced(1);
    const QByteArray withTwoClipboards = "{\"clipboard\":{}," + clip.sliced(1);
    // An escape inside a string value forces the byte reader to handle escaped text as the generic
    // reader does.
    const QByteArray escaped = QByteArray(clip).replace("\"data\":\"", "\"data\":\"\\u0041");
    const QByteArray file = sampleFileMessage().toJsonBytes();
    // Faulty nested parts, which neither the straight reading nor a parsed tree may judge
    // differently from the generic reader (the error's text included).
    const QByteArray fileNotObject = "{\"file\":3," + clip.sliced(1);
    const QByteArray clipboardNotObject =
        QByteArray(file).replace("{\"createdAt", "{\"clipboard\":\"x\",\"createdAt");
    const QByteArray noCapability = QByteArray(file).replace("\"capability\"", "\"other\"");
    const QByteArray capabilityNotObject = QByteArray(file)
                                               .replace("\"capability\":{", "\"capability\":[{")
                                               .replace("},\"name", "}],\"name");
    const QByteArray keyNotBase64 = QByteArray(file).replace("\"key\":\"", "\"key\":\"*");
    // A fractional size comes first, and the original number moves to the extra key "x".
    const QByteArray partCount =
        QByteArray(file).replace("\"byteCount\":", "\"byteCount\":0.5,\"x\":");
    const QByteArray itemNotObject = QByteArray(clip).replace("\"items\":[", "\"items\":[7,");
    // Beyond 64 bits: the parsed tree refuses it, the generic reader judges it.
    const QByteArray hugeNumber = "{\"later\":123456789012345678901234567890," + file.sliced(1);
    for (const QByteArray &bytes :
         {clip, withFile, withNullFile, withOther, withTwoClipboards, escaped, file, fileNotObject,
          clipboardNotObject, noCapability, capabilityNotObject, keyNotBase64, partCount,
          itemNotObject, hugeNumber}) {
        SCOPED_TRACE(bytes.left(200).toStdString());
        using Verdict = std::pair<std::optional<DeviceInboxMessage>, std::string>;
        // Turns a decode into a pair of its result and its error text, so the comparison covers
        // both the outcome and the message.
        const auto read = [](auto decode) -> Verdict {
            try {
                return {decode(), {}};
            } catch (const json::DecodingError &error) {
                return {std::nullopt, error.what()};
            }
        };
        const auto generic =
            read([&] { return DeviceInboxMessage::fromJson(json::decodeObject(bytes)); });
        // Every input, good or faulty, must give the same result or the same error from both
        // readers.
        EXPECT_EQ(read([&] { return DeviceInboxMessage::fromJsonBytes(bytes); }), generic);
    }
    // The message with both parts keeps both, for validation to refuse.
    const DeviceInboxMessage both = DeviceInboxMessage::fromJsonBytes(withFile);
    // Reading keeps both parts without complaint; refusing them is left to validate, which reports
    // bothOrNeither.
    EXPECT_TRUE(both.clipboard && both.file);
    EXPECT_EQ(DeviceInboxMessage::fromJsonBytes(withNullFile), sampleClipboardMessage());
}

// The link reader keeps its own copy of the hosted service's hosts (the links library sits below
// the transport); it must stay the relay client's set.
TEST(DeviceFileOfferHosts, LinksUseTheHostedServicesHosts)
{
    // Both the accepted hosts and the service origin must equal the relay client's values.
    EXPECT_EQ(PublicLinkCapability::acceptedHosts(), RelayClient::officialHosts());
    EXPECT_EQ(PublicLinkCapability::serviceOrigin(), RelayClient::defaultServiceURL());
}

} // namespace
