// Renders the main window and the tray window offscreen, light and dark, to PNG files under
// <build>/test-output/shell/ for a reviewer to look at.
#include "app/mainwindowhost.h"
#include "app/mainwindowpresenter.h"
#include "app/receivermenupresenter.h"
#include "app/receivermenuwindow.h"
#include "core/localizedtext.h"
#include "settings/systemappearance.h"
#include "shellfixture.h"
#include "support/renderpng.h"
#include "support/tabstops.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QMenu>
#include <gtest/gtest.h>

namespace wm {
namespace {

using test::hasContent;

QString outputPath(const QString &name)
{
    return test::renderOutputPath(QStringLiteral("shell"), name);
}

class ShellRender : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-CN")});
    }
    void TearDown() override { L10n::setPreferredLanguagesOverride(std::nullopt); }
};

TEST_P(ShellRender, MainWindowAndTrayWindowToPng)
{
    const QString scheme = QString::fromLatin1(GetParam());
    test::ShellFixture f;
    f.preferences->setString(SystemAppearance::preferenceKey(), scheme);
    f.preferences->setBool(QString::fromLatin1(MainWindowPresenter::setupSeenKey), true);
    ReceivedClip newest;
    newest.id = QUuid::createUuid();
    newest.title = QStringLiteral("https://example.org/一个很长的链接标题");
    f.receiver.clipList = {newest};

    f.delegate->showMainWindow();
    MainWindowHost *window = f.delegate->mainWindow();
    f.receiver.setSection(QStringLiteral("设备"));
    QCoreApplication::processEvents();
    const QImage main = window->grab().toImage();
    EXPECT_EQ(main.size(), QSize(1010, 690) * main.devicePixelRatio());
    EXPECT_TRUE(hasContent(main));
    EXPECT_TRUE(main.save(outputPath(QStringLiteral("main-window-%1.png").arg(scheme))));
    EXPECT_EQ(test::namelessFillerStops(window), ""); // the devices page's area among them

    ReceiverMenuPresenter presenter(f.receiver, f.desktopTools, {[] {}, [] {}, [] {}});
    ReceiverMenuWindow popup(presenter, f.desktopTools, f.preferences);
    popup.show();
    QCoreApplication::processEvents();
    const QImage tray = popup.grab().toImage();
    EXPECT_EQ(tray.size(), QSize(400, 520) * tray.devicePixelRatio());
    EXPECT_TRUE(tray.save(outputPath(QStringLiteral("tray-window-%1.png").arg(scheme))));
    // Every button of the tray window says what it is, the "…" menu button too; the window is
    // named as the tray icon, and what scrolls in it is no nameless stop of its own.
    for (QAbstractButton *button : popup.findChildren<QAbstractButton *>()) {
        if (!button->isVisible())
            continue;
        EXPECT_FALSE(
            QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name).isEmpty())
            << button->toolTip().toStdString();
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&popup)->text(QAccessible::Name),
              QStringLiteral("Wrenmantle"));
    EXPECT_EQ(test::namelessFillerStops(&popup), "");

    QMenu menu;
    menu.setPalette(popup.palette());
    ReceiverMenuWindow::fill(menu, presenter);
    menu.ensurePolished();
    menu.adjustSize();
    EXPECT_TRUE(
        menu.grab().toImage().save(outputPath(QStringLiteral("quick-menu-%1.png").arg(scheme))));
    popup.hide();

    // The first-run guide sheet over the window.
    f.preferences->setBool(QString::fromLatin1(MainWindowPresenter::setupSeenKey), false);
    window->hide();
    f.delegate->showMainWindow();
    ASSERT_TRUE(test::spinUntil([&] { return window->setupGuideSheet() != nullptr; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->setupGuideSheet()->grab().toImage().save(
        outputPath(QStringLiteral("setup-guide-%1.png").arg(scheme))));
}

INSTANTIATE_TEST_SUITE_P(Schemes, ShellRender, ::testing::Values("light", "dark"));

} // namespace
} // namespace wm
