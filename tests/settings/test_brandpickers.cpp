// The icon and theme pickers: their rules over real preferences, and renders of both inside
// their sheet, light and dark, under <build>/test-output/pickers/.
#include "core/localizedtext.h"
#include "platform/preferences.h"
#include "settings/brandpalette.h"
#include "settings/brandthemepreferences.h"
#include "settings/pickers/brandappearancepresenter.h"
#include "settings/ui/brandpickerviews.h"
#include "support/renderpng.h"
#include "ui/viewenvironment.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace wm {
namespace {

// Members initialize top to bottom, each using the ones above. The icon presenter's callback
// appends every icon name it sets to icons.
struct Fixture {
    std::unique_ptr<QTemporaryDir> dir = test::makeTempDir();
    std::shared_ptr<Preferences> prefs =
        std::make_shared<Preferences>(dir->filePath(QStringLiteral("prefs.ini")));
    BrandThemePreferences theme{prefs};
    QStringList icons;
    BrandAppearancePresenter icon{prefs, theme, [this](const QString &name) { icons.append(name); }};
    BrandThemePresenter palette{theme};
};

TEST(BrandAppearancePresenterTest, ApplyStoresTheStyleSetsTheIconAndTellsTheTheme)
{
    Fixture f;
    QSignalSpy styleChanges(&f.theme, &BrandThemePreferences::logoStyleChanged);
    // With classic and a dark scheme the icon set is "DockClassicDark", so the scheme picks the
    // variant.
    f.icon.apply(AppLogoStyle::classic, ColorScheme::dark);
    EXPECT_EQ(f.prefs->stringValue(AppLogoStyle::storageKey()), QStringLiteral("classic"));
    EXPECT_EQ(f.icons, QStringList{QStringLiteral("DockClassicDark")});
    EXPECT_EQ(f.theme.logoStyle(), AppLogoStyle::classic);
    EXPECT_EQ(styleChanges.count(), 1);
    EXPECT_TRUE(f.icon.isSelected(AppLogoStyle::classic));

    // The selected card again: the key and the icon are written again, the theme is not told.
    f.prefs->setString(AppLogoStyle::storageKey(), QStringLiteral("something else"));
    f.icon.apply(AppLogoStyle::classic, ColorScheme::dark);
    EXPECT_EQ(f.prefs->stringValue(AppLogoStyle::storageKey()), QStringLiteral("classic"));
    EXPECT_EQ(f.icons.size(), 2);
    // The style did not change, so logoStyleChanged does not fire a second time.
    EXPECT_EQ(styleChanges.count(), 1);

    f.icon.apply(AppLogoStyle::crystalLight, ColorScheme::dark);
    // crystalLight names its own icon, "DockCrystalLight", even under a dark scheme.
    EXPECT_EQ(f.icons.last(), QStringLiteral("DockCrystalLight"));
}

TEST(BrandAppearancePresenterTest, UnknownStoredTextsReadAsCrystalAndStayUntilAChoice)
{
    // Texts that differ by case, by a trailing space, or name a theme rather than a style: each
    // reads as crystal and automatic, and the stored text is left as it was.
    for (const char *stored : {"Classic", "classic ", "Aurora"}) {
        SCOPED_TRACE(stored);
        Fixture f;
        f.prefs->setString(AppLogoStyle::storageKey(), QString::fromUtf8(stored));
        f.prefs->setString(AppVisualTheme::storageKey(), QString::fromUtf8(stored));
        // Built after the odd texts are stored, so it reads them from the start.
        BrandThemePreferences theme(f.prefs);
        BrandThemePresenter palette(theme);
        EXPECT_TRUE(f.icon.isSelected(AppLogoStyle::crystal));
        EXPECT_TRUE(palette.isSelected(AppVisualTheme::automatic));
        EXPECT_EQ(f.prefs->stringValue(AppLogoStyle::storageKey()), QString::fromUtf8(stored));
        EXPECT_EQ(f.prefs->stringValue(AppVisualTheme::storageKey()), QString::fromUtf8(stored));
    }
}

TEST(BrandAppearancePresenterTest, SectionsTitlesAndColumns)
{
    L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-Hans")});
    const auto sections = BrandAppearancePresenter::sections();
    ASSERT_EQ(sections.size(), 3);
    EXPECT_EQ(sections.at(0).title, QStringLiteral("随系统外观"));
    EXPECT_EQ(sections.at(0).styles, (QList<AppLogoStyle>{AppLogoStyle::crystal, AppLogoStyle::classic}));
    EXPECT_EQ(BrandAppearancePresenter::cardTitle(AppLogoStyle::crystal), QStringLiteral("水晶"));
    EXPECT_EQ(BrandAppearancePresenter::cardTitle(AppLogoStyle::classic), QStringLiteral("经典玻璃"));
    EXPECT_EQ(BrandAppearancePresenter::accessibleName(AppLogoStyle::crystal),
              QStringLiteral("水晶 · 随主题"));
    EXPECT_EQ(BrandAppearancePresenter::accessibleName(AppLogoStyle::classic),
              QStringLiteral("经典 · 随主题"));
    // Ratios below 1.5 give two columns, and 1.5 gives one.
    EXPECT_EQ(BrandAppearancePresenter::columns(1.0), 2);
    EXPECT_EQ(BrandAppearancePresenter::columns(1.49), 2);
    EXPECT_EQ(BrandAppearancePresenter::columns(1.5), 1);
    L10n::setPreferredLanguagesOverride(std::nullopt);
}

TEST(BrandThemePresenterTest, SelectionIsTheStoredChoiceAndAutomaticPreviewsTheIconFamily)
{
    Fixture f;
    EXPECT_TRUE(f.palette.isSelected(AppVisualTheme::automatic));
    // With nothing stored the automatic card previews crystal. After a classic icon is applied it
    // previews classic.
    EXPECT_EQ(f.palette.previewTheme(AppVisualTheme::automatic), AppVisualTheme::crystal);
    f.icon.apply(AppLogoStyle::classicDark, ColorScheme::light);
    EXPECT_EQ(f.palette.previewTheme(AppVisualTheme::automatic), AppVisualTheme::classic);

    // Aurora chosen: the automatic card still previews the icon family.
    f.palette.choose(AppVisualTheme::aurora);
    EXPECT_TRUE(f.palette.isSelected(AppVisualTheme::aurora));
    EXPECT_FALSE(f.palette.isSelected(AppVisualTheme::automatic));
    EXPECT_EQ(f.palette.previewTheme(AppVisualTheme::automatic), AppVisualTheme::classic);
    EXPECT_EQ(f.prefs->stringValue(AppVisualTheme::storageKey()), QStringLiteral("aurora"));

    // Choosing the selected card stores the key again.
    f.prefs->setString(AppVisualTheme::storageKey(), QStringLiteral("x"));
    f.palette.choose(AppVisualTheme::aurora);
    EXPECT_EQ(f.prefs->stringValue(AppVisualTheme::storageKey()), QStringLiteral("aurora"));
}

TEST(BrandThemeViewTest, AutomaticCardMiniaturesEqualTheClassicCardsWithAClassicStyle)
{
    Fixture f;
    f.icon.apply(AppLogoStyle::classicDark, ColorScheme::light);
    BrandThemeView view(f.palette);
    // Sized and shown so the grabs below capture laid-out widgets.
    view.resize(PickerSheet::paletteSize);
    view.show();
    // Grabs a card's light and dark miniatures, so whole cards can be compared pixel for pixel.
    const auto miniatures = [&](AppVisualTheme theme) {
        QWidget *card = view.card(theme);
        return std::make_pair(card->findChild<QWidget *>(QStringLiteral("lightPreview"))->grab().toImage(),
                              card->findChild<QWidget *>(QStringLiteral("darkPreview"))->grab().toImage());
    };
    EXPECT_EQ(miniatures(AppVisualTheme::automatic), miniatures(AppVisualTheme::classic));
    EXPECT_NE(miniatures(AppVisualTheme::automatic), miniatures(AppVisualTheme::crystal));
    // A click on a card chooses its theme.
    static_cast<QAbstractButton *>(view.card(AppVisualTheme::aurora))->click();
    EXPECT_EQ(f.theme.theme(), AppVisualTheme::aurora);
    // Choosing aurora does not change the icon family, so automatic still mirrors classic.
    EXPECT_EQ(miniatures(AppVisualTheme::automatic), miniatures(AppVisualTheme::classic));
}

// Runs once per color scheme, through the instantiation at the end of the file.
class PickerRender : public ::testing::TestWithParam<ColorScheme> {};

TEST_P(PickerRender, BothPickersInTheirSheetToPng)
{
    L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-Hans")});
    const ColorScheme scheme = GetParam();
    const QString suffix = scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
    Fixture f;
    // Stored before the next BrandThemePreferences is built, so that it starts from crystalDark.
    f.prefs->setString(AppLogoStyle::storageKey(), QStringLiteral("crystalDark"));
    BrandThemePreferences theme(f.prefs);

    PickerSheet icon("应用图标", new BrandAppearanceView(f.icon, f.prefs), PickerSheet::iconSize);
    ViewEnvironment::setColorScheme(&icon, scheme);
    icon.setPalette(ViewEnvironment::widgetPalette(scheme));
    icon.show();
    // Lets pending layout and style events run, so the grab shows the finished sheet.
    QCoreApplication::processEvents();
    QImage image = icon.grab().toImage();
    EXPECT_EQ(image.size(), PickerSheet::iconSize);
    // Saved under test-output/pickers with a light or dark suffix. The save must succeed, but the
    // picture is only checked for having content.
    ASSERT_TRUE(image.save(test::renderOutputPath(QStringLiteral("pickers"),
                                                  QStringLiteral("icon-picker-%1.png").arg(suffix))));
    EXPECT_TRUE(test::hasContent(image));
    auto *back = icon.findChild<QAbstractButton *>(QStringLiteral("backToSettings"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->text(), QStringLiteral("返回设置"));
    // The back button must hide the sheet.
    back->click();
    EXPECT_FALSE(icon.isVisible());

    PickerSheet palette("主题配色", new BrandThemeView(f.palette), PickerSheet::paletteSize);
    ViewEnvironment::setColorScheme(&palette, scheme);
    palette.setPalette(ViewEnvironment::widgetPalette(scheme));
    palette.show();
    QCoreApplication::processEvents();
    image = palette.grab().toImage();
    EXPECT_EQ(image.size(), PickerSheet::paletteSize);
    ASSERT_TRUE(image.save(test::renderOutputPath(
        QStringLiteral("pickers"), QStringLiteral("theme-picker-%1.png").arg(suffix))));
    L10n::setPreferredLanguagesOverride(std::nullopt);
}

// Renders both pickers once in light and once in dark.
INSTANTIATE_TEST_SUITE_P(Schemes, PickerRender,
                         ::testing::Values(ColorScheme::light, ColorScheme::dark));

} // namespace
} // namespace wm
