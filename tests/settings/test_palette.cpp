/*
 * Checks the brand palette's colours. An explicit theme gives fixed background, surface and accent
 * colours in both schemes. Wash and tint are the accent at lower alpha. Ink and on-accent colours
 * depend only on the scheme. An automatic palette reads theme preferences from a temporary
 * settings file at each access. ThemeColors' accessors must agree with the palette for the stored
 * choice.
 */
#include "platform/preferences.h"
#include "settings/brandpalette.h"
#include "settings/brandthemepreferences.h"
#include "settings/themecolors.h"
#include "support/testhelpers.h"

#include <gtest/gtest.h>

namespace wm {
namespace {

struct Rgb {
    int r, g, b;
};

// The spec must be Rgb, so the integer channels are compared in that model. Opacity defaults to
// fully opaque.
void expectColor(const QColor &color, Rgb rgb, double opacity = 1.0)
{
    EXPECT_EQ(color.spec(), QColor::Rgb);
    EXPECT_EQ(color.red(), rgb.r);
    EXPECT_EQ(color.green(), rgb.g);
    EXPECT_EQ(color.blue(), rgb.b);
    EXPECT_NEAR(color.alphaF(), opacity, 1e-4);
}

// Theme preferences over a temporary settings file holding the given texts.
struct StoredChoice {
    // Stores only the values given, then wraps the store in theme preferences.
    explicit StoredChoice(std::optional<QString> theme, std::optional<QString> style = {})
    {
        auto store = std::make_shared<Preferences>(dir->filePath(QStringLiteral("prefs.ini")));
        if (theme)
            store->setString(AppVisualTheme::storageKey(), *theme);
        if (style)
            store->setString(AppLogoStyle::storageKey(), *style);
        prefs = std::make_unique<BrandThemePreferences>(store);
    }
    // Declared before prefs, so prefs, which holds the shared store, is destroyed before the
    // temporary directory is removed.
    std::unique_ptr<QTemporaryDir> dir = test::makeTempDir();
    std::unique_ptr<BrandThemePreferences> prefs;
};

TEST(BrandPalette, ExplicitThemesGiveTheirColoursInBothSchemes)
{
    struct Case {
        AppVisualTheme theme;
        ColorScheme scheme;
        Rgb background, surface, accent;
    };
    const Case cases[] = {
        {AppVisualTheme::crystal,
         ColorScheme::light,
         {252, 253, 255},
         {237, 244, 253},
         {38, 93, 200}},
        {AppVisualTheme::crystal, ColorScheme::dark, {8, 15, 27}, {20, 34, 53}, {168, 203, 255}},
        {AppVisualTheme::classic,
         ColorScheme::light,
         {255, 254, 252},
         {247, 243, 236},
         {139, 81, 38}},
        {AppVisualTheme::classic, ColorScheme::dark, {16, 15, 14}, {33, 30, 27}, {239, 196, 154}},
        {AppVisualTheme::aurora,
         ColorScheme::light,
         {253, 251, 255},
         {244, 239, 252},
         {115, 72, 198}},
        {AppVisualTheme::aurora, ColorScheme::dark, {12, 12, 25}, {26, 25, 48}, {195, 172, 255}},
    };
    // Preferences that would say "classic" if an explicit palette asked them.
    StoredChoice choice(QStringLiteral("classic"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.theme.rawValue().toStdString() +
                     (c.scheme == ColorScheme::dark ? " dark" : " light"));
        // The preferences say "classic", yet each explicit theme must still give its own colours.
        const BrandPalette palette(c.scheme, c.theme, choice.prefs.get());
        expectColor(palette.background(), c.background);
        expectColor(palette.surface(), c.surface);
        expectColor(palette.accent(), c.accent);
        const bool dark = c.scheme == ColorScheme::dark;
        // Wash and tint are the accent at alpha 0.09 and 0.14 in light, and 0.17 and 0.23 in dark.
        expectColor(palette.accentWash(), c.accent, dark ? 0.17 : 0.09);
        expectColor(palette.accentTint(), c.accent, dark ? 0.23 : 0.14);
        expectColor(palette.ink(), dark ? Rgb{245, 247, 252} : Rgb{20, 27, 42});
        expectColor(palette.onAccent(), dark ? Rgb{10, 18, 32} : Rgb{255, 255, 255});
    }
}

TEST(BrandPalette, AutomaticFollowsTheUsersChoiceAtEveryRead)
{
    struct Case {
        std::optional<QString> theme, style;
        ColorScheme scheme;
        Rgb background, accent;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, ColorScheme::light, {252, 253, 255}, {38, 93, 200}},
        {std::nullopt,
         QStringLiteral("classicDark"),
         ColorScheme::dark,
         {16, 15, 14},
         {239, 196, 154}},
        {QStringLiteral("aurora"),
         QStringLiteral("classic"),
         ColorScheme::light,
         {253, 251, 255},
         {115, 72, 198}},
        {QStringLiteral("Aurora"),
         QStringLiteral("classicLight"),
         ColorScheme::light,
         {255, 254, 252},
         {139, 81, 38}},
    };
    // A recognised theme string wins: "aurora" beats the classic logo style. "Aurora" is not
    // recognised, so the logo style decides (classicLight gives the classic colours). With neither
    // stored, the palette is crystal.
    for (const Case &c : cases) {
        StoredChoice choice(c.theme, c.style);
        const BrandPalette palette(c.scheme, AppVisualTheme::automatic, choice.prefs.get());
        expectColor(palette.background(), c.background);
        expectColor(palette.accent(), c.accent);
        expectColor(ThemeColors::background(c.scheme, choice.prefs.get()), c.background);
        expectColor(ThemeColors::accent(c.scheme, choice.prefs.get()), c.accent);
    }

    // The palette keeps no cache: a later choice changes the next read.
    StoredChoice choice(std::nullopt, QStringLiteral("crystal"));
    // The palette reads the preferences on each access. Changing the logo style changes the next
    // accent, and setTheme to an explicit theme overrides the preferences.
    BrandPalette palette(ColorScheme::dark, AppVisualTheme::automatic, choice.prefs.get());
    expectColor(palette.accent(), {168, 203, 255});
    choice.prefs->setLogoStyle(AppLogoStyle::classic);
    expectColor(palette.accent(), {239, 196, 154});
    palette.setTheme(AppVisualTheme::aurora);
    expectColor(palette.accent(), {195, 172, 255});
}

TEST(ThemeColors, AccessorsReadTheAutomaticPalette)
{
    // The stored choice is aurora, so the accessors must equal an explicit aurora palette built
    // without preferences.
    StoredChoice choice(QStringLiteral("aurora"));
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const BrandPalette palette(scheme, AppVisualTheme::aurora);
        const auto *p = choice.prefs.get();
        EXPECT_EQ(ThemeColors::background(scheme, p), palette.background());
        EXPECT_EQ(ThemeColors::surface(scheme, p), palette.surface());
        EXPECT_EQ(ThemeColors::ink(scheme, p), palette.ink());
        EXPECT_EQ(ThemeColors::accent(scheme, p), palette.accent());
        // Expected wash: the accent with only its alpha lowered, to 0.17 in dark and 0.09 in
        // light.
        QColor wash = palette.accent();
        wash.setAlphaF(scheme == ColorScheme::dark ? 0.17f : 0.09f);
        EXPECT_EQ(ThemeColors::accentWash(scheme, p), wash);
    }
}

} // namespace
} // namespace wm
