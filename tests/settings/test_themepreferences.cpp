/*
 * Tests AppVisualTheme's cases, titles and raw values, and BrandThemePreferences, which loads a
 * theme and a logo style from a Preferences file and resolves the automatic theme through the logo
 * style. The fixture writes the given texts into a prefs.ini in a temporary directory before the
 * preferences object reads them. With the automatic theme, classic logo styles resolve to the
 * classic theme and all others resolve to crystal. An explicit theme resolves to itself. setTheme
 * writes even an unchanged value but signals only on a change, and the stored logo style keeps its
 * loaded text after setLogoStyle calls.
 */
#include "core/localizedtext.h"
#include "platform/preferences.h"
#include "settings/brandthemepreferences.h"
#include "support/testhelpers.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace wm {
namespace {

class ThemePreferencesTest : public ::testing::Test {
protected:
    // Writes only the values that are present, so nullopt leaves that key absent from the file.
    // The file lives in m_dir, which a test can replace to start from an empty file.
    std::shared_ptr<Preferences> store(std::optional<QString> theme, std::optional<QString> style)
    {
        auto prefs = std::make_shared<Preferences>(m_dir->filePath(QStringLiteral("prefs.ini")));
        if (theme)
            prefs->setString(AppVisualTheme::storageKey(), *theme);
        if (style)
            prefs->setString(AppLogoStyle::storageKey(), *style);
        return prefs;
    }

    // A fresh temporary directory per fixture. LoadingResolvesStoredTextsAndWritesNothing swaps it
    // for each case so no case reads another's file.
    std::unique_ptr<QTemporaryDir> m_dir = test::makeTempDir();
};

TEST(AppVisualTheme, CasesTitlesAndExactRawValues)
{
    // Titles and subtitles are compared in their Simplified Chinese form. The override is reset at
    // the end of the test.
    L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-Hans")});
    const struct {
        AppVisualTheme theme;
        const char *raw, *title, *subtitle;
    } rows[] = {
        {AppVisualTheme::automatic, "automatic", "随图标", "与所选图标相呼应"},
        {AppVisualTheme::crystal, "crystal", "澄澈水晶", "清透白与深海蓝"},
        {AppVisualTheme::classic, "classic", "暖光玻璃", "柔暖白与深墨色"},
        {AppVisualTheme::aurora, "aurora", "极光", "微光紫与午夜蓝"},
    };
    ASSERT_EQ(AppVisualTheme::allCases().size(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(rows[i].raw);
        // allCases() order is fixed: automatic, crystal, classic, aurora.
        EXPECT_EQ(AppVisualTheme::allCases()[i], rows[i].theme);
        EXPECT_EQ(rows[i].theme.rawValue(), QLatin1String(rows[i].raw));
        EXPECT_EQ(rows[i].theme.title(), QString::fromUtf8(rows[i].title));
        EXPECT_EQ(rows[i].theme.subtitle(), QString::fromUtf8(rows[i].subtitle));
        EXPECT_EQ(AppVisualTheme::fromRawValue(QLatin1String(rows[i].raw)), rows[i].theme);
    }
    // fromRawValue matches exactly. "Aurora" differs only in case and still yields nullopt, and a
    // scheme name such as "dark" is not a theme.
    EXPECT_EQ(AppVisualTheme::fromRawValue(QStringLiteral("Aurora")), std::nullopt);
    EXPECT_EQ(AppVisualTheme::fromRawValue(QStringLiteral("dark")), std::nullopt);
    L10n::setPreferredLanguagesOverride(std::nullopt);
}

TEST_F(ThemePreferencesTest, LoadingResolvesStoredTextsAndWritesNothing)
{
    struct Case {
        std::optional<QString> theme, style;
        AppVisualTheme expectedTheme;
        AppLogoStyle expectedStyle;
        AppVisualTheme resolved;
    };
    // Unreadable texts fall back to defaults. "Classic" and "dark" as a theme give automatic, and
    // "Classic" as a style gives crystal. Nothing stored gives automatic with crystal, which
    // resolves to crystal. An explicit crystal ignores a classicDark logo.
    const Case cases[] = {
        {std::nullopt, std::nullopt, AppVisualTheme::automatic, AppLogoStyle::crystal,
         AppVisualTheme::crystal},
        {QStringLiteral("aurora"), QStringLiteral("classic"), AppVisualTheme::aurora,
         AppLogoStyle::classic, AppVisualTheme::aurora},
        {QStringLiteral("automatic"), QStringLiteral("classicDark"), AppVisualTheme::automatic,
         AppLogoStyle::classicDark, AppVisualTheme::classic},
        {QStringLiteral("Classic"), QStringLiteral("classicLight"), AppVisualTheme::automatic,
         AppLogoStyle::classicLight, AppVisualTheme::classic},
        {QStringLiteral("dark"), QStringLiteral("Classic"), AppVisualTheme::automatic,
         AppLogoStyle::crystal, AppVisualTheme::crystal},
        {QStringLiteral("crystal"), QStringLiteral("classicDark"), AppVisualTheme::crystal,
         AppLogoStyle::classicDark, AppVisualTheme::crystal},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.theme.value_or(QStringLiteral("-")).toStdString() + " / " +
                     c.style.value_or(QStringLiteral("-")).toStdString());
        m_dir = test::makeTempDir();
        auto prefs = store(c.theme, c.style);
        BrandThemePreferences theme(prefs);
        EXPECT_EQ(theme.theme(), c.expectedTheme);
        EXPECT_EQ(theme.logoStyle(), c.expectedStyle);
        EXPECT_EQ(theme.resolvedTheme(), c.resolved);
        // Loading leaves the store exactly as it was written. A missing key stays missing and is
        // not filled with the default.
        EXPECT_EQ(prefs->stringValue(AppVisualTheme::storageKey()), c.theme);
        EXPECT_EQ(prefs->stringValue(AppLogoStyle::storageKey()), c.style);
    }
}

TEST_F(ThemePreferencesTest, AssigningTheSameThemeWritesAgainButNotifiesNobody)
{
    auto prefs = store(QStringLiteral("aurora"), std::nullopt);
    BrandThemePreferences theme(prefs);
    QSignalSpy themeSpy(&theme, &BrandThemePreferences::themeChanged);
    QSignalSpy resolvedSpy(&theme, &BrandThemePreferences::resolvedThemeChanged);

    // The key is removed first, so the check below proves that setTheme wrote even though aurora
    // was already the current theme.
    prefs->remove(AppVisualTheme::storageKey());
    theme.setTheme(AppVisualTheme::aurora);
    EXPECT_EQ(prefs->stringValue(AppVisualTheme::storageKey()), QStringLiteral("aurora"));
    EXPECT_EQ(themeSpy.count(), 0);
    EXPECT_EQ(resolvedSpy.count(), 0);

    // A real change, aurora to classic, emits one themeChanged and one resolvedThemeChanged.
    theme.setTheme(AppVisualTheme::classic);
    EXPECT_EQ(prefs->stringValue(AppVisualTheme::storageKey()), QStringLiteral("classic"));
    EXPECT_EQ(themeSpy.count(), 1);
    EXPECT_EQ(resolvedSpy.count(), 1);
}

TEST_F(ThemePreferencesTest, IconStyleRedrawsOnlyWhileTheThemeIsAutomaticAndIsNeverStored)
{
    auto prefs = store(std::nullopt, QStringLiteral("classicDark"));
    BrandThemePreferences theme(prefs);
    QSignalSpy resolvedSpy(&theme, &BrandThemePreferences::resolvedThemeChanged);
    QSignalSpy styleSpy(&theme, &BrandThemePreferences::logoStyleChanged);
    // A classicDark logo under the automatic theme starts out resolved to classic.
    ASSERT_EQ(theme.resolvedTheme(), AppVisualTheme::classic);

    // A crystal logo style flips the resolved theme from classic to crystal, which emits one
    // resolvedThemeChanged.
    theme.setLogoStyle(AppLogoStyle::crystalLight);
    EXPECT_EQ(theme.resolvedTheme(), AppVisualTheme::crystal);
    EXPECT_EQ(resolvedSpy.count(), 1);
    theme.setLogoStyle(AppLogoStyle::crystalLight); // equal: nothing happens
    EXPECT_EQ(styleSpy.count(), 1);

    theme.setTheme(AppVisualTheme::aurora);
    // The switch to aurora emits its own resolved change, so the spy is cleared to count only what
    // the logo change does under an explicit theme.
    resolvedSpy.clear();
    theme.setLogoStyle(AppLogoStyle::classic);
    EXPECT_EQ(styleSpy.count(), 2);
    EXPECT_EQ(resolvedSpy.count(), 0);
    EXPECT_EQ(theme.resolvedTheme(), AppVisualTheme::aurora);

    // The file still holds the loaded classicDark after two setLogoStyle calls.
    EXPECT_EQ(prefs->stringValue(AppLogoStyle::storageKey()), QStringLiteral("classicDark"));
}

TEST_F(ThemePreferencesTest, AutomaticNeverResolvesToAuroraOrAutomatic)
{
    BrandThemePreferences theme(store(std::nullopt, std::nullopt));
    // Walks every logo style under the automatic theme. None of them resolves to aurora or to
    // automatic itself.
    for (AppLogoStyle style : AppLogoStyle::allCases()) {
        theme.setLogoStyle(style);
        const AppVisualTheme resolved = theme.resolvedTheme();
        EXPECT_EQ(resolved, style.isClassic() ? AppVisualTheme::classic : AppVisualTheme::crystal)
            << style.rawValue().toStdString();
    }
}

} // namespace
} // namespace wm
