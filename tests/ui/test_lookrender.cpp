// Renders the shared building blocks offscreen, in light and dark, to PNG files under
// <build>/test-output/look/ so a reviewer can look at them.
#include "core/localizedtext.h"
#include "platform/preferences.h"
#include "settings/brandimages.h"
#include "settings/brandthemepreferences.h"
#include "settings/themecolors.h"
#include "support/renderpng.h"
#include "ui/brandlogo.h"
#include "ui/glasstile.h"
#include "ui/neutralswitch.h"
#include "ui/settingssheetheader.h"
#include "ui/viewenvironment.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace wm {
namespace {

using test::hasContent;

// Builds the file path under the "look" folder of the test output, so both tests below write their
// PNGs side by side in one place.
QString outputPath(const QString &name)
{
    return test::renderOutputPath(QStringLiteral("look"), name);
}

// Puts a bold title label above the content, with no outer margins. The box has no parent until
// the caller adds it to a layout, which then owns it.
QWidget *section(const QString &title, QWidget *content)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(title);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    layout->addWidget(label);
    layout->addWidget(content);
    return box;
}

// Each run takes one colour scheme and one visual theme; the instantiation below pairs them into
// six runs.
class LookRender : public ::testing::TestWithParam<std::tuple<ColorScheme, AppVisualTheme>> {};

TEST_P(LookRender, BuildingBlocksToPng)
{
    // Text resolves against Simplified Chinese for this test, so the header shows a translated
    // title; the override is cleared at the end so later tests see the default languages.
    L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-Hans")});
    const auto [scheme, chosen] = GetParam();
    auto dir = test::makeTempDir();
    // The theme choice lives in a preferences file inside the temporary directory, which goes away
    // with dir.
    auto prefs = std::make_shared<Preferences>(dir->filePath(QStringLiteral("prefs.ini")));
    BrandThemePreferences theme(prefs);
    theme.setTheme(chosen);

    QWidget root;
    root.setAutoFillBackground(true);
    // The root paints its own background from this palette (auto fill is on), and that background
    // is what the corner pixel is checked against below.
    root.setPalette(ViewEnvironment::widgetPalette(scheme, &theme));
    ViewEnvironment::setColorScheme(&root, scheme);
    auto *layout = new QVBoxLayout(&root);
    layout->setContentsMargins(24, 20, 24, 24);
    layout->setSpacing(18);

    auto *header = new SettingsSheetHeader(LocalizedText("设置").resolved(), true);
    layout->addWidget(header);

    auto *logos = new QWidget;
    auto *logoGrid = new QGridLayout(logos);
    // One grid column per logo style: the logo is in row 0 and its name is centred under it in row
    // 1.
    for (int i = 0; i < AppLogoStyle::allCases().size(); ++i) {
        const AppLogoStyle style = AppLogoStyle::allCases()[i];
        auto *logo = new BrandLogo(style);
        logo->setFixedSize(84, 84);
        auto *name = new QLabel(style.displayName());
        name->setAlignment(Qt::AlignCenter);
        logoGrid->addWidget(logo, 0, i, Qt::AlignCenter);
        logoGrid->addWidget(name, 1, i, Qt::AlignCenter);
    }
    layout->addWidget(section(QStringLiteral("BrandLogo"), logos));

    auto *tiles = new QWidget;
    auto *tileRow = new QHBoxLayout(tiles);
    tileRow->setContentsMargins(0, 0, 0, 0);
    for (const char *symbol :
         {"paintpalette", "icloud", "externaldrive", "questionmark.circle", "envelope", "heart"})
        tileRow->addWidget(new GlassTile(QString::fromLatin1(symbol), nullptr, &theme));
    // Only this tile gets reduced transparency, so its solid look sits next to the glass tiles in
    // the same row for comparison.
    auto *solid = new GlassTile(QStringLiteral("icloud"), nullptr, &theme);
    ViewEnvironment::setReduceTransparency(solid, true);
    tileRow->addSpacing(24);
    tileRow->addWidget(solid);
    tileRow->addWidget(new QLabel(QStringLiteral("reduce transparency")));
    tileRow->addStretch(1);
    layout->addWidget(section(QStringLiteral("GlassTile"), tiles));

    auto *switches = new QWidget;
    auto *switchColumn = new QVBoxLayout(switches);
    switchColumn->setContentsMargins(0, 0, 0, 0);
    auto *on = new NeutralSwitch(QStringLiteral("Launch at login"));
    auto *off = new NeutralSwitch(QStringLiteral("iCloud history"));
    auto *disabled = new NeutralSwitch(QStringLiteral("Disabled, on"));
    // Reduced motion is set before the switches are turned on, because the grab below follows at
    // once with no wait for animations.
    ViewEnvironment::setReduceMotion(&root, true);
    on->setOn(true);
    disabled->setOn(true);
    disabled->setEnabled(false);
    for (NeutralSwitch *s : {on, off, disabled})
        switchColumn->addWidget(s);
    layout->addWidget(section(QStringLiteral("NeutralSwitch"), switches));

    // A fixed size gives every scheme and theme a PNG of the same dimensions.
    root.resize(760, 520);
    root.show();
    const QImage image = root.grab().toImage();
    // The scheme, then the theme's raw value, for example look-dark-<raw value>.png, so the six
    // runs write six files.
    const QString name =
        QStringLiteral("look-%1-%2.png")
            .arg(scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light"),
                 chosen.rawValue());
    ASSERT_TRUE(image.save(outputPath(name)));
    // Pixel (2,2) lies inside the 24-wide left and 20-high top margins, where no child paints, so
    // only the root background can show there.
    EXPECT_EQ(image.pixelColor(2, 2), ThemeColors::background(scheme, &theme));
    // Guards against the switch that is on grabbing as a blank image.
    EXPECT_TRUE(hasContent(on->grab().toImage()));
    L10n::setPreferredLanguagesOverride(std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    SchemesAndThemes, LookRender,
    ::testing::Combine(::testing::Values(ColorScheme::light, ColorScheme::dark),
                       ::testing::Values(AppVisualTheme::automatic, AppVisualTheme::classic,
                                         AppVisualTheme::aurora)));

TEST(LookRenderImages, EveryBrandImageToPng)
{
    // The application icon, plus each style's logo asset and both of its app icons. Styles can
    // share assets, so duplicates are removed before rendering.
    QStringList names{QStringLiteral("wrenmantle")};
    for (AppLogoStyle style : AppLogoStyle::allCases()) {
        names << style.logoAssetName() << style.appIconName(false) << style.appIconName(true);
    }
    names.removeDuplicates();
    for (const QString &name : names) {
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            // The application icon has one path for both schemes, so it is rendered twice to the
            // same file. Every other name is looked up per scheme.
            const QString path = name == QLatin1String("wrenmantle")
                                     ? BrandImages::applicationIconPath()
                                     : BrandImages::path(name, scheme);
            QSvgRenderer renderer(path);
            ASSERT_TRUE(renderer.isValid()) << path.toStdString();
            // A transparent canvas, so hasContent can tell whether the renderer drew anything at
            // all.
            QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            renderer.render(&painter);
            // Painting ends before the image is inspected or saved.
            painter.end();
            EXPECT_TRUE(hasContent(image)) << path.toStdString();
            EXPECT_TRUE(
                image.save(outputPath(QFileInfo(path).baseName() + QStringLiteral(".png"))));
        }
    }
}

} // namespace
} // namespace wm
