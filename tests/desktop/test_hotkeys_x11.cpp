// The hot keys on a real X server: xdotool presses the combinations, another X client holds
// one. Runs in the X11 test session (scripts/with-test-session.sh) and skips outside it.
#include "desktop/globalshortcuts.h"
#include "platform/preferences.h"
#include "platform/x11hotkeybackend.h"
#include "support/testhelpers.h"

#include <QGuiApplication>
#include <QProcess>
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace wm {
namespace {

bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

class HotKeysOnX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the X11 test session (scripts/with-test-session.sh)";
        dir = test::makeTempDir();
        preferences = std::make_shared<Preferences>(dir->filePath(QStringLiteral("p.conf")));
    }

    std::unique_ptr<GlobalShortcuts> makeShortcuts()
    {
        auto shortcuts =
            std::make_unique<GlobalShortcuts>(preferences, std::make_unique<X11HotKeyBackend>());
        shortcuts->setInvoke([this](DesktopAction action) { invoked.append(action); });
        shortcuts->install();
        return shortcuts;
    }

    // Presses `combo` and waits until `count` actions ran.
    bool pressAndWait(const QString &combo, int count)
    {
        return xdotool({QStringLiteral("key"), combo}) &&
               test::spinUntil([&] { return invoked.size() >= count; });
    }

    std::unique_ptr<QTemporaryDir> dir;
    std::shared_ptr<Preferences> preferences;
    QList<DesktopAction> invoked;
};

TEST_F(HotKeysOnX11, PressRunsTheActionAlsoWithNumLockButNotWhileRecording)
{
    const auto shortcuts = makeShortcuts();
    ASSERT_TRUE(shortcuts->issues().isEmpty()) << shortcuts->issues().first().toStdString();

    ASSERT_TRUE(pressAndWait(QStringLiteral("ctrl+alt+space"), 1));
    EXPECT_EQ(invoked, QList<DesktopAction>{DesktopAction::app});

    // With NumLock on the press carries its modifier bit; the grab covers it.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")}));
    const bool numLockPress = pressAndWait(QStringLiteral("ctrl+alt+space"), 2);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")}));
    ASSERT_TRUE(numLockPress);
    EXPECT_EQ(invoked, (QList<DesktopAction>{DesktopAction::app, DesktopAction::app}));

    // While recording the press reaches nobody; the next press after it runs its own action
    // only (X delivers in order, so the first one would have arrived before it).
    shortcuts->setRecording(true);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+space")}));
    shortcuts->setRecording(false);
    ASSERT_TRUE(pressAndWait(QStringLiteral("ctrl+alt+s"), 3));
    QCoreApplication::processEvents();
    EXPECT_EQ(invoked, (QList<DesktopAction>{DesktopAction::app, DesktopAction::app,
                                             DesktopAction::shelf}));
}

TEST_F(HotKeysOnX11, CombinationHeldByAnotherClientIsRefused)
{
    // A small X client of its own grabs Ctrl+Alt+V first.
    xcb_connection_t *other = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(other);
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, XK_v);
    ASSERT_TRUE(codes && codes[0] != XCB_NO_SYMBOL);
    const xcb_keycode_t v = codes[0];
    free(codes);
    xcb_key_symbols_free(symbols);
    xcb_generic_error_t *error = xcb_request_check(
        other, xcb_grab_key_checked(other, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, v,
                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    ASSERT_EQ(error, nullptr);

    const auto shortcuts = makeShortcuts();
    EXPECT_EQ(shortcuts->issues(),
              (QMap<QString, QString>{{QStringLiteral("history"), GlobalShortcuts::refusedMessage()}}));
    // The others still work.
    EXPECT_TRUE(pressAndWait(QStringLiteral("ctrl+alt+3"), 1));
    EXPECT_EQ(invoked, QList<DesktopAction>{DesktopAction::screenCapture});

    xcb_disconnect(other);
    // Once the other client let go, the next registration takes it.
    ASSERT_TRUE(test::spinUntil([&] {
        shortcuts->registerAll();
        return shortcuts->issues().isEmpty();
    }));
    EXPECT_TRUE(pressAndWait(QStringLiteral("ctrl+alt+v"), 2));
    EXPECT_EQ(invoked.last(), DesktopAction::history);
}

} // namespace
} // namespace wm
