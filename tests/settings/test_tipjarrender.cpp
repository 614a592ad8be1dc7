// The tip jar sheet rendered offscreen, light and dark, to <build>/test-output/tipjar/.
#include "core/localizedtext.h"
#include "platform/preferences.h"
#include "settings/support/supportdeveloperpresenter.h"
#include "settings/support/tipstore.h"
#include "settings/themecolors.h"
#include "settings/ui/supportdeveloperview.h"
#include "support/faketipbackend.h"
#include "support/renderpng.h"
#include "ui/viewenvironment.h"

#include <QCoreApplication>
#include <QLabel>
#include <gtest/gtest.h>

namespace wm {
namespace {

// The four states each sheet is rendered in. Each is produced through the fake backend below.
enum class JarState { loading, failed, empty, buying };

// Gives the state's part of the PNG file name. The trailing empty return covers a value outside
// the four enumerators.
QString stateName(JarState state)
{
    switch (state) {
    case JarState::loading: return QStringLiteral("loading");
    case JarState::failed: return QStringLiteral("failed");
    case JarState::empty: return QStringLiteral("empty");
    case JarState::buying: return QStringLiteral("buying");
    }
    return {};
}

// True when some QLabel under root is visible relative to root and has exactly this text. Labels
// hidden inside a hidden parent do not count.
bool showsText(const QWidget &root, const QString &text)
{
    for (const QLabel *label : root.findChildren<QLabel *>())
        if (label->isVisibleTo(&root) && label->text() == text)
            return true;
    return false;
}

// Parameterised over scheme × state: 2 × 4 = 8 renders.
class TipJarRender : public ::testing::TestWithParam<std::tuple<ColorScheme, JarState>> {};

TEST_P(TipJarRender, SheetToPng)
{
    L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-Hans")});
    const auto [scheme, state] = GetParam();
    auto dir = test::makeTempDir();
    auto prefs = std::make_shared<Preferences>(dir->filePath(QStringLiteral("prefs.ini")));
    auto backend = std::make_shared<test::FakeTipBackend>();
    TipStore store(backend);
    const QString prefix = QStringLiteral("org.wrenmantle.Wrenmantle.tip.");
    // Three tip products, the middle one without a subtitle. Every state except failed and empty
    // keeps this list.
    backend->productsAnswer = QList<TipProduct>{
        {prefix + QStringLiteral("small"), TipProductType::consumable, QStringLiteral("一杯咖啡"),
         QStringLiteral("小小的心意"), QStringLiteral("¥6.00")},
        {prefix + QStringLiteral("medium"), TipProductType::consumable, QStringLiteral("一份早餐"),
         QString(), QStringLiteral("¥18.00")},
        {prefix + QStringLiteral("large"), TipProductType::consumable, QStringLiteral("一顿晚饭"),
         QStringLiteral("非常感谢"), QStringLiteral("¥45.00")}};
    // failed clears the answer so the load fails, and empty answers with no products. loading
    // holds the fake so the load is still pending when the sheet is grabbed.
    if (state == JarState::failed)
        backend->productsAnswer.reset();
    if (state == JarState::empty)
        backend->productsAnswer = QList<TipProduct>{};
    if (state == JarState::loading)
        backend->hold = true;

    SupportDeveloperView view(store, prefs);
    ViewEnvironment::setColorScheme(&view, scheme);
    view.setPalette(ViewEnvironment::widgetPalette(scheme));
    view.show();
    // Every state but loading waits for the load to finish. In the loading state the held fake
    // would make this wait never end.
    if (state != JarState::loading) {
        ASSERT_TRUE(test::spinUntil([&] { return store.hasLoaded(); }));
    }
    if (state == JarState::buying) {
        // Holds the fake again after loading, so the purchase of the second product, priced
        // ¥18.00, is still running when the sheet is grabbed.
        backend->hold = true;
        view.presenter().buy(store.products().at(1));
    }
    QCoreApplication::processEvents();

    const QImage image = view.grab().toImage();
    const QString name = QStringLiteral("tipjar-%1-%2.png")
                             .arg(stateName(state), scheme == ColorScheme::dark
                                                        ? QStringLiteral("dark")
                                                        : QStringLiteral("light"));
    ASSERT_TRUE(image.save(test::renderOutputPath(QStringLiteral("tipjar"), name)));
    EXPECT_EQ(image.size(), QSize(SupportDeveloperView::width, SupportDeveloperView::height));
    // The corner pixel at (2, 2) must be the theme's background colour for the scheme.
    EXPECT_EQ(image.pixelColor(2, 2), ThemeColors::background(scheme));
    switch (state) {
    case JarState::loading:
        EXPECT_TRUE(showsText(view, QStringLiteral("正在连接商店…")));
        break;
    case JarState::failed:
        EXPECT_TRUE(showsText(view, QStringLiteral("暂时无法加载打赏选项")));
        break;
    case JarState::empty:
        EXPECT_TRUE(showsText(view, QStringLiteral("打赏暂未开放")));
        EXPECT_FALSE(showsText(view, QStringLiteral("谢谢你的支持。")));
        break;
    case JarState::buying:
        EXPECT_TRUE(showsText(view, QStringLiteral("一杯咖啡")));
        // Only the purchased row's price gives way to the spinner. The third row keeps its ¥45.00.
        EXPECT_FALSE(showsText(view, QStringLiteral("¥18.00"))); // the spinner replaces it
        EXPECT_TRUE(showsText(view, QStringLiteral("¥45.00")));
        break;
    }
    // Closes the sheet, then lets the fake answer any request still held in the loading and buying
    // states.
    view.close();
    backend->release();
    L10n::setPreferredLanguagesOverride(std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(SchemesAndStates, TipJarRender,
                         ::testing::Combine(::testing::Values(ColorScheme::light,
                                                              ColorScheme::dark),
                                            ::testing::Values(JarState::loading,
                                                              JarState::failed, JarState::empty,
                                                              JarState::buying)));

} // namespace
} // namespace wm
