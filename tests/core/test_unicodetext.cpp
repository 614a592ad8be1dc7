#include "core/unicodetext.h"

#include <gtest/gtest.h>

using namespace wm;

TEST(UnicodeTextTest, GraphemeCountCountsUserPerceivedCharacters)
{
    const struct {
        const char *text;
        qsizetype expected;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"中文名", 3},
        {"e\xCC\x81", 1},                        // e + combining acute
        {"\xF0\x9F\x98\x80", 1},                 // one non-BMP emoji
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 1}, // thumbs up + skin tone
        {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",
         1},                                     // ZWJ family
        {"\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3", 1}, // flag
        {"\r\n", 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(unicode::graphemeCount(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(UnicodeTextTest, ControlTestCoversCcAndCfIncludingOutsideTheBmp)
{
    const struct {
        const char *text;
        bool expected;
    } cases[] = {
        {"plain name.txt", false},
        {"中文 😀", false},
        {"a\nb", true},
        {"a\tb", true},
        {"\x7F", true},     // DEL (Cc)
        {"\xC2\x85", true}, // NEXT LINE (Cc)
        {"a\xE2\x80\x8B"
         "b",
         true},                  // zero-width space (Cf)
        {"\xE2\x80\x8D", true},  // zero-width joiner (Cf)
        {"a\xEF\xBB\xBF", true}, // byte order mark (Cf)
        {"\xC2\xAD", true},      // soft hyphen (Cf)
        {"\xE2\x80\xAE"
         "fdp.exe",
         true},                     // right-to-left override (Cf)
        {"\xF3\xA0\x80\x81", true}, // U+E0001 language tag (Cf, non-BMP)
        {"\xF0\x9D\x85\xB3", true}, // U+1D173 musical begin beam (Cf, non-BMP)
        {"\xE2\x80\xA8", false},    // line separator is Zl, not Cc/Cf
    };
    for (const auto &c : cases) {
        EXPECT_EQ(unicode::containsControlCharacters(QString::fromUtf8(c.text)), c.expected)
            << c.text;
    }
}

TEST(UnicodeTextTest, Utf8ValidationIsStrict)
{
    const struct {
        QByteArray bytes;
        bool expected;
    } cases[] = {
        {QByteArray(), true},
        {QByteArray("hello"), true},
        {QByteArray("a\0b", 3), true},
        {QByteArray("\xE4\xB8\xAD"), true},     // 中
        {QByteArray("\xF0\x9F\x98\x80"), true}, // U+1F600
        {QByteArray("\xEF\xBB\xBF"
                    "x"),
         true},                                  // BOM
        {QByteArray("\xEF\xBF\xBF"), true},      // U+FFFF
        {QByteArray("\xF4\x8F\xBF\xBF"), true},  // U+10FFFF
        {QByteArray("\xC0\x80"), false},         // overlong NUL
        {QByteArray("\xC1\xBF"), false},         // overlong
        {QByteArray("\xE0\x80\xAF"), false},     // overlong "/"
        {QByteArray("\xF0\x8F\xBF\xBF"), false}, // overlong
        {QByteArray("\xED\xA0\x80"), false},     // surrogate U+D800
        {QByteArray("\xED\xBF\xBF"), false},     // surrogate U+DFFF
        {QByteArray("\xF4\x90\x80\x80"), false}, // U+110000
        {QByteArray("\xF5\x80\x80\x80"), false},
        {QByteArray("\xFF"), false},
        {QByteArray("\x80"), false},     // lone continuation
        {QByteArray("\xE4\xB8"), false}, // truncated at the end
        {QByteArray("\xE4\xB8"
                    "a"),
         false}, // truncated in the middle
        {QByteArray("ok\xC3"), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(unicode::isValidUtf8(c.bytes), c.expected) << c.bytes.toHex().toStdString();
}
