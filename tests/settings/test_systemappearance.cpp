/*
 * Checks how SystemAppearance turns a stored preference text and the desktop's reported preference
 * into a color scheme, using a fake desktop whose preference each test sets. Only the exact
 * lowercase texts "light" and "dark" force a scheme. Any other text, such as "System", an empty
 * string, "Dark" or "dark " with a trailing space, follows the desktop. A desktop with no
 * preference counts as light, and colorSchemeChanged fires only when the resolved scheme really
 * changes.
 */
#include "settings/systemappearance.h"
#include "support/fakedesktopappearance.h"
#include "support/testhelpers.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace wm {
namespace {

using Pref = DesktopAppearance::Preference;

TEST(SystemAppearance, PreferenceTextResolvesAgainstTheDesktop)
{
    struct Case {
        const char *preference;
        Pref desktop;
        ColorScheme expected;
    };
    // Case and surrounding spaces are not normalised: "Dark" with a light desktop gives light, so
    // it falls through to the desktop.
    const Case cases[] = {
        {"light", Pref::preferDark, ColorScheme::light},
        {"dark", Pref::preferLight, ColorScheme::dark},
        {"system", Pref::preferDark, ColorScheme::dark},
        {"system", Pref::preferLight, ColorScheme::light},
        {"system", Pref::noPreference, ColorScheme::light},
        {"System", Pref::preferDark, ColorScheme::dark},
        {"", Pref::preferDark, ColorScheme::dark},
        {"Dark", Pref::preferLight, ColorScheme::light},
        {"dark ", Pref::preferLight, ColorScheme::light},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.preference);
        test::FakeDesktopAppearance desktop(c.desktop);
        SystemAppearance appearance(&desktop);
        EXPECT_EQ(appearance.colorScheme(QString::fromUtf8(c.preference)), c.expected);
    }
}

TEST(SystemAppearance, PublishesOncePerActualChange)
{
    test::FakeDesktopAppearance desktop(Pref::preferLight);
    SystemAppearance appearance(&desktop);
    QSignalSpy spy(&appearance, &SystemAppearance::colorSchemeChanged);

    desktop.setPreference(Pref::preferDark);
    // The change reaches the spy through the event loop, so the test spins until the first
    // emission arrives.
    ASSERT_TRUE(test::spinUntil([&] { return spy.count() == 1; }));
    EXPECT_EQ(appearance.colorScheme(), ColorScheme::dark);

    // The same value reported again, and a refresh on activation, publish nothing.
    desktop.setPreference(Pref::preferDark);
    appearance.refresh();
    // Spins with a condition that never holds, only to let any queued emission arrive before the
    // count is checked.
    test::spinUntil([] { return false; }, 50);
    EXPECT_EQ(spy.count(), 1);

    // "No preference" counts as light.
    desktop.setPreference(Pref::noPreference);
    // No preference resolves to light, which differs from the current dark, so this is a real
    // change and the second emission.
    ASSERT_TRUE(test::spinUntil([&] { return spy.count() == 2; }));
    EXPECT_EQ(appearance.colorScheme(), ColorScheme::light);
}

} // namespace
} // namespace wm
