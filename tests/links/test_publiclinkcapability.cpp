/*
 * Tests the public link capability and the rules for linked files. Generated capabilities must
 * have a lower-case UUID id, a 43-character URL-safe token and a 32-byte key, and must come back
 * equal through url() and parse(). A fixed capability pins the exact address, the JSON form and
 * the context strings. A table of pasted links checks which forms parse and which of two messages
 * each refusal gives. Chunk counts and file-name validation are checked with boundary values.
 */
#include "core/base64.h"
#include "core/jsoncoding.h"
#include "core/pairingtestdata.h"
#include "links/linkfilerules.h"
#include "links/publiclinkcapability.h"

#include <QRegularExpression>
#include <QUuid>

using namespace wm;
using namespace wm::test;

namespace {

// Message the table expects when the scheme, host, path prefix, port, query, user or fragment of a
// link is off, including a scheme or host written in another case.
constexpr char incomplete[] = "分享链接不完整，请复制包含密钥的完整链接。";
// Message the table expects when the link has the accepted shape but its id part is not exactly a
// lower-case UUID: upper-case, a slash too many, or not a UUID at all.
constexpr char invalid[] = "分享链接无效。";

class PublicLinkTest : public ChineseSentences {};

// Fixed values, so the expected address, JSON and context strings can be written out in full. The
// token has 43 characters and the key 32 bytes, the same lengths generate() produces.
PublicLinkCapability fixedCapability()
{
    return PublicLinkCapability{QStringLiteral("3f2a8c1e-5b7d-4e9a-8c6b-2d1e0f9a8b7c"),
                                QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJK_-0123"),
                                QByteArray::fromHex("000102030405060708090a0b0c0d0e0f"
                                                    "101112131415161718191a1b1c1d1e1f")};
}

// Returns an empty string when the link parses and the AppError's message when it doesn't, so one
// EXPECT_EQ covers both outcomes. An exception of any other type escapes to the test.
QString capabilityErrorOf(const QString &link)
{
    try {
        PublicLinkCapability::parse(link);
        return {};
    } catch (const AppError &error) {
        return error.message();
    }
}

TEST_F(PublicLinkTest, GeneratedCapabilitiesHaveTheirFormsAndSurviveTheirLink)
{
    // 43 characters of the URL-safe Base64 alphabet is the unpadded length for 32 bytes: 256 bits
    // divided by 6, rounded up.
    static const QRegularExpression token(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    // Generated once outside the loop, so each round's token and key are compared with this one
    // value; the rounds are not compared with each other.
    const PublicLinkCapability other = PublicLinkCapability::generate();
    for (int round = 0; round < 20; ++round) {
        const PublicLinkCapability capability = PublicLinkCapability::generate();
        const std::optional<QUuid> id = json::uuidFromText(capability.id);
        ASSERT_TRUE(id);
        // The id must already be in canonical form, without braces and in lower case, so printing
        // the parsed UUID back gives the same text.
        EXPECT_EQ(id->toString(QUuid::WithoutBraces).toLower(), capability.id);
        EXPECT_TRUE(token.match(capability.token).hasMatch()) << capability.token.toStdString();
        EXPECT_EQ(capability.key.size(), 32);
        EXPECT_NE(capability.token, other.token);
        EXPECT_NE(capability.key, other.key);
        // Round trip through the link itself: all three fields must come back equal.
        EXPECT_EQ(PublicLinkCapability::parse(capability.url()), capability);
    }
}

TEST_F(PublicLinkTest, WriterProducesTheExactAddress)
{
    const PublicLinkCapability capability = fixedCapability();
    const QString expected = QStringLiteral("https://sync.wrenmantle.app/s/") + capability.id +
                             QStringLiteral("#v=1&t=") + capability.token +
                             QStringLiteral("&k=AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8");
    // The id sits in the path, while the token and key appear only after the #. The key is written
    // there in unpadded URL-safe Base64.
    EXPECT_EQ(capability.url().toString(QUrl::FullyEncoded), expected);
    // 6 for v=1&t=, 43 for the token, 3 for &k= and 43 for the key gives 95, well inside the
    // 255-byte fragment limit the reader table tests.
    EXPECT_EQ(capability.url().fragment(QUrl::FullyEncoded).size(), 95);
    EXPECT_TRUE(PublicLinkCapability::acceptedHosts().contains(
        PublicLinkCapability::serviceOrigin().host()));
    // Exactly two hosts: the service origin's and the alternative host the reader table accepts.
    EXPECT_EQ(PublicLinkCapability::acceptedHosts().size(), 2);
}

TEST_F(PublicLinkTest, JsonAndAssociatedDataText)
{
    const PublicLinkCapability capability = fixedCapability();
    const QJsonObject object = capability.toJson();
    // Unlike the link, the JSON stores the key in standard padded Base64: 32 bytes give 44
    // characters, ending in one = of padding.
    EXPECT_EQ(object.value("key").toString(), base64::encode(capability.key));
    EXPECT_EQ(object.value("key").toString().size(), 44);
    EXPECT_EQ(PublicLinkCapability::fromJson(object), capability);
    QJsonObject missing = object;
    missing.remove(QStringLiteral("token"));
    // A missing field is a decoding error, not a default value.
    EXPECT_THROW(PublicLinkCapability::fromJson(missing), json::DecodingError);

    // The label lengths are pinned so that any edit to a label fails here; the document test
    // checks the same labels and lengths against the protocol text.
    EXPECT_EQ(qstrlen(PublicLinkCapability::contextLabel), 19u);
    EXPECT_EQ(qstrlen(PublicLinkCapability::manifestPart), 8u);
    EXPECT_EQ(qstrlen(PublicLinkCapability::chunkLabel), 6u);
    // A context is the label, the id and the part joined by colons. The manifest and each chunk
    // index therefore get distinct contexts.
    EXPECT_EQ(capability.context(QLatin1String(PublicLinkCapability::manifestPart)),
              QStringLiteral("wrenmantle-link-v1:") + capability.id + QStringLiteral(":manifest"));
    EXPECT_EQ(capability.context(PublicLinkCapability::chunkPart(12)),
              QStringLiteral("wrenmantle-link-v1:") + capability.id + QStringLiteral(":chunk:12"));
}

TEST_F(PublicLinkTest, ReaderTable)
{
    const PublicLinkCapability capability = fixedCapability();
    const QString id = capability.id;
    // Unpadded URL-safe Base64, the form the writer puts after k=.
    const QString key = base64::encodeUrl(capability.key);
    const QString fragment = "v=1&t=" + capability.token + "&k=" + key;
    const QString web = "https://sync.wrenmantle.app/s/" + id;
    const auto withFragment = [&](const QString &text) -> QString { return web + "#" + text; };
    // The same fragment with the first `count` characters of the token and then of the key
    // written as percent escapes: each one makes it 2 bytes longer, and it still reads to the
    // same capability.
    const auto escaped = [&](int count) -> QString {
        // count is captured by reference and decremented per character across both calls. The
        // token therefore takes the first 43 escapes and the key gets any left over; escaped(80)
        // escapes the whole token and 37 key characters.
        const auto escape = [&count](const QString &value) -> QString {
            QString written;
            for (const QChar c : value)
                written += count-- > 0 ? QStringLiteral("%%1").arg(c.unicode(), 2, 16, QChar(u'0'))
                                       : QString(c);
            return written;
        };
        // Escaping the token into its own variable first fixes the order of the two calls. Within
        // one expression of overloaded + the key could be escaped first and take the escapes.
        const QString token = escape(capability.token);
        return "v=1&t=" + token + "&k=" + escape(key);
    };
    // 95 + 2 × 80 = 255 and 95 + 2 × 81 = 257, which brackets the 255-byte limit. These are
    // asserted so the rows built from them really test what their names say.
    ASSERT_EQ(escaped(80).size(), 255);
    ASSERT_EQ(escaped(81).size(), 257);

    const struct {
        const char *name;
        QString link;         // as the user pasted or the system handed it
        const char *expected; // "" when it reads to the capability
    } cases[] = {
        {"web form", web + "#" + fragment, ""},
        {"alternative host", "https://sync.wrenmantle.net/s/" + id + "#" + fragment, ""},
        {"application form", "wrenmantle://file/" + id + "#" + fragment, ""},
        {"items in the order k, t, v", withFragment("k=" + key + "&t=" + capability.token + "&v=1"),
         ""},
        {"no fragment", web, incomplete},
        {"other host", "https://example.com/s/" + id + "#" + fragment, incomplete},
        {"http", "http://sync.wrenmantle.app/s/" + id + "#" + fragment, incomplete},
        {"application link, other host", "wrenmantle://pair/" + id + "#" + fragment, incomplete},
        {"path without /s/", "https://sync.wrenmantle.app/x/" + id + "#" + fragment, incomplete},
        {"explicit port 443", "https://sync.wrenmantle.app:443/s/" + id + "#" + fragment,
         incomplete},
        {"a query", web + "?a=1#" + fragment, incomplete},
        {"a user name", "https://me@sync.wrenmantle.app/s/" + id + "#" + fragment, incomplete},
        {"fourth item", withFragment(fragment + "&x=1"), incomplete},
        {"version 2", withFragment("v=2&t=" + capability.token + "&k=" + key), incomplete},
        {"42-character token", withFragment("v=1&t=" + capability.token.left(42) + "&k=" + key),
         incomplete},
        {"44-character token", withFragment("v=1&t=" + capability.token + "A&k=" + key),
         incomplete},
        {"padded key", withFragment(fragment + "="), incomplete},
        {"31-byte key",
         withFragment("v=1&t=" + capability.token +
                      "&k=" + base64::encodeUrl(capability.key.left(31))),
         incomplete},
        {"33-byte key",
         withFragment("v=1&t=" + capability.token +
                      "&k=" + base64::encodeUrl(capability.key + 'x')),
         incomplete},
        {"non-canonical last key character", withFragment(fragment.chopped(1) + "9"), incomplete},
        {"fragment of 256 bytes", withFragment(fragment + "&x=" + QString(256 - 98, u'a')),
         incomplete},
        // The limit holds for the fragment as written, before its escapes are decoded.
        {"escaped fragment of 255 bytes", withFragment(escaped(80)), ""},
        {"escaped fragment of 256 bytes (with a trailing &)", withFragment(escaped(80) + "&"),
         incomplete},
        {"escaped fragment of 257 bytes", withFragment(escaped(81)), incomplete},
        {"trailing &", withFragment(fragment + "&"), incomplete},
        {"leading &", withFragment("&" + fragment), incomplete},
        {"doubled &", withFragment("v=1&&t=" + capability.token + "&k=" + key), incomplete},
        {"upper-case id", "https://sync.wrenmantle.app/s/" + id.toUpper() + "#" + fragment,
         invalid},
        {"trailing slash", web + "/#" + fragment, invalid},
        {"doubled slash", "https://sync.wrenmantle.app/s//" + id + "#" + fragment, invalid},
        {"application link with /s/", "wrenmantle://file/s/" + id + "#" + fragment, invalid},
        {"upper-case scheme", "HTTPS://sync.wrenmantle.app/s/" + id + "#" + fragment, incomplete},
        {"upper-case host", "https://SYNC.WRENMANTLE.APP/s/" + id + "#" + fragment, incomplete},
        {"host in mixed case", "https://Sync.wrenmantle.app/s/" + id + "#" + fragment, incomplete},
        {"upper-case application link", "WRENMANTLE://FILE/" + id + "#" + fragment, incomplete},
        {"application host in upper case", "wrenmantle://FILE/" + id + "#" + fragment, incomplete},
        {"id not a UUID", "https://sync.wrenmantle.app/s/report#" + fragment, invalid},
    };
    // Each row's message must match. Rows expected to read must also parse to the fixed
    // capability, so an accepted link with an altered field still fails.
    for (const auto &c : cases) {
        EXPECT_EQ(capabilityErrorOf(c.link), QString::fromUtf8(c.expected)) << c.name;
        // expected is a C string; an empty one marks a link that should parse.
        if (!*c.expected) {
            EXPECT_EQ(PublicLinkCapability::parse(c.link), capability) << c.name;
        }
    }
}

TEST_F(PublicLinkTest, FileRules)
{
    const struct {
        qint64 bytes;
        qint64 chunks;
    } counts[] = {{0, 1}, {1, 1}, {4'194'304, 1}, {4'194'305, 2}, {1'073'741'824, 256}};
    for (const auto &c : counts)
        EXPECT_EQ(LinkFileRules::chunkCount(c.bytes), c.chunks) << c.bytes;

    // Refused names: empty, the two dot names, either slash, a line break, 256 characters, and a
    // name holding the invisible U+200E direction mark.
    const QString refused[] = {
        "", ".", "..", "a/b", "a\\b", "a\nb", QString(256, u'x'), QString::fromUtf8("a\u200Eb")};
    for (const QString &name : refused)
        EXPECT_THROW(LinkFileRules::validatedFileName(name), AppError) << name.toStdString();
    // Non-Latin letters, a space and a dot are kept unchanged.
    EXPECT_EQ(LinkFileRules::validatedFileName(QStringLiteral("报告 v2.pdf")),
              QStringLiteral("报告 v2.pdf"));
}

} // namespace
