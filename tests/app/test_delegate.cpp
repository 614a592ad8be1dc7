// The delegate's launch, activation, reopen and termination steps, and the one main window.
#include "app/desktoptoolshub.h"
#include "app/mainwindowhost.h"
#include "app/mainwindowpresenter.h"
#include "app/unavailableneighbours.h"
#include "desktop/shelf/quickshelfmodel.h"
#include "desktop/shelf/quickshelfview.h"
#include "shellfixture.h"
#include "support/fakepasteboard.h"
#include "vault/vaultstore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QPointer>
#include <gtest/gtest.h>

namespace wm {
namespace {

TEST(AppDelegate, LaunchConfiguresNeighboursThenShowsTheWindowOnTheNextTurn)
{
    test::ShellFixture f;
    f.delegate->applicationDidFinishLaunching();
    EXPECT_EQ(f.tips.starts, 1);
    EXPECT_EQ(f.desktopTools.calls, QStringList{QStringLiteral("configure")});
    // Not yet: the window comes after the launch steps.
    EXPECT_EQ(f.delegate->mainWindow(), nullptr);
    ASSERT_TRUE(test::spinUntil([&] { return f.delegate->mainWindow() != nullptr; }));
    EXPECT_TRUE(f.delegate->mainWindow()->isVisible());

    // The desktop tools' "open the application" reaches the same window.
    MainWindowHost *window = f.delegate->mainWindow();
    window->hide();
    f.desktopTools.openMain();
    EXPECT_EQ(f.delegate->mainWindow(), window);
    EXPECT_TRUE(window->isVisible());
}

TEST(AppDelegate, ClosingTheLastWindowKeepsRunningAndReopenShowsTheSameWindow)
{
    test::ShellFixture f;
    QApplication::setQuitOnLastWindowClosed(
        f.delegate->applicationShouldTerminateAfterLastWindowClosed());
    bool quitAsked = false;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] { quitAsked = true; });

    f.delegate->showMainWindow();
    MainWindowHost *window = f.delegate->mainWindow();
    ASSERT_NE(window, nullptr);
    QWidget *centralBefore = window->centralWidget();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Wrenmantle"));

    EXPECT_TRUE(window->close());
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(quitAsked);
    EXPECT_FALSE(f.delegate->hasVisibleWindows());

    // Reopening with a visible window does nothing; with none it shows the same window.
    EXPECT_TRUE(f.delegate->applicationShouldHandleReopen(false));
    EXPECT_EQ(f.delegate->mainWindow(), window);
    EXPECT_EQ(window->centralWidget(), centralBefore);
    EXPECT_TRUE(window->isVisible());
    window->showMinimized();
    EXPECT_TRUE(f.delegate->applicationShouldHandleReopen(true));
    EXPECT_TRUE(window->isMinimized());

    // A second launch forwards "reopen": a minimized window comes back.
    f.delegate->showMainWindow();
    EXPECT_FALSE(window->isMinimized());
    window->close();
    f.delegate->handleForwardedArguments({QStringLiteral("reopen")});
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(f.delegate->mainWindow(), window);
}

TEST(AppDelegate, WindowHasItsSizeLimits)
{
    test::ShellFixture f;
    f.delegate->showMainWindow();
    MainWindowHost *window = f.delegate->mainWindow();
    EXPECT_EQ(window->minimumSize(), QSize(820, 570));
    EXPECT_EQ(window->size(), QSize(1010, 690));
    window->resize(400, 300);
    EXPECT_EQ(window->size(), QSize(820, 570));
}

TEST(AppDelegate, ActivationRefreshesAndAsksForMaintenanceAndSync)
{
    test::ShellFixture f;
    f.loginService->statusValue = AutostartService::enabled;
    f.delegate->applicationDidBecomeActive();
    EXPECT_TRUE(f.autostartController.isEnabled());
    EXPECT_FALSE(f.autostartController.shouldSuggest());
    EXPECT_EQ(f.capture.refreshes, 1);
    EXPECT_EQ(f.receiver.calls,
              (QStringList{QStringLiteral("maintenance"), QStringLiteral("cloudSync")}));
}

TEST(AppDelegate, TerminationFlushesTheScratchNote)
{
    test::ShellFixture f;
    f.delegate->applicationWillTerminate();
    EXPECT_EQ(f.desktopTools.calls, QStringList{QStringLiteral("flush")});
}

TEST(AppDelegate, FirstShowPresentsTheGuideUntilItWasSeen)
{
    test::ShellFixture f;
    f.delegate->showMainWindow();
    MainWindowHost *window = f.delegate->mainWindow();
    ASSERT_TRUE(test::spinUntil([&] { return window->setupGuideSheet() != nullptr; }));
    EXPECT_TRUE(f.receiver.calls.contains(QStringLiteral("cloudSync")));

    // Closing it by any means marks it seen and drops a held-back capture.
    f.capture.pending = DesktopAction::regionCapture;
    window->setupGuideSheet()->reject();
    ASSERT_TRUE(test::spinUntil([&] { return !f.capture.showGuide(); }));
    EXPECT_TRUE(f.delegate->mainWindowPresenter().setupSeen());
    EXPECT_FALSE(f.capture.pending.has_value());

    // Shown again: no guide now.
    window->hide();
    f.delegate->showMainWindow();
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.capture.showGuide());

    // A capture waiting for the permission brings it back.
    window->hide();
    f.capture.pending = DesktopAction::windowCapture;
    f.delegate->showMainWindow();
    EXPECT_TRUE(f.capture.showGuide());
}

TEST(AppDelegate, SheetsFollowTheirModels)
{
    test::ShellFixture f;
    f.preferences->setBool(QString::fromLatin1(MainWindowPresenter::setupSeenKey), true);
    f.delegate->showMainWindow();
    MainWindowHost *window = f.delegate->mainWindow();

    f.delegate->openURLs({QStringLiteral("wrenmantle://file/abc#v=1")});
    ASSERT_NE(window->publicLinkSheet(), nullptr);
    EXPECT_EQ(window->publicLinkSheet()->objectName(), QStringLiteral("link:abc"));
    // Another link replaces the sheet; the first one's closing clears nothing.
    const QPointer<QDialog> first = window->publicLinkSheet();
    f.delegate->openURLs({QStringLiteral("wrenmantle://file/def#v=1")});
    ASSERT_NE(window->publicLinkSheet(), nullptr);
    EXPECT_EQ(window->publicLinkSheet()->objectName(), QStringLiteral("link:def"));
    test::spinUntil([&] { return !first; }, 10000);
    EXPECT_FALSE(first);
    EXPECT_EQ(f.links.incoming, QStringLiteral("def"));
    window->publicLinkSheet()->reject();
    EXPECT_FALSE(f.links.incoming.has_value());

    // The sharing page's "链接分享": one sheet, raised again while it is open.
    window->showPublicLinks();
    window->showPublicLinks();
    EXPECT_EQ(f.links.linksSheets, 1);
    ASSERT_NE(window->publicLinksSheet(), nullptr);
    window->publicLinksSheet()->reject();

    // The device send sheet comes from its factory; closing it clears the model's flag, and
    // clearing the flag closes it. Raised again before the closed sheet is deleted, the flag
    // opens a fresh sheet.
    EXPECT_EQ(window->deviceSendSheet(), nullptr);
    int made = 0;
    window->setDeviceSendSheet([&made](QWidget *parent) {
        ++made;
        auto *sheet = new QDialog(parent);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        return sheet;
    });
    f.receiver.sendCurrentClipboard();
    ASSERT_NE(window->deviceSendSheet(), nullptr);
    EXPECT_EQ(window->deviceSendSheet()->parentWidget(), window);
    window->deviceSendSheet()->reject();
    EXPECT_FALSE(f.receiver.showDeviceSend());
    f.receiver.setShowDeviceSend(true);
    ASSERT_NE(window->deviceSendSheet(), nullptr);
    EXPECT_EQ(made, 2);
    EXPECT_TRUE(window->deviceSendSheet()->isVisible());
    f.receiver.setShowDeviceSend(false);
    EXPECT_TRUE(!window->deviceSendSheet() || !window->deviceSendSheet()->isVisible());
}

} // namespace
} // namespace wm

namespace wm {
namespace {

// Until the hub exists, the stand-in desktop tools hand out the real quick shelf for the tray
// window and write its note when the application ends.
TEST(AppDelegate, TheDesktopToolsHubServesTheQuickShelf)
{
    auto dir = test::makeTempDir();
    VaultStore vault(dir->filePath(QStringLiteral("Vault")));
    const QString notePath = dir->filePath(QStringLiteral("Scratchpad/note.txt"));
    QuickShelfModel shelf(QuickShelfModel::Environment{
        ScratchNote(notePath), &vault, [](const QList<QUrl> &, std::function<void()>) {},
        std::chrono::hours(1)});
    test::FakePasteboard pasteboard;
    DesktopToolsHub::Neighbours neighbours;
    neighbours.makeShelfContent = [&](DesktopToolsService::ShelfActions actions, QWidget *parent) {
        return makeQuickShelfView(shelf, {&pasteboard, nullptr, {}},
                                  {actions.openApplication, actions.capture, actions.close}, false,
                                  parent);
    };
    neighbours.flushNote = [&] { shelf.flushNote(); };
    DesktopToolsHub tools(std::move(neighbours));

    bool closed = false;
    DesktopToolsService::ShelfActions actions;
    actions.close = [&] { closed = true; };
    std::unique_ptr<QWidget> view(tools.makeShelfView(actions, nullptr));
    ASSERT_TRUE(view->findChild<QuickShelfView *>());
    view->findChild<QAbstractButton *>(QStringLiteral("close"))->click();
    EXPECT_TRUE(closed);

    shelf.updateNote(QStringLiteral("written at quit"));
    tools.flushShelfNote();
    QFile note(notePath);
    ASSERT_TRUE(note.open(QIODevice::ReadOnly));
    EXPECT_EQ(note.readAll(), "written at quit");
}

} // namespace
} // namespace wm
