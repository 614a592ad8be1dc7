#include "core/base64.h"
#include "core/jsoncoding.h"
#include "core/pairingconfiguration.h"
#include "core/pairinglink.h"
#include "pairingtestdata.h"

#include <QJsonDocument>
#include <QRegularExpression>

using namespace wm;
using namespace wm::test;

namespace {

constexpr char invalidPairing[] = "配对信息无效。";
constexpr char relayRoot[] = "公网服务必须使用 HTTPS 根地址。";
constexpr char badLink[] = "配对码无效，请重新扫描这台电脑上的二维码。";

class PairingConfigurationTest : public ChineseSentences {};

TEST_F(PairingConfigurationTest, NewConfigurationHasTheMadeShapeAndIsValid)
{
    const auto url = QUrl(QStringLiteral("https://relay.example.com/"));
    const PairingConfiguration a = PairingConfiguration::makeNew(QStringLiteral("Mac"), url);
    const PairingConfiguration b = PairingConfiguration::makeNew(QStringLiteral("Mac"), url);
    EXPECT_NO_THROW(a.validate());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}$"))
                    .match(a.channelID)
                    .hasMatch())
        << a.channelID.toStdString();
    EXPECT_EQ(a.serviceName, a.channelID);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{43}$")).match(a.relayToken).hasMatch());
    EXPECT_EQ(a.encryptionKey.size(), 32);
    EXPECT_EQ(a.relayURL, url);
    EXPECT_EQ(a.receiverName, QStringLiteral("Mac"));
    // Fresh randomness every time, and the key is not the token.
    EXPECT_NE(a.channelID, b.channelID);
    EXPECT_NE(a.encryptionKey, b.encryptionKey);
    EXPECT_NE(a.relayToken, b.relayToken);
    EXPECT_NE(base64::encodeUrl(a.encryptionKey), a.relayToken);
    EXPECT_FALSE(PairingConfiguration::makeNew(QStringLiteral("Mac"), std::nullopt).relayURL);
}

TEST_F(PairingConfigurationTest, ValidationRulesInOrder)
{
    // 200 user-perceived characters made of 400 UTF-16 units: counted as 200.
    QString combining;
    for (int i = 0; i < 200; ++i)
        combining += QStringLiteral("e\u0301");
    struct Case {
        const char *name;
        std::function<void(PairingConfiguration &)> change;
        const char *error; // nullptr: valid
    };
    const Case cases[] = {
        {"sample", [](auto &) {}, nullptr},
        {"upper-case channel and service",
         [](auto &c) { c.channelID = c.serviceName = c.channelID.toUpper(); }, nullptr},
        {"service in another case", [](auto &c) { c.channelID = c.channelID.toUpper(); },
         invalidPairing},
        {"channel not a UUID",
         [](auto &c) { c.channelID = c.serviceName = QStringLiteral("my-channel"); },
         invalidPairing},
        {"channel in braces",
         [](auto &c) { c.channelID = c.serviceName = u'{' + c.channelID + u'}'; }, invalidPairing},
        {"service differs", [](auto &c) { c.serviceName = QStringLiteral("studio"); },
         invalidPairing},
        {"key of 31 bytes", [](auto &c) { c.encryptionKey.chop(1); }, invalidPairing},
        {"key of 33 bytes", [](auto &c) { c.encryptionKey.append('\0'); }, invalidPairing},
        {"token of 31", [](auto &c) { c.relayToken = QString(31, u'x'); }, invalidPairing},
        {"token of 32", [](auto &c) { c.relayToken = QString(32, u'x'); }, nullptr},
        {"token of 256", [](auto &c) { c.relayToken = QString(256, u'x'); }, nullptr},
        {"token of 257", [](auto &c) { c.relayToken = QString(257, u'x'); }, invalidPairing},
        {"empty name", [](auto &c) { c.receiverName.clear(); }, invalidPairing},
        {"name of 200", [](auto &c) { c.receiverName = QString(200, u'名'); }, nullptr},
        {"name of 201", [](auto &c) { c.receiverName = QString(201, u'名'); }, invalidPairing},
        {"name of 200 combined characters", [&](auto &c) { c.receiverName = combining; }, nullptr},
        {"identity rule reported before the relay rule",
         [](auto &c) {
             c.encryptionKey.clear();
             c.relayURL = QUrl(QStringLiteral("http://relay.example.com"));
         },
         invalidPairing},
        {"no relay", [](auto &c) { c.relayURL.reset(); }, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PairingConfiguration configuration = samplePairing();
        c.change(configuration);
        if (c.error)
            expectInvalid([&] { configuration.validate(); }, c.error);
        else
            EXPECT_NO_THROW(configuration.validate());
    }
}

TEST_F(PairingConfigurationTest, RelayAddressMustBeABareHttpsRoot)
{
    const struct {
        const char *address;
        bool valid;
    } cases[] = {
        {"https://relay.example.com", true},
        {"https://relay.example.com/", true},
        {"https://relay.example.com:8443", true},
        {"https://relay.example.com:8443/", true},
        {"https://[::1]:8443", true},
        {"http://relay.example.com", false},
        {"ftp://relay.example.com", false},
        {"wss://relay.example.com", false},
        {"https://user@relay.example.com", false},
        {"https://user:secret@relay.example.com", false},
        {"https://:secret@relay.example.com", false},
        {"https://@relay.example.com", false},
        {"https://relay.example.com?channel=1", false},
        {"https://relay.example.com/?", false},
        {"https://relay.example.com#top", false},
        {"https://relay.example.com/#", false},
        {"https://relay.example.com/api", false},
        {"https://relay.example.com//", false},
        {"https://relay.example.com/api/", false},
        {"https:///api", false},
        {"https:", false},
        {"relay.example.com", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        PairingConfiguration configuration = samplePairing();
        configuration.relayURL = QUrl(QString::fromUtf8(c.address));
        if (c.valid)
            EXPECT_NO_THROW(configuration.validate());
        else
            expectInvalid([&] { configuration.validate(); }, relayRoot);
    }
}

TEST_F(PairingConfigurationTest, SchemeLetterCaseIsFoldedWhenTheAddressIsRead)
{
    // URLs are read with QUrl, which folds the scheme and host to lower case: an address the
    // user typed as "HTTPS://Relay.Example.com" is the same HTTPS root and is stored folded.
    PairingConfiguration configuration = samplePairing();
    QJsonObject json = configuration.toJson();
    json.insert(QStringLiteral("relayURL"), QStringLiteral("HTTPS://Relay.Example.com"));
    const PairingConfiguration read = PairingConfiguration::fromJson(json);
    EXPECT_NO_THROW(read.validate());
    EXPECT_EQ(read.toJson().value(QStringLiteral("relayURL")).toString(),
              QStringLiteral("https://relay.example.com"));
}

TEST_F(PairingConfigurationTest, JsonFormAndDecoding)
{
    const PairingConfiguration configuration = samplePairing();
    const QJsonObject json = QJsonDocument::fromJson(configuration.toJsonBytes()).object();
    EXPECT_EQ(json.keys(), (QStringList{"channelID", "encryptionKey", "receiverName", "relayToken",
                                        "relayURL", "serviceName"}));
    EXPECT_EQ(json.value(QStringLiteral("relayURL")).toString(),
              QStringLiteral("https://relay.example.com"));
    EXPECT_EQ(json.value(QStringLiteral("encryptionKey")).toString(),
              QStringLiteral("ERERERERERERERERERERERERERERERERERERERERERE="));
    expectSameFields(PairingConfiguration::fromJsonBytes(configuration.toJsonBytes()),
                     configuration);

    PairingConfiguration local = samplePairing();
    local.relayURL.reset();
    EXPECT_FALSE(local.toJson().contains(QStringLiteral("relayURL")));

    QJsonObject withNull = json;
    withNull.insert(QStringLiteral("relayURL"), QJsonValue::Null);
    EXPECT_FALSE(PairingConfiguration::fromJson(withNull).relayURL);

    // Decoding does not validate.
    QJsonObject shortKey = json;
    shortKey.insert(QStringLiteral("encryptionKey"), base64::encode(QByteArray(16, 'k')));
    EXPECT_EQ(PairingConfiguration::fromJson(shortKey).encryptionKey.size(), 16);

    // The same text from the decoded object and from the bytes.
    const struct {
        const char *name;
        std::function<void(QJsonObject &)> change;
        const char *error;
    } broken[] = {
        {"relay text not a URL",
         [](auto &o) { o.insert("relayURL", QStringLiteral("https://exa mple.com")); },
         "relayURL is not a URL"},
        {"empty relay text", [](auto &o) { o.insert("relayURL", QString()); },
         "relayURL is not a URL"},
        {"relay not text", [](auto &o) { o.insert("relayURL", 5); },
         "\"relayURL\": expected a string, found a number"},
        {"key not Base64", [](auto &o) { o.insert("encryptionKey", QStringLiteral("no key")); },
         "\"encryptionKey\": not Base64"},
        {"token missing", [](auto &o) { o.remove("relayToken"); }, "\"relayToken\": missing"},
        {"channel null", [](auto &o) { o.insert("channelID", QJsonValue::Null); },
         "\"channelID\": missing"},
        {"service missing", [](auto &o) { o.remove("serviceName"); }, "\"serviceName\": missing"},
        {"name not text", [](auto &o) { o.insert("receiverName", true); },
         "\"receiverName\": expected a string, found a boolean"},
    };
    for (const auto &c : broken) {
        SCOPED_TRACE(c.name);
        QJsonObject object = json;
        c.change(object);
        for (const auto &read : std::initializer_list<std::function<void()>>{
                 [&] { PairingConfiguration::fromJson(object); },
                 [&] { PairingConfiguration::fromJsonBytes(json::encode(object)); }}) {
            try {
                read();
                ADD_FAILURE() << "read";
            } catch (const json::DecodingError &error) {
                EXPECT_STREQ(error.what(), c.error);
            }
        }
    }
}

// A link carrying exactly these JSON bytes.
QString linkFor(const QByteArray &json)
{
    return QStringLiteral("wrenmantle://pair?data=") + base64::encodeUrl(json);
}

// Valid configuration JSON padded with an unknown key to exactly `size` bytes.
QByteArray paddedJson(qsizetype size)
{
    QJsonObject object = samplePairing().toJson();
    object.insert(QStringLiteral("padding"), QString());
    const qsizetype bare = json::encode(object).size();
    object.insert(QStringLiteral("padding"), QString(size - bare, u'p'));
    const QByteArray bytes = json::encode(object);
    EXPECT_EQ(bytes.size(), size);
    return bytes;
}

TEST_F(PairingConfigurationTest, PairingLinkRoundTrip)
{
    for (const bool withRelay : {true, false}) {
        PairingConfiguration configuration = samplePairing();
        // Key bytes whose Base64 needs "+", "/" and padding in the JSON, and a name whose JSON
        // needs the URL-unsafe Base64 characters in the link.
        configuration.encryptionKey =
            QByteArray::fromHex("fbff3e0f8e7dfbeffc00ff3efbf0fbfffe3ffbff3e0f8e7dfbeffc00ff3efbff");
        configuration.receiverName = QStringLiteral("Mac ~~~ ???");
        if (!withRelay)
            configuration.relayURL.reset();
        const QString link = configuration.pairingURL();
        ASSERT_TRUE(link.startsWith(QStringLiteral("wrenmantle://pair?data=")))
            << link.toStdString();
        const QString data = link.mid(23);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]+$")).match(data).hasMatch());
        EXPECT_TRUE(data.contains(u'-') || data.contains(u'_'));
        const QJsonObject json = QJsonDocument::fromJson(*base64::decodeUrl(data)).object();
        EXPECT_EQ(json.contains(QStringLiteral("relayURL")), withRelay);
        expectSameFields(PairingConfiguration::fromPairingURL(link), configuration);
    }
}

TEST_F(PairingConfigurationTest, LinkParsing)
{
    const QString good = samplePairing().pairingURL();
    const QString data = good.mid(23);
    QString remainderOne = data;
    while (remainderOne.size() % 4 != 1)
        remainderOne += u'A';
    const struct {
        const char *name;
        QString link;
        bool accepted;
    } cases[] = {
        {"as written", good, true},
        {"white space and line breaks around",
         QStringLiteral(" \t\r\n") + good + QStringLiteral("\n \u00a0"), true},
        {"extra items before data", QStringLiteral("wrenmantle://pair?v=2&x&data=") + data, true},
        {"first data item wins", good + QStringLiteral("&data=AAAA"), true},
        {"percent-encoded data name", QStringLiteral("wrenmantle://pair?d%61ta=") + data, true},
        {"fragment after data", good + QStringLiteral("#scan"), true},
        {"data item shadowed by a broken first one",
         QStringLiteral("wrenmantle://pair?data=A&data=") + data, false},
        {"scheme in capitals", QStringLiteral("WRENMANTLE") + good.mid(10), false},
        {"scheme capitalised", QStringLiteral("Wrenmantle") + good.mid(10), false},
        {"host in capitals", QStringLiteral("wrenmantle://PAIR") + good.mid(17), false},
        {"host capitalised", QStringLiteral("wrenmantle://Pair") + good.mid(17), false},
        {"other scheme", QStringLiteral("https://pair?data=") + data, false},
        {"other host", QStringLiteral("wrenmantle://join?data=") + data, false},
        {"host with a dot", QStringLiteral("wrenmantle://pair.example?data=") + data, false},
        {"no slashes", QStringLiteral("wrenmantle:pair?data=") + data, false},
        {"no query", QStringLiteral("wrenmantle://pair"), false},
        {"empty query", QStringLiteral("wrenmantle://pair?"), false},
        {"no data item", QStringLiteral("wrenmantle://pair?dat=") + data, false},
        {"data name in capitals", QStringLiteral("wrenmantle://pair?DATA=") + data, false},
        {"data without a value", QStringLiteral("wrenmantle://pair?data&x=") + data, false},
        {"remainder 1", QStringLiteral("wrenmantle://pair?data=") + remainderOne, false},
        {"remainder 1, one character", QStringLiteral("wrenmantle://pair?data=A"), false},
        {"outside the URL-safe alphabet", good.left(30) + u'*' + good.mid(31), false},
        {"white space inside", good.left(30) + u' ' + good.mid(30), false},
        {"empty", QString(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.accepted) {
            ASSERT_NO_THROW(
                expectSameFields(PairingConfiguration::fromPairingURL(c.link), samplePairing()));
        } else {
            expectInvalid([&] { PairingConfiguration::fromPairingURL(c.link); }, badLink);
        }
    }
}

TEST_F(PairingConfigurationTest, LinkDataLimitAndWhatComesAfterIt)
{
    EXPECT_NO_THROW(PairingConfiguration::fromPairingURL(linkFor(paddedJson(8191))));
    expectInvalid([] { PairingConfiguration::fromPairingURL(linkFor(paddedJson(8192))); }, badLink);
    // Data that is a link but not a configuration: the decoder's and the validation's errors.
    EXPECT_THROW(PairingConfiguration::fromPairingURL(linkFor("not json")), json::DecodingError);
    EXPECT_THROW(PairingConfiguration::fromPairingURL(QStringLiteral("wrenmantle://pair?data=")),
                 json::DecodingError);
    PairingConfiguration unsafe = samplePairing();
    unsafe.relayURL = QUrl(QStringLiteral("http://relay.example.com"));
    expectInvalid([&] { PairingConfiguration::fromPairingURL(unsafe.pairingURL()); }, relayRoot);
    PairingConfiguration noName = samplePairing();
    noName.receiverName.clear();
    expectInvalid([&] { PairingConfiguration::fromPairingURL(noName.pairingURL()); },
                  invalidPairing);
}

} // namespace
