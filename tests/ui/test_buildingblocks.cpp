/*
 * Checks the small settings widgets against the preferences and the appearance environment they
 * read. Each test gets a fresh preferences file in a temporary directory, plus a theme object over
 * it, so values written through the shared Preferences reach any widget built on it. Appearance
 * reaches a widget through ViewEnvironment settings on an ancestor, either set directly or applied
 * by ResolvedAppearance from a fake desktop. The tests then read back image paths, grabbed pixels,
 * accessibility interfaces or spied signals. Tests that switch the language override reset it at
 * their end.
 */
#include "core/localizedtext.h"
#include "platform/preferences.h"
#include "settings/brandimages.h"
#include "settings/brandpalette.h"
#include "settings/brandthemepreferences.h"
#include "settings/systemappearance.h"
#include "settings/themecolors.h"
#include "support/fakedesktopappearance.h"
#include "support/renderpng.h"
#include "support/testhelpers.h"
#include "ui/brandlogo.h"
#include "ui/glasstile.h"
#include "ui/neutralswitch.h"
#include "ui/resolvedappearance.h"
#include "ui/settingssheetheader.h"
#include "ui/viewenvironment.h"

#include <QAccessible>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace wm {
namespace {

// Members are built in declaration order, so the temporary directory exists before the preferences
// file path is taken from it, and the preferences exist before the theme object reads them.
class BuildingBlocksTest : public ::testing::Test {
protected:
    std::unique_ptr<QTemporaryDir> m_dir = test::makeTempDir();
    std::shared_ptr<Preferences> m_prefs =
        std::make_shared<Preferences>(m_dir->filePath(QStringLiteral("prefs.ini")));
    BrandThemePreferences m_theme{m_prefs};
};

TEST_F(BuildingBlocksTest, LogoImageFollowsStyleAndScheme)
{
    // A fixed style, when given, wins over the stored string. The table shows stored strings are
    // matched case-sensitively: "Classic" in light falls back to the default BrandMark image,
    // while "classic" in dark picks the classic dark image. Fixed styles carry their own scheme,
    // so classicLight stays light in dark surroundings.
    struct Case {
        std::optional<AppLogoStyle> fixed;
        std::optional<QString> stored;
        ColorScheme surroundings;
        const char *image;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, ColorScheme::light, ":/images/BrandMark.svg"},
        {std::nullopt, std::nullopt, ColorScheme::dark, ":/images/BrandMark-dark.svg"},
        {std::nullopt, QStringLiteral("Classic"), ColorScheme::light, ":/images/BrandMark.svg"},
        {std::nullopt, QStringLiteral("classic"), ColorScheme::dark,
         ":/images/BrandClassic-dark.svg"},
        {std::nullopt, QStringLiteral("crystalDark"), ColorScheme::light,
         ":/images/BrandCrystalDark.svg"},
        {AppLogoStyle::classicLight, QStringLiteral("crystal"), ColorScheme::dark,
         ":/images/BrandClassic.svg"},
        {AppLogoStyle::classicDark, std::nullopt, ColorScheme::light,
         ":/images/BrandClassic-dark.svg"},
        {AppLogoStyle::crystalLight, QStringLiteral("classicDark"), ColorScheme::dark,
         ":/images/BrandCrystalLight.svg"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.image);
        // Removing the key each round keeps one case's stored string from leaking into the next
        // case that stores nothing.
        m_prefs->remove(AppLogoStyle::storageKey());
        if (c.stored)
            m_prefs->setString(AppLogoStyle::storageKey(), *c.stored);
        QWidget root;
        ViewEnvironment::setColorScheme(&root, c.surroundings);
        // The logo is a child of root, so it inherits root's colour scheme and is destroyed with
        // root at the end of each round.
        auto *logo = c.fixed ? new BrandLogo(*c.fixed, &root) : new BrandLogo(m_prefs, &root);
        EXPECT_EQ(logo->imagePath(), QLatin1String(c.image));
        EXPECT_TRUE(QFile::exists(logo->imagePath()));
        // Building a logo never rewrites the stored value, not even an unrecognised one like
        // "Classic".
        EXPECT_EQ(m_prefs->stringValue(AppLogoStyle::storageKey()), c.stored);
    }
}

TEST_F(BuildingBlocksTest, EveryNamedImageExists)
{
    // Every style is paired with both schemes, so each logo asset and each app icon name must
    // resolve to an existing resource.
    for (AppLogoStyle style : AppLogoStyle::allCases()) {
        for (bool dark : {false, true}) {
            const ColorScheme scheme = dark ? ColorScheme::dark : ColorScheme::light;
            EXPECT_TRUE(QFile::exists(BrandImages::path(style.logoAssetName(), scheme)));
            EXPECT_TRUE(QFile::exists(BrandImages::path(style.appIconName(dark))));
        }
    }
    EXPECT_TRUE(QFile::exists(BrandImages::applicationIconPath()));
}

TEST_F(BuildingBlocksTest, FollowingLogoRedrawsWhenTheStoredStyleChanges)
{
    BrandLogo logo(m_prefs);
    logo.resize(64, 64);
    logo.show();
    // Grabbing before the window is exposed would not compare real rendered pixels.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&logo, 60'000));
    EXPECT_EQ(logo.style(), AppLogoStyle::crystal);
    const QImage before = logo.grab().toImage();
    // Nothing but the stored string changes, so the logo must be watching the preferences in order
    // to restyle and repaint itself.
    m_prefs->setString(AppLogoStyle::storageKey(), QStringLiteral("classicDark"));
    EXPECT_EQ(logo.style(), AppLogoStyle::classicDark);
    EXPECT_NE(logo.grab().toImage(), before);
}

// The tile's colour just inside its top edge, below the border.
QColor tileFill(GlassTile &tile)
{
    // For a tile 92 pixels tall this samples row 6, in the middle column.
    const QImage image = tile.grab().toImage();
    return image.pixelColor(image.width() / 2, 3 * image.height() / 46);
}

TEST_F(BuildingBlocksTest, GlassTileBorderAndMaterialLayer)
{
    // The aurora theme is stored before the local theme object is built, so that object reads it.
    m_prefs->setString(AppVisualTheme::storageKey(), QStringLiteral("aurora"));
    BrandThemePreferences theme(m_prefs);
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        QWidget root;
        ViewEnvironment::setColorScheme(&root, scheme);
        GlassTile tile(QStringLiteral("icloud"), &root, &theme);
        const QColor border = tile.borderColor();
        EXPECT_EQ(border.rgb(), QColor(Qt::white).rgb());
        EXPECT_NEAR(border.alphaF(), scheme == ColorScheme::dark ? 0.16 : 0.8, 1e-3);

        const QColor surface = BrandPalette(scheme, AppVisualTheme::aurora).surface();
        EXPECT_TRUE(tile.drawsMaterial());
        // While material is drawn, the sampled pixel differs from the plain palette surface. Once
        // reduce transparency is set on the root, it equals the surface exactly, and the border is
        // unchanged.
        EXPECT_NE(tileFill(tile).rgb(), surface.rgb());
        ViewEnvironment::setReduceTransparency(&root, true);
        EXPECT_FALSE(tile.drawsMaterial());
        EXPECT_EQ(tileFill(tile).rgb(), surface.rgb());
        EXPECT_EQ(tile.borderColor(), border);
    }
}

// The header and the field are owned by the dialog through its layout. Focus goes to the field so
// that Escape starts there rather than on the header.
struct SheetFixture {
    explicit SheetFixture(bool canDismiss)
    {
        auto *layout = new QVBoxLayout(&dialog);
        header = new SettingsSheetHeader(QStringLiteral("Sheet {{0}}"), canDismiss);
        field = new QLineEdit;
        layout->addWidget(header);
        layout->addWidget(field);
        dialog.show();
        field->setFocus();
    }
    QDialog dialog;
    SettingsSheetHeader *header;
    QLineEdit *field;
};

TEST_F(BuildingBlocksTest, SheetHeaderClosesOnlyWhenAllowed)
{
    {
        SheetFixture sheet(false);
        // The title keeps its "{{0}}" placeholder as given; the header does not format it.
        EXPECT_EQ(sheet.header->title(), QStringLiteral("Sheet {{0}}"));
        // When dismissal is not allowed, neither the click nor Escape hides the dialog, and the
        // button stays visible but disabled.
        QTest::mouseClick(sheet.header->closeButton(), Qt::LeftButton);
        QTest::keyClick(sheet.field, Qt::Key_Escape);
        EXPECT_TRUE(sheet.dialog.isVisible());
        EXPECT_FALSE(sheet.header->closeButton()->isEnabled());
        EXPECT_TRUE(sheet.header->closeButton()->isVisible());
    }
    {
        SheetFixture sheet(true);
        // Escape goes through the dialog's reject path, so exactly one rejected signal fires.
        QSignalSpy rejected(&sheet.dialog, &QDialog::rejected);
        QTest::keyClick(sheet.field, Qt::Key_Escape);
        EXPECT_FALSE(sheet.dialog.isVisible());
        EXPECT_EQ(rejected.count(), 1);
    }
    {
        SheetFixture sheet(true);
        QTest::mouseClick(sheet.header->closeButton(), Qt::LeftButton);
        EXPECT_FALSE(sheet.dialog.isVisible());
    }
}

// The close button's cross reads at 3:1 against its circle, light and dark.
TEST_F(BuildingBlocksTest, SheetHeaderCrossReadsAgainstItsCircle)
{
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SheetFixture sheet(true);
        sheet.dialog.setPalette(ViewEnvironment::widgetPalette(scheme));
        ViewEnvironment::setColorScheme(&sheet.dialog, scheme);
        QAbstractButton *close = sheet.header->closeButton();
        // Only the close button's rectangle is grabbed, mapped into dialog coordinates, so the
        // contrast is measured between the cross and its circle alone.
        const QImage image =
            sheet.dialog.grab(QRect(close->mapTo(&sheet.dialog, QPoint()), close->size()))
                .toImage();
        EXPECT_GE(test::readableContrast(image), 3.0)
            << (scheme == ColorScheme::dark ? "dark" : "light");
    }
}

// Text in the secondary label colour reads at 4.5:1 on the page background and the surface of
// every theme, and so does text in the warning orange, also on a wash of itself (the error
// banner); the warning stays an orange, in dark the platform's own.
TEST_F(BuildingBlocksTest, SecondaryAndWarningTextReadOnEveryTheme)
{
    // Composites a translucent colour onto an opaque one channel by channel. For example, red 1.0
    // at alpha 0.6 over red 0.0 gives red 0.6.
    const auto over = [](const QColor &top, const QColor &under) {
        const qreal a = top.alphaF();
        return QColor::fromRgbF(top.redF() * a + under.redF() * (1 - a),
                                top.greenF() * a + under.greenF() * (1 - a),
                                top.blueF() * a + under.blueF() * (1 - a));
    };
    for (AppVisualTheme theme :
         {AppVisualTheme::crystal, AppVisualTheme::classic, AppVisualTheme::aurora}) {
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            const BrandPalette palette(scheme, theme);
            const QColor warning = ViewEnvironment::warning(scheme);
            QColor wash = warning;
            wash.setAlphaF(0.06f);
            for (const QColor &ground : {palette.background(), palette.surface()}) {
                SCOPED_TRACE(ground.name().toStdString());
                EXPECT_GE(
                    test::contrast(over(ViewEnvironment::secondaryLabel(scheme), ground), ground),
                    4.5);
                EXPECT_GE(test::contrast(warning, ground), 4.5);
                // The warning must also read on its own 6% wash, not only on the bare ground.
                EXPECT_GE(test::contrast(warning, over(wash, ground)), 4.5);
            }
            // An achromatic colour reports hue -1, so a grey warning fails here.
            EXPECT_GE(warning.hslHue(), 20);
            EXPECT_LE(warning.hslHue(), 40);
        }
    }
    EXPECT_EQ(ViewEnvironment::warning(ColorScheme::dark), QColor(255, 149, 0));
}

TEST_F(BuildingBlocksTest, SwitchAsksForTheFlipAndShowsOnlyWhatIsSetBack)
{
    L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-Hans")});
    QWidget root;
    auto *layout = new QVBoxLayout(&root);
    auto *toggle = new NeutralSwitch(QStringLiteral("iCloud"));
    layout->addWidget(toggle);
    root.resize(400, 60);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root, 60'000));
    // The switch only emits a request carrying the wanted state; its owner decides by calling
    // setOn.
    QSignalSpy requests(toggle, &NeutralSwitch::toggleRequested);

    // The empty middle of the row and the label text both count.
    QTest::mouseClick(toggle, Qt::LeftButton, {},
                      QPoint(toggle->width() / 2, toggle->height() / 2));
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(8, toggle->height() / 2));
    ASSERT_EQ(requests.count(), 2);
    EXPECT_TRUE(requests.at(0).at(0).toBool());
    // The request went unanswered, so the state text and the knob stay at off.
    EXPECT_FALSE(toggle->isOn()); // refused: nothing moves
    EXPECT_EQ(toggle->stateText(), QStringLiteral("已关闭"));
    EXPECT_EQ(toggle->knobPosition(), 0.0);

    toggle->setOn(true);
    EXPECT_EQ(toggle->stateText(), QStringLiteral("已开启"));
    // setOn animates the knob, so right after the call it sits short of 1.0 and reaches it later.
    EXPECT_LT(toggle->knobPosition(), 1.0); // still sliding
    EXPECT_TRUE(test::spinUntil([&] { return toggle->knobPosition() == 1.0; }));

    ViewEnvironment::setReduceMotion(&root, true);
    toggle->setOn(false);
    // With reduce motion set, the knob jumps straight to its end.
    EXPECT_EQ(toggle->knobPosition(), 0.0);

    toggle->setEnabled(false);
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(toggle->width() / 2, 10));
    // A disabled switch emits no request, so the count stays at two.
    EXPECT_EQ(requests.count(), 2);
    EXPECT_EQ(toggle->stateText(), QStringLiteral("已关闭"));
    L10n::setPreferredLanguagesOverride(std::nullopt);
}

// A switch is read by its row's words, whatever the row label is made of; the state word is
// what changes, never the name.
TEST_F(BuildingBlocksTest, SwitchIsNamedByItsRowLabel)
{
    L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-Hans")});
    // Builds a composite label widget. The detail label is left out only when the string is null;
    // an empty but non-null string would still add one.
    const auto row = [](QWidget *symbol, const QString &title, const QString &detail) {
        auto *label = new QWidget;
        auto *layout = new QHBoxLayout(label);
        if (symbol)
            layout->addWidget(symbol);
        layout->addWidget(new QLabel(title));
        if (!detail.isNull())
            layout->addWidget(new QLabel(detail));
        return label;
    };
    struct Case {
        NeutralSwitch *toggle;
        QString name;
    };
    // The expected names show that a bare symbol widget adds nothing, and that a title and detail
    // are joined with one space.
    const Case cases[] = {
        {new NeutralSwitch(QStringLiteral("达到上限时自动清理")),
         QStringLiteral("达到上限时自动清理")},
        {new NeutralSwitch(new QLabel(QStringLiteral("即时接力"))), QStringLiteral("即时接力")},
        {new NeutralSwitch(row(new QWidget, QStringLiteral("已配对设备连接"), QString())),
         QStringLiteral("已配对设备连接")},
        {new NeutralSwitch(row(nullptr, QStringLiteral("开机时启动"), QStringLiteral("已批准"))),
         QStringLiteral("开机时启动 已批准")},
    };
    for (const Case &c : cases) {
        // The switches have no parent, so each one is owned here and deleted after its case.
        std::unique_ptr<NeutralSwitch> owned(c.toggle);
        // Both states are checked so that the on/off state never leaks into the name.
        for (bool on : {false, true}) {
            c.toggle->setOn(on);
            QAccessibleInterface *made = QAccessible::queryAccessibleInterface(c.toggle);
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(made->text(QAccessible::Name), c.name);
        }
    }
    L10n::setPreferredLanguagesOverride(std::nullopt);
}

// A switch on and a switch off read differently: a check box with its state (Qt announces each
// change of a checkable button); a screen reader's toggle asks the owner as a click does and
// moves nothing itself.
TEST_F(BuildingBlocksTest, SwitchIsACheckBoxWithTheOwnersState)
{
    NeutralSwitch toggle(QStringLiteral("即时接力"));
    QSignalSpy requests(&toggle, &NeutralSwitch::toggleRequested);
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(&toggle);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->role(), QAccessible::CheckBox);
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        toggle.setOn(on);
        EXPECT_TRUE(made->state().checkable);
        EXPECT_EQ(bool(made->state().checked), on);
        EXPECT_EQ(toggle.isChecked(), on);
    }

    QAccessibleActionInterface *action = made->actionInterface();
    ASSERT_NE(action, nullptr);
    ASSERT_FALSE(action->actionNames().isEmpty());
    // The accessibility action behaves like a click: it asks for on and changes nothing itself.
    action->doAction(action->actionNames().first());
    ASSERT_EQ(requests.count(), 1);
    EXPECT_TRUE(requests.at(0).at(0).toBool());
    EXPECT_FALSE(toggle.isOn()); // refused: the row and its state stay
    EXPECT_FALSE(made->state().checked);
    // A click while on asks for off, and the owner's answer is what is read.
    toggle.setOn(true);
    toggle.click();
    ASSERT_EQ(requests.count(), 2);
    EXPECT_FALSE(requests.at(1).at(0).toBool());
    // The click asks for off, but until the owner answers, checked still reports on.
    EXPECT_TRUE(made->state().checked);
}

TEST_F(BuildingBlocksTest, WindowRootTakesThePreferenceOrTheDesktop)
{
    test::FakeDesktopAppearance desktop(DesktopAppearance::Preference::preferLight);
    SystemAppearance system(&desktop);
    // The stored "dark" wins over the desktop's light preference.
    m_prefs->setString(SystemAppearance::preferenceKey(), QStringLiteral("dark"));
    QWidget root;
    auto *child = new QWidget(&root);
    // ResolvedAppearance also reaches a child created before it was attached to the root.
    ResolvedAppearance appearance(&root, m_prefs, &system, &m_theme);
    EXPECT_EQ(ViewEnvironment::colorScheme(child), ColorScheme::dark);
    EXPECT_EQ(child->palette().color(QPalette::Window),
              ThemeColors::background(ColorScheme::dark, &m_theme));

    m_prefs->setString(SystemAppearance::preferenceKey(), QStringLiteral("System"));
    EXPECT_EQ(ViewEnvironment::colorScheme(child), ColorScheme::light);
    desktop.setPreference(DesktopAppearance::Preference::preferDark);
    // The desktop change arrives asynchronously, so the test spins the event loop until it shows
    // up.
    ASSERT_TRUE(
        test::spinUntil([&] { return ViewEnvironment::colorScheme(child) == ColorScheme::dark; }));

    // A theme change repaints the root in the new brand colours.
    m_theme.setTheme(AppVisualTheme::aurora);
    EXPECT_EQ(child->palette().color(QPalette::Window), QColor(12, 12, 25));
}

TEST_F(BuildingBlocksTest, WindowRootTakesTheDesktopsWishesForOpaqueSurfacesAndLessMotion)
{
    test::FakeDesktopAppearance desktop(DesktopAppearance::Preference::preferLight);
    // As the checks below show, the first flag turns off the tile's material and the second turns
    // on reduced motion. They are set before ResolvedAppearance is built, so they are applied from
    // the start.
    desktop.setAccessibility(true, false); // already set when the window opens
    SystemAppearance system(&desktop);
    QWidget root;
    auto *layout = new QVBoxLayout(&root);
    auto *tile = new GlassTile(QStringLiteral("icloud"), &root, &m_theme);
    auto *toggle = new NeutralSwitch(QStringLiteral("iCloud"));
    layout->addWidget(tile);
    layout->addWidget(toggle);
    ResolvedAppearance appearance(&root, m_prefs, &system, &m_theme);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    EXPECT_FALSE(tile->drawsMaterial());
    EXPECT_FALSE(ViewEnvironment::reduceMotion(toggle));

    desktop.setAccessibility(false, true);
    ASSERT_TRUE(test::spinUntil([&] { return ViewEnvironment::reduceMotion(toggle); }));
    EXPECT_TRUE(tile->drawsMaterial());
    // No animation: the knob is at its end at once.
    toggle->setOn(true);
    EXPECT_EQ(toggle->knobPosition(), 1.0);

    desktop.setAccessibility(false, false);
    ASSERT_TRUE(test::spinUntil([&] { return !ViewEnvironment::reduceMotion(toggle); }));
    toggle->setOn(false);
    // Once the motion wish is cleared, setOn animates again, so the knob has not yet reached 0.
    EXPECT_GT(toggle->knobPosition(), 0.0); // sliding again
}

} // namespace
} // namespace wm
