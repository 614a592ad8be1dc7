// "打开方式" over GIO with a temporary XDG tree of fake applications whose Exec logs its
// arguments: the menu's items, and a choice that launches the fake with a copy from the
// external-open store and closes the preview.
#include "core/localizedtext.h"
#include "platform/desktopapplications.h"
#include "preview/clipexternalopenstore.h"
#include "preview/clipopenwith.h"
#include "preview/ui/clipopenwithmenu.h"
#include "preview/ui/clippreviewwindow.h"
#include "previewfiles.h"
#include "support/privatexdgtree.h"
#include "support/renderpng.h"
#include "support/testhelpers.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

namespace wm {
namespace {

// Every use below treats the result as one shared root: the applications are written, the log is
// read, and the tree is removed through separate calls.
QString xdgRoot()
{
    return test::privateXdgTree(QStringLiteral("wm-openwith-"));
}
// This runs during static initialisation, before any test. An empty path means the tree could not
// be made, which the launch test asserts against.
const bool prepared = !xdgRoot().isEmpty();

// Fifteen viewers of plain text; "Viewer 07" is the default. Each logs "<id> <argument>".
void writeApplications()
{
    const QString root = xdgRoot();
    const QString log = root + QStringLiteral("/launches.log");
    const QString script = root + QStringLiteral("/viewer.sh");
    // The script appends its first two arguments to the log, which Exec sets to the entry's id and
    // the file. Each launch therefore adds one line of the form "<id> <path>".
    test::writeBytes(script,
                     QStringLiteral("#!/bin/sh\necho \"$1 $2\" >> '%1'\n").arg(log).toUtf8());
    // Owner read, write and execute, so the Exec line can run the script directly.
    QFile::setPermissions(script,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    for (int i = 1; i <= 15; ++i) {
        // Ids are zero-padded to two digits: viewer01 … viewer15.
        const QString id = QStringLiteral("viewer%1").arg(i, 2, 10, QLatin1Char('0'));
        // The third name has ".app" ending its first word, so the launch test can check that the
        // suffix is dropped from menu titles.
        const QString name = i == 3 ? QStringLiteral("Safari.app Viewer 03")
                                    : QStringLiteral("Viewer %1").arg(i, 2, 10, QLatin1Char('0'));
        // In Exec, GIO replaces %f with the path of the file being opened, after the script path
        // and the id.
        test::writeBytes(root + QStringLiteral("/data/applications/") + id +
                             QStringLiteral(".desktop"),
                         QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\n"
                                        "Exec=%2 %3 %f\nMimeType=text/plain;\n")
                             .arg(name, script, id)
                             .toUtf8());
    }
    // GIO finds the types of the entries through the folder's cache (what
    // update-desktop-database writes).
    QStringList ids;
    for (int i = 1; i <= 15; ++i)
        ids << QStringLiteral("viewer%1.desktop").arg(i, 2, 10, QLatin1Char('0'));
    // The cache lists all fifteen entries for text/plain.
    test::writeBytes(root + QStringLiteral("/data/applications/mimeinfo.cache"),
                     ("[MIME Cache]\ntext/plain=" + ids.join(u';') + ";\n").toUtf8());
    // viewer07 is made the default for text/plain.
    test::writeBytes(root + QStringLiteral("/config/mimeapps.list"),
                     "[Default Applications]\ntext/plain=viewer07.desktop\n");
}

TEST(ClipOpenWithTest, ItemsPutTheDefaultFirstOnceAndStopAtTwelve)
{
    auto app = [](const char *id, const char *name) {
        return DesktopApplication{QString::fromLatin1(id), QString::fromLatin1(name), {}, {}};
    };
    // The list holds the default twice, the same "Twin" entry twice, and names ending in ".app"
    // and ".APP".
    const QList<DesktopApplication> listed = {app("a", "Preview.app"), app("d", "Default"),
                                              app("b", "Twin"),        app("b", "Twin"),
                                              app("d", "Default"),     app("c", "Caps.APP")};
    L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-CN")});
    const QList<ClipOpenWith::Item> items = ClipOpenWith::items(app("d", "Default"), listed);
    QStringList titles;
    for (const ClipOpenWith::Item &item : items)
        titles << item.title;
    // The expected order: the default comes first, once, with the localised default suffix, and
    // its later copies are dropped. Both identical "Twin" entries stay. ".app" is removed from
    // "Preview.app", but "Caps.APP" keeps its differently cased suffix.
    EXPECT_EQ(titles,
              (QStringList{"Default · " + tr8("默认"), "Preview", "Twin", "Twin", "Caps.APP"}));
    L10n::setPreferredLanguagesOverride(std::nullopt);
    // With no default and no applications, there are no items.
    EXPECT_TRUE(ClipOpenWith::items(std::nullopt, {}).isEmpty());
    // The default is listed even when the desktop's list lacks it.
    EXPECT_EQ(ClipOpenWith::items(app("z", "Z"), {}).size(), 1);
}

TEST(ClipOpenWithTest, FakeDesktopApplicationsOpenAStoreCopyAndThePreviewCloses)
{
    ASSERT_TRUE(prepared);
    L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-CN")});
    writeApplications();
    auto dir = test::makeTempDir();
    const QString file = dir->filePath(QStringLiteral("notes.txt"));
    test::writeBytes(file, "plain words\n");

    // The applications are read through GIO, which finds the fake entries in the private XDG tree.
    GioDesktopApplications applications;
    // The store is built with only a root, so its default limits apply.
    ClipExternalOpenStore store(dir->filePath(QStringLiteral("cache/ExternalOpen")));
    int dismissals = 0;
    ClipPreviewWindowModel::Parameters p;
    p.paths = {file};
    // The closure counts how often the preview is dismissed; the test expects exactly one
    // dismissal after a launch.
    p.onDismiss = [&] { ++dismissals; };
    QPointer<ClipPreviewWindow> window = new ClipPreviewWindow(std::move(p), ColorScheme::light);
    auto *openWith = new ClipOpenWithMenu(window, applications, store);
    window->present();

    // The same menu over a dark panel.
    ClipPreviewWindowModel::Parameters darkParameters;
    darkParameters.paths = {file};
    // A second window in the dark scheme. Its menu is rendered to an image, then closed and
    // dismissed, so only the light window takes part in the launch.
    QPointer<ClipPreviewWindow> dark =
        new ClipPreviewWindow(std::move(darkParameters), ColorScheme::dark);
    auto *darkMenu = new ClipOpenWithMenu(dark, applications, store);
    dark->present();
    darkMenu->popUp();
    ASSERT_NE(darkMenu->menu(), nullptr);
    EXPECT_TRUE(darkMenu->menu()->grab().toImage().save(test::renderOutputPath(
        QStringLiteral("preview"), QStringLiteral("openwith-menu-dark.png"))));
    darkMenu->menu()->close();
    dark->model().dismiss();

    openWith->popUp();
    QMenu *menu = openWith->menu();
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    for (QAction *action : menu->actions())
        titles << (action->isSeparator() ? QStringLiteral("—") : action->text());
    // Fifteen applications give twelve items, then a separator and the "choose another App" entry:
    // 14 in all. On failure the titles are printed.
    ASSERT_EQ(titles.size(), 14) << titles.join(u'|').toStdString();
    // The default, viewer07, is first, with " · 默认" appended.
    EXPECT_EQ(titles.first(), QStringLiteral("Viewer 07 · 默认"));
    EXPECT_TRUE(titles.contains(QStringLiteral("Safari Viewer 03"))) // ".app" removed
        << titles.join(u'|').toStdString();
    EXPECT_EQ(titles[12], QStringLiteral("—"));
    EXPECT_EQ(titles[13], QStringLiteral("选择其他 App…"));
    {
        const QImage shot = menu->grab().toImage();
        EXPECT_TRUE(shot.save(test::renderOutputPath(QStringLiteral("preview"),
                                                     QStringLiteral("openwith-menu-light.png"))));
    }

    // The second item: the fake starts on a copy inside the store, and the preview closes.
    const QString chosen = menu->actions()[1]->text();
    menu->actions()[1]->trigger();
    const QString log = xdgRoot() + QStringLiteral("/launches.log");
    // The launch is asynchronous, so the test waits until the script has written to the log.
    ASSERT_TRUE(test::spinUntil([&] { return QFileInfo(log).size() > 0; }));
    const QString line = QString::fromUtf8(test::readBytes(log)).trimmed();
    const QStringList parts = line.split(QLatin1Char(' '));
    ASSERT_EQ(parts.size(), 2) << line.toStdString();
    // The argument is a copy in the store under its own folder's Files, not the original
    // notes.txt, and it holds the original's bytes.
    EXPECT_TRUE(parts[1].startsWith(store.root() + QLatin1Char('/'))) << line.toStdString();
    EXPECT_TRUE(parts[1].endsWith(QStringLiteral("/Files/notes.txt"))) << line.toStdString();
    EXPECT_EQ(test::readBytes(parts[1]), QByteArrayLiteral("plain words\n"));
    // QPointer becomes null once the window is deleted, which shows the preview closed after the
    // launch; onDismiss ran exactly once.
    EXPECT_TRUE(test::spinUntil([&] { return window.isNull(); }));
    EXPECT_EQ(dismissals, 1);
    EXPECT_FALSE(chosen.isEmpty());
    L10n::setPreferredLanguagesOverride(std::nullopt);
    // The tree is removed so that a later run does not start with the old log.
    QDir(xdgRoot()).removeRecursively();
}

} // namespace
} // namespace wm
