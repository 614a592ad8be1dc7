// Snapshots of history entries (layout, modes, share items, the checked read of the stored
// payload), and the rules of "导出并打开…" through the presenter with a scripted save dialog.
#include "core/apperror.h"
#include "core/clipboardpayload.h"
#include "core/clipboardwriteerror.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"
#include "platform/desktopopener.h"
#include "preview/clipexportdestination.h"
#include "preview/clippreviewsnapshot.h"
#include "preview/ui/clippreviewer.h"
#include "previewfiles.h"
#include "support/testhelpers.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace wm {
namespace {

using test::modeOf;

ClipboardItem item(ClipboardKind kind, const QString &name, const QByteArray &data)
{
    return ClipboardItem{kind, name, QString(), data};
}

// Each test uses zh-CN, so the error sentences compared below are the Chinese ones. The fixture
// has a storage root for received payloads and an exports root for snapshots, and both start
// absent.
class SnapshotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-CN")});
        dir = test::makeTempDir();
        storage = dir->filePath(QStringLiteral("Storage"));
        exports = dir->filePath(QStringLiteral("tmp/WrenmantleExports"));
    }
    void TearDown() override { L10n::setPreferredLanguagesOverride(std::nullopt); }

    // A history entry whose payload is stored where the receiver keeps it.
    ReceivedClip store(const QList<ClipboardItem> &items, std::optional<QUuid> payloadID = {})
    {
        ReceivedClip clip;
        clip.id = QUuid::createUuid();
        clip.subtitle = QStringLiteral("subtitle");
        ClipboardPayload payload;
        // The payload's id is the clip's own id unless one is given, which lets a test plant a
        // mismatched payload.
        payload.id = payloadID.value_or(clip.id);
        payload.createdAt = QDateTime::currentDateTimeUtc();
        payload.sourceDevice = QStringLiteral("Phone");
        payload.items = items;
        // The payload goes to Storage/Received/<clip id>/payload.json, the place the snapshot
        // checks, and the clip's URL points to it.
        const QString file = payloadPath(clip);
        test::writeBytes(file, payload.toJsonBytes());
        clip.payloadURL = QUrl::fromLocalFile(file);
        return clip;
    }
    QString payloadPath(const ReceivedClip &clip) const
    {
        return storage + QStringLiteral("/Received/") + json::uuidText(clip.id) +
               QStringLiteral("/payload.json");
    }
    // Returns an empty string when make succeeds, otherwise the error's sentence. The snapshot is
    // dropped at once, so a success leaves no export folder behind.
    QString errorOf(const ReceivedClip &clip)
    {
        try {
            ClipPreviewSnapshot::make(clip, storage, exports);
            return {};
        } catch (const AppError &error) {
            return error.message();
        } catch (const ClipboardWriteError &error) {
            return error.description();
        }
    }
    QStringList exportFolders() const
    {
        // Hidden names are not listed here, unlike in the store fixture's count.
        return QDir(exports).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    std::unique_ptr<QTemporaryDir> dir;
    QString storage;
    QString exports;
};

TEST_F(SnapshotTest, ItemsBecomePrivateFilesAndShareItems)
{
    const QByteArray png = test::pngClaiming(2, 2);
    const ReceivedClip clip =
        store({item(ClipboardKind::Text, QStringLiteral("text"), QStringLiteral("你好").toUtf8()),
               item(ClipboardKind::Link, QStringLiteral("link"), "https://example.org/x"),
               item(ClipboardKind::Image, QStringLiteral("photo.png"), png),
               item(ClipboardKind::Link, QStringLiteral("link"), "example.org/relative")});
    std::shared_ptr<ClipPreviewSnapshot> snapshot =
        ClipPreviewSnapshot::make(clip, storage, exports);
    const QString folder = snapshot->directory();
    // Each snapshot gets its own folder directly under the exports root.
    EXPECT_EQ(QFileInfo(folder).path(), exports);

    QStringList relative;
    for (const QString &path : snapshot->paths())
        relative << QDir(folder).relativeFilePath(path);
    // Each item sits in a subfolder numbered by its position. Text and links become
    // Wrenmantle-<1-based position>.txt, and the image keeps its own name.
    EXPECT_EQ(relative, (QStringList{"0/Wrenmantle-1.txt", "1/Wrenmantle-2.txt", "2/photo.png",
                                     "3/Wrenmantle-4.txt"}));
    EXPECT_EQ(test::readBytes(snapshot->paths()[0]), QStringLiteral("你好").toUtf8());
    EXPECT_EQ(test::readBytes(snapshot->paths()[1]), QByteArrayLiteral("https://example.org/x"));
    EXPECT_EQ(test::readBytes(snapshot->paths()[2]), png);
    for (const QString &path : snapshot->paths()) {
        // Every file is 0600 and every folder, up to the exports root, is 0700.
        EXPECT_EQ(modeOf(path), 0600) << path.toStdString();
        EXPECT_EQ(modeOf(QFileInfo(path).path()), 0700) << path.toStdString();
    }
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(exports), 0700);

    using Kind = ClipShareItem::Kind;
    // Share items follow the kind: text stays text, an absolute link becomes a URL, an image
    // becomes a file URL into the snapshot, and a link that is not absolute is shared as text.
    const QList<ClipShareItem> expected = {
        {Kind::text, QStringLiteral("你好"), {}},
        {Kind::url, {}, QUrl(QStringLiteral("https://example.org/x"))},
        {Kind::file, {}, QUrl::fromLocalFile(snapshot->paths()[2])},
        {Kind::text, QStringLiteral("example.org/relative"), {}}, // not absolute: stays text
    };
    EXPECT_EQ(snapshot->sharingItems(), expected);

    // Releasing removes this snapshot's folder only.
    std::shared_ptr<ClipPreviewSnapshot> other = ClipPreviewSnapshot::make(clip, storage, exports);
    snapshot.reset();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(QFileInfo::exists(other->paths().first()));
}

TEST_F(SnapshotTest, BadStoredPayloadsGiveTheirSentenceAndLeaveNothing)
{
    const QString cleaned = QStringLiteral("这条历史的文件已清理，请重新接收。");

    // A valid payload at another path is treated as cleaned, because only the file under
    // Received/<clip id> is accepted.
    const ReceivedClip elsewhere = [&] {
        ReceivedClip clip = store({item(ClipboardKind::Text, "t", "x")});
        const QString copy = dir->filePath(QStringLiteral("copy/payload.json"));
        test::writeBytes(copy, test::readBytes(payloadPath(clip)));
        clip.payloadURL = QUrl::fromLocalFile(copy); // a valid payload, but not where it belongs
        return clip;
    }();
    // A payload whose id differs from the clip's gives the "nothing to paste" sentence instead of
    // the cleaned one.
    const ReceivedClip otherID = store({item(ClipboardKind::Text, "t", "x")}, QUuid::createUuid());
    const ReceivedClip oversized = [&] {
        ReceivedClip clip = store({item(ClipboardKind::Text, "t", "x")});
        // A payload file of 16,777,217 bytes gives the unsafe-read sentence.
        test::writeSized(payloadPath(clip), 16'777'217);
        return clip;
    }();
    const ReceivedClip missing = [&] {
        ReceivedClip clip = store({item(ClipboardKind::Text, "t", "x")});
        QFile::remove(payloadPath(clip));
        return clip;
    }();
    // The clip's folder is replaced by a link to the renamed real folder. The payload is still
    // reachable through the link, yet the clip is treated as cleaned.
    const ReceivedClip linkedFolder = [&] {
        ReceivedClip clip = store({item(ClipboardKind::Text, "t", "x")});
        const QString folder = QFileInfo(payloadPath(clip)).path();
        QDir().rename(folder, folder + QStringLiteral("-real"));
        QFile::link(folder + QStringLiteral("-real"), folder);
        return clip;
    }();

    EXPECT_EQ(errorOf(elsewhere), cleaned);
    EXPECT_EQ(errorOf(otherID), QStringLiteral("没有可粘贴的内容。"));
    EXPECT_EQ(errorOf(oversized), QStringLiteral("缓存回执不可安全读取。"));
    EXPECT_EQ(errorOf(missing), cleaned);
    EXPECT_EQ(errorOf(linkedFolder), cleaned);
    // None of the five failures left a snapshot folder.
    EXPECT_TRUE(exportFolders().isEmpty());

    // An exports root that is a link is no place for snapshots.
    const ReceivedClip fine = store({item(ClipboardKind::Text, "t", "x")});
    QDir().mkpath(dir->filePath(QStringLiteral("target")));
    // Only the parent of the exports root is created, so that the link can take the exports path
    // itself.
    QDir().mkpath(QFileInfo(exports).path());
    ASSERT_TRUE(QFile::link(dir->filePath(QStringLiteral("target")), exports));
    // An exports root that is a link gives the "folder unavailable" sentence, and nothing is
    // written into the link's target.
    EXPECT_EQ(errorOf(fine), QStringLiteral("收藏目录不可用。"));
    EXPECT_TRUE(QDir(dir->filePath(QStringLiteral("target"))).isEmpty());
}

TEST(ClipExportDestinationTest, HistoryCacheIsRecognisedThroughLinks)
{
    auto dir = test::makeTempDir();
    const QString storage = dir->filePath(QStringLiteral("Storage"));
    QDir().mkpath(storage + QStringLiteral("/Received/sub"));
    QDir().mkpath(storage + QStringLiteral("/Received2"));
    QDir().mkpath(dir->filePath(QStringLiteral("Documents")));
    ASSERT_TRUE(QFile::link(storage + QStringLiteral("/Received"),
                            dir->filePath(QStringLiteral("Documents/shortcut"))));

    struct Case {
        QString chosen;
        bool inside;
    };
    // Paths inside Storage/Received count as inside: a subfolder that does not exist yet, a path
    // through "..", and a path through a link in Documents that points into Received. Received2
    // shares the text prefix but does not count, nor does a plain Documents path.
    const Case cases[] = {
        {storage + QStringLiteral("/Received/sub/copy.txt"), true},
        {storage + QStringLiteral("/Received/new-folder/copy.txt"), true},
        {storage + QStringLiteral("/Received/../Received/x.txt"), true},
        {dir->filePath(QStringLiteral("Documents/shortcut/copy.txt")), true},
        {storage + QStringLiteral("/Received2/copy.txt"), false},
        {dir->filePath(QStringLiteral("Documents/copy.txt")), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ClipExportDestination::insideHistoryCache(c.chosen, storage), c.inside)
            << c.chosen.toStdString();
}

TEST(ClipExportDestinationTest, WhatAFileManagerWouldRunIsRecognised)
{
    auto dir = test::makeTempDir();
    const QByteArray zip("PK\x03\x04\x14\x00\x00\x00\x00\x00", 10);
    struct Case {
        const char *name;
        QByteArray bytes;
        mode_t mode;
        bool program;
    };
    // A file counts as a program by its name (case-insensitive, as setup.EXE shows), by its first
    // bytes (a script's first line, or the copied /bin/true under a .txt name), or by any execute
    // bit in its mode (0610 has only group execute). Markdown, PNG and zip files with no execute
    // bit do not count.
    const Case cases[] = {
        {"x.desktop", "[Desktop Entry]\nType=Application\nExec=sh\n", 0644, true},
        {"run.sh", "#!/bin/sh\necho hi\n", 0644, true},
        {"script", "#!/bin/sh\necho hi\n", 0644, true}, // a script by its first line
        {"tool.py", "print('hi')\n", 0644, true},
        {"tool.txt", test::readBytes(QStringLiteral("/bin/true")), 0644, true}, // ELF, text name
        {"setup.exe", "MZ\x90\x00 a Windows program", 0644, true},   // run by wine
        {"setup.EXE", "not really a program", 0644, true},            // the name alone counts
        {"app.jar", zip, 0644, true},
        {"app.apk", zip, 0644, true},
        {"installer.msi", "anything", 0644, true},
        {"package.deb", "!<arch>\ndebian-binary   ", 0644, true},
        {"package.rpm", "anything", 0644, true},
        {"App.AppImage", "anything", 0644, true},
        {"notes.txt", "plain words\n", 0755, true}, // executable by its mode
        {"only-group.txt", "plain words\n", 0610, true},
        {"notes.md", "plain words\n", 0644, false},
        {"photo.png", test::pngClaiming(1, 1), 0644, false},
        {"photo-x.png", test::pngClaiming(1, 1), 0600, false},
        {"bundle.zip", zip, 0644, false},
    };
    for (const Case &c : cases) {
        const QString path = dir->filePath(QString::fromLatin1(c.name));
        test::writeBytes(path, c.bytes);
        // chmod after writing sets the exact mode each case needs, whatever mode the file was
        // created with.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.mode), 0);
        EXPECT_EQ(ClipExportDestination::isProgram(path), c.program) << c.name;
    }
}

// The presenter's export flow with the save dialog and the desktop scripted.
class ExportAndOpenTest : public SnapshotTest {
protected:
    // Records every path it is asked to open and reports the result set in succeeds.
    struct Opener : DesktopOpener {
        bool openWithDefaultApplication(const QString &path) override
        {
            opened << path;
            return succeeds;
        }
        QStringList opened;
        bool succeeds = true;
    };

    // Builds a previewer whose save dialog answers at once with the given path; an empty path
    // stands for cancelling. Errors, reveals and suggested names are recorded in the fixture's
    // lists.
    std::unique_ptr<ClipPreviewer> previewer(const QString &chosen)
    {
        ClipPreviewer::Environment env;
        env.storageDirectory = storage;
        env.reportError = [this](const QString &sentence) { errors << sentence; };
        env.opener = &opener;
        env.reveal = [this](const QString &path) { revealed << path; };
        env.exportsRoot = exports;
        env.workingRoot = dir->filePath(QStringLiteral("work"));
        env.chooseDestination = [this, chosen](QWidget *, const QString &suggested,
                                               std::function<void(const QString &)> done) {
            suggestions << suggested;
            done(chosen);
        };
        return std::make_unique<ClipPreviewer>(std::move(env));
    }

    Opener opener;
    QStringList errors, revealed, suggestions;
};

TEST_F(ExportAndOpenTest, FirstItemIsSavedAndOpened)
{
    const ReceivedClip clip =
        store({item(ClipboardKind::File, QStringLiteral("report.pdf"), "%PDF-1.4 data"),
               item(ClipboardKind::Text, "t", "second")});
    const QString chosen = dir->filePath(QStringLiteral("Received2/report.pdf"));
    QDir().mkpath(QFileInfo(chosen).path());
    // Only the first of the two items is exported, and its name is the suggested one.
    previewer(chosen)->exportAndOpen(clip);
    EXPECT_EQ(suggestions, QStringList{QStringLiteral("report.pdf")});
    EXPECT_EQ(test::readBytes(chosen), QByteArrayLiteral("%PDF-1.4 data"));
    EXPECT_EQ(opener.opened, QStringList{chosen});
    EXPECT_TRUE(errors.isEmpty());
    // Once the choice is handled, the snapshot's folder is gone.
    EXPECT_TRUE(exportFolders().isEmpty()) << "the snapshot goes once the choice is handled";

    // With the opener failing, the saved copy stays and the "copy saved, choose a suitable App"
    // sentence is reported.
    opener.succeeds = false;
    previewer(chosen)->exportAndOpen(clip);
    EXPECT_EQ(errors, QStringList{QStringLiteral("副本已保存，请选择合适的 App 打开。")});
    EXPECT_TRUE(QFileInfo::exists(chosen));
}

TEST_F(ExportAndOpenTest, InsideTheHistoryCacheNothingIsWritten)
{
    const ReceivedClip clip = store({item(ClipboardKind::Text, "t", "words")});
    QDir().mkpath(dir->filePath(QStringLiteral("Documents")));
    const QString link = dir->filePath(QStringLiteral("Documents/into-history"));
    ASSERT_TRUE(QFile::link(storage + QStringLiteral("/Received"), link));
    // A path inside Received whose folder exists, and a path reached through a link in Documents
    // that lands exactly on the stored payload.
    const QString sub = storage + QStringLiteral("/Received/sub/Wrenmantle-1.txt");
    QDir().mkpath(QFileInfo(sub).path());
    // Through the link, the stored payload itself would be overwritten.
    const QString viaLink =
        link + QLatin1Char('/') + json::uuidText(clip.id) + QStringLiteral("/payload.json");
    const QByteArray stored = test::readBytes(payloadPath(clip));

    for (const QString &chosen : {sub, viaLink}) {
        errors.clear();
        previewer(chosen)->exportAndOpen(clip);
        // Both are refused with the "choose a place outside the history cache" sentence.
        EXPECT_EQ(errors, QStringList{QStringLiteral("请选择历史缓存以外的位置保存副本。")});
    }
    // Nothing was written, the stored payload's bytes are unchanged, and nothing was opened.
    EXPECT_FALSE(QFileInfo::exists(sub));
    EXPECT_EQ(test::readBytes(payloadPath(clip)), stored);
    EXPECT_TRUE(opener.opened.isEmpty());
}

TEST_F(ExportAndOpenTest, AReceivedProgramIsShownNotOpened)
{
    // The three are a desktop entry, an executable by name and content, and an archive named as a
    // program. Each one is saved, then revealed instead of opened, with the same sentence a failed
    // open gives.
    const std::pair<const char *, QByteArray> programs[] = {
        {"x.desktop", "[Desktop Entry]\nType=Application\nExec=sh -c id\n"},
        {"setup.exe", "MZ\x90\x00 a Windows program"},
        {"app.jar", QByteArray("PK\x03\x04\x14\x00\x00\x00\x00\x00", 10)},
    };
    for (const auto &[name, bytes] : programs) {
        SCOPED_TRACE(name);
        revealed.clear();
        errors.clear();
        const ReceivedClip clip =
            store({item(ClipboardKind::File, QString::fromLatin1(name), bytes)});
        const QString chosen = dir->filePath(QStringLiteral("Downloads/") + name);
        QDir().mkpath(QFileInfo(chosen).path());
        previewer(chosen)->exportAndOpen(clip);
        EXPECT_TRUE(opener.opened.isEmpty());
        EXPECT_EQ(revealed, QStringList{chosen});
        EXPECT_EQ(errors, QStringList{QStringLiteral("副本已保存，请选择合适的 App 打开。")});
        EXPECT_TRUE(QFileInfo::exists(chosen));
    }
}

TEST_F(ExportAndOpenTest, CancellingDoesNothing)
{
    const ReceivedClip clip = store({item(ClipboardKind::Text, "t", "words")});
    // An empty choice reports no error, opens nothing and leaves no snapshot folder behind.
    previewer(QString())->exportAndOpen(clip);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(opener.opened.isEmpty());
    EXPECT_TRUE(exportFolders().isEmpty());
}

} // namespace
} // namespace wm
