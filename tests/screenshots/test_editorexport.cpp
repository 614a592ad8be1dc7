// The editor's exports on the model: clipboard, saved copy, vault and share, with a held render
// where the order of events matters.
#include "core/cancellation.h"
#include "core/localizedtext.h"
#include "screenshotfixture.h"
#include "screenshots/screenshoteditormodel.h"
#include "screenshots/screenshotexport.h"
#include "screenshots/screenshotrenderer.h"
#include "screenshots/screenshotsharecoordinator.h"
#include "support/fakepasteboard.h"
#include "support/screenshoteditormodeltestaccess.h"
#include "support/testhelpers.h"
#include "vault/vaultstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace wm;

namespace {

// Uses lstat, so a link reports its own mode; the result keeps only permission bits, and a failed
// call names the path.
mode_t modeOf(const QString &path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

// The model edits a 400 × 300 white PNG and sends exports to a fake pasteboard, a vault in the
// temporary folder, and dialog and share-menu hooks that record every call. Share snapshots go
// under m_private.
class EditorExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = test::makeTempDir();
        m_private = m_dir->filePath("private");
        ASSERT_TRUE(QDir().mkpath(m_private));
        m_original =
            test::writeImage(test::filled(400, 300, Qt::white), m_dir->filePath("shot.png"));
        m_originalBytes = readAll(m_original);
        m_vault = std::make_unique<VaultStore>(m_dir->filePath("vault"));
        // The model reads the window's "visible" property; a hidden or missing window blocks
        // exports.
        m_window.setProperty("visible", true);
        m_model = std::make_unique<ScreenshotEditorModel>(m_original, [] {});
        m_model->setExportServices(
            {&m_pasteboard, m_vault.get(), dialog(), shareMenu(), m_private});
        // Every PNG render waits for the gate, so a test can act while it runs.
        m_model->setPngRenderer(
            [this](const ScreenshotImage &source, const ScreenshotEditState &edits) {
                // Spins in 1 ms steps while m_held is set; m_held and m_renders are atomics
                // because the render and the test both touch them.
                while (m_held.load())
                    ::usleep(1000);
                ++m_renders;
                return ScreenshotRenderer::pngData(source, edits);
            });
        // Loading is started and awaited before the window is set and the crop committed.
        QCoro::connect(m_model->load(), m_model.get(), [] {});
        ASSERT_TRUE(test::spinUntil([this] { return m_model->source().has_value(); }));
        m_model->setEditorWindow(&m_window);
        // Crop to 200 × 150 so the exported size shows the edits were applied.
        ScreenshotEditState edits;
        // The middle half of 400 × 300 is 200 × 150, so exported sizes show the crop was applied.
        edits.crop = QRectF(0.25, 0.25, 0.5, 0.5);
        m_model->commitEdit(edits);
    }

    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Records the window and proposed name and keeps the finish callback for the test to answer;
    // the returned function is how the model cancels the dialog.
    ScreenshotSaveDialog dialog()
    {
        return [this](QObject *window, const QString &name,
                      std::function<void(std::optional<QString>)> finished) {
            ++m_dialogs;
            m_dialogWindow = window;
            m_proposed = name;
            m_finishDialog = std::move(finished);
            return std::function<void()>([this] {
                ++m_dialogCancels;
                // The callback is moved out and cleared before it runs, so a cancel finishes the
                // dialog at most once and a later saveTo finds nothing.
                auto finish = std::move(m_finishDialog);
                m_finishDialog = nullptr;
                if (finish)
                    finish(std::nullopt);
            });
        };
    }

    // Keeps the end callback; tests call it with nullopt for a dismissed menu or with a message
    // for a failure.
    ScreenshotShareMenu shareMenu()
    {
        return [this](QObject *anchor, const QString &path,
                      std::function<void(std::optional<QString>)> ended) {
            ++m_menus;
            m_anchorSeen = anchor;
            m_sharedPath = path;
            m_endShare = std::move(ended);
        };
    }

    bool settled() const { return !m_model->busy(); }
    void waitUntilSettled()
    {
        ASSERT_TRUE(test::spinUntil([this] { return settled(); }));
    }

    // Hidden folders are listed too, so a snapshot folder left behind is always seen.
    QStringList shareFolders() const
    {
        return QDir(m_private).entryList({QStringLiteral("WrenmantleScreenshotShare-*")},
                                         QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    // Saves through the dialog, answering it with `destination`.
    void saveTo(const QString &destination)
    {
        // Waits for the dialog hook to store its callback, then answers with the destination and
        // waits until the model is no longer busy.
        m_model->exportImage(ScreenshotExportAction::save);
        ASSERT_TRUE(test::spinUntil([this] { return bool(m_finishDialog); }));
        auto finish = std::move(m_finishDialog);
        m_finishDialog = nullptr;
        finish(destination);
        waitUntilSettled();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_private;
    QString m_original;
    QByteArray m_originalBytes;
    test::FakePasteboard m_pasteboard;
    std::unique_ptr<VaultStore> m_vault;
    QObject m_window;
    std::unique_ptr<ScreenshotEditorModel> m_model;
    std::atomic<bool> m_held{false};
    std::atomic<int> m_renders{0};

    int m_dialogs = 0;
    int m_dialogCancels = 0;
    QObject *m_dialogWindow = nullptr;
    QString m_proposed;
    std::function<void(std::optional<QString>)> m_finishDialog;

    int m_menus = 0;
    QObject *m_anchorSeen = nullptr;
    QString m_sharedPath;
    std::function<void(std::optional<QString>)> m_endShare;
};

} // namespace

// The render is held, so the second copy meets the first still running and is ignored; one write
// lands, holding only a 200 × 150 PNG.
TEST_F(EditorExport, CopyPutsOnlyThePngOnTheClipboard)
{
    m_model->setIssue(tr8("图片暂时无法导出，请重试。"));
    // The render is held so the second request surely meets the first one still running.
    m_held = true;
    m_model->exportImage(ScreenshotExportAction::copy);
    m_model->exportImage(ScreenshotExportAction::copy); // busy: ignored
    EXPECT_TRUE(m_model->busy());
    m_held = false;
    waitUntilSettled();
    EXPECT_EQ(m_pasteboard.writeCount, 1);
    EXPECT_EQ(m_pasteboard.bundle().formats(), QStringList{QStringLiteral("image/png")});
    const QImage image = QImage::fromData(m_pasteboard.bundle().value(QStringLiteral("image/png")));
    EXPECT_EQ(image.size(), QSize(200, 150));
    EXPECT_EQ(m_model->notice(), tr8("截图已复制"));
    EXPECT_TRUE(m_model->issue().has_value()); // an earlier issue is left alone
}

// Another application writes during the held render, so the model does not overwrite it: no write
// happens and the other text stays.
TEST_F(EditorExport, CopyKeepsWhatWasCopiedDuringTheRender)
{
    m_held = true;
    m_model->exportImage(ScreenshotExportAction::copy);
    PasteboardBundle other;
    other.set(QStringLiteral("text/plain"), "from the phone");
    m_pasteboard.putFromOtherApplication(other);
    m_held = false;
    waitUntilSettled();
    EXPECT_EQ(m_model->notice(), tr8("剪贴板已更新，未覆盖现有内容。"));
    EXPECT_EQ(m_pasteboard.writeCount, 0);
    EXPECT_EQ(m_pasteboard.bundle().value(QStringLiteral("text/plain")), "from the phone");
}

// A refused write becomes the issue and sets no notice.
TEST_F(EditorExport, RefusedClipboardWriteIsAnIssue)
{
    m_pasteboard.refuseWrites = true;
    m_model->exportImage(ScreenshotExportAction::copy);
    waitUntilSettled();
    EXPECT_EQ(m_model->issue(), tr8("图片暂时无法导出，请重试。"));
    EXPECT_FALSE(m_model->notice().has_value());
}

// SetUp runs again for each case to give a fresh model, and the arrange step then sets the
// blocking condition. busyBefore is taken because the busy case starts busy.
TEST_F(EditorExport, RequestsTheEditorCannotServeAreIgnored)
{
    QObject hidden;
    hidden.setProperty("visible", false);
    const std::vector<std::pair<const char *, std::function<void()>>> cases = {
        {"no window", [&] { m_model->setEditorWindow(nullptr); }},
        {"hidden window", [&] { m_model->setEditorWindow(&hidden); }},
        {"busy", [&] { ScreenshotEditorModelTestAccess(*m_model).setBusy(true); }},
        {"torn down", [&] { m_model->teardown(); }},
    };
    for (const auto &[name, arrange] : cases) {
        SetUp();
        arrange();
        const bool busyBefore = m_model->busy();
        m_model->exportImage(ScreenshotExportAction::copy);
        m_model->exportImage(ScreenshotExportAction::save);
        QCoreApplication::processEvents();
        EXPECT_EQ(m_model->busy(), busyBefore) << name;
        EXPECT_EQ(m_pasteboard.writeCount, 0) << name;
        EXPECT_EQ(m_dialogs, 0) << name;
        EXPECT_EQ(m_renders.load(), 0) << name;
        EXPECT_FALSE(m_model->notice().has_value()) << name;
    }
}

// After teardown the finished render goes nowhere: no write and no notice, and the busy flag set
// after teardown is left as it is.
TEST_F(EditorExport, ClosingDuringTheRenderDropsTheResult)
{
    m_held = true;
    m_model->exportImage(ScreenshotExportAction::copy);
    m_model->teardown();
    // A newer stay's own busy, which the old export must not clear.
    ScreenshotEditorModelTestAccess(*m_model).setBusy(true);
    m_held = false;
    ASSERT_TRUE(test::spinUntil([this] { return m_renders.load() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_pasteboard.writeCount, 0);
    EXPECT_FALSE(m_model->notice().has_value());
    EXPECT_TRUE(m_model->busy());
}

// The dialog opens on the editor window with the proposed name, and the written file has mode 0666
// less the umask.
TEST_F(EditorExport, SaveProposesTheExportNameOnTheEditorWindow)
{
    saveTo(m_dir->filePath("copy.png"));
    EXPECT_EQ(m_dialogWindow, &m_window);
    EXPECT_EQ(m_proposed, QStringLiteral("shot-edited.png"));
    EXPECT_EQ(m_model->notice(), tr8("截图副本已保存"));
    EXPECT_EQ(QImage(m_dir->filePath("copy.png")).size(), QSize(200, 150));
    // umask can only be read by setting it, so it is set to 0 and restored at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(modeOf(m_dir->filePath("copy.png")), 0666 & ~mask);
    EXPECT_FALSE(m_model->hasActiveSaveDialog());
}

// The stem keeps 120 characters, counting "e" plus accent as one; a name that is only ".png" is
// kept whole as the stem.
TEST_F(EditorExport, ExportNameKeeps120Characters)
{
    QString stem;
    for (int i = 0; i < 130; ++i)
        stem += QStringLiteral("e\u0301");
    QString expected;
    for (int i = 0; i < 120; ++i)
        expected += QStringLiteral("e\u0301");
    EXPECT_EQ(screenshotExportFileName(QStringLiteral("/a/") + stem + QStringLiteral(".png")),
              expected + QStringLiteral("-edited.png"));
    EXPECT_EQ(screenshotExportFileName(QStringLiteral("/a/Capture 3.png")),
              QStringLiteral("Capture 3-edited.png"));
    EXPECT_EQ(screenshotExportFileName(QStringLiteral("/a/.png")),
              QStringLiteral(".png-edited.png"));
}

// The original, a symbolic link to it, a hard link to it and a path through ".." are all refused;
// the hard link has its own path, so the check goes beyond comparing path text.
TEST_F(EditorExport, SaveNeverWritesOverTheOriginal)
{
    const QString link = m_dir->filePath("link.png");
    const QString hard = m_dir->filePath("hard.png");
    ASSERT_TRUE(QFile::link(m_original, link));
    ASSERT_EQ(
        ::link(QFile::encodeName(m_original).constData(), QFile::encodeName(hard).constData()), 0);
    ASSERT_TRUE(QDir().mkpath(m_dir->filePath("sub")));
    for (const QString &destination :
         {m_original, link, hard, m_dir->filePath("sub/../shot.png")}) {
        m_model->setIssue(std::nullopt);
        saveTo(destination);
        EXPECT_EQ(m_model->issue(), test::sentences::kOriginal()) << destination.toStdString();
        EXPECT_EQ(readAll(m_original), m_originalBytes);
        EXPECT_FALSE(m_model->notice().has_value());
    }
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

// A missing parent folder and a destination that is a folder both fail; the issue names the file
// and the listing shows nothing was left behind.
TEST_F(EditorExport, UnwritableDestinationLeavesNoFile)
{
    // Modes cannot stop the root user, so the destinations fail for other reasons.
    const QString folder = m_dir->filePath("target");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/taken.png")));
    const QStringList before =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const QStringList destinations{folder + QStringLiteral("/missing/copy.png"),
                                   folder + QStringLiteral("/taken.png")};
    for (const QString &destination : destinations) {
        m_model->setIssue(std::nullopt);
        saveTo(destination);
        ASSERT_TRUE(m_model->issue().has_value()) << destination.toStdString();
        EXPECT_TRUE(m_model->issue()->contains(QFileInfo(destination).fileName()));
        EXPECT_FALSE(m_model->notice().has_value());
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  before);
        EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/taken.png")).isDir());
    }
}

// Teardown cancels the open dialog once, and nothing is saved or reported.
TEST_F(EditorExport, ClosingWithTheDialogOpenWritesNothing)
{
    m_model->exportImage(ScreenshotExportAction::save);
    ASSERT_TRUE(test::spinUntil([this] { return m_model->hasActiveSaveDialog(); }));
    m_model->teardown();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_dialogCancels, 1);
    EXPECT_FALSE(m_model->hasActiveSaveDialog());
    EXPECT_FALSE(m_model->notice().has_value());
    EXPECT_FALSE(m_model->issue().has_value());
    EXPECT_EQ(QDir(m_dir->path()).entryList({"*-edited.png"}, QDir::Files), QStringList{});
}

// A vault save stores one entry under the export name; with the vault busy, the save is refused
// with an issue. Neither path leaves a snapshot folder.
TEST_F(EditorExport, VaultSaveLeavesNoSnapshotFolder)
{
    m_model->exportImage(ScreenshotExportAction::vault);
    waitUntilSettled();
    EXPECT_EQ(m_model->notice(), tr8("已保存到收藏"));
    ASSERT_EQ(m_vault->entries().size(), 1);
    EXPECT_EQ(m_vault->entries().first().name, QStringLiteral("shot-edited.png"));
    EXPECT_EQ(shareFolders(), QStringList{});

    m_vault->setIsBusy(true); // another vault operation runs
    m_model->exportImage(ScreenshotExportAction::vault);
    waitUntilSettled();
    EXPECT_EQ(m_model->issue(), tr8("请等待当前收藏操作完成。"));
    EXPECT_EQ(m_vault->entries().size(), 1);
    EXPECT_EQ(shareFolders(), QStringList{});
}

// The folder name is the prefix followed by a UUID from character 26 on; folder 0700 and file 0600
// are removed when the snapshot goes out of scope.
TEST_F(EditorExport, SnapshotIsPrivateAndGoesWithItsLastHolder)
{
    QString folder;
    {
        ScreenshotExportSnapshot snapshot(m_private, "png bytes", QStringLiteral("a-edited.png"));
        folder = snapshot.directory();
        EXPECT_TRUE(QFileInfo(folder).fileName().startsWith("WrenmantleScreenshotShare-"));
        EXPECT_FALSE(QUuid::fromString(QFileInfo(folder).fileName().mid(26)).isNull());
        EXPECT_EQ(modeOf(folder), 0700u);
        EXPECT_EQ(modeOf(snapshot.path()), 0600u);
        EXPECT_EQ(readAll(snapshot.path()), "png bytes");
    }
    EXPECT_FALSE(QFileInfo::exists(folder));
    // A parent that is not there is not made.
    EXPECT_ANY_THROW(ScreenshotExportSnapshot(m_dir->filePath("missing"), "x", "a.png"));
}

// While the menu is open the model is no longer busy; the shared file sits in a 0700 folder
// directly under m_private, and dismissing the menu removes the folder at once.
TEST_F(EditorExport, DismissedShareRemovesItsFolderAtOnce)
{
    ScreenshotShareCoordinator coordinator(*m_model, &m_window, [] { return true; });
    coordinator.share();
    ASSERT_TRUE(test::spinUntil([&] { return m_menus == 1 && !coordinator.preparing(); }));
    EXPECT_FALSE(m_model->busy());
    EXPECT_EQ(m_anchorSeen, &m_window);
    EXPECT_EQ(QFileInfo(m_sharedPath).fileName(), QStringLiteral("shot-edited.png"));
    EXPECT_EQ(QImage(m_sharedPath).size(), QSize(200, 150));
    const QString folder = QFileInfo(m_sharedPath).absolutePath();
    EXPECT_EQ(QFileInfo(folder).absolutePath(), QFileInfo(m_private).absoluteFilePath());
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(m_sharedPath), 0600u);
    m_endShare(std::nullopt); // the menu closed without a choice
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(m_model->issue().has_value());
}

// Three clicks during one held preparation give one render, one menu and one session; ending the
// share drops the session and its folder.
TEST_F(EditorExport, ClicksDuringPreparationOpenOneMenu)
{
    ScreenshotShareCoordinator coordinator(*m_model, &m_window, [] { return true; });
    m_held = true;
    for (int i = 0; i < 3; ++i)
        coordinator.share();
    m_held = false;
    ASSERT_TRUE(test::spinUntil([&] { return !coordinator.preparing(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_menus, 1);
    EXPECT_EQ(m_renders.load(), 1);
    EXPECT_EQ(ScreenshotShareSessions::count(), 1);
    m_endShare(std::nullopt);
    EXPECT_EQ(ScreenshotShareSessions::count(), 0);
    EXPECT_EQ(shareFolders(), QStringList{});
}

// The model is torn down and the window reported hidden before the render ends, so no menu opens
// and no folder remains.
TEST_F(EditorExport, ClosingDuringTheShareRenderGivesNoMenuAndNoFolder)
{
    bool shown = true;
    ScreenshotShareCoordinator coordinator(*m_model, &m_window, [&] { return shown; });
    m_held = true;
    coordinator.share();
    m_model->teardown();
    shown = false;
    m_held = false;
    ASSERT_TRUE(test::spinUntil([&] { return !coordinator.preparing(); }));
    EXPECT_EQ(m_menus, 0);
    EXPECT_EQ(shareFolders(), QStringList{});
    EXPECT_FALSE(m_model->issue().has_value());
}

// A failure message becomes the issue and the folder goes; the second end call is ignored, so the
// issue keeps the failure.
TEST_F(EditorExport, FailedShareBecomesTheIssueAndDropsTheFolder)
{
    ScreenshotShareCoordinator coordinator(*m_model, &m_window, [] { return true; });
    coordinator.share();
    ASSERT_TRUE(test::spinUntil([&] { return m_menus == 1 && !coordinator.preparing(); }));
    EXPECT_EQ(shareFolders().size(), 1);
    m_endShare(QStringLiteral("the target failed"));
    m_endShare(std::nullopt); // a share ends once
    EXPECT_EQ(m_model->issue(), QStringLiteral("the target failed"));
    EXPECT_EQ(shareFolders(), QStringList{});
}
