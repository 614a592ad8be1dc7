/*
 * Tests cover how L10n fills "{{n}}" placeholders, how LocalizedText picks a table by locale with
 * English and then the key itself as fallbacks, and how UI language identifiers map to the
 * supported codes. They also check the JSON tables under ":/l10n/" against one another: every
 * English key exists in Simplified Chinese, translations add no placeholders, and every key of
 * every table resolves in each language with none left unfilled. Tests that set the
 * preferred-language override use the fixture, whose TearDown clears it again.
 */
#include "core/localizedtext.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>

using namespace wm;

namespace {

class LocalizedTextTest : public ::testing::Test {
protected:
    // Resetting to nullopt after every fixture test stops one test's override from leaking into
    // the next. It runs even when an ASSERT ends the test early.
    void TearDown() override { L10n::setPreferredLanguagesOverride(std::nullopt); }
};

// Failures to open or parse are reported with the path but do not stop the test. A non-object
// document yields an empty QJsonObject.
QJsonObject readTable(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << path.toStdString();
    EXPECT_TRUE(document.isObject()) << path.toStdString();
    return document.object();
}

// Collects the exact "{{digits}}" texts. Being a set, repeats count once and order is ignored.
// Spaced or signed forms such as "{{ 0}}" are not collected.
QSet<QString> placeholdersIn(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("\\{\\{[0-9]+\\}\\}"));
    QSet<QString> found;
    auto it = pattern.globalMatch(text);
    while (it.hasNext())
        found.insert(it.next().captured(0));
    return found;
}

} // namespace

// Only "{{n}}" with ASCII decimal n below the argument count is replaced; everything else stays
// literal. "{{001}}" is index 1 and gives "B". The outer braces of "{{{0}}}" survive as "{A}".
// Inserted arguments are never scanned again and are taken literally, with no meaning for "$" or
// "\".
TEST(PlaceholderTest, FillsOnlyWellFormedInRangePlaceholders)
{
    const QStringList two{QStringLiteral("A"), QStringLiteral("B")};
    const struct {
        const char *text;
        QStringList arguments;
        const char *expected;
    } cases[] = {
        {"中{{0}}间{{1}}尾", two, "中A间B尾"},
        {"{{1}} before {{0}}", two, "B before A"}, // translation reorders
        {"{{0}}{{2}}{{1}}", two, "A{{2}}B"},       // out of range stays
        {"{{0}} and {{0}}", two, "A and A"},       // repeated
        {"{{ 0}} {0} { {0} } {{-0}} {{+1}} {{0 }}", two, "{{ 0}} {0} { {0} } {{-0}} {{+1}} {{0 }}"},
        {"{{99999999999999999999}} {{0}}", two, "{{99999999999999999999}} A"}, // > 64 bits
        {"{{9223372036854775808}}", two, "{{9223372036854775808}}"},
        {"{{9223372036854775807}}", two, "{{9223372036854775807}}"}, // fits, out of range
        {"{{001}}", two, "B"},                                       // decimal, leading zeros
        {"{{{0}}}", two, "{A}"},
        {"{{０}}", two, "{{０}}"}, // only ASCII digits
        {"{{0}}{{1}}", {QStringLiteral("{{1}}"), QStringLiteral("Z")}, "{{1}}Z"}, // no re-scan
        {"{{0}}", {QStringLiteral("$1 \\0")}, "$1 \\0"},
        {"没有占位符", two, "没有占位符"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(L10n::fillPlaceholders(QString::fromUtf8(c.text), c.arguments),
                  QString::fromUtf8(c.expected))
            << c.text;
    }
}

TEST_F(LocalizedTextTest, PlaceholdersAreLeftAloneWithoutArguments)
{
    // With no arguments, every index is out of range, so "{{0}}" stays as written.
    EXPECT_EQ(LocalizedText("{{0}} 已复制").resolved(), QStringLiteral("{{0}} 已复制"));
}

TEST_F(LocalizedTextTest, KeyWithoutTableEntryIsFilledInPlace)
{
    // This key has no table entry, so the key itself serves as the text, filled with the
    // arguments, whichever locale is asked for.
    const LocalizedText text(QStringLiteral("从 {{0}} 收到 {{1}} 项"),
                               {QStringLiteral("iPhone"), QStringLiteral("3")});
    for (const QLocale &locale :
         {QLocale(QStringLiteral("zh_CN")), QLocale(QStringLiteral("en_US"))})
        EXPECT_EQ(text.resolved(locale), QStringLiteral("从 iPhone 收到 3 项"));
}

// zh_CN and zh_SG read the key itself. English locales read the English table, and zh_TW and zh_HK
// read the Traditional one. An unsupported language falls back to English, and a sentence found in
// no table comes back unchanged.
TEST_F(LocalizedTextTest, LocaleChoosesTableWithEnglishThenKeyFallback)
{
    const struct {
        const char *locale;
        const char *key;
        const char *expected;
    } cases[] = {
        {"zh_CN", "今天", "今天"},
        {"zh_SG", "今天", "今天"},
        {"en_US", "今天", "Today"},
        {"en_GB", "昨天", "Yesterday"},
        {"zh_TW", "设置", "設定"},
        {"zh_HK", "设置", "設定"},
        {"fr_FR", "昨天", "Yesterday"}, // unsupported language: English
        {"zh_CN", "从未出现的句子。", "从未出现的句子。"},
        {"en_US", "从未出现的句子。", "从未出现的句子。"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(LocalizedText(c.key).resolved(QLocale(QString::fromLatin1(c.locale))),
                  QString::fromUtf8(c.expected))
            << c.locale << " " << c.key;
    }
}

// Both "-" and "_" separators, script subtags and bare language codes are mapped. An unsupported
// language or an empty identifier gives no value.
TEST(LanguageMatchTest, MapsUiLanguagesToSupportedCodes)
{
    const struct {
        const char *identifier;
        const char *expected; // nullptr: no match
    } cases[] = {
        {"zh-CN", "zh-Hans"}, {"zh-Hans-CN", "zh-Hans"},
        {"zh", "zh-Hans"},    {"zh-SG", "zh-Hans"},
        {"zh-TW", "zh-Hant"}, {"zh-HK", "zh-Hant"},
        {"zh-MO", "zh-Hant"}, {"zh-Hant", "zh-Hant"},
        {"zh_TW", "zh-Hant"}, {"ja-JP", "ja"},
        {"ja", "ja"},         {"en-US", "en"},
        {"en-GB", "en"},      {"fr-FR", nullptr},
        {"", nullptr},
    };
    for (const auto &c : cases) {
        const auto language = L10n::matchLanguage(QString::fromLatin1(c.identifier));
        if (c.expected)
            EXPECT_EQ(language, QString::fromLatin1(c.expected)) << c.identifier;
        else
            EXPECT_FALSE(language.has_value()) << c.identifier;
    }
}

// The override replaces the system's UI languages, and the first entry that matches wins. For
// example, "fr-FR" is skipped and "zh-CN" chosen. With no match or an empty list the language is
// "en". tr8 follows the chosen language.
TEST_F(LocalizedTextTest, PreferredLanguageIsFirstMatchingUiLanguage)
{
    const struct {
        QStringList uiLanguages;
        const char *language;
        const char *today;
    } cases[] = {
        {{"fr-FR", "zh-CN", "en-US"}, "zh-Hans", "今天"},
        {{"en-US", "zh-CN"}, "en", "Today"},
        {{"de-DE", "fr"}, "en", "Today"},
        {{}, "en", "Today"},
        {{"zh-HK"}, "zh-Hant", "今天"},
    };
    for (const auto &c : cases) {
        L10n::setPreferredLanguagesOverride(c.uiLanguages);
        EXPECT_EQ(L10n::preferredLanguage(), QString::fromLatin1(c.language));
        EXPECT_EQ(tr8("今天"), QString::fromUtf8(c.today));
    }
    // appLocale follows the override too: zh-TW gives the Traditional Han script and ja-JP gives
    // Japanese.
    L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-TW")});
    EXPECT_EQ(L10n::appLocale().script(), QLocale::TraditionalHanScript);
    L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("ja-JP")});
    EXPECT_EQ(L10n::appLocale().language(), QLocale::Japanese);
}

// Every English key, taken as its sentence when it has a context prefix, must be a key of some
// Simplified Chinese table. An English value may drop placeholders of its key but never add one.
// tableValue must return each file's own value.
TEST(LocalizedTablesTest, SimplifiedChineseHoldsEveryKeyAndTranslationsKeepPlaceholders)
{
    const QDir english(QStringLiteral(":/l10n/en"));
    const QDir chinese(QStringLiteral(":/l10n/zh-Hans"));
    ASSERT_TRUE(english.exists());
    ASSERT_TRUE(chinese.exists());
    QJsonObject chineseKeys;
    for (const QString &file : chinese.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        const QJsonObject table = readTable(chinese.filePath(file));
        // Which Simplified Chinese values may differ from their keys is the table check's rule
        // (tests/resources/check_l10n_tables.py); here the table only has to hold every key.
        for (auto it = table.begin(); it != table.end(); ++it)
            chineseKeys.insert(it.key(), it.value());
    }
    for (const QString &file : english.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        const QJsonObject table = readTable(english.filePath(file));
        for (auto it = table.begin(); it != table.end(); ++it) {
            // "<context>|<sentence>": Chinese reads the sentence itself.
            static const QRegularExpression contextual(QStringLiteral("^[a-z]+\\|(.+)$"),
                                                       QRegularExpression::DotMatchesEverythingOption);
            // A key such as "action|收藏" yields the sentence "收藏". A key without a lowercase ASCII
            // prefix and "|" is used whole.
            const QRegularExpressionMatch match = contextual.match(it.key());
            const QString sentence = match.hasMatch() ? match.captured(1) : it.key();
            EXPECT_TRUE(chineseKeys.contains(sentence))
                << file.toStdString() << ": " << it.key().toStdString();
            // subtract leaves the placeholders found in the value but not in the key, and that
            // remainder must be empty.
            EXPECT_TRUE(
                placeholdersIn(it.value().toString()).subtract(placeholdersIn(it.key())).isEmpty())
                << file.toStdString() << ": " << it.key().toStdString();
            EXPECT_EQ(L10n::tableValue(QStringLiteral("en"), it.key()), it.value().toString());
        }
    }
}

TEST_F(LocalizedTextTest, ASentenceReadInAContextKeepsItsPlainReadingElsewhere)
{
    // "收藏" is the section "Favourites" and, as an action, "Add to Favourites"; Chinese reads both
    // as the sentence itself, Japanese has a reading of its own for each.
    const std::optional<QString> japaneseSection = L10n::tableValue(QStringLiteral("ja"), QStringLiteral("收藏"));
    const std::optional<QString> japaneseAction =
        L10n::tableValue(QStringLiteral("ja"), QStringLiteral("action|收藏"));
    // Both Japanese entries must exist, or the cases below would compare against nothing.
    ASSERT_TRUE(japaneseSection && japaneseAction);
    const struct {
        const char *language;
        QString section;
        QString action;
    } cases[] = {
        {"en-US", QStringLiteral("Favourites"), QStringLiteral("Add to Favourites")},
        {"zh-CN", QStringLiteral("收藏"), QStringLiteral("收藏")},
        {"zh-TW", QStringLiteral("收藏"), QStringLiteral("收藏")},
        {"ja-JP", *japaneseSection, *japaneseAction},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        L10n::setPreferredLanguagesOverride(QStringList{QString::fromLatin1(c.language)});
        // tr8 reads the plain key and tr8In reads the key with the "action|" prefix. Chinese gets
        // the sentence either way.
        EXPECT_EQ(tr8("收藏"), c.section);
        EXPECT_EQ(tr8In("action", "收藏"), c.action);
    }
    // Without a reading in that context the plain text serves, then the key.
    L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("en")});
    // English has no "title|收藏" entry, so the plain entry "Favourites" serves. "没有这句" is found in
    // no form, so the sentence itself comes back.
    EXPECT_EQ(tr8In("title", "收藏"), QStringLiteral("Favourites"));
    EXPECT_EQ(tr8In("action", "没有这句"), QStringLiteral("没有这句"));
}

// Japanese and Traditional Chinese desktops get their own tables, not the English fallback.
TEST_F(LocalizedTextTest, JapaneseAndTraditionalChineseDesktopsReadTheirOwnTables)
{
    const struct {
        const char *uiLanguage;
        const char *language;
    } cases[] = {
        {"ja", "ja"},           {"ja-JP", "ja"},           {"zh_TW", "zh-Hant"},
        {"zh_HK", "zh-Hant"},   {"zh-Hant-TW", "zh-Hant"}, {"zh_CN", "zh-Hans"},
    };
    const QString key = QStringLiteral("设置");
    const std::optional<QString> english = L10n::tableValue(QStringLiteral("en"), key);
    ASSERT_TRUE(english.has_value());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.uiLanguage);
        L10n::setPreferredLanguagesOverride(QStringList{QString::fromLatin1(c.uiLanguage)});
        EXPECT_EQ(L10n::preferredLanguage(), QString::fromLatin1(c.language));
        const std::optional<QString> own = L10n::tableValue(QString::fromLatin1(c.language), key);
        ASSERT_TRUE(own.has_value());
        EXPECT_EQ(tr8("设置"), *own);
        // The language's own text must differ from English, which proves its table was read rather
        // than the English fallback.
        EXPECT_NE(*own, *english);
    }
}

// Every key of every table, resolved in each language with one sample argument per
// placeholder of the key, comes out of that language's own table with no placeholder left.
TEST_F(LocalizedTextTest, EveryKeyResolvesInEveryLanguageWithNoPlaceholderLeft)
{
    // contextual captures the context word and the sentence. placeholder matches "{{n}}" and also
    // "{{n|a|b}}", whose two parts contain no "|" or brace; group 1 is n.
    static const QRegularExpression contextual(QStringLiteral("^([a-z]+)\\|(.+)$"),
                                               QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression placeholder(
        QStringLiteral("\\{\\{([0-9]+)(?:\\|[^|{}]*\\|[^|{}]*)?\\}\\}"));
    QStringList keys;
    // Keys are gathered from every supported language's folder and made unique. Requiring more
    // than 1000 guards against the tables failing to load.
    for (const QString &language : L10n::supportedLanguages()) {
        const QDir folder(QStringLiteral(":/l10n/") + language);
        ASSERT_TRUE(folder.exists()) << language.toStdString();
        for (const QString &file : folder.entryList({QStringLiteral("*.json")}, QDir::Files))
            keys += readTable(folder.filePath(file)).keys();
    }
    keys.removeDuplicates();
    ASSERT_GT(keys.size(), 1000);

    const struct {
        const char *language;
        const char *locale;
    } languages[] = {{"en", "en_US"}, {"ja", "ja_JP"}, {"zh-Hans", "zh_CN"}, {"zh-Hant", "zh_TW"}};
    for (const QString &key : keys) {
        const QRegularExpressionMatch context = contextual.match(key);
        const QString sentence = context.hasMatch() ? context.captured(2) : key;
        // count is the highest placeholder index plus one, so "{{0}} {{2}}" gets three arguments
        // even though index 1 is unused.
        qsizetype count = 0;
        for (auto it = placeholder.globalMatch(sentence); it.hasNext();)
            count = std::max<qsizetype>(count, it.next().captured(1).toLongLong() + 1);
        QStringList arguments;
        // The sample arguments «0», «1», … hold no braces, so a filled text cannot form a new
        // placeholder.
        for (qsizetype i = 0; i < count; ++i)
            arguments << QStringLiteral("«%1»").arg(i);

        for (const auto &l : languages) {
            const QString language = QString::fromLatin1(l.language);
            const bool chinese = language.startsWith(QLatin1String("zh"));
            // Chinese reads a context key's sentence itself; the other languages hold the key.
            const QString entry = chinese ? sentence : key;
            EXPECT_TRUE(L10n::tableValue(language, entry).has_value())
                << language.toStdString() << ": " << key.toStdString();
            // Context keys are looked up in their context and then filled. Plain keys go through
            // LocalizedText with the language's locale.
            const QString text =
                context.hasMatch()
                    ? L10n::fillPlaceholders(
                          L10n::lookupInContext(language, context.captured(1), sentence), arguments)
                    : LocalizedText(key, arguments).resolved(QLocale(QString::fromLatin1(l.locale)));
            // A placeholder left in the text must have an index at or beyond count. Every index in
            // range must have been filled.
            for (auto it = placeholder.globalMatch(text); it.hasNext();) {
                const qlonglong index = it.next().captured(1).toLongLong();
                EXPECT_GE(index, count) << language.toStdString() << ": " << key.toStdString()
                                        << " → " << text.toStdString();
            }
            if (language == QLatin1String("zh-Hans")) {
                // Simplified Chinese reads the sentence's own entry in every context.
                EXPECT_EQ(text,
                          L10n::fillPlaceholders(
                              L10n::tableValue(language, sentence).value_or(QString()), arguments));
            }
        }
    }
}
