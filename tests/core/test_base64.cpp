#include "core/base64.h"

#include <gtest/gtest.h>

using namespace wm;

TEST(Base64, StandardRoundTripsRfc4648Vectors)
{
    const std::pair<const char *, const char *> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto &[plain, encoded] : vectors) {
        SCOPED_TRACE(encoded);
        EXPECT_EQ(base64::encode(plain), QString::fromLatin1(encoded));
        EXPECT_EQ(base64::decodeStrict(QString::fromLatin1(encoded)), QByteArray(plain));
    }
    const QByteArray allBytes = [] {
        QByteArray b;
        for (int i = 0; i < 256; ++i)
            b.append(char(i));
        return b;
    }();
    EXPECT_EQ(base64::decodeStrict(base64::encode(allBytes)), allBytes);
}

TEST(Base64, StrictDecodingRefusesSloppyText)
{
    const char *refused[] = {
        "Zg",       // padding missing
        "Zg=",      // padding short
        "Zg===",    // padding too long
        "Z===",     // three pad characters
        "====",     // only padding
        "Zm9v\n",   // line break
        " Zm9v",    // white space
        "Zm 9v",    // white space inside
        "Zg==Zg==", // padding in the middle
        "Zm9-",     // URL alphabet
        "Zm9_",     // URL alphabet
        "Zm9*",     // other character
    };
    for (const char *text : refused) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(base64::decodeStrict(QString::fromLatin1(text)));
    }
    EXPECT_FALSE(base64::decodeStrict(QStringLiteral("Zm9é")));
}

TEST(Base64, UrlAlphabetWithoutPadding)
{
    // 0xfb 0xff 0xbf gives "+/+/" in the standard alphabet.
    const QByteArray bytes = QByteArray::fromHex("fbffbffe");
    EXPECT_EQ(base64::encode(bytes), QStringLiteral("+/+//g=="));
    EXPECT_EQ(base64::encodeUrl(bytes), QStringLiteral("-_-__g"));
    EXPECT_EQ(base64::decodeUrl(QStringLiteral("-_-__g")), bytes);

    // 32 random-looking bytes always give 43 characters.
    EXPECT_EQ(base64::encodeUrl(QByteArray(32, '\xff')).size(), 43);

    struct Case {
        const char *text;
        std::optional<QByteArray> expected;
    };
    const Case cases[] = {
        {"", QByteArray()},          {"Zg", QByteArray("f")}, {"Zm8", QByteArray("fo")},
        {"Zm9v", QByteArray("foo")}, {"Z", std::nullopt}, // remainder 1
        {"Zm9vY", std::nullopt},                          // remainder 1
        {"Zg==", std::nullopt},                           // padding is not part of the URL form
        {"+/8", std::nullopt},                            // standard alphabet
        {"Zm9v.", std::nullopt},                          // other character
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(base64::decodeUrl(QString::fromLatin1(c.text)), c.expected);
    }
}

// The byte form works several characters at a time: every length and every position of a bad
// character must give what the simple definition gives.
TEST(Base64, ByteFormMatchesTheDefinitionAtEveryLengthAndPosition)
{
    QByteArray bytes;
    for (int length = 0; length < 80; ++length) {
        SCOPED_TRACE(length);
        const QByteArray text = base64::encodeBytes(bytes);
        ASSERT_EQ(text, bytes.toBase64());
        ASSERT_EQ(base64::decodeStrictBytes(text), bytes);
        for (qsizetype at = 0; at < text.size(); ++at) {
            for (const char bad : {'*', '=', '\n', '-', '\x80'}) {
                QByteArray broken = text;
                // "=" just before the padding makes other, valid padding.
                if (bad == '=' && text.sliced(at + 1).count('=') == text.size() - at - 1)
                    continue;
                broken[at] = bad;
                EXPECT_FALSE(base64::decodeStrictBytes(broken)) << at << " " << broken.data();
            }
        }
        bytes.append(char(length * 37 + 11));
    }
}

TEST(Base64, PiecesOfAnySizeEncodeAsTheWhole)
{
    QByteArray bytes;
    for (int i = 0; i < 200; ++i)
        bytes.append(char(i * 7 + 3));
    for (const qsizetype pieceSize : {1, 2, 3, 4, 5, 7, 48, 199, 200}) {
        SCOPED_TRACE(pieceSize);
        QByteArray text(base64::encodedSize(bytes.size()), Qt::Uninitialized);
        base64::PieceEncoder encoder(text.data());
        for (qsizetype at = 0; at < bytes.size(); at += pieceSize)
            encoder.add(QByteArrayView(bytes).sliced(at, std::min(pieceSize, bytes.size() - at)));
        EXPECT_EQ(encoder.finish(), text.data() + text.size());
        EXPECT_EQ(text, bytes.toBase64());
    }
}
