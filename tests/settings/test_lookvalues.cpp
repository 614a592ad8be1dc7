/*
 * Checks two fixed lookups. Title translation changes only exact fixed titles. The neutral switch
 * style gives pure, opaque greys for track and knob in each scheme and state.
 */
#include "core/localizedtext.h"
#include "settings/localizedtitle.h"
#include "settings/neutralswitchstyle.h"

#include <gtest/gtest.h>

namespace wm {
namespace {

// Only exact fixed titles are translated. A partial title, one with padding, one already in
// English, or an empty string comes back unchanged.
TEST(LocalizedTitle, TranslatesOnlyTheFixedTitlesExactly)
{
    L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("en")});
    struct Case {
        const char *input, *expected;
    };
    const Case cases[] = {
        {"收件箱", "Inbox"},    {"剪贴板", "Clipboard"}, {"好友", "Friends"}, {"收件", "收件"},
        {" 收件箱", " 收件箱"}, {"Inbox", "Inbox"},      {"设置 ", "设置 "},  {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(LocalizedTitle::title(QString::fromUtf8(c.input)),
                  QString::fromUtf8(c.expected));
    }
    L10n::setPreferredLanguagesOverride(std::nullopt);
}

TEST(NeutralSwitchStyle, GreyLevelsBySchemeAndState)
{
    struct Case {
        ColorScheme scheme;
        bool on;
        double track, knob;
    };
    const Case cases[] = {
        {ColorScheme::light, true, 0.22, 0.98},
        {ColorScheme::light, false, 0.87, 0.43},
        {ColorScheme::dark, true, 0.80, 0.13},
        {ColorScheme::dark, false, 0.26, 0.72},
    };
    // Each colour must be grey, with all three channels at the listed level and full alpha.
    // Between light and dark the on and off levels run roughly inverted.
    for (const Case &c : cases) {
        const NeutralSwitchStyle style(c.scheme);
        for (auto [color, white] : {std::pair{style.trackColor(c.on), c.track},
                                    std::pair{style.knobColor(c.on), c.knob}}) {
            EXPECT_NEAR(color.redF(), white, 1e-4);
            EXPECT_NEAR(color.greenF(), white, 1e-4);
            EXPECT_NEAR(color.blueF(), white, 1e-4);
            EXPECT_EQ(color.alpha(), 255);
        }
    }
}

} // namespace
} // namespace wm
