// The floating panels' frame rules (y-up desktop coordinates) and the history search pull.
#include "desktop/historysearchpullgesture.h"
#include "desktop/shelfpanelgeometry.h"
#include "platform/preferences.h"
#include "support/testhelpers.h"

#include <gtest/gtest.h>
#include <limits>

namespace wm {
namespace {

namespace G = ShelfPanelGeometry;
const QRectF laptop(0, 0, 1440, 900);
const QString frameKey = QString::fromLatin1(G::frameKey);

struct Stored {
    Stored() : dir(test::makeTempDir()), preferences(dir->filePath(QStringLiteral("p.conf"))) {}
    std::unique_ptr<QTemporaryDir> dir;
    Preferences preferences;
};

TEST(ShelfPanelGeometryTest, DefaultAndStoredFrames)
{
    EXPECT_EQ(G::defaultFrame(laptop), QRectF(1022, 382, 400, 500));

    Stored s;
    EXPECT_EQ(G::restoredFrame(s.preferences, {laptop}, laptop), QRectF(1022, 382, 400, 500));
    s.preferences.setList(frameKey, {0, 0, 2000, 2000});
    EXPECT_EQ(G::restoredFrame(s.preferences, {laptop}, laptop), QRectF(12, 12, 820, 876));
    const QRectF large(0, 0, 2560, 1400);
    EXPECT_EQ(G::restoredFrame(s.preferences, {large}, large), QRectF(12, 12, 820, 1000));
}

TEST(ShelfPanelGeometryTest, UnusableStoredFramesGiveTheDefault)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QList<QVariantList> values = {
        {1, 2, 3},
        {1, 2, 3, 4, 5},
        {1, 2, QStringLiteral("3"), 4},
        {1, 2, true, 4},
        {1, 2, 0, 500},
        {1, 2, 400, -5},
        {nan, 2, 400, 500},
        {},
    };
    for (const QVariantList &value : values) {
        Stored s;
        s.preferences.setList(frameKey, value);
        EXPECT_EQ(G::restoredFrame(s.preferences, {laptop}, laptop), G::defaultFrame(laptop));
    }
    Stored text;
    text.preferences.setString(frameKey, QStringLiteral("[0, 0, 400, 500]"));
    EXPECT_EQ(G::restoredFrame(text.preferences, {laptop}, laptop), G::defaultFrame(laptop));
}

TEST(ShelfPanelGeometryTest, RestoresOnTheScreenItOverlapsMostElseOnTheFallback)
{
    const QRectF left(0, 0, 1440, 900), right(1440, 0, 1920, 1080);
    Stored s;
    s.preferences.setList(frameKey, {1300, 100, 400, 500}); // 140 on the left, 260 on the right
    EXPECT_EQ(G::restoredFrame(s.preferences, {left, right}, left), QRectF(1452, 100, 400, 500));
    // On a screen that is gone: pulled onto the fallback.
    s.preferences.setList(frameKey, {5000, 3000, 400, 500});
    EXPECT_EQ(G::restoredFrame(s.preferences, {left}, left), QRectF(1028, 388, 400, 500));
    // Saved and read back through the file.
    G::save(QRectF(100, 200, 420, 480), s.preferences);
    s.preferences.sync();
    Preferences again(s.dir->filePath(QStringLiteral("p.conf")));
    EXPECT_EQ(G::restoredFrame(again, {left}, left), QRectF(100, 200, 420, 480));
    // Nothing unusable is written.
    G::save(QRectF(1, 2, 0, 5), again);
    EXPECT_EQ(again.listValue(frameKey), (QVariantList{100.0, 200.0, 420.0, 480.0}));
}

TEST(ShelfPanelGeometryTest, ResizeKeepsTheTopEdgeWithinTheLimits)
{
    EXPECT_EQ(G::resizedFrame(G::defaultFrame(laptop), 100, 50, laptop),
              QRectF(928, 332, 500, 550));
    EXPECT_EQ(G::resizedFrame(QRectF(100, 300, 400, 500), -200, -300, laptop),
              QRectF(100, 460, 320, 340));
    // Never past the bottom margin.
    EXPECT_EQ(G::resizedFrame(QRectF(100, 300, 400, 500), 0, 5000, laptop),
              QRectF(100, 12, 400, 788));
    // A narrow screen: the minimum width is the maximum.
    EXPECT_EQ(G::sizeLimits(QRectF(0, 0, 300, 900)).minimum.width(), 276);
}

TEST(ShelfPanelGeometryTest, HistoryStripAndScreenCoordinates)
{
    EXPECT_EQ(G::historyStripFrame(laptop), QRectF(80, 20, 1280, 346));
    EXPECT_EQ(G::historyStripFrame(QRectF(0, 0, 600, 800)).width(), 620);
    EXPECT_EQ(G::historyStripFrame(QRectF(0, 0, 600, 800)).x(), -10);
    // y-up on a 900 high primary screen: the strip's top is 900 − 366 from the top.
    EXPECT_EQ(G::toScreen(QRectF(80, 20, 1280, 346), 900), QRect(80, 534, 1280, 346));
    EXPECT_EQ(G::fromScreen(QRect(80, 534, 1280, 346), 900), QRectF(80, 20, 1280, 346));
}

TEST(HistorySearchPullGestureTest, PullsAtTheTopReveal)
{
    struct Event {
        double delta;
        bool precise;
        double time;
        bool atTop;
        bool reveals;
    };
    const std::vector<std::vector<Event>> cases = {
        // three precise pulls within the pause: the third reveals
        {{6, true, 0, true, false}, {6, true, 0.1, true, false}, {6, true, 0.2, true, true}},
        // a pause of 0.5 s before the third starts over
        {{6, true, 0, true, false}, {6, true, 0.1, true, false}, {6, true, 0.6, true, false},
         {6, true, 0.7, true, false}, {6, true, 0.8, true, true}},
        // one wheel notch of 3 lines: 24 points at once
        {{3, false, 0, true, true}},
        // not at the top, away from the top, a time going back, not finite
        {{12, true, 0, false, false}, {12, true, 0.1, true, false}, {-3, true, 0.2, true, false},
         {12, true, 0.3, true, false}, {12, true, 0.1, true, false},
         {std::numeric_limits<double>::infinity(), true, 0.2, true, false}},
    };
    for (const auto &events : cases) {
        HistorySearchPullGesture pull;
        for (const Event &e : events)
            EXPECT_EQ(pull.update(e.delta, e.precise, e.time, e.atTop), e.reveals) << e.time;
    }
    // After a reveal the distance starts again, the time stays.
    HistorySearchPullGesture pull;
    EXPECT_TRUE(pull.update(20, true, 1.0, true));
    EXPECT_EQ(pull.distance, 0);
    EXPECT_EQ(pull.lastTimestamp, 1.0);
}

} // namespace
} // namespace wm
