// The reader for large documents must judge every document as the generic reader does: the
// same value, or a failure with the same text.
#include "core/clipboardpayload.h"
#include "core/clipboardpayloadreading.h"
#include "core/cryptoenvelope.h"
#include "core/jsoncoding.h"
#include "core/jsonfast.h"

#include <gtest/gtest.h>

using namespace wm;

namespace {

// The value as text, or the failure's text.
template <typename Read> std::string verdict(Read read)
{
    // Runs read and turns its outcome into one string: "value " plus the result, or "error " plus
    // the what() text of a json::DecodingError. Two readers can then be compared with a single
    // equality, whether they succeed or fail. Any other exception type is not caught and fails the
    // test.
    try {
        return "value " + read();
    } catch (const json::DecodingError &error) {
        return std::string("error ") + error.what();
    }
}

// parsedFast records whether the fast parser took the document. When it did not, fast stays empty.
// For that reason the tests check parsedFast as well as comparing the texts.
struct Verdicts {
    bool parsedFast = false;
    std::string fast, generic;
};

// `read(fields)` through the fast reader (when it takes the document) and the generic one.
template <typename Read> Verdicts bothVerdicts(const QByteArray &document, Read read)
{
    Verdicts verdicts;
    // The parser is declared before the object it yields and outlives it, since simdjson DOM
    // elements refer into their parser's memory.
    simdjson::dom::parser parser;
    // parseObject gives an empty result when the fast parser refuses the document. In that case
    // only the generic verdict gets filled.
    if (const auto object = json::fast::parseObject(parser, document)) {
        verdicts.parsedFast = true;
        // The same read lambda is handed FastFields here and GenericFields below. It must
        // therefore take an auto parameter, and both field types must offer the same method names.
        verdicts.fast = verdict([&] { return read(json::fast::FastFields(*object)); });
    }
    // The generic path always runs. decodeObject sits inside the lambda, so its own parse failures
    // also become an "error ..." verdict rather than escaping.
    verdicts.generic =
        verdict([&] { return read(json::fast::GenericFields(json::decodeObject(document))); });
    return verdicts;
}

// These overloads give every read result a comparable text. Integers print in decimal and strings
// as UTF-8. Bytes print as lowercase hex, so the bytes of "fo" give "666f".
std::string text(qint64 value)
{
    return std::to_string(value);
}
std::string text(const QString &value)
{
    return value.toStdString();
}
std::string text(const QByteArray &value)
{
    return value.toHex().toStdString();
}

} // namespace

// Each document is read through both parsers, taking "v" as the named kind. The fast verdict must
// equal the generic one exactly, value or error text, with no fixed answer. The cases cover
// negative zero, whole numbers written as floats, 2^53 + 1, the edges of 64 bits, wrong types,
// missing and repeated keys, Base64 and UUID forms, long objects, dates and arrays of objects.
TEST(JsonFast, ReadsEveryValueAsTheGenericReader)
{
    struct Case {
        const char *document;
        const char *kind; // what is read from "v"
    };
    const Case cases[] = {
        {R"({"v":42})", "integer"},
        {R"({"v":-0})", "integer"},
        {R"({"v":1.0})", "integer"},
        {R"({"v":1e2})", "integer"},
        {R"({"v":1.5})", "integer"},
        {R"({"v":9007199254740993})", "integer"},   // 2^53 + 1, exact
        {R"({"v":9223372036854775807})", "integer"}, // largest 64-bit
        {R"({"v":9223372036854775808})", "integer"}, // one beyond
        {R"({"v":18446744073709551615})", "integer"},
        {R"({"v":9.2e18})", "integer"},
        {R"({"v":1e300})", "integer"},
        {R"({"v":"7"})", "integer"},
        {R"({"v":true})", "integer"},
        {R"({"v":null})", "integer"},
        {R"({"w":1})", "integer"},
        {R"({"v":1,"v":2})", "integer"}, // the last of a repeated key counts
        {R"({"v":"a","v":3})", "integer"},
        {R"({"v":3,"v":null})", "integer"},
        {R"({"v":"Zm9v"})", "bytes"},
        {R"({"v":"Zm9"})", "bytes"},
        {R"({"v":"Zm9v\n"})", "bytes"},
        {R"({"v":"\u005Am9v"})", "bytes"}, // an escaped letter is the letter
        {R"({"v":[]})", "bytes"},
        {R"({"v":"naïve \ud83d\ude00"})", "string"},
        {R"({"v":"a\u0000b"})", "string"},
        {"{ \"v\" :\n\t\"spaced\" }", "string"},
        {R"({"v":{}})", "string"},
        {R"({"v":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})", "uuid"},
        {R"({"v":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f"})", "uuid"},
        {R"({"v":"E621E1F8C36C495A93FC0C247A3E6E5F"})", "uuid"},
        {R"({"v":"\u0045621E1F8-C36C-495A-93FC-0C247A3E6E5F"})", "uuid"},
        {R"({"v":"é621E1F8-C36C-495A-93FC-0C247A3E6E5F"})", "uuid"},
        {R"({"v":"E621E1F8-C36C-495A-93FC-0C247A3E6E5"})", "uuid"},
        {R"({"v":"00000000-0000-0000-0000-000000000000"})", "uuid"},
        // More fields than the reader lists up front, with the key repeated at both ends.
        {R"({"v":1,"a":0,"b":0,"c":0,"d":0,"e":0,"f":0,"g":0,"h":0,"i":0,"j":0,"k":0,"l":0,)"
         R"("m":0,"n":0,"o":0,"p":0,"v":2})",
         "integer"},
        {R"({"a":0,"b":0,"c":0,"d":0,"e":0,"f":0,"g":0,"h":0,"i":0,"j":0,"k":0,"l":0,"m":0,)"
         R"("n":0,"o":0,"v":7})",
         "integer"},
        {R"({"v":795000000.25})", "date"},
        {R"({"v":1e300})", "date"},
        {R"({"v":[{"v":1},{"v":2}]})", "objects"},
        {R"({"v":[{"v":1},2]})", "objects"},
        {R"({"v":[{"v":"1"}]})", "objects"},
    };
    // SCOPED_TRACE attaches the document to any failing expectation inside this iteration.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.document);
        // The kind is copied into a std::string so that == compares text rather than two const
        // char* pointers.
        const std::string kind = c.kind;
        // Any kind not matched by the tests below falls through to the array-of-objects reading at
        // the end.
        const Verdicts verdicts = bothVerdicts(c.document, [&](const auto &fields) {
            if (kind == "integer")
                return text(fields.requireInteger("v"));
            if (kind == "bytes")
                return text(fields.requireBytes("v"));
            if (kind == "string")
                return text(fields.requireString("v"));
            if (kind == "uuid")
                return text(json::uuidText(fields.requireUuid("v")));
            if (kind == "date")
                return text(fields.requireDate("v").toMSecsSinceEpoch());
            // The element values are joined as "n;" in array order, so [{"v":1},{"v":2}] gives
            // "1;2;". An element that is a bare number, or a "v" that is a string, must fail with
            // the same text in both readers.
            std::string all;
            fields.forEachObject("v", "not an object", [&all](const auto &element) {
                all += text(element.requireInteger("v")) + ";";
            });
            return all;
        });
        // Every document in this table is one the fast parser accepts, so a disagreement cannot
        // hide behind a refused parse.
        EXPECT_TRUE(verdicts.parsedFast);
        EXPECT_EQ(verdicts.fast, verdicts.generic);
    }
}

// The readers of flags, numbers, optionals, text arrays and maps give the same value or the
// same error text through either parser.
TEST(JsonFast, FlagsOptionalsArraysAndMapsReadAsTheGenericReader)
{
    // Unlike the first test, each case carries a fixed expected text. Both readers are checked
    // against that text, not only against each other.
    struct Case {
        const char *kind; // what is read from "v"
        const char *document;
        const char *expected;
    };
    // The expected texts lay down several rules. A null counts as "missing" for a required read
    // and as absent for an optional one. Errors read as the quoted key, a colon and the reason. A
    // date of 0.5 gives 978307200500 ms, so seconds are counted from a base 978307200000 ms after
    // the Unix epoch, keeping milliseconds. Members come out in name order, and the last of a
    // repeated name wins.
    const Case cases[] = {
        {"bool", R"({"v":true})", "value true"},
        {"bool", R"({"v":1})", R"(error "v": expected a boolean, found a number)"},
        {"bool", R"({"v":null})", R"(error "v": missing)"},
        {"double", R"({"v":2.5})", "value 2.5"},
        {"double", R"({"v":-7})", "value -7"},
        {"double", R"({"v":"2"})", R"(error "v": expected a number, found a string)"},
        {"optional string", R"({"v":"x"})", "value x"},
        {"optional string", R"({"v":null})", "value absent"},
        {"optional string", R"({})", "value absent"},
        {"optional string", R"({"v":1})", R"(error "v": expected a string, found a number)"},
        {"optional bool", R"({"v":false})", "value false"},
        {"optional bool", R"({"v":"t"})", R"(error "v": expected a boolean, found a string)"},
        {"optional double", R"({"v":0.125})", "value 0.125"},
        {"optional double", R"({"v":[]})", R"(error "v": expected a number, found an array)"},
        {"optional integer", R"({"v":3})", "value 3"},
        {"optional integer", R"({"v":1.5})", R"(error "v": not a whole number)"},
        {"optional date", R"({"v":0.5})", "value 978307200500"},
        {"optional date", R"({"v":1e300})", R"(error "v": date out of range)"},
        {"optional date", R"({"v":{}})", R"(error "v": expected a number, found an object)"},
        {"optional bytes", R"({"v":"Zm8="})", "value 666f"},
        {"optional bytes", R"({"v":"Zm8"})", R"(error "v": not Base64)"},
        {"optional uuid", R"({"v":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})",
         "value E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
        {"optional uuid", R"({"v":"E621E1F8"})", R"(error "v": not a UUID)"},
        {"texts", R"({"v":["a",1,null,"b",[]]})", "value a;-;-;b;-;"},
        {"texts", R"({"v":[]})", "value "},
        {"texts", R"({"v":"a"})", R"(error "v": expected an array, found a string)"},
        {"texts", R"({"w":[]})", R"(error "v": missing)"},
        {"members", R"({"v":{"b":{"n":2},"a":{"n":1}}})", "value a=1;b=2;"},
        {"members", R"({"v":{"a":{"n":1},"a":{"n":3}}})", "value a=3;"},
        {"members", R"({"v":{"é":{"n":1},"z":{"n":2}}})", "value z=2;é=1;"},
        // Names in the order of their code points, not of their UTF-16 units.
        {"members", R"({"v":{"😀":{"n":1},"｡":{"n":2},"\ue000":{"n":3}}})",
         "value \ue000=3;｡=2;😀=1;"},
        {"members", R"({"v":{}})", "value "},
        {"members", R"({"v":{"a":{"n":1},"b":2}})", "error not an object"},
        {"members", R"({"v":{"b":{"w":1},"a":{"n":"1"}}})",
         R"(error "n": expected a number, found a string)"},
        {"members", R"({"v":[]})", R"(error "v": expected an object, found an array)"},
        {"numbers", R"({"v":{"b":1.5,"a":"x","c":null,"b":-2}})", "value a=-;b=-2;c=-;"},
        {"numbers", R"({"v":{}})", "value "},
        {"numbers", R"({"v":1})", R"(error "v": expected an object, found a number)"},
        {"type", R"({"v":null})", "value absent"},
        {"type", R"({})", "value absent"},
        {"type", R"({"v":false})", "value bool"},
        {"type", R"({"v":-0.5})", "value number"},
        {"type", R"({"v":""})", "value string"},
        {"type", R"({"v":[null]})", "value array"},
        {"type", R"({"v":{}})", "value object"},
    };
    for (const Case &c : cases) {
        // The kind is part of the trace, since the same document appears under several kinds.
        SCOPED_TRACE(std::string(c.kind) + " " + c.document);
        const std::string kind = c.kind;
        // Prints the optional's value through a text() overload, or "absent" when it is empty. It
        // serves the result types those overloads cover: QString, qint64 and QByteArray.
        const auto optional = [](const auto &value) {
            return value ? text(*value) : std::string("absent");
        };
        const Verdicts verdicts = bothVerdicts(c.document, [&](const auto &fields) {
            if (kind == "bool")
                return std::string(fields.requireBool("v") ? "true" : "false");
            if (kind == "double")
                return text(QString::number(fields.requireDouble("v")));
            if (kind == "optional string")
                return optional(fields.optionalString("v"));
            if (kind == "optional bool") {
                const std::optional<bool> flag = fields.optionalBool("v");
                // The empty optional is tested first; only then is the flag itself read.
                return std::string(!flag ? "absent" : *flag ? "true" : "false");
            }
            if (kind == "optional double") {
                const std::optional<double> number = fields.optionalDouble("v");
                return number ? text(QString::number(*number)) : std::string("absent");
            }
            if (kind == "optional integer")
                return optional(fields.optionalInteger("v"));
            if (kind == "optional date") {
                const std::optional<QDateTime> date = fields.optionalDate("v");
                return date ? text(date->toMSecsSinceEpoch()) : std::string("absent");
            }
            if (kind == "optional bytes")
                return optional(fields.optionalBytes("v"));
            if (kind == "optional uuid") {
                const std::optional<QUuid> id = fields.optionalUuid("v");
                return id ? text(json::uuidText(*id)) : std::string("absent");
            }
            // all gathers the text for the collection kinds below, each element ending in ";".
            std::string all;
            if (kind == "texts") {
                // Each array element comes back as an optional. A string is present; a number,
                // null or nested array is empty and prints "-". So ["a",1,null,"b",[]] gives
                // "a;-;-;b;-;".
                for (const std::optional<QString> &element : fields.requireTextArray("v"))
                    all += (element ? text(*element) : std::string("-")) + ";";
                return all;
            }
            if (kind == "numbers") {
                // Each member comes back as a name and an optional number. In the case with "b"
                // given twice, the expected "a=-;b=-2;c=-;" shows that names come sorted, that the
                // last "b" is kept, and that non-numbers print "-".
                for (const auto &[name, number] : fields.requireNumberMembers("v"))
                    all += text(name) + "=" +
                           (number ? text(QString::number(*number)) : std::string("-")) + ";";
                return all;
            }
            if (kind == "type") {
                using json::fast::ValueType;
                // typeOf is empty for both a missing key and a null. Otherwise the enum's int
                // value indexes names. The expected texts hold only if ValueType's values run
                // bool, number, string, array, object from zero.
                const std::optional<ValueType> type = fields.typeOf("v");
                const char *names[] = {"bool", "number", "string", "array", "object"};
                return std::string(type ? names[int(*type)] : "absent");
            }
            // Calls back with each member's name and a reader for it. Names arrive in code-point
            // order, which is why "a" is read before "b" in the case where "a" holds "n" as a
            // string: that error surfaces, not "b"'s missing "n". A member that is not an object
            // yields the given "not an object" text.
            fields.forEachMember("v", "not an object", [&all](const QString &name, const auto &m) {
                all += text(name) + "=" + text(m.requireInteger("n")) + ";";
            });
            return all;
        });
        EXPECT_TRUE(verdicts.parsedFast);
        EXPECT_EQ(verdicts.fast, c.expected);
        EXPECT_EQ(verdicts.generic, c.expected);
    }
}

// What this parser refuses goes to the generic reader, which decides as before.
TEST(JsonFast, DocumentsThisParserRefusesAreJudgedByTheGenericReader)
{
    // These documents are ones the fast parser refuses: a lone surrogate, an integer beyond 64
    // bits, trailing text, a trailing comma, a top-level array and invalid UTF-8. The flag decodes
    // tells whether the generic reader still reads "n" as 1.
    struct Case {
        const char *document;
        bool decodes;
    };
    const Case cases[] = {
        {R"({"v":"\ud800","n":1})", true},                  // a lone surrogate
        {R"({"v":"x","n":1,"big":123456789012345678901234})", true}, // beyond 64 bits
        {R"({"n":1} x)", false},                             // text after the document
        {R"({"n":1,})", false},
        {R"([{"n":1}])", false},
        {"{\"n\":1,\"v\":\"\xff\"}", false}, // not UTF-8
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.document);
        const QByteArray document(c.document);
        std::string generic;
        // The generic verdict is built by hand here, so success yields the bare "1". The final
        // check maps it to "value 1".
        try {
            generic = text(
                json::fast::GenericFields(json::decodeObject(document)).requireInteger("n"));
        } catch (const json::DecodingError &error) {
            generic = std::string("error ") + error.what();
        }
        // readDocument falls back to the generic reader when the fast parser refuses. The first
        // two cases therefore still give "value 1".
        const std::string fast = verdict([&] {
            return json::fast::readDocument(
                document, [](const auto &fields) { return text(fields.requireInteger("n")); });
        });
        EXPECT_EQ(fast == "value 1", c.decodes);
        // An error must carry exactly the generic reader's text, so the fallback adds no message
        // of its own.
        EXPECT_EQ(fast, generic == "1" ? "value 1" : generic);
    }
}

// A document read in place needs room after its bytes; without it the parser works on a copy,
// and either way the result is the same.
TEST(JsonFast, BytesWithAndWithoutRoomAfterThemReadAlike)
{
    // squeeze trims the capacity to the size, leaving no spare room after the bytes for simdjson's
    // padding.
    QByteArray tight = R"({"v":"Zm9vYmFy"})";
    tight.squeeze();
    QByteArray roomy = tight;
    // simdjson may read up to SIMDJSON_PADDING bytes past the end of its input. reservePadding
    // grows the capacity so that room exists, as the next line checks.
    json::fast::reservePadding(roomy);
    EXPECT_GE(roomy.capacity() - roomy.size(), qsizetype(simdjson::SIMDJSON_PADDING));
    // Both arrays must decode "Zm9vYmFy" to "foobar": the tight one through the copied path, the
    // roomy one in place.
    for (const QByteArray &bytes : {tight, roomy}) {
        EXPECT_EQ(json::fast::readDocument(
                      bytes, [](const auto &fields) { return fields.requireBytes("v"); }),
                  QByteArray("foobar"));
    }
}

// Records read straight from the bytes: a document taken that way gives the value the generic
// reader gives; anything out of the ordinary is declined and judged by the generic reader.
TEST(JsonFast, PayloadsReadStraightFromTheBytesMatchTheGenericReader)
{
    // The pieces id, item and rest form a valid payload. Each case joins them in another order,
    // with other spacing, or with one part altered.
    const std::string id = R"("id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F")";
    const std::string item =
        R"({"data":"Zm9vYmFy","kind":"text","name":"a","typeIdentifier":"public.utf8-plain-text"})";
    const std::string rest = R"("sourceDevice":"Phone","createdAt":700000000.5)";
    struct Case {
        std::string document;
        // direct is true when direct::readDocument took the document and filled the payload. When
        // false, the document was declined and only the generic readers decide.
        bool direct; // taken straight from the bytes
    };
    // The cases are asymmetric. An escape inside Base64 data makes the direct read decline, while
    // escapes in sourceDevice are taken. Unknown keys are skipped only after their values are
    // checked, and nesting 70 deep is declined.
    const Case cases[] = {
        {"{" + id + ",\"items\":[" + item + "," + item + "]," + rest + "}", true},
        {" {\n " + rest + " ,\t\"items\" : [ " + item + " ] , " + id + " } \r\n", true},
        {"{" + id + R"(,"items":[],"items":[)" + item + "]," + rest + "}", true}, // last counts
        {"{" + id + R"(,"items":[)" + item + R"(],"sourceDevice":"P\u0068one\n","createdAt":0})",
         true},
        // Declined, then decoded by the generic reader.
        {"{" + id + R"(,"items":[{"data":"Zm9v\u0059mFy","kind":"text","name":"a",)"
                    R"("typeIdentifier":"t"}],)" + rest + "}",
         false},
        // Other keys are passed over, their values checked.
        {"{" + id + R"(,"items":[{"data":"Zm9vYmFy","kind":"text","name":"a","typeIdentifier":"t",)"
                    R"("extra":[1,-2.5e3,{"x":null,"y":[true,false,"\u00e9"]},[]]}],)" + rest + "}",
         true},
        {"{" + id + ",\"items\":[" + item + "]," + rest + R"(,"note":null})", true},
        {"{" + id + ",\"items\":[" + item + "]," + rest + R"(,"note":tru})", false},
        {"{" + id + ",\"items\":[" + item + "]," + rest + R"(,"note":[1,]})", false},
        {"{" + id + ",\"items\":[" + item + "]," + rest + R"(,"note":{"a" 1}})", false},
        {"{" + id + ",\"items\":[" + item + "]," + rest + R"(,"note":01})", false},
        {"{" + id + ",\"items\":[" + item + "]," + rest + R"(,"note":"\x"})", false},
        {"{" + id + ",\"items\":[" + item + "]," + rest + R"(,"note":123456789012345678901234})",
         false}, // beyond 64 bits: the generic reader takes it
        {"{" + id + ",\"items\":[" + item + "]," + rest + ",\"note\":" + std::string(70, '[') +
             std::string(70, ']') + "}",
         false}, // deeper than the reading goes: the generic reader takes it
        // Declined, and refused by the generic reader with its own text.
        {"{" + id + ",\"items\":[" + item + "]," + rest + "} []", false},
        {"{" + id + ",\"items\":[" + item + "]," + rest + "} {}", false},
        {"{" + id + ",\"items\":[" + item + "]," + rest + ",}", false},
        {"{" + id + ",\"items\":[" + item + "]}", false},
        {"{" + id + ",\"items\":[" + item + "],\"sourceDevice\":null,\"createdAt\":1}", false},
        {"{" + id + ",\"items\":[" + item + "],\"sourceDevice\":7,\"createdAt\":1}", false},
        {"{" + id + ",\"items\":[" + item + "],\"sourceDevice\":\"P\",\"createdAt\":\"1\"}", false},
        {"{" + id + ",\"items\":[" + item + "],\"sourceDevice\":\"P\",\"createdAt\":1e400}", false},
        {"{" + id + ",\"items\":[7]," + rest + "}", false},
        {"{" + id + R"(,"items":[{"data":"Zm9vYmF","kind":"text","name":"a","typeIdentifier":"t"}],)" +
             rest + "}",
         false},
        {"{" + id + R"(,"items":[{"data":"Zm9vYmFy","kind":"Text","name":"a","typeIdentifier":"t"}],)" +
             rest + "}",
         false},
        {R"({"id":"not-a-uuid","items":[],)" + rest + "}", false},
        {"{" + id + ",\"items\":[" + item + "]," + rest + "\"}", false}, // bad syntax
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.document);
        const QByteArray document = QByteArray::fromStdString(c.document);
        // Receives what the direct read produced. It is compared only for cases that were taken
        // directly.
        ClipboardPayload direct;
        // readDocument's result must equal c.direct: true when the record was read straight from
        // the bytes, false when declined.
        EXPECT_EQ(json::fast::direct::readDocument(
                      document,
                      [&direct](json::fast::direct::Object o) { return readPayloadDirect(o, direct); }),
                  c.direct);
        // Flattens a payload into one line: uuid, createdAt in ms, sourceDevice, then each item in
        // brackets with kind, name, type identifier and hex data. A difference in any field
        // changes the string.
        const auto describe = [](const ClipboardPayload &p) {
            std::string out = json::uuidText(p.id).toStdString() + " " +
                              std::to_string(p.createdAt.toMSecsSinceEpoch()) + " " +
                              p.sourceDevice.toStdString();
            for (const ClipboardItem &i : p.items)
                out += " [" + clipboardKindText(i.kind).toStdString() + " " + i.name.toStdString() +
                       " " + i.typeIdentifier.toStdString() + " " + i.data.toHex().toStdString() + "]";
            return out;
        };
        // This is the reference answer: decodeObject, then fromJson, with failures turned into
        // error text by verdict.
        const std::string generic =
            verdict([&] { return describe(ClipboardPayload::fromJson(json::decodeObject(document))); });
        // fromJsonBytes must match the reference in every case, taken or declined. Its fallback
        // must therefore yield the generic value or the very same error text.
        EXPECT_EQ(verdict([&] { return describe(ClipboardPayload::fromJsonBytes(document)); }),
                  generic);
        // The payload filled by the direct read counts only when that read took the document.
        if (c.direct) {
            EXPECT_EQ("value " + describe(direct), generic);
        }
    }
}

// A packet's box is decoded from where it stands in the bytes; a box written with escapes is
// the same box, and the version keeps the integer rule.
TEST(JsonFast, PacketsReadStraightFromTheBytesKeepTheirRules)
{
    const QByteArray box = QByteArray(40, '\x07') + QByteArray(3, '\xfb');
    const QByteArray boxText = box.toBase64(); // holds "/" and "+"
    // Each "/" becomes "\/", a legal JSON escape for the same character. The assertion makes sure
    // the escaped form really differs, so the escape case is tested.
    const QByteArray escaped = QByteArray(boxText).replace("/", "\\/");
    ASSERT_NE(escaped, boxText);
    const QByteArray head = R"({"channelID":"c","clipID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",)";
    struct Case {
        QByteArray document;
        std::string expected; // "value", version and box, or the error
    };
    // A good packet reads as version 1 followed by the box in hex.
    const std::string good = "value 1 " + box.toHex().toStdString();
    // Version 1.0 counts as the whole number 1, and 1.5 is refused. 9007199254740993 (2^53 + 1)
    // comes back exact, which a double could not hold. A space or "\n" inside the Base64 is
    // refused, and null counts as missing.
    const Case cases[] = {
        {head + "\"sealed\":\"" + boxText + "\",\"version\":1}", good},
        {head + "\"sealed\":\"" + escaped + "\",\"version\":1}", good},
        {head + "\"sealed\":\"" + boxText + "\",\"version\":1.0}", good},
        {head + "\"sealed\":\"" + boxText + "\" ,\"version\":9007199254740993}",
         "value 9007199254740993 " + box.toHex().toStdString()},
        {head + "\"sealed\":\"" + boxText + "\",\"version\":1.5}", "error \"version\": not a whole number"},
        {head + "\"sealed\":\"" + boxText + " \",\"version\":1}", "error \"sealed\": not Base64"},
        {head + "\"sealed\":\"" + boxText + "\\n\",\"version\":1}", "error \"sealed\": not Base64"},
        {head + "\"sealed\":null,\"version\":1}", "error \"sealed\": missing"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.document.toStdString());
        // decode throws a DecodingError for a bad packet, and verdict turns that into the error
        // text compared here.
        EXPECT_EQ(verdict([&] {
                      const EnvelopePacket packet = EnvelopePacket::decode(c.document);
                      return std::to_string(packet.version) + " " + packet.sealed.toHex().toStdString();
                  }),
                  c.expected);
    }
}
