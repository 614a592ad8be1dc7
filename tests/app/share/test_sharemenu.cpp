// The application's share menu: which entries it offers, its targets (the clipboard, a stub
// `xdg-email`, applications with store copies), closing it without a choice, and the shares
// that use it: the preview window's working copy, the history lists' snapshots and the
// screenshot editor's PNG. Renders of the menu and the application chooser, light and dark.
#include "app/share/clipsharecoordinator.h"
#include "app/share/desktopshareactions.h"
#include "app/share/sharemenuwidget.h"
#include "core/clipboardpayload.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"
#include "platform/desktopapplications.h"
#include "platform/preferences.h"
#include "preview/clipexternalopenstore.h"
#include "preview/clippreviewsharesession.h"
#include "preview/ui/clipapplicationchooser.h"
#include "preview/ui/clippreviewshare.h"
#include "preview/ui/clippreviewwindow.h"
#include "previewfiles.h"
#include "receiver/receiverports.h"
#include "screenshots/screenshoteditormodel.h"
#include "screenshots/screenshotexport.h"
#include "screenshots/screenshotrenderer.h"
#include "screenshots/screenshotsharecoordinator.h"
#include "screenshots/ui/screenshoteditorview.h"
#include "screenshots/ui/screenshoteditorwindow.h"
#include "sharemenutesting.h"
#include "support/fakepasteboard.h"
#include "support/renderpng.h"
#include "support/testhelpers.h"
#include "ui/viewenvironment.h"
#include "vault/vaultstore.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSemaphore>
#include <QToolButton>
#include <QVBoxLayout>
#include <atomic>
#include <gtest/gtest.h>
#include <unistd.h>

namespace wm {
namespace {

using platform::ShareItem;
using platform::ShareOutcome;
using test::entry;
using test::openMenus;
using test::pick;

// Applications as a desktop would list them; launches are logged, failures scripted.
class FakeApplications : public DesktopApplications {
public:
    // Gives no default application for any file type, so the open-with chooser only ever offers
    // the two `listed` entries.
    std::optional<DesktopApplication> defaultFor(const QString &) override { return {}; }
    // The same two-entry list answers every type and the full list; the order matters, since the
    // open-with test picks row 1 and expects `editor.desktop`.
    QList<DesktopApplication> applicationsFor(const QString &) override { return listed; }
    QList<DesktopApplication> allApplications() override { return listed; }
    // Only the `mailto` scheme has a default; the email test later finds `mail.desktop` as the
    // application ID in the store copy's receipt.
    std::optional<DesktopApplication> defaultForScheme(const QString &scheme) override
    {
        if (scheme == QLatin1String("mailto"))
            return DesktopApplication{
                QStringLiteral("mail.desktop"), QStringLiteral("Mail"), {}, {}};
        return {};
    }
    // Each launch is logged as the ID, one space, then the path, which the open-with test splits
    // back apart. The launch fails only when `launchFailure` holds a sentence.
    std::optional<QString> launch(const QString &id, const QString &path) override
    {
        launches << id + QLatin1Char(' ') + path;
        return launchFailure;
    }
    // No applications count as running.
    QSet<QString> runningApplicationIDs() override { return {}; }

    QList<DesktopApplication> listed{
        {QStringLiteral("viewer.desktop"), QStringLiteral("Viewer"), {}, {}},
        {QStringLiteral("editor.desktop"), QStringLiteral("Editor"), {}, {}}};
    QStringList launches;
    std::optional<QString> launchFailure;
};

// Records each path the show-in-folder entry reveals, without touching a real file manager.
class FakeFileManager : public FileManagerRevealing {
public:
    void reveal(const QString &path) override { revealed << path; }
    QStringList revealed;
};

// Lists a menu's entries in order, with each separator shown as an em dash, so expected lists show
// where the divider falls.
QStringList titlesOf(const QMenu *menu)
{
    QStringList titles;
    for (QAction *action : menu->actions())
        titles << (action->isSeparator() ? QStringLiteral("—") : action->text());
    return titles;
}

// Collects only the subfolders whose names parse as UUIDs (a non-UUID name gives a null `QUuid`).
// Working copies, snapshots and store copies live in such folders, so an empty result means a
// share left nothing behind.
QStringList uuidFolders(const QString &root)
{
    QStringList found;
    for (const QString &name : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!QUuid(name).isNull())
            found << name;
    }
    return found;
}

// Builds real `DesktopShareActions` over fakes and a temporary folder; `menu` opens the real share
// menu over those actions.
class ShareMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Menu titles and error sentences are compared through `tr8` with Chinese text, so the
        // preferred language is pinned here and released in `TearDown`.
        L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-CN")});
        dir = test::makeTempDir();
        // Store copies handed to other applications go under `ExternalOpen` in the temporary
        // folder, so tests can check both the copies and their removal.
        store =
            std::make_unique<ClipExternalOpenStore>(dir->filePath(QStringLiteral("ExternalOpen")));
        mailLog = dir->filePath(QStringLiteral("mail.log"));
        mailStub = dir->filePath(QStringLiteral("xdg-email"));
        // The stub mail program must exist, and succeed by default, before the actions are built
        // with its path.
        setMailExit(0);
        DesktopShareActions::Parts parts;
        parts.pasteboard = &pasteboard;
        parts.applications = &applications;
        parts.externalOpen = store.get();
        parts.fileManager = &fileManager;
        // The email entry runs this stub instead of a real mail program, so its arguments end up
        // in `mailLog`.
        parts.emailProgram = mailStub;
        actions = std::make_unique<DesktopShareActions>(std::move(parts));
        // The opener is bound to `actions`; the preview, history and screenshot shares all receive
        // it, so every one of them shows the same menu.
        menu = shareMenuOpener(*actions);
    }
    void TearDown() override
    {
        // Hides any menu a test left open, so the next test's `openMenus()` starts from zero.
        test::closeMenus();
        L10n::setPreferredLanguagesOverride(std::nullopt);
    }

    // The stub mail program logs one argument a line, then exits with `code`.
    void setMailExit(int code)
    {
        // The script appends each argument on its own line to `mailLog`, then exits with `code`.
        // For example, `--utf8 --attach /x/notes.txt` leaves three lines, which is what the email
        // test expects.
        test::writeBytes(mailStub, QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' "
                                                  "\"$a\" >> '%1'; done\nexit %2\n")
                                       .arg(mailLog)
                                       .arg(code)
                                       .toUtf8());
        // Owner read, write and execute, so the stub can be run directly as a program.
        QFile::setPermissions(mailStub, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner);
    }
    QStringList mailArguments() const
    {
        // `SkipEmptyParts` drops the empty piece after the last newline, so three arguments give
        // exactly three entries.
        return QString::fromUtf8(test::readBytes(mailLog)).split(u'\n', Qt::SkipEmptyParts);
    }

    // A window with a share button to anchor under.
    QPushButton *anchorIn(ColorScheme scheme)
    {
        // The window deletes itself when closed, and `windows` holds `QPointer`s, so a window
        // deleted by a test becomes null instead of dangling.
        auto *window = new QWidget;
        window->setAttribute(Qt::WA_DeleteOnClose);
        // Both the environment's scheme and the palette are set, so the menu and chooser renders
        // made under this window really differ between light and dark.
        ViewEnvironment::setColorScheme(window, scheme);
        window->setPalette(ViewEnvironment::widgetPalette(scheme));
        auto *column = new QVBoxLayout(window);
        auto *button = new QPushButton(tr8("分享"), window);
        column->addWidget(button);
        column->addStretch();
        window->resize(320, 240);
        window->show();
        windows.emplace_back(window);
        return button;
    }

    // Writes a solid dark-cyan PNG of `size` (40×30 by default) into the temporary folder; the
    // copy test reads that size back from the clipboard.
    QString picture(const QString &name, QSize size = QSize(40, 30))
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = dir->filePath(name);
        test::writeBytes(path, test::pngBytes(image));
        return path;
    }

    std::unique_ptr<QTemporaryDir> dir;
    test::FakePasteboard pasteboard;
    FakeApplications applications;
    FakeFileManager fileManager;
    std::unique_ptr<ClipExternalOpenStore> store;
    std::unique_ptr<DesktopShareActions> actions;
    platform::ShareMenuOpener menu;
    QString mailLog;
    QString mailStub;
    std::vector<QPointer<QWidget>> windows;
};

// Shows, case by case, which entries `forItems` offers. Copy is offered for texts and links and
// for a single picture, but not for two pictures or any file. Email is offered for any non-empty
// list. Open-with is offered for one picture or one file alone. Show-in-folder carries a path only
// when a user-owned file is present.
TEST(ShareChoicesTest, EntriesFollowTheItems)
{
    const QString file = QStringLiteral("/home/u/a.pdf");
    const ShareItem text = ShareItem::textItem(QStringLiteral("t"));
    const ShareItem link = ShareItem::linkItem(QUrl(QStringLiteral("https://example.org")));
    // The second argument marks the file as the user's own; without it, the same path counts as a
    // working copy, which gets no folder entry.
    const ShareItem own = ShareItem::fileItem(file, true);
    const ShareItem copyOfFile = ShareItem::fileItem(file);
    const ShareItem image = ShareItem::imageItem(QStringLiteral("/tmp/x/p.png"));
    struct Case {
        const char *name;
        QList<ShareItem> items;
        bool copy, email, openWith;
        QString folder;
    };
    const Case cases[] = {
        {"text", {text}, true, true, false, {}},
        {"text and link", {text, link}, true, true, false, {}},
        {"one picture", {image}, true, true, true, {}},
        {"two pictures", {image, image}, false, true, false, {}},
        {"working copy of a file", {copyOfFile}, false, true, true, {}},
        {"the user's own file", {own}, false, true, true, file},
        {"text and a file", {text, own}, false, true, false, file},
        {"nothing", {}, false, false, false, {}},
    };
    for (const Case &c : cases) {
        const platform::ShareChoices choices = platform::ShareChoices::forItems(c.items);
        EXPECT_EQ(choices.copy, c.copy) << c.name;
        EXPECT_EQ(choices.email, c.email) << c.name;
        EXPECT_EQ(choices.openWith, c.openWith) << c.name;
        EXPECT_EQ(choices.showInFolder, c.folder) << c.name;
    }
}

// Each successful `copy` is a single pasteboard write. Texts and links go in as plain text joined
// by newlines, and links also go in as a URI list, percent-encoded and ending in CRLF (the space
// in `a b` becomes `%20`).
TEST_F(ShareMenuTest, CopyWritesTextsLinksAndThePictureAsPngInOneWrite)
{
    EXPECT_EQ(actions->copy({ShareItem::textItem(QStringLiteral("第一行")),
                             ShareItem::linkItem(QUrl(QStringLiteral("https://example.org/a b")))}),
              std::nullopt);
    EXPECT_EQ(
        pasteboard.bundle().formats(),
        (QStringList{QStringLiteral("text/uri-list"), QStringLiteral("text/plain;charset=utf-8")}));
    EXPECT_EQ(
        QString::fromUtf8(pasteboard.bundle().value(QStringLiteral("text/plain;charset=utf-8"))),
        QStringLiteral("第一行\nhttps://example.org/a b"));
    EXPECT_EQ(pasteboard.bundle().value(QStringLiteral("text/uri-list")),
              QByteArrayLiteral("https://example.org/a%20b\r\n"));

    // A picture replaces the whole bundle with PNG data only, at its source size of 40×30.
    EXPECT_EQ(actions->copy({ShareItem::imageItem(picture(QStringLiteral("p.png"), {40, 30}))}),
              std::nullopt);
    EXPECT_EQ(pasteboard.bundle().formats(), QStringList{QStringLiteral("image/png")});
    EXPECT_EQ(QImage::fromData(pasteboard.bundle().value(QStringLiteral("image/png"))).size(),
              QSize(40, 30));
    // Two successful copies, two writes; the failures below must not add to this count.
    EXPECT_EQ(pasteboard.writeCount, 2);

    // A file that will not decode as an image gives the export error sentence instead of a write.
    test::writeBytes(dir->filePath(QStringLiteral("broken.png")), "not a picture");
    EXPECT_EQ(actions->copy({ShareItem::imageItem(dir->filePath(QStringLiteral("broken.png")))}),
              tr8("图片暂时无法导出，请重试。"));
    // With the pasteboard refusing writes, `copy` returns the clipboard error sentence, and
    // `writeCount` still reads 2.
    pasteboard.refuseWrites = true;
    EXPECT_EQ(actions->copy({ShareItem::textItem(QStringLiteral("x"))}),
              tr8("暂时无法写入 Mac 剪贴板，请重试。"));
    EXPECT_EQ(pasteboard.writeCount, 2);
}

TEST_F(ShareMenuTest, MenuOpensUnderItsButtonAndClosingItIsNoChoice)
{
    const QString own = picture(QStringLiteral("own.png"));
    // The same checks run in both schemes, each with its own anchor window, so both renders are
    // saved.
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        QPushButton *button = anchorIn(scheme);
        std::vector<ShareOutcome> outcomes;
        menu(button, {ShareItem::imageItem(own)}, [&](ShareOutcome o) { outcomes.push_back(o); });
        ASSERT_EQ(openMenus().size(), 1);
        ShareMenuWidget *open = openMenus().first();
        // For a picture that is not the user's own file, the menu holds copy, email and open-with,
        // with no separator and no folder entry.
        EXPECT_EQ(titlesOf(open),
                  (QStringList{tr8("复制"), tr8("用邮件发送…"), tr8("用其他 App 打开…")}));
        // The menu's left edge matches the button's bottom-left corner, and its top is at or below
        // that corner.
        const QPoint under = button->mapToGlobal(QPoint(0, button->height()));
        EXPECT_GE(open->geometry().top(), under.y());
        EXPECT_EQ(open->geometry().left(), under.x());
        const QImage shot = open->grab().toImage();
        EXPECT_TRUE(test::hasContent(shot));
        EXPECT_TRUE(shot.save(test::renderOutputPath(
            QStringLiteral("share"), scheme == ColorScheme::dark
                                         ? QStringLiteral("share-menu-dark.png")
                                         : QStringLiteral("share-menu-light.png"))));
        // Hiding the menu is a dismissal: the test waits for the outcome, then processes events so
        // a second report would show up, and expects exactly one outcome, neither handed over nor
        // failed.
        open->hide();
        ASSERT_TRUE(test::spinUntil([&] { return !outcomes.empty(); }));
        QCoreApplication::processEvents();
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_FALSE(outcomes[0].handedOver);
        EXPECT_FALSE(outcomes[0].failure);
    }

    // The user's own file adds "在 Finder 显示", which reveals that file.
    auto file = ShareItem::fileItem(dir->filePath(QStringLiteral("own.png")), true);
    std::optional<ShareOutcome> outcome;
    menu(anchorIn(ColorScheme::light), {file}, [&](ShareOutcome o) { outcome = o; });
    ASSERT_EQ(openMenus().size(), 1);
    // For the user's own file there is no copy entry, and a separator sets the folder entry apart
    // from the others.
    EXPECT_EQ(titlesOf(openMenus().first()),
              (QStringList{tr8("用邮件发送…"), tr8("用其他 App 打开…"), QStringLiteral("—"),
                           tr8("在 Finder 显示")}));
    // `pick` hides the menu and then triggers the entry, so the outcome is checked at once,
    // without waiting.
    pick(openMenus().first(), "在 Finder 显示");
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->handedOver);
    EXPECT_EQ(fileManager.revealed, QStringList{file.filePath});
}

TEST_F(ShareMenuTest, ChooserListsTheApplicationsAndRendersLightAndDark)
{
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        QPushButton *button = anchorIn(scheme);
        // The outer optional stays empty until the chooser reports; the inner one is empty when
        // the chooser closed without a choice.
        std::optional<std::optional<QString>> chosen;
        QDialog *dialog = chooseApplication(button->window(), applications.allApplications(),
                                            [&](std::optional<QString> id) { chosen = id; });
        EXPECT_EQ(dialog->windowTitle(), tr8("选择其他 App…"));
        const auto buttons = dialog->findChildren<QPushButton *>();
        EXPECT_TRUE(std::any_of(buttons.begin(), buttons.end(),
                                [](QPushButton *b) { return b->text() == tr8("打开"); }));
        const QImage shot = dialog->grab().toImage();
        EXPECT_TRUE(test::hasContent(shot));
        EXPECT_TRUE(shot.save(test::renderOutputPath(QStringLiteral("share"),
                                                     scheme == ColorScheme::dark
                                                         ? QStringLiteral("chooser-dark.png")
                                                         : QStringLiteral("chooser-light.png"))));
        // Rejecting the dialog reports at once, so `chosen` is set straight after.
        dialog->reject();
        ASSERT_TRUE(chosen);
        EXPECT_FALSE(*chosen); // closed without a choice
    }
}

TEST_F(ShareMenuTest, OpenWithGivesTheChosenApplicationAStoreCopy)
{
    const QString source = picture(QStringLiteral("shot.png"));
    std::optional<ShareOutcome> outcome;
    menu(anchorIn(ColorScheme::light), {ShareItem::fileItem(source)},
         [&](ShareOutcome o) { outcome = o; });
    // The chooser does not open within `pick`, so the test polls the top-level widgets for a
    // visible dialog.
    pick(openMenus().first(), "用其他 App 打开…");
    QDialog *dialog = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
                dialog = d;
        return dialog != nullptr;
    }));
    auto *list = dialog->findChild<QListWidget *>();
    ASSERT_NE(list, nullptr);
    // Row 1 of `listed` is the editor, which the launch log must then name.
    list->setCurrentRow(1);
    dialog->accept();
    ASSERT_TRUE(test::spinUntil([&] { return outcome.has_value(); }));
    EXPECT_TRUE(outcome->handedOver);
    ASSERT_EQ(applications.launches.size(), 1);
    // The second space-separated section of the log entry is the launched path.
    const QString launched = applications.launches.first().section(u' ', 1);
    EXPECT_TRUE(applications.launches.first().startsWith(QStringLiteral("editor.desktop ")));
    // The application gets a copy under the store's root, not the source itself, and the copy has
    // the same bytes.
    EXPECT_TRUE(launched.startsWith(store->root() + QLatin1Char('/')));
    EXPECT_EQ(test::readBytes(launched), test::readBytes(source));
}

// The preview window's share: a working copy under the share button, gone with the share.
class PreviewShareTest : public ShareMenuTest {
protected:
    // Opens a preview of a fresh `notes.txt`, with a share bound to the fixture's menu. Tests that
    // must hold the copy in progress pass their own `makeCopy`.
    QPointer<ClipPreviewWindow> openPreview(ClipPreviewShare::MakeCopy makeCopy = {})
    {
        source = dir->filePath(QStringLiteral("notes.txt"));
        test::writeBytes(source, "plain words\n");
        workingRoot = dir->filePath(QStringLiteral("WrenmantlePreviewActions"));
        ClipPreviewWindowModel::Parameters p;
        p.paths = {source};
        // Counts dismissals, so a test can check that the window reported its dismissal only once.
        p.onDismiss = [this] { ++dismissals; };
        QPointer<ClipPreviewWindow> window =
            new ClipPreviewWindow(std::move(p), ColorScheme::light);
        share = new ClipPreviewShare(window, menu, workingRoot, std::move(makeCopy));
        window->present();
        return window;
    }

    QString source;
    QString workingRoot;
    ClipPreviewShare *share = nullptr;
    int dismissals = 0;
};

TEST_F(PreviewShareTest, DismissingTheMenuRemovesTheWorkingCopy)
{
    // The copy waits until the busy state is seen: a copy that is done before the share awaits
    // it finishes the whole share at once.
    QSemaphore release;
    // The copier waits on the semaphore while `shareCurrent` returns, so it runs off the test's
    // thread; releasing the semaphore later lets the share go on.
    QPointer<ClipPreviewWindow> window = openPreview([&](const QString &from, const QString &root) {
        release.acquire();
        return ClipActionFile::makeCopy(from, root);
    });
    share->shareCurrent();
    // While the copy is being made, the model is busy and both the share and open-with buttons are
    // disabled.
    EXPECT_TRUE(window->model().isBusy());
    EXPECT_FALSE(window->shareButton()->isEnabled());
    EXPECT_FALSE(window->openWithButton()->isEnabled());
    release.release();
    ASSERT_TRUE(test::spinUntil([&] { return openMenus().size() == 1; }));
    EXPECT_FALSE(window->model().isBusy());
    // With the menu up there is exactly one working-copy folder and one live session.
    ASSERT_EQ(uuidFolders(workingRoot).size(), 1);
    EXPECT_EQ(ClipPreviewShareSession::sessions().size(), 1u);
    // Dismissing the menu ends the session; its working folder is removed, and the source file
    // keeps its bytes.
    openMenus().first()->hide();
    ASSERT_TRUE(test::spinUntil([&] { return ClipPreviewShareSession::sessions().empty(); }));
    EXPECT_TRUE(uuidFolders(workingRoot).isEmpty());
    EXPECT_EQ(test::readBytes(source), QByteArrayLiteral("plain words\n"));
    window->model().dismiss();
}

TEST_F(PreviewShareTest, DismissedWhileTheCopyIsMadeShowsNoMenuAndLeavesNoCopy)
{
    QSemaphore release;
    // Atomic because the copier thread sets it while the test's thread reads it.
    std::atomic<bool> copied = false;
    QPointer<ClipPreviewWindow> window = openPreview([&](const QString &from, const QString &root) {
        release.acquire();
        ClipActionFile copy = ClipActionFile::makeCopy(from, root);
        copied = true;
        return copy;
    });
    share->shareCurrent();
    // The window is dismissed before the copy can finish.
    window->model().dismiss();
    release.release();
    // The test waits for both the finished copy and the removal of its folder: a copy that
    // completes after the dismissal must still be cleaned up.
    ASSERT_TRUE(test::spinUntil([&] { return copied && uuidFolders(workingRoot).isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(openMenus().isEmpty());
    EXPECT_TRUE(ClipPreviewShareSession::sessions().empty());
    // Only the single dismissal reached the window's callback.
    EXPECT_EQ(dismissals, 1);
}

TEST_F(PreviewShareTest, EmailAttachesAStoreCopyThatOutlivesTheShare)
{
    QPointer<ClipPreviewWindow> window = openPreview();
    share->shareCurrent();
    ASSERT_TRUE(test::spinUntil([&] { return openMenus().size() == 1; }));
    pick(openMenus().first(), "用邮件发送…");
    ASSERT_TRUE(test::spinUntil([&] { return ClipPreviewShareSession::sessions().empty(); }));
    // The working copy is gone, yet the attachment below is a separate store copy that stays for
    // the mail program.
    EXPECT_TRUE(uuidFolders(workingRoot).isEmpty()); // the working copy went with the share
    const QStringList arguments = mailArguments();
    // The stub logs three arguments: the UTF-8 flag, the attach flag, then the attached path.
    ASSERT_EQ(arguments.size(), 3) << arguments.join(u'|').toStdString();
    EXPECT_EQ(arguments[0], QStringLiteral("--utf8"));
    EXPECT_EQ(arguments[1], QStringLiteral("--attach"));
    const QString attached = arguments[2];
    EXPECT_TRUE(attached.startsWith(store->root() + QLatin1Char('/'))) << attached.toStdString();
    // The store copy keeps the source's file name inside a `Files` folder, with `receipt.json` one
    // level above it.
    EXPECT_TRUE(attached.endsWith(QStringLiteral("/Files/notes.txt")));
    EXPECT_EQ(test::readBytes(attached), QByteArrayLiteral("plain words\n"));
    const auto receipt = ClipExternalOpenStore::readReceipt(
        QFileInfo(attached).dir().absolutePath() + QStringLiteral("/../receipt.json"));
    ASSERT_TRUE(receipt);
    // The receipt names the `mailto` default given by `defaultForScheme`.
    EXPECT_EQ(receipt->applicationID, QStringLiteral("mail.desktop"));
    window->model().dismiss();
}

TEST_F(PreviewShareTest, FailingMailProgramIsAnAlertAndDiscardsItsCopy)
{
    // The stub now exits with 3, which the share must treat as a failed mail program.
    setMailExit(3);
    QPointer<ClipPreviewWindow> window = openPreview();
    share->shareCurrent();
    ASSERT_TRUE(test::spinUntil([&] { return openMenus().size() == 1; }));
    pick(openMenus().first(), "用邮件发送…");
    QMessageBox *alert = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        // The window is a `QPointer`, so a window already gone yields no alert instead of a crash.
        alert = window ? window->findChild<QMessageBox *>() : nullptr;
        return alert != nullptr;
    }));
    EXPECT_EQ(alert->text(), tr8("无法打开邮件 App，请检查默认的邮件设置。"));
    // A failure removes both the working copy and the store copy made for the mail program.
    EXPECT_TRUE(ClipPreviewShareSession::sessions().empty());
    EXPECT_TRUE(uuidFolders(workingRoot).isEmpty());
    EXPECT_TRUE(uuidFolders(store->root()).isEmpty());
    alert->close();
    window->model().dismiss();
}

TEST(ClipPreviewShareSessionTest, TwoSessionsKeepTheirOwnCopiesAndEndOnce)
{
    auto dir = test::makeTempDir();
    const QString source = dir->filePath(QStringLiteral("a.txt"));
    test::writeBytes(source, "a");
    const QString root = dir->filePath(QStringLiteral("work"));
    std::vector<std::function<void(ShareOutcome)>> ends;
    // Instead of showing anything, the fake opener keeps each share's end callback, so the test
    // decides when, and how, each share ends.
    const platform::ShareMenuOpener fakeMenu = [&](QObject *, QList<ShareItem> items,
                                                   std::function<void(ShareOutcome)> ended) {
        EXPECT_EQ(items.size(), 1);
        ends.push_back(std::move(ended));
    };
    QStringList reported;
    auto report = [&](const QString &sentence) { reported << sentence; };
    auto first =
        std::make_shared<ClipPreviewShareSession>(ClipActionFile::makeCopy(source, root), report);
    auto second =
        std::make_shared<ClipPreviewShareSession>(ClipActionFile::makeCopy(source, root), report);
    first->show(nullptr, fakeMenu);
    second->show(nullptr, fakeMenu);
    // Two sessions over the same source and root still get distinct IDs and distinct copy folders.
    EXPECT_NE(first->id(), second->id());
    EXPECT_NE(first->file().directory, second->file().directory);
    ASSERT_EQ(ends.size(), 2u);

    ShareOutcome failed;
    failed.failure = QStringLiteral("target failed");
    // The first share ends in failure: the sentence is reported and its folder removed, while the
    // second share's file and registry entry remain.
    ends[0](failed);
    EXPECT_EQ(reported, QStringList{QStringLiteral("target failed")});
    EXPECT_FALSE(QFileInfo::exists(first->file().directory));
    EXPECT_TRUE(QFileInfo::exists(second->file().path)); // the other share's copy stays
    EXPECT_EQ(ClipPreviewShareSession::sessions().size(), 1u);
    // A failure after the end is still reported; nothing is removed twice.
    first->fail(QStringLiteral("late"));
    EXPECT_EQ(reported.size(), 2);
    // An empty outcome ends the second share without a failure; its folder goes, and no session is
    // left.
    ends[1]({});
    EXPECT_FALSE(QFileInfo::exists(second->file().directory));
    EXPECT_TRUE(ClipPreviewShareSession::sessions().empty());
}

// The history lists' share: a snapshot per click, kept by the share until it ends.
class ClipShareTest : public ShareMenuTest {
protected:
    // Writes a payload with `items` to `Storage/Received/<uuid>/payload.json` and returns a clip
    // whose `payloadURL` points at that file.
    ReceivedClip storeClip(const QList<ClipboardItem> &items)
    {
        ReceivedClip clip;
        clip.id = QUuid::createUuid();
        clip.subtitle = QStringLiteral("subtitle");
        ClipboardPayload payload;
        payload.id = clip.id;
        payload.createdAt = QDateTime::currentDateTimeUtc();
        payload.sourceDevice = QStringLiteral("Phone");
        payload.items = items;
        const QString file =
            dir->filePath(QStringLiteral("Storage/Received/") + json::uuidText(clip.id) +
                          QStringLiteral("/payload.json"));
        test::writeBytes(file, payload.toJsonBytes());
        clip.payloadURL = QUrl::fromLocalFile(file);
        return clip;
    }
    // `storageDirectory` is the same `Storage` folder `storeClip` writes to. Snapshots go under
    // `exportsRoot`, and reported errors collect in `modelErrors`.
    ClipShareCoordinator::Environment environment(platform::ShareMenuOpener opener)
    {
        ClipShareCoordinator::Environment env;
        env.storageDirectory = dir->filePath(QStringLiteral("Storage"));
        env.exportsRoot = dir->filePath(QStringLiteral("WrenmantleExports"));
        env.reportError = [this](const QString &sentence) { modelErrors << sentence; };
        env.menu = std::move(opener);
        return env;
    }
    QStringList modelErrors;
};

TEST_F(ClipShareTest, ItemsAreTextsLinksAndFilesAndEachShareKeepsItsSnapshot)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    const ReceivedClip clip = storeClip(
        {ClipboardItem{ClipboardKind::Text, QStringLiteral("text"), QString(), "hello"},
         ClipboardItem{ClipboardKind::Link, QStringLiteral("link"), QString(),
                       "https://example.org/"},
         ClipboardItem{ClipboardKind::Image, QStringLiteral("pic.png"), QString(),
                       test::pngBytes(image)},
         ClipboardItem{ClipboardKind::File, QStringLiteral("doc.pdf"), QString(), "%PDF-1.4"}});
    // Records each share's items together with its end callback.
    std::vector<std::pair<QList<ShareItem>, std::function<void(ShareOutcome)>>> shares;
    const auto env = environment(
        [&](QObject *, QList<ShareItem> items, std::function<void(ShareOutcome)> ended) {
            shares.emplace_back(std::move(items), std::move(ended));
        });
    QObject button;
    ClipShareCoordinator::share(clip, &button, env);
    // A second click on the same button makes a second share with its own snapshot; it does not
    // reuse the first.
    ClipShareCoordinator::share(clip, &button, env); // a second click, same button
    ASSERT_EQ(shares.size(), 2u) << modelErrors.join(u'|').toStdString();
    const QList<ShareItem> &items = shares[0].first;
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0].kind, ShareItem::Kind::Text);
    EXPECT_EQ(items[0].text, QStringLiteral("hello"));
    EXPECT_EQ(items[1].kind, ShareItem::Kind::Link);
    EXPECT_EQ(items[1].url, QUrl(QStringLiteral("https://example.org/")));
    EXPECT_EQ(items[2].kind, ShareItem::Kind::Image);
    EXPECT_EQ(items[3].kind, ShareItem::Kind::File);
    // A file from history is never the user's own, so it gets no show-in-folder entry.
    EXPECT_FALSE(items[3].userOwnedFile);
    EXPECT_EQ(ClipShareCoordinator::activeCount(), 2);

    const QString firstFile = shares[0].first[3].filePath;
    const QString secondFile = shares[1].first[3].filePath;
    EXPECT_NE(firstFile, secondFile);
    // Ending the first share removes only its snapshot; the second share's file remains.
    shares[0].second({});
    EXPECT_FALSE(QFileInfo::exists(firstFile));
    EXPECT_TRUE(QFileInfo::exists(secondFile)); // finishing one keeps the other's folder
    ShareOutcome failed;
    failed.failure = QStringLiteral("target failed");
    shares[1].second(failed);
    EXPECT_FALSE(QFileInfo::exists(secondFile));
    // The target's failure sentence goes to `reportError` unchanged.
    EXPECT_EQ(modelErrors, QStringList{QStringLiteral("target failed")});
    EXPECT_EQ(ClipShareCoordinator::activeCount(), 0);
    // With both shares ended, no snapshot folder remains under `exportsRoot`.
    EXPECT_TRUE(uuidFolders(env.exportsRoot).isEmpty());
}

TEST_F(ClipShareTest, ShareOutlivesItsPanelAndAFailingTargetReachesTheModel)
{
    // The stub exits with 1, so the email target fails.
    setMailExit(1);
    const ReceivedClip clip = storeClip(
        {ClipboardItem{ClipboardKind::File, QStringLiteral("doc.pdf"), QString(), "%PDF"}});
    const auto env = environment(menu);
    QPushButton *button = anchorIn(ColorScheme::light);
    ClipShareCoordinator::share(clip, button, env);
    ASSERT_EQ(openMenus().size(), 1);
    ShareMenuWidget *open = openMenus().first();
    // Deleting the anchor's window while the menu is up leaves the share active, with a count of
    // 1.
    delete button->window(); // the panel closes; the share goes on
    QCoreApplication::processEvents();
    EXPECT_EQ(ClipShareCoordinator::activeCount(), 1);
    pick(open, "用邮件发送…");
    ASSERT_TRUE(test::spinUntil([&] { return ClipShareCoordinator::activeCount() == 0; }));
    // The mail failure reaches the model's error list even though the panel is gone.
    EXPECT_EQ(modelErrors, QStringList{tr8("无法打开邮件 App，请检查默认的邮件设置。")});
    EXPECT_TRUE(uuidFolders(env.exportsRoot).isEmpty());
    // Neither the snapshot nor a store copy remains after the failure.
    EXPECT_TRUE(uuidFolders(store->root()).isEmpty());
}

TEST_F(ClipShareTest, ASnapshotThatCannotBeMadeIsTheModelsErrorAndNoMenu)
{
    ReceivedClip clip =
        storeClip({ClipboardItem{ClipboardKind::Text, QStringLiteral("text"), QString(), "x"}});
    // With the payload removed, no snapshot can be made.
    QFile::remove(clip.payloadURL.toLocalFile());
    // A null anchor works here because no menu opens; the error is reported at once, and no share
    // is counted.
    ClipShareCoordinator::share(clip, nullptr, environment(menu));
    EXPECT_EQ(modelErrors, QStringList{tr8("这条历史的文件已清理，请重新接收。")});
    EXPECT_TRUE(openMenus().isEmpty());
    EXPECT_EQ(ClipShareCoordinator::activeCount(), 0);
}

// The screenshot editor's share goes through the same menu, as a picture.
TEST_F(ShareMenuTest, ScreenshotShareOffersThePictureAndItsFolderGoesWithTheShare)
{
    // The services carry the given pasteboard and a share menu built on the fixture's opener.
    const auto services = screenshotExportServices(&pasteboard, nullptr, menu);
    EXPECT_EQ(services.pasteboard, &pasteboard);
    ASSERT_TRUE(services.shareMenu);
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QString parent = dir->path();
    // The first pass dismisses the menu, the second picks copy; both must end the session and
    // remove the folder.
    for (const bool copy : {false, true}) {
        // The snapshot writes the PNG into a folder of its own under `parent`, and that folder
        // exists while the menu is up.
        auto snapshot = std::make_shared<ScreenshotExportSnapshot>(
            parent, test::pngBytes(image), QStringLiteral("Capture 3-edited.png"));
        const QString folder = snapshot->directory();
        QStringList issues;
        ScreenshotShareSessions::present(services.shareMenu, std::move(snapshot),
                                         anchorIn(ColorScheme::dark),
                                         [&](const QString &failure) { issues << failure; });
        ASSERT_EQ(openMenus().size(), 1);
        // Copy is the first entry offered for a screenshot.
        EXPECT_EQ(titlesOf(openMenus().first()).first(), tr8("复制"));
        EXPECT_TRUE(QFileInfo::exists(folder));
        if (copy) {
            pick(openMenus().first(), "复制");
            EXPECT_EQ(pasteboard.bundle().formats(), QStringList{QStringLiteral("image/png")});
            EXPECT_EQ(
                QImage::fromData(pasteboard.bundle().value(QStringLiteral("image/png"))).size(),
                QSize(30, 20));
        } else {
            openMenus().first()->hide(); // dismissed without a choice
        }
        // Either way, the session count falls to 0, the folder is removed and no issue is
        // reported.
        ASSERT_TRUE(test::spinUntil([&] { return ScreenshotShareSessions::count() == 0; }));
        EXPECT_FALSE(QFileInfo::exists(folder));
        EXPECT_TRUE(issues.isEmpty());
    }
}

// The editor's share button with the application's menu: clicks during the render open one
// menu, dismissing it removes the folder at once, and an editor closed during the render shows
// no menu and leaves no folder.
TEST_F(ShareMenuTest, EditorShareButtonOpensOneMenuAndLeavesNoFolder)
{
    const QString shot = picture(QStringLiteral("Capture 3.png"), QSize(300, 200));
    VaultStore vault(dir->filePath(QStringLiteral("vault")));
    auto preferences =
        std::make_shared<Preferences>(dir->filePath(QStringLiteral("defaults.conf")));
    // Share folders are made in this private parent, and `shareFolders` finds them by the
    // `WrenmantleScreenshotShare-` prefix.
    const QString parent = dir->filePath(QStringLiteral("private"));
    QDir().mkpath(parent);
    const auto shareFolders = [&] {
        return QDir(parent).entryList({QStringLiteral("WrenmantleScreenshotShare-*")},
                                      QDir::Dirs | QDir::NoDotAndDotDot);
    };
    for (const bool closeDuringRender : {false, true}) {
        auto window =
            std::make_unique<ScreenshotEditorWindow>(shot, QString(), preferences, &vault);
        ScreenshotExportServices services = screenshotExportServices(&pasteboard, &vault, menu);
        services.snapshotParent = parent;
        window->setExportServices(services);
        // `held` keeps the renderer spinning, a millisecond at a time, until the test releases it,
        // and `renders` counts calls. Both are atomic because the render runs while the test's
        // thread goes on.
        std::atomic<bool> held = true;
        std::atomic<int> renders = 0;
        window->model().setPngRenderer(
            [&held, &renders](const ScreenshotImage &source, const ScreenshotEditState &edits) {
                while (held.load())
                    ::usleep(1000);
                ++renders;
                return ScreenshotRenderer::pngData(source, edits);
            });
        window->resize(1040, 740);
        window->show();
        // The editor has to load its source and take its window before the share button does
        // anything.
        ASSERT_TRUE(test::spinUntil([&] {
            return window->model().source().has_value() &&
                   window->model().editorWindow() == window.get();
        }));
        QToolButton *button = window->view().shareButton();
        ScreenshotShareCoordinator *coordinator = window->view().shareCoordinator();
        // Three clicks during one render: the coordinator stays preparing, and only one render and
        // one menu follow.
        for (int i = 0; i < 3; ++i)
            coordinator->share();
        EXPECT_TRUE(coordinator->preparing());
        if (closeDuringRender) {
            // Closing the editor before the render is released means that, once preparation stops,
            // no menu and no folder may appear, and the one render still counts.
            window->close();
            held = false;
            ASSERT_TRUE(test::spinUntil([&] { return !coordinator->preparing(); }));
            QCoreApplication::processEvents();
            EXPECT_TRUE(openMenus().isEmpty());
            EXPECT_TRUE(shareFolders().isEmpty());
            EXPECT_EQ(renders.load(), 1);
            continue;
        }
        held = false;
        ASSERT_TRUE(test::spinUntil([&] { return openMenus().size() == 1; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(openMenus().size(), 1);
        EXPECT_EQ(renders.load(), 1);
        // The menu opens below the editor's share button.
        const QPoint under = button->mapToGlobal(QPoint(0, button->height()));
        EXPECT_GE(openMenus().first()->geometry().top(), under.y());
        ASSERT_EQ(shareFolders().size(), 1);
        // The rendered PNG is written under the shot's name with `-edited` added, so `Capture
        // 3.png` becomes `Capture 3-edited.png`.
        EXPECT_TRUE(QFileInfo::exists(parent + QLatin1Char('/') + shareFolders().first() +
                                      QStringLiteral("/Capture 3-edited.png")));
        openMenus().first()->hide();
        // Dismissing the menu ends the session, and its folder is removed along with it.
        ASSERT_TRUE(test::spinUntil([&] { return ScreenshotShareSessions::count() == 0; }));
        EXPECT_TRUE(shareFolders().isEmpty());
    }
}

} // namespace
} // namespace wm
