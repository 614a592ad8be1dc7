/*
 * Tests ClipboardPayload validation, its JSON wire form, and the text form of ClipboardKind.
 * validate() applies its rules in a fixed order and throws an invalid AppError carrying the
 * localized sentence of the first rule that fails. The fixture pins Simplified Chinese so those
 * sentences can be compared with the constants below. JSON decoding throws json::DecodingError for
 * records of the wrong shape but does not validate. toJsonBytes must match json::encode(toJson())
 * byte for byte and decode back to an equal payload.
 */
#include "core/clipboardpayload.h"

#include "core/apperror.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace wm;

namespace {

// The expected sentences, compared under zh-CN, where the table returns these strings unchanged.
const char *const countSentence = "每次支持 1–20 项内容。";
const char *const sizeSentence = "MVP 每次最多传输 8 MB。";
const char *const sourceSentence = "无效的来源信息。";
const char *const nameSentence = "文件名称或类型无效。";
const char *const encodingSentence = "文字编码无效。";

// By default a Text item with a short name, the UTF-8 plain-text type, and valid UTF-8 data, so it
// passes every item rule.
ClipboardItem textItem(const QString &name = QStringLiteral("note.txt"),
                       const QByteArray &data = QByteArray("hello"))
{
    return {ClipboardKind::Text, name, QStringLiteral("public.utf8-plain-text"), data};
}

// Passes every rule. Each validation case starts from it and breaks one thing; createdAt carries
// milliseconds so the JSON round trip tests their precision.
ClipboardPayload validPayload()
{
    ClipboardPayload payload;
    payload.id = QUuid::createUuid();
    payload.createdAt = QDateTime(QDate(2026, 3, 15), QTime(9, 30, 15, 250), QTimeZone::utc());
    payload.sourceDevice = QStringLiteral("小明的 iPhone");
    payload.items = {textItem()};
    return payload;
}

// Names item-0.txt, item-1.txt and so on, each valid, so only the count can fail.
QList<ClipboardItem> manyItems(int count)
{
    QList<ClipboardItem> items;
    for (int i = 0; i < count; ++i)
        items.append(textItem(QStringLiteral("item-%1.txt").arg(i)));
    return items;
}

// Repeats a whole UTF-8 sequence. The counts in the case labels are characters as a person sees
// them, not UTF-16 code units.
QString repeated(const char *utf8, int times)
{
    return QString::fromUtf8(utf8).repeated(times);
}

// The sentences are checked in Simplified Chinese, where the table gives them unchanged.
class ClipboardPayloadTest : public ::testing::Test {
protected:
    void SetUp() override { L10n::setPreferredLanguagesOverride(QStringList{"zh-CN"}); }
    void TearDown() override { L10n::setPreferredLanguagesOverride(std::nullopt); }
};

} // namespace

// The order is item count, then total size, then source device and date, then for each item in
// turn its name, type identifier and text encoding. The first failing rule's sentence is the one
// thrown.
TEST_F(ClipboardPayloadTest, ValidationAppliesRulesInOrderWithTheirSentences)
{
    const QByteArray invalidUtf8("ab\xFF\xFE", 4);
    const struct {
        const char *label;
        std::function<void(ClipboardPayload &)> change;
        const char *expected; // nullptr: the payload passes
    } cases[] = {
        {"valid", [](ClipboardPayload &) {}, nullptr},
        // 1. item count
        {"no items", [](ClipboardPayload &p) { p.items.clear(); }, countSentence},
        {"1 item", [](ClipboardPayload &p) { p.items = manyItems(1); }, nullptr},
        {"20 items", [](ClipboardPayload &p) { p.items = manyItems(20); }, nullptr},
        {"21 items", [](ClipboardPayload &p) { p.items = manyItems(21); }, countSentence},
        {"25 items, one with a bad name",
         [](ClipboardPayload &p) {
             // A bad name is also present, but the count is checked first, so the count sentence
             // wins.
             p.items = manyItems(25);
             p.items[3].name = QStringLiteral("..");
         },
         countSentence},
        {"21 items over the size limit",
         [](ClipboardPayload &p) {
             p.items = manyItems(21);
             // Twenty-one items, one holding a full 8 MiB on top of the others' bytes: over both
             // limits, and still the count sentence.
             p.items[0].data = QByteArray(ClipboardPayload::maximumTotalBytes, 'x');
         },
         countSentence},
        // 2. total size
        {"exactly 8,388,608 bytes over two items",
         [](ClipboardPayload &p) {
             // 8,388,000 + 608 = 8,388,608 bytes, exactly the limit, so it passes. The File item's
             // 0xFF bytes and empty type identifier are allowed, because only Text and Link data
             // is checked for UTF-8.
             p.items = {textItem(QStringLiteral("a"), QByteArray(8'388'000, 'a')),
                        {ClipboardKind::File, QStringLiteral("b.bin"), QString(),
                         QByteArray(608, '\xFF')}};
         },
         nullptr},
        {"8,388,609 bytes",
         [](ClipboardPayload &p) {
             // 8,388,000 + 609 = 8,388,609, one byte over, so the size sentence.
             p.items = {textItem(QStringLiteral("a"), QByteArray(8'388'000, 'a')),
                        {ClipboardKind::File, QStringLiteral("b.bin"), QString(),
                         QByteArray(609, '\xFF')}};
         },
         sizeSentence},
        {"too large with a bad source device",
         [](ClipboardPayload &p) {
             // The size rule runs before the source device rule.
             p.items[0].data = QByteArray(ClipboardPayload::maximumTotalBytes + 1, 'a');
             p.sourceDevice = QString(300, QLatin1Char('x'));
         },
         sizeSentence},
        // 3./4. source device and date
        {"empty source device", [](ClipboardPayload &p) { p.sourceDevice.clear(); }, nullptr},
        {"200 characters of two code units each",
         [](ClipboardPayload &p) { p.sourceDevice = repeated("e\xCC\x81", 200); }, nullptr},
        {"200 emoji with skin tone",
         [](ClipboardPayload &p) {
             // Two hundred of these pass, although each is several code units long, so the 200
             // limit counts characters.
             p.sourceDevice = repeated("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 200);
         },
         nullptr},
        {"201 characters", [](ClipboardPayload &p) { p.sourceDevice = repeated("a", 201); },
         sourceSentence},
        {"201 combined characters",
         [](ClipboardPayload &p) { p.sourceDevice = repeated("e\xCC\x81", 201); }, sourceSentence},
        {"no point in time", [](ClipboardPayload &p) { p.createdAt = QDateTime(); },
         sourceSentence},
        {"bad source device before a bad name",
         [](ClipboardPayload &p) {
             // The source device rule comes before any item's name rule.
             p.sourceDevice = repeated("a", 201);
             p.items[0].name = QString();
         },
         sourceSentence},
        // 5.1 names
        {"empty name", [](ClipboardPayload &p) { p.items[0].name.clear(); }, nameSentence},
        {"name \".\"", [](ClipboardPayload &p) { p.items[0].name = QStringLiteral("."); },
         nameSentence},
        {"name \"..\"", [](ClipboardPayload &p) { p.items[0].name = QStringLiteral(".."); },
         nameSentence},
        {"name \"...\"", [](ClipboardPayload &p) { p.items[0].name = QStringLiteral("..."); },
         nullptr},
        {"name \"..a\"", [](ClipboardPayload &p) { p.items[0].name = QStringLiteral("..a"); },
         nullptr},
        {"slash", [](ClipboardPayload &p) { p.items[0].name = QStringLiteral("a/b"); },
         nameSentence},
        {"leading slash", [](ClipboardPayload &p) { p.items[0].name = QStringLiteral("/etc"); },
         nameSentence},
        {"backslash", [](ClipboardPayload &p) { p.items[0].name = QStringLiteral("a\\b"); },
         nameSentence},
        {"line feed", [](ClipboardPayload &p) { p.items[0].name = QStringLiteral("a\nb"); },
         nameSentence},
        {"tab", [](ClipboardPayload &p) { p.items[0].name = QStringLiteral("a\tb"); },
         nameSentence},
        {"zero-width space",
         [](ClipboardPayload &p) {
             // The invisible character makes the name invalid even though it sits between ordinary
             // letters.
             p.items[0].name = QString::fromUtf8("a\xE2\x80\x8B"
                                                 "b");
         },
         nameSentence},
        {"right-to-left override",
         [](ClipboardPayload &p) { p.items[0].name = QString::fromUtf8("\xE2\x80\xAEtxt.exe"); },
         nameSentence},
        {"format character outside the BMP",
         [](ClipboardPayload &p) { p.items[0].name = QString::fromUtf8("a\xF3\xA0\x80\x81"); },
         nameSentence},
        {"255 UTF-8 bytes (85 three-byte characters)",
         [](ClipboardPayload &p) { p.items[0].name = repeated("名", 85); }, nullptr},
        {"256 UTF-8 bytes",
         [](ClipboardPayload &p) { p.items[0].name = repeated("名", 85) + QLatin1Char('a'); },
         nameSentence},
        {"255 ASCII bytes", [](ClipboardPayload &p) { p.items[0].name = repeated("a", 255); },
         nullptr},
        {"256 ASCII bytes", [](ClipboardPayload &p) { p.items[0].name = repeated("a", 256); },
         nameSentence},
        {"bad name in the last of several items",
         [](ClipboardPayload &p) {
             // Every item is checked, not just the first; here the fifth one fails.
             p.items = manyItems(5);
             p.items[4].name = QStringLiteral("x/y");
         },
         nameSentence},
        // 5.2 type identifier
        {"empty type identifier", [](ClipboardPayload &p) { p.items[0].typeIdentifier.clear(); },
         nullptr},
        {"type identifier of 200 characters",
         [](ClipboardPayload &p) { p.items[0].typeIdentifier = repeated("t", 200); }, nullptr},
        {"type identifier of 201 characters",
         [](ClipboardPayload &p) { p.items[0].typeIdentifier = repeated("t", 201); }, nameSentence},
        // 5.3 text encoding
        {"text item with invalid UTF-8",
         [&](ClipboardPayload &p) { p.items[0].data = invalidUtf8; }, encodingSentence},
        {"link item with invalid UTF-8",
         [&](ClipboardPayload &p) {
             // Link data is checked for UTF-8 just like Text data.
             p.items[0].kind = ClipboardKind::Link;
             p.items[0].data = invalidUtf8;
         },
         encodingSentence},
        {"text item with an encoded surrogate",
         [](ClipboardPayload &p) { p.items[0].data = QByteArray("\xED\xA0\x80"); },
         encodingSentence},
        {"image item with the same bytes",
         [&](ClipboardPayload &p) {
             // Image and File data is binary and is not checked as text.
             p.items[0].kind = ClipboardKind::Image;
             p.items[0].data = invalidUtf8;
         },
         nullptr},
        {"file item with the same bytes",
         [&](ClipboardPayload &p) {
             p.items[0].kind = ClipboardKind::File;
             p.items[0].data = invalidUtf8;
         },
         nullptr},
        {"bad name before bad encoding in one item",
         [&](ClipboardPayload &p) {
             // Within one item, the name rule runs before the encoding rule.
             p.items[0].name = QStringLiteral("..");
             p.items[0].data = invalidUtf8;
         },
         nameSentence},
        {"items checked in order: bad encoding before a later bad name",
         [&](ClipboardPayload &p) {
             // Items are checked one after another: item 0's bad encoding is found before item 1's
             // bad name.
             p.items = manyItems(2);
             p.items[0].data = invalidUtf8;
             p.items[1].name = QStringLiteral("a/b");
         },
         encodingSentence},
    };
    // A null expected sentence means validate() must not throw. Otherwise it must throw an
    // AppError marked invalid with exactly that sentence. ADD_FAILURE lets the loop go on to the
    // remaining cases.
    for (const auto &c : cases) {
        ClipboardPayload payload = validPayload();
        c.change(payload);
        if (!c.expected) {
            EXPECT_NO_THROW(payload.validate()) << c.label;
            continue;
        }
        try {
            payload.validate();
            ADD_FAILURE() << c.label << ": passed";
        } catch (const AppError &error) {
            EXPECT_TRUE(error.isInvalid()) << c.label;
            EXPECT_EQ(error.message(), QString::fromUtf8(c.expected)) << c.label;
        }
    }
}

TEST_F(ClipboardPayloadTest, ValidationMessageIsResolvedInTheUserLanguage)
{
    // Overrides the fixture's language inside the test; TearDown still clears it.
    L10n::setPreferredLanguagesOverride(QStringList{"en-US"});
    ClipboardPayload payload = validPayload();
    payload.items.clear();
    try {
        payload.validate();
        FAIL() << "empty payload passed";
    } catch (const AppError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Each transfer supports 1–20 items."));
        // what() carries the same localized text as message().
        EXPECT_STREQ(error.what(), "Each transfer supports 1–20 items.");
    }
}

TEST(ClipboardKindTest, TextFormIsExactAndCaseSensitive)
{
    // Lists every kind in declaration order. The text of each kind maps back to that kind.
    EXPECT_EQ(allClipboardKinds(),
              (QList<ClipboardKind>{ClipboardKind::Text, ClipboardKind::Link, ClipboardKind::Image,
                                    ClipboardKind::File}));
    for (ClipboardKind kind : allClipboardKinds())
        EXPECT_EQ(clipboardKindFromText(clipboardKindText(kind)), kind);
    EXPECT_EQ(clipboardKindText(ClipboardKind::Image), QStringLiteral("image"));
    // The match is exact and case-sensitive: a different case, a leading space, an empty string or
    // an unknown word all give no kind.
    for (const char *text : {"Text", "LINK", " file", "", "video"})
        EXPECT_FALSE(clipboardKindFromText(QString::fromLatin1(text)).has_value()) << text;
}

TEST(ClipboardPayloadJsonTest, RoundTripsEveryKindAndBinaryData)
{
    ClipboardPayload payload = validPayload();
    QByteArray binary;
    // All 256 byte values, to show the binary data survives the Base64 encoding.
    for (int i = 0; i < 256; ++i)
        binary.append(char(i));
    payload.items = {
        textItem(QStringLiteral("笔记.txt"), QString::fromUtf8("你好 😀").toUtf8()),
        {ClipboardKind::Link, QStringLiteral("链接"), QStringLiteral("public.url"),
         QByteArray("https://example.com/?a=1&b=2")},
        {ClipboardKind::Image, QStringLiteral("shot.png"), QStringLiteral("public.png"), binary},
        {ClipboardKind::File, QStringLiteral("empty.bin"), QString(), QByteArray()},
    };
    // Round trips one item of each kind, including an empty File item with no type identifier. The
    // result equals the original and still validates.
    const ClipboardPayload decoded = ClipboardPayload::fromJsonBytes(payload.toJsonBytes());
    EXPECT_EQ(decoded, payload);
    EXPECT_NO_THROW(decoded.validate());
}

TEST(ClipboardPayloadJsonTest, WritesTheSharedWireForm)
{
    ClipboardPayload payload;
    payload.id = QUuid(QStringLiteral("{e621e1f8-c36c-495a-93fc-0c247a3e6e5f}"));
    payload.createdAt = QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1, 500), QTimeZone::utc());
    payload.sourceDevice = QStringLiteral("iPad");
    payload.items = {
        {ClipboardKind::Link, QStringLiteral("a"), QStringLiteral("public.url"), QByteArray("hi")}};
    // The wire form: the id in upper case without braces, createdAt as seconds from a reference
    // instant (1.5 here), the kind as lower-case text, and data in Base64 ("hi" becomes "aGk=").
    const QJsonObject object = QJsonDocument::fromJson(payload.toJsonBytes()).object();
    const QJsonObject expected{
        {"id", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
        {"createdAt", 1.5},
        {"sourceDevice", "iPad"},
        {"items",
         QJsonArray{QJsonObject{
             {"kind", "link"}, {"name", "a"}, {"typeIdentifier", "public.url"}, {"data", "aGk="}}}},
    };
    EXPECT_EQ(object, expected);
}

TEST(ClipboardPayloadJsonTest, CreatedAtZeroIsTheStartOf2001)
{
    // createdAt 0 decodes to the reference instant named in the test.
    const QByteArray json = R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","createdAt":0,
        "sourceDevice":"","items":[]})";
    const ClipboardPayload payload = ClipboardPayload::fromJsonBytes(json);
    EXPECT_EQ(payload.createdAt, QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()));
    // An empty item list decodes without error; only validate() would reject it.
    EXPECT_TRUE(payload.items.isEmpty()); // decoding does not validate
}

TEST(ClipboardPayloadJsonTest, RefusesRecordsOfTheWrongShape)
{
    const QJsonObject item{
        {"kind", "text"}, {"name", "a"}, {"typeIdentifier", "t"}, {"data", "aGk="}};
    const QJsonObject payload{{"id", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
                              {"createdAt", 12.5},
                              {"sourceDevice", "Mac"},
                              {"items", QJsonArray{item}}};
    // The base record decodes, so each case below fails only because of the one field it changes.
    ASSERT_NO_THROW(ClipboardPayload::fromJson(payload));

    // Both helpers take the object by value, so payload and item stay unchanged for the next case.
    const auto without = [](QJsonObject object, const char *key) {
        object.remove(QString::fromLatin1(key));
        return object;
    };
    const auto with = [](QJsonObject object, const char *key, const QJsonValue &value) {
        object.insert(QString::fromLatin1(key), value);
        return object;
    };
    const auto withItem = [&](const QJsonObject &changed) {
        return with(payload, "items", QJsonArray{changed});
    };
    // Each case removes or retypes one field. Strings may not be null, the kind must match
    // exactly, and data must be padded standard Base64.
    const struct {
        const char *label;
        QJsonObject record;
    } cases[] = {
        {"no id", without(payload, "id")},
        {"no createdAt", without(payload, "createdAt")},
        {"no sourceDevice", without(payload, "sourceDevice")},
        {"no items", without(payload, "items")},
        {"null sourceDevice", with(payload, "sourceDevice", QJsonValue::Null)},
        {"id not a UUID", with(payload, "id", "not-a-uuid")},
        {"createdAt as text", with(payload, "createdAt", "12.5")},
        {"items not an array", with(payload, "items", item)},
        {"item not an object", with(payload, "items", QJsonArray{"text"})},
        {"item without kind", withItem(without(item, "kind"))},
        {"item without name", withItem(without(item, "name"))},
        {"item without typeIdentifier", withItem(without(item, "typeIdentifier"))},
        {"item without data", withItem(without(item, "data"))},
        {"unknown kind", withItem(with(item, "kind", "video"))},
        {"kind in other case", withItem(with(item, "kind", "Text"))},
        {"data not Base64", withItem(with(item, "data", "a*b="))},
        {"data without padding", withItem(with(item, "data", "aGk"))},
    };
    for (const auto &c : cases)
        EXPECT_THROW(ClipboardPayload::fromJson(c.record), json::DecodingError) << c.label;
    // A top level that is not an object, and truncated JSON, also throw DecodingError.
    EXPECT_THROW(ClipboardPayload::fromJsonBytes("[1,2]"), json::DecodingError);
    EXPECT_THROW(ClipboardPayload::fromJsonBytes("{\"id\":"), json::DecodingError);
}

TEST(ClipboardPayloadJsonTest, DirectWriterMatchesTheGenericWriterByteForByte)
{
    // Holds a quote, a backslash, a slash, control characters, DEL, and multi-byte characters both
    // inside and outside the BMP. The direct writer must escape each one the same way the generic
    // encoder does.
    const QString awkward = QString::fromUtf8("q\"b\\s/n\nt\tc\x01 \xE2\x80\xA8 中 😀 \x7F");
    const struct {
        const char *label;
        // Zero, fractional, negative and whole values test that the direct writer formats numbers
        // the same way json::encode does.
        double createdAt;
        QString text;
        QList<ClipboardItem> items;
    } cases[] = {
        {"no items", 0, QString(), {}},
        {"awkward strings",
         795'000'000.123,
         awkward,
         {{ClipboardKind::File, awkward, awkward, QByteArray("\x00\xFF\xFE", 3)},
          {ClipboardKind::Text, QStringLiteral("a"), QString(), QByteArray()}}},
        {"date before 2001",
         -86'400.5,
         QStringLiteral("Mac"),
         {{ClipboardKind::Image, QStringLiteral("x.png"), QStringLiteral("public.png"),
           QByteArray(1000, 'z')}}},
        {"whole seconds",
         1'000'000'000,
         QStringLiteral("Mac"),
         {{ClipboardKind::Link, QStringLiteral("l"), QStringLiteral("public.url"),
           QByteArray("https://example.com")}}},
    };
    for (const auto &c : cases) {
        ClipboardPayload payload;
        payload.id = QUuid::createUuid();
        payload.createdAt = json::dateFromReference(c.createdAt);
        payload.sourceDevice = c.text;
        payload.items = c.items;
        const QByteArray direct = payload.toJsonBytes();
        // Byte-for-byte equality with the generic path, followed by a decode back to an equal
        // payload.
        EXPECT_EQ(direct, json::encode(payload.toJson())) << c.label;
        EXPECT_EQ(ClipboardPayload::fromJsonBytes(direct), payload) << c.label;
    }
}
