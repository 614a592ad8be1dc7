// The tray window's quick menu, the application commands and the main window's own rules.
#include "app/mainwindowpresenter.h"
#include "app/menubarextra.h"
#include "app/receivercommands.h"
#include "app/receivermenupresenter.h"
#include "core/localizedtext.h"
#include "settings/applogostyle.h"
#include "settings/brandimages.h"
#include "shellfixture.h"

#include <gtest/gtest.h>

namespace wm {
namespace {

using Entry = ReceiverMenuPresenter::Entry;
using Kind = ReceiverMenuPresenter::Entry::Kind;

// Turns a menu into one line per entry so a whole menu compares as one list. A separator becomes
// "---", and any other entry becomes its title, with " (off)" added when it is disabled.
QStringList describe(const QList<Entry> &entries)
{
    QStringList lines;
    for (const Entry &entry : entries) {
        if (entry.kind == Kind::separator)
            lines << QStringLiteral("---");
        else
            lines << entry.title + (entry.enabled ? QString() : QStringLiteral(" (off)"));
    }
    return lines;
}

// Gives each clip a fresh random id, so two clips with the same title still count as different
// clips. All other fields keep their defaults.
ReceivedClip clip(const QString &title)
{
    ReceivedClip c;
    c.id = QUuid::createUuid();
    c.title = title;
    return c;
}

// The receiver and desktop fakes are declared before the presenter, so they are built before it
// takes them. Each of the three window callbacks records its name in actions, which shows which
// one ran and in what order.
struct MenuHarness {
    test::FakeShellReceiver receiver;
    test::FakeDesktopTools desktop;
    QStringList actions;
    ReceiverMenuPresenter presenter{receiver,
                                    desktop,
                                    {[this] { actions << QStringLiteral("open"); },
                                     [this] { actions << QStringLiteral("dismiss"); },
                                     [this] { actions << QStringLiteral("quit"); }}};
};

// Pins the language to zh-CN so the Chinese titles below hold. TearDown clears the override so
// later tests do not inherit it.
class Presenters : public ::testing::Test {
protected:
    void SetUp() override
    {
        L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-CN")});
    }
    void TearDown() override { L10n::setPreferredLanguagesOverride(std::nullopt); }
};

TEST_F(Presenters, QuickMenuReadsAsTheReceiverStands)
{
    const QString tail[] = {QStringLiteral("打开 Wrenmantle"), QStringLiteral("发送当前剪贴板"),
                            QStringLiteral("查看设备发送任务")};
    // Only the title list and the icon symbol depend on the case. The icon is "pause.circle"
    // exactly when the receiver is paused.
    const struct {
        const char *name;
        bool paired, paused, recording;
        QList<ReceivedClip> clips;
        QStringList expected;
    } cases[] = {
        {"empty history",
         true,
         false,
         false,
         {},
         {QStringLiteral("等待新的分享"), QStringLiteral("准备发送到已配对设备"),
          QStringLiteral("---"), tail[0], tail[1], tail[2], QStringLiteral("暂停设备连接"),
          QStringLiteral("开启即时接力"), QStringLiteral("---"),
          QStringLiteral("退出 Wrenmantle")}},
        {"newest clip cut to one line, paused, recording",
         true,
         true,
         true,
         {clip(QStringLiteral("第一行\n第二行")), clip(QStringLiteral("older"))},
         {QStringLiteral("等待新的分享"), QStringLiteral("准备发送到已配对设备"),
          QStringLiteral("第一行"), QStringLiteral("再次复制最新内容"), QStringLiteral("---"),
          tail[0], tail[1], tail[2], QStringLiteral("继续设备连接"), QStringLiteral("暂停即时接力"),
          QStringLiteral("---"), QStringLiteral("退出 Wrenmantle")}},
        {"not paired: pause entry disabled, relay entry enabled",
         false,
         false,
         false,
         {},
         {QStringLiteral("等待新的分享"), QStringLiteral("准备发送到已配对设备"),
          QStringLiteral("---"), tail[0], tail[1], tail[2], QStringLiteral("暂停设备连接 (off)"),
          QStringLiteral("开启即时接力"), QStringLiteral("---"),
          QStringLiteral("退出 Wrenmantle")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each case keeps recorded calls and fake state from leaking between
        // cases.
        MenuHarness h;
        h.receiver.pairedValue = c.paired;
        h.receiver.isPausedValue = c.paused;
        h.receiver.recording = c.recording;
        h.receiver.clipList = c.clips;
        EXPECT_EQ(describe(h.presenter.entries()), c.expected);
        EXPECT_EQ(h.presenter.iconSymbol(),
                  c.paused ? QStringLiteral("pause.circle") : QStringLiteral("square.on.square"));
    }
}

// Every entry except quit is triggered. The receiver then sees the copy of the clip captured at
// build time, the send, the pause toggle, and recording switched on from its default of off. Three
// entries also ask for the window to open.
TEST_F(Presenters, QuickMenuActions)
{
    MenuHarness h;
    h.receiver.clipList = {clip(QStringLiteral("newest"))};
    const QList<Entry> entries = h.presenter.entries();
    // The copy entry keeps the clip that was newest when the menu was built.
    h.receiver.clipList.prepend(clip(QStringLiteral("arrived later")));
    // Quit is left out here so its "quit" record cannot land among the others. It is triggered on
    // its own below, as the last entry.
    for (const Entry &entry : entries)
        if (entry.command != ReceiverMenuPresenter::Command::quit)
            h.presenter.trigger(entry);
    EXPECT_EQ(h.receiver.calls,
              (QStringList{QStringLiteral("copy:newest"), QStringLiteral("send"),
                           QStringLiteral("togglePaused"), QStringLiteral("recording:1")}));
    EXPECT_EQ(h.actions, (QStringList{QStringLiteral("open"), QStringLiteral("open"),
                                      QStringLiteral("open")}));
    EXPECT_TRUE(h.receiver.showDeviceSend());
    h.presenter.trigger(entries.last());
    EXPECT_EQ(h.actions.last(), QStringLiteral("quit"));

    // A disabled entry does nothing.
    h.receiver.pairedValue = false;
    // Clearing the calls first means any call seen after this comes from the disabled pause entry
    // alone.
    h.receiver.calls.clear();
    // The entries are read again after pairedValue changed, so the pause entry in this list is the
    // disabled one.
    for (const Entry &entry : h.presenter.entries())
        if (entry.command == ReceiverMenuPresenter::Command::togglePaused)
            h.presenter.trigger(entry);
    EXPECT_TRUE(h.receiver.calls.isEmpty());
}

// Each window action dismisses the tray window before anything else happens. openApplication
// records dismiss and then open. The capture action reaches the desktop tools as a region capture.
TEST_F(Presenters, WindowActionsCloseTheWindowFirst)
{
    MenuHarness h;
    h.presenter.showHistory();
    h.presenter.floatShelf();
    DesktopToolsService::ShelfActions shelf = h.presenter.shelfActions();
    shelf.capture();
    shelf.openApplication();
    shelf.close();
    EXPECT_EQ(h.actions, (QStringList{QStringLiteral("dismiss"), QStringLiteral("dismiss"),
                                      QStringLiteral("dismiss"), QStringLiteral("dismiss"),
                                      QStringLiteral("open"), QStringLiteral("dismiss")}));
    EXPECT_EQ(h.desktop.calls,
              (QStringList{QStringLiteral("history"), QStringLiteral("shelf"),
                           QStringLiteral("perform:%1").arg(int(DesktopAction::regionCapture))}));
}

// The commands have fixed positions: open first, seven quick actions at 1 to 7, send at 8, pause
// at 9, settings at 10 and quit at 11. The tests below index into these positions.
TEST_F(Presenters, CommandsWithTheirPlacesShortcutsAndStates)
{
    test::FakeShellReceiver receiver;
    test::FakeDesktopTools desktop;
    int opened = 0;
    int quits = 0;
    ReceiverCommands commands(
        receiver, desktop, [&] { ++opened; }, [&] { ++quits; });
    receiver.pairedValue = false;
    QList<ReceiverCommands::Entry> entries = commands.entries();
    ASSERT_EQ(entries.size(), 12);
    EXPECT_EQ(entries[0].title, QStringLiteral("打开 Wrenmantle"));
    EXPECT_EQ(entries[0].shortcut, QKeySequence(QStringLiteral("Ctrl+0")));
    const QStringList quick{QStringLiteral("呼出 Wrenmantle"), QStringLiteral("呼出剪贴板历史"),
                            QStringLiteral("呼出暂存台"),      QStringLiteral("发送当前剪贴板"),
                            QStringLiteral("截取窗口"),        QStringLiteral("截取区域"),
                            QStringLiteral("截取全屏")};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(entries[1 + i].placement, ReceiverCommands::Placement::quickActions);
        EXPECT_EQ(entries[1 + i].title, quick[i]);
        EXPECT_TRUE(entries[1 + i].shortcut.isEmpty());
    }
    // Send stays enabled while the receiver is unpaired. Pause is disabled in the same state.
    EXPECT_EQ(entries[8].title, QStringLiteral("发送当前剪贴板到我的设备"));
    EXPECT_TRUE(entries[8].enabled);
    EXPECT_EQ(entries[9].title, QStringLiteral("暂停设备连接"));
    EXPECT_FALSE(entries[9].enabled);
    EXPECT_EQ(entries[10].title, QStringLiteral("设置…"));
    EXPECT_EQ(entries[10].shortcut, QKeySequence(QStringLiteral("Ctrl+,")));
    EXPECT_EQ(entries[11].shortcut, QKeySequence(QStringLiteral("Ctrl+Q")));

    receiver.sectionValue = QStringLiteral("收藏");
    // Settings switches the section from "收藏" to "设置" and opens the window. Send opens it too,
    // which makes opened reach 2.
    entries[10].action();
    EXPECT_EQ(receiver.sectionValue, QStringLiteral("设置"));
    entries[8].action();
    EXPECT_TRUE(receiver.showDeviceSend());
    EXPECT_EQ(opened, 2);
    // Entry 5 is the fifth quick action, "截取窗口", so it asks for a window capture.
    entries[5].action();
    EXPECT_EQ(desktop.calls.last(),
              QStringLiteral("perform:%1").arg(int(DesktopAction::windowCapture)));
    entries[11].action();
    EXPECT_EQ(quits, 1);

    receiver.pairedValue = true;
    receiver.isPausedValue = true;
    // The list is a copy of the titles and states at the time it was read, so it has to be fetched
    // again after the receiver changes.
    entries = commands.entries();
    EXPECT_EQ(entries[9].title, QStringLiteral("继续设备连接"));
    EXPECT_TRUE(entries[9].enabled);
}

TEST_F(Presenters, RestoredFrame)
{
    // With nothing usable saved, the default 1010×690 is centred in the 1600×1000 screen: x =
    // (1600−1010)/2 = 295 and y = (1000−690)/2 = 155. A frame that is too small keeps its position
    // but grows to 820×570. A frame at x 2400, beyond the screen's 1600 width, falls back to the
    // centred default.
    const QRect screen(0, 0, 1600, 1000);
    const struct {
        const char *name;
        std::optional<QRect> saved;
        QRect expected;
    } cases[] = {
        {"nothing saved: centred default", std::nullopt, QRect(295, 155, 1010, 690)},
        {"saved on screen", QRect(40, 50, 900, 600), QRect(40, 50, 900, 600)},
        {"saved below the minimum", QRect(40, 50, 300, 200), QRect(40, 50, 820, 570)},
        {"saved on a display that is gone", QRect(2400, 100, 900, 600), QRect(295, 155, 1010, 690)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MainWindowPresenter::restoredFrame(c.saved, screen), c.expected);
    }
}

TEST_F(Presenters, TrayWindowSitsBesideTheIconInsideTheScreen)
{
    // Top panel: x 1200 = 1600 − 400 puts the window's right edge on the screen's edge, and y 25
    // sits just below the 20-pixel icon. Bottom panel: x 609 = 809 − 200, where 809 is the integer
    // centre of pixels 800 to 819. Unknown icon: y 480 = 1000 − 520 keeps the window's bottom on
    // screen, and x is held at 0.
    const QRect screen(0, 0, 1600, 1000);
    const QSize window(400, 520);
    const struct {
        const char *name;
        QRect icon;
        QPoint pointer;
        QPoint expected;
    } cases[] = {
        {"top panel, right corner", QRect(1580, 0, 20, 20), {}, QPoint(1200, 25)},
        {"bottom panel, middle", QRect(800, 980, 20, 20), {}, QPoint(609, 454)},
        {"icon place unknown: at the pointer, kept inside", QRect(), QPoint(10, 990),
         QPoint(0, 480)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MenuBarExtra::windowPosition(c.icon, window, screen, c.pointer), c.expected);
    }
}

TEST_F(Presenters, AppIconFollowsStyleAppearanceAndSystem)
{
    test::ShellFixture f;
    MainWindowPresenter &presenter = f.delegate->mainWindowPresenter();
    int changes = 0;
    QObject::connect(&presenter, &MainWindowPresenter::appIconChanged, [&] { ++changes; });
    const auto dock = [](AppLogoStyle style, bool dark) {
        return BrandImages::path(style.appIconName(dark));
    };
    // Light crystal is the starting icon. It changes with the "appearance" setting and with the
    // desktop's dark preference once "system" is chosen and the appearance is refreshed. The
    // stored style picks the icon set, and the value "Crystal" yields the crystal icon as well.
    EXPECT_EQ(presenter.appIconPath(), dock(AppLogoStyle::crystal, false));
    f.preferences->setString(QStringLiteral("appearance"), QStringLiteral("dark"));
    EXPECT_EQ(presenter.appIconPath(), dock(AppLogoStyle::crystal, true));
    f.preferences->setString(QStringLiteral("appearance"), QStringLiteral("system"));
    f.desktop.setPreference(DesktopAppearance::Preference::preferDark);
    f.systemAppearance.refresh();
    EXPECT_EQ(presenter.appIconPath(), dock(AppLogoStyle::crystal, true));
    f.preferences->setString(AppLogoStyle::storageKey(), QStringLiteral("classicLight"));
    EXPECT_EQ(presenter.appIconPath(), dock(AppLogoStyle::classicLight, true));
    f.preferences->setString(AppLogoStyle::storageKey(), QStringLiteral("Crystal"));
    EXPECT_EQ(presenter.appIconPath(), dock(AppLogoStyle::crystal, true));
    // Five of the switches above change the icon, so at least five change signals are expected.
    EXPECT_GE(changes, 5);
    EXPECT_TRUE(QFile::exists(presenter.appIconPath()));
}

} // namespace
} // namespace wm
