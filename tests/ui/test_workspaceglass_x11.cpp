// The floating workspaces' glass on a real X server (the test session's, which runs no
// compositing manager): opaque while nothing would show through it, the translucent material
// once a compositing manager owns its selection.
#include "support/testhelpers.h"
#include "ui/viewenvironment.h"
#include "ui/workspaceglass.h"

#include <QGuiApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace wm {
namespace {

// The opacity of the glass's middle, shown as a window of its own.
int middleOpacity(ColorScheme scheme)
{
    WorkspaceGlass glass(20);
    ViewEnvironment::setColorScheme(&glass, scheme);
    glass.resize(240, 120);
    glass.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&glass, 60'000));
    const QImage image = glass.grab().toImage();
    return qAlpha(image.pixel(image.width() / 2, image.height() / 2));
}

TEST(WorkspaceGlassOnX11, OpaqueUnlessACompositingManagerShowsWhatLiesBehind)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X11 test session";
    // A connection of the test's own, acting as the compositing manager.
    xcb_connection_t *manager = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(manager));
    const char name[] = "_NET_WM_CM_S0";
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        manager, xcb_intern_atom(manager, 0, quint16(std::strlen(name)), name), nullptr);
    ASSERT_NE(atom, nullptr);
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    const auto owner = [&] {
        xcb_get_selection_owner_reply_t *reply = xcb_get_selection_owner_reply(
            manager, xcb_get_selection_owner(manager, selection), nullptr);
        const xcb_window_t found = reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
        std::free(reply);
        return found;
    };
    if (owner() != XCB_WINDOW_NONE) {
        xcb_disconnect(manager);
        GTEST_SKIP() << "a compositing manager runs on this display";
    }

    EXPECT_EQ(middleOpacity(ColorScheme::light), 255);
    EXPECT_EQ(middleOpacity(ColorScheme::dark), 255);

    const xcb_window_t window = xcb_generate_id(manager);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(manager)).data;
    xcb_create_window(manager, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(manager, window, selection, XCB_CURRENT_TIME);
    xcb_flush(manager);
    ASSERT_EQ(owner(), window);
    EXPECT_LT(middleOpacity(ColorScheme::light), 255);
    EXPECT_LT(middleOpacity(ColorScheme::dark), 255);
    xcb_disconnect(manager);
}

} // namespace
} // namespace wm
