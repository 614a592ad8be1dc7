/*
 * Tests the wm::json helpers and the field reader json::fast::GenericFields. Dates are stored as
 * fractional seconds from a fixed reference instant. UUIDs are written as upper-case text and read
 * only in the hyphenated 36-character form. Absent optionals are left out when writing and read
 * back as absent when missing or null. Integers and base64 bytes are read strictly. Malformed
 * values are expected to throw json::DecodingError, and a value of the wrong type is never treated
 * as absent.
 */
#include "core/jsoncoding.h"
#include "core/jsonfast.h"

#include <gtest/gtest.h>

#include <limits>

using namespace wm;

TEST(JsonCoding, DatesCountFromTwoThousandOne)
{
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(json::dateToReference(reference), 0.0);
    EXPECT_EQ(json::dateFromReference(0.0), reference);
    // Minus the offset constant lands on the Unix epoch, so referenceDateOffsetSeconds is the
    // distance between the two instants in seconds.
    EXPECT_EQ(json::dateFromReference(-json::referenceDateOffsetSeconds),
              QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));

    // Fractional seconds survive to the millisecond.
    const QDateTime date = reference.addMSecs(789'654'321'250);
    EXPECT_DOUBLE_EQ(json::dateToReference(date), 789'654'321.25);
    EXPECT_EQ(json::dateFromReference(789'654'321.25), date);

    QJsonObject object{{"createdAt", 789'654'321.25}};
    EXPECT_EQ(json::fast::GenericFields(object).requireDate("createdAt"), date);
    object["createdAt"] = "2026-01-01";
    EXPECT_THROW(json::fast::GenericFields(object).requireDate("createdAt"), json::DecodingError);
    // 1e300 is a number, but far beyond any date, and it is refused just like the string.
    object["createdAt"] = 1e300;
    EXPECT_THROW(json::fast::GenericFields(object).requireDate("createdAt"), json::DecodingError);
}

TEST(JsonCoding, UuidTextIsUpperCase)
{
    const QUuid id("{e621e1f8-c36c-495a-93fc-0c247a3e6e5f}");
    EXPECT_EQ(json::uuidText(id), QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    EXPECT_EQ(json::uuidFromText("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"), id);
    EXPECT_EQ(json::uuidFromText("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"), id);

    // Braces, missing hyphens, a non-hex letter, an underscore for a hyphen, one digit short and
    // empty text are all refused.
    const char *refused[] = {
        "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}", "E621E1F8C36C495A93FC0C247A3E6E5F",
        "E621E1F8-C36C-495A-93FC-0C247A3E6E5G",   "E621E1F8-C36C-495A-93FC_0C247A3E6E5F",
        "E621E1F8-C36C-495A-93FC-0C247A3E6E5",    "",
    };
    for (const char *text : refused) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(json::uuidFromText(QString::fromLatin1(text)));
        EXPECT_FALSE(json::uuidFromLatin1(text));
        // Each of the three readers refuses the same forms.
        EXPECT_FALSE(json::uuidFromName(text));
    }
    // Every single digit in every place reads as Qt's own reader reads it; anything that is not
    // a hexadecimal digit there is refused, from text and from bytes alike.
    const QString base = QStringLiteral("0123abcd-ef45-6789-ABCD-EF0123456789");
    for (qsizetype place = 0; place < base.size(); ++place) {
        if (base.at(place) == u'-')
            continue;
        for (const char16_t c : {u'0', u'9', u'a', u'f', u'A', u'F', u'g', u'G', u'/', u':', u'@',
                                 u'`', u' ', u'\0', u'é', u'\uFF10'}) {
            QString text = base;
            text[place] = QChar(c);
            const QUuid qt = QUuid::fromString(text);
            // Only ASCII 0-9, a-f and A-F count as hex: isDigit alone would accept the fullwidth
            // digit U+FF10, hence the c < 0x80 check.
            const bool hex = QChar(c).isDigit() && c < 0x80 ? true
                                                             : (c >= u'a' && c <= u'f') ||
                                                                   (c >= u'A' && c <= u'F');
            SCOPED_TRACE(text.toStdString());
            // For hex digits the result must equal QUuid::fromString on the same text, so upper
            // and lower case read identically in every place.
            EXPECT_EQ(json::uuidFromText(text), hex ? std::optional(qt) : std::nullopt);
            // The text passes through UTF-8, so é and U+FF10 become multi-byte sequences and the
            // bytes no longer have the 36-character form.
            EXPECT_EQ(json::uuidFromLatin1(text.toUtf8().toStdString()),
                      hex ? std::optional(qt) : std::nullopt);
        }
        // Bytes with the high bit set, some of which look like digits or letters in their
        // lower seven bits, are refused as bytes.
        for (const char byte : {'\x80', '\xB0', '\xB9', '\xC1', '\xE6', '\xFF'}) {
            std::string bytes = base.toStdString();
            bytes[size_t(place)] = byte;
            EXPECT_FALSE(json::uuidFromLatin1(bytes)) << place << ' ' << int(uchar(byte));
        }
    }
}

TEST(JsonCoding, UuidArrayWritesUpperCaseTextInTheOrderGiven)
{
    const QUuid later("{f0000000-0000-4000-8000-00000000000a}");
    const QUuid earlier("{0a000000-0000-4000-8000-0000000000b0}");
    // Order and duplicates are kept: the array is neither sorted nor deduplicated, and each id is
    // written upper case.
    EXPECT_EQ(json::encode(QJsonObject{{"ids", json::uuidArray({later, earlier, later})}}),
              QByteArrayLiteral("{\"ids\":[\"F0000000-0000-4000-8000-00000000000A\","
                                "\"0A000000-0000-4000-8000-0000000000B0\","
                                "\"F0000000-0000-4000-8000-00000000000A\"]}"));
    EXPECT_EQ(json::uuidArray({}), QJsonArray());
}

TEST(JsonCoding, MissingAndNullReadAsAbsent)
{
    const json::fast::GenericFields object(
        json::decodeObject(R"({"a":null,"s":"x","n":3,"b":true})"));
    EXPECT_FALSE(object.optionalString("a"));
    EXPECT_FALSE(object.optionalString("missing"));
    EXPECT_EQ(object.optionalString("s"), QStringLiteral("x"));
    EXPECT_EQ(object.optionalInteger("n"), 3);
    EXPECT_EQ(object.optionalBool("b"), true);
    // Present but of the wrong type is an error, not absence.
    EXPECT_THROW(object.optionalString("n"), json::DecodingError);
    EXPECT_THROW(object.optionalBool("s"), json::DecodingError);

    // requireString treats null like a missing key, and both throw; a present value of the wrong
    // type throws too.
    EXPECT_THROW(object.requireString("a"), json::DecodingError);
    EXPECT_THROW(object.requireString("missing"), json::DecodingError);
    EXPECT_THROW(object.requireObject("s"), json::DecodingError);
    EXPECT_THROW(object.requireJsonArray("s"), json::DecodingError);
}

TEST(JsonCoding, AbsentOptionalsAreLeftOut)
{
    QJsonObject object;
    json::putOptional(object, "s", std::optional<QString>());
    json::putOptional(object, "d", std::optional<QDateTime>());
    json::putOptional(object, "u", std::optional<QUuid>());
    json::putOptional(object, "b", std::optional<QByteArray>());
    EXPECT_TRUE(object.isEmpty());
    EXPECT_EQ(json::encode(object), QByteArray("{}"));

    const QUuid id = QUuid::createUuid();
    json::putOptional(object, "u", std::optional<QUuid>(id));
    json::putOptional(object, "b", std::optional<QByteArray>(QByteArray("fo")));
    EXPECT_EQ(object["u"].toString(), json::uuidText(id));
    // Bytes are stored as standard base64 with padding: "fo" becomes Zm8=.
    EXPECT_EQ(object["b"].toString(), QStringLiteral("Zm8="));
    EXPECT_EQ(json::fast::GenericFields(object).optionalUuid("u"), id);
    EXPECT_EQ(json::fast::GenericFields(object).optionalBytes("b"), QByteArray("fo"));
}

TEST(JsonCoding, IntegersAndBytesAreStrict)
{
    struct Case {
        const char *json;
        bool accepted;
    };
    // 9007199254740992 is 2^53, where doubles stop holding every integer; qint64's maximum must
    // come back exact, which a double could not hold, while fractions, strings and 1e300 are
    // refused.
    const Case integers[] = {
        {R"({"v":42})", true},
        {R"({"v":-7})", true},
        {R"({"v":9007199254740992})", true},
        {R"({"v":1.5})", false},
        {R"({"v":"42"})", false},
        {R"({"v":1e300})", false},
        {R"({"v":9223372036854775807})", true},
    };
    for (const Case &c : integers) {
        SCOPED_TRACE(c.json);
        const QJsonObject object = json::decodeObject(c.json);
        if (c.accepted)
            EXPECT_NO_THROW(json::fast::GenericFields(object).requireInteger("v"));
        else
            EXPECT_THROW(json::fast::GenericFields(object).requireInteger("v"), json::DecodingError);
    }
    EXPECT_EQ(json::fast::GenericFields(json::decodeObject(R"({"v":9223372036854775807})"))
                  .requireInteger("v"),
              std::numeric_limits<qint64>::max());
    EXPECT_EQ(json::fast::GenericFields(json::decodeObject(R"({"v":"Zm9v"})")).requireBytes("v"),
              QByteArray("foo"));
    // Zm9 lacks its padding and is refused, and a trailing newline is refused too, so no
    // whitespace is skipped.
    EXPECT_THROW(json::fast::GenericFields(json::decodeObject(R"({"v":"Zm9"})")).requireBytes("v"),
                 json::DecodingError);
    EXPECT_THROW(
        json::fast::GenericFields(json::decodeObject(R"({"v":"Zm9v\n"})")).requireBytes("v"),
        json::DecodingError);
}

TEST(JsonCoding, DecodeObjectRefusesOtherDocuments)
{
    // Empty text, an array, a number, a truncated object and non-JSON text all throw instead of
    // giving an empty object.
    for (const char *text : {"", "[]", "42", "{\"a\":", "not json"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(json::decodeObject(text), json::DecodingError);
    }
}
