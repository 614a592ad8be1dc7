/*
 * Checks every logo style against a table of expected attributes, in the order of allCases. The
 * attributes are raw value and id, display name, logo asset, preferred colour scheme, classic
 * flag, and dock icon names for light and dark. One test confirms a display name is translated
 * under an English locale. Another reads stored values back through preferences in a temporary
 * file. Only an exact raw value selects its style. Anything else falls back to crystal, and the
 * stored text is left unchanged. The language override is set at the start of a test and cleared
 * at its end.
 */
#include "core/localizedtext.h"
#include "platform/preferences.h"
#include "settings/applogostyle.h"
#include "support/testhelpers.h"

#include <gtest/gtest.h>

namespace wm {
namespace {

using Scheme = std::optional<ColorScheme>;

// One expected row per style. appIconLight and appIconDark are the names for appIconName(false)
// and appIconName(true).
struct StyleCase {
    AppLogoStyle style;
    const char *raw;
    const char *displayName;
    const char *logo;
    Scheme scheme;
    bool classic;
    const char *appIconLight;
    const char *appIconDark;
};

// clang-format off
const StyleCase kStyles[] = {
    {AppLogoStyle::crystal,      "crystal",      "水晶 · 随主题", "BrandMark",         std::nullopt,       false, "DockCrystalLight", "DockCrystalDark"},
    {AppLogoStyle::crystalLight, "crystalLight", "透白水晶",      "BrandCrystalLight", ColorScheme::light, false, "DockCrystalLight", "DockCrystalLight"},
    {AppLogoStyle::crystalDark,  "crystalDark",  "曜黑水晶",      "BrandCrystalDark",  ColorScheme::dark,  false, "DockCrystalDark",  "DockCrystalDark"},
    {AppLogoStyle::classic,      "classic",      "经典 · 随主题", "BrandClassic",      std::nullopt,       true,  "DockClassicLight", "DockClassicDark"},
    {AppLogoStyle::classicLight, "classicLight", "月白玻璃",      "BrandClassic",      ColorScheme::light, true,  "DockClassicLight", "DockClassicLight"},
    {AppLogoStyle::classicDark,  "classicDark",  "墨黑玻璃",      "BrandClassic",      ColorScheme::dark,  true,  "DockClassicDark",  "DockClassicDark"},
};
// clang-format on

TEST(AppLogoStyle, EveryStyleHasItsAttributesInDeclarationOrder)
{
    L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-Hans")});
    ASSERT_EQ(AppLogoStyle::allCases().size(), std::size(kStyles));
    for (size_t i = 0; i < std::size(kStyles); ++i) {
        const StyleCase &c = kStyles[i];
        SCOPED_TRACE(c.raw);
        // Row i must be the i-th entry of allCases, so the table also fixes the declaration order.
        const AppLogoStyle style = AppLogoStyle::allCases()[int(i)];
        EXPECT_EQ(style, c.style);
        EXPECT_EQ(style.rawValue(), QLatin1String(c.raw));
        EXPECT_EQ(style.id(), style.rawValue());
        EXPECT_EQ(style.displayName(), QString::fromUtf8(c.displayName));
        EXPECT_EQ(style.logoAssetName(), QLatin1String(c.logo));
        EXPECT_EQ(style.preferredColorScheme(), c.scheme);
        EXPECT_EQ(style.isClassic(), c.classic);
        // Styles with a fixed scheme give the same icon whether dark is asked for or not. The
        // theme-following styles switch icons.
        EXPECT_EQ(style.appIconName(false), QLatin1String(c.appIconLight));
        EXPECT_EQ(style.appIconName(true), QLatin1String(c.appIconDark));
        // Parsing each raw value must give back its style.
        EXPECT_EQ(AppLogoStyle::fromRawValue(QLatin1String(c.raw)), c.style);
    }
    L10n::setPreferredLanguagesOverride(std::nullopt);
}

TEST(AppLogoStyle, DisplayNamesAreTranslatedInEnglish)
{
    L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("en-US")});
    EXPECT_EQ(AppLogoStyle(AppLogoStyle::classicDark).displayName(), QStringLiteral("Ink Glass"));
    L10n::setPreferredLanguagesOverride(std::nullopt);
}

// Only exact raw values are recognised. A different case, a trailing space, an empty string or an
// unknown word all fall back to crystal.
TEST(AppLogoStyle, StoredStyleFallsBackToCrystalAndIsNeverWrittenBack)
{
    struct Case {
        std::optional<QString> stored;
        AppLogoStyle expected;
    };
    const Case cases[] = {
        {std::nullopt, AppLogoStyle::crystal},
        {QStringLiteral("classicDark"), AppLogoStyle::classicDark},
        {QStringLiteral("Classic"), AppLogoStyle::crystal},
        {QStringLiteral("classic "), AppLogoStyle::crystal},
        {QString(), AppLogoStyle::crystal},
        {QStringLiteral("dark"), AppLogoStyle::crystal},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.value_or(QStringLiteral("<absent>")).toStdString());
        // A fresh temporary directory per case, so no stored value carries over.
        auto dir = test::makeTempDir();
        Preferences prefs(dir->filePath(QStringLiteral("prefs.ini")));
        if (c.stored)
            prefs.setString(AppLogoStyle::storageKey(), *c.stored);
        EXPECT_EQ(AppLogoStyle::stored(prefs), c.expected);
        // Reading never writes the fallback back. An absent value stays absent, and an unknown one
        // stays as stored.
        EXPECT_EQ(prefs.stringValue(AppLogoStyle::storageKey()), c.stored);
    }
}

} // namespace
} // namespace wm
