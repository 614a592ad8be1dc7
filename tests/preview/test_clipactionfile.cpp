// Working copies (limits, links, modes, a source that grows), the start-up sweep of the working
// folder, and the editable-image check.
#include "preview/clipactionfile.h"
#include "preview/clipimageediting.h"
#include "preview/clippreviewactionerror.h"
#include "previewfiles.h"
#include "support/testhelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wm {
namespace {

using test::modeOf;

// The fixture gives each test a fresh temporary folder. `root` is the working folder inside it,
// which is not created here, so a test can check whether makeCopy made it.
class ClipActionFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = test::makeTempDir();
        root = dir->filePath(QStringLiteral("tmp/WrenmantlePreviewActions"));
    }
    // Resolves a name inside the temporary folder, not inside `root`, so sources and stray files
    // sit beside the working folder.
    QString path(const QString &name) const { return dir->filePath(name); }
    // Lists everything directly in `root`, including System entries such as broken links, so any
    // kind of leftover shows. If `root` was never made, QDir gives an empty list.
    QStringList copies() const
    {
        return QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    }
    // Runs `work` and returns the Case of the ClipPreviewActionError it throws; any other
    // exception passes through. If nothing is thrown, ADD_FAILURE marks the test failed but,
    // unlike an ASSERT, lets the function still return a Case.
    static ClipPreviewActionError::Case errorOf(const std::function<void()> &work)
    {
        try {
            work();
        } catch (const ClipPreviewActionError &error) {
            return error.which();
        }
        ADD_FAILURE() << "no ClipPreviewActionError";
        return ClipPreviewActionError::Case::unsupportedImage;
    }

    std::unique_ptr<QTemporaryDir> dir;
    QString root;
};

// makeCopy puts the file at <root>/<36-character upper-case folder>/Files/<name>. `root`, that
// folder and Files are 0700, and the file is 0600. Each call gets its own folder, so discarding
// one copy leaves the other.
TEST_F(ClipActionFileTest, CopyIsPrivateVerifiedAndInItsOwnFolder)
{
    test::writeBytes(path(QStringLiteral("src/photo.png")), QByteArrayLiteral("picture bytes"));
    const ClipActionFile copy =
        ClipActionFile::makeCopy(path(QStringLiteral("src/photo.png")), root);

    EXPECT_EQ(QFileInfo(copy.directory).path(), root);
    EXPECT_EQ(copy.path, copy.directory + QStringLiteral("/Files/photo.png"));
    EXPECT_EQ(QFileInfo(copy.directory).fileName(),
              QFileInfo(copy.directory).fileName().toUpper()); // upper-case UUID
    EXPECT_EQ(QFileInfo(copy.directory).fileName().size(), 36);
    EXPECT_EQ(modeOf(root), 0700);
    EXPECT_EQ(modeOf(copy.directory), 0700);
    EXPECT_EQ(modeOf(copy.directory + QStringLiteral("/Files")), 0700);
    EXPECT_EQ(modeOf(copy.path), 0600);
    EXPECT_EQ(test::readBytes(copy.path), QByteArrayLiteral("picture bytes"));

    // A second copy of a file of the same name does not meet the first.
    const ClipActionFile second =
        ClipActionFile::makeCopy(path(QStringLiteral("src/photo.png")), root);
    EXPECT_NE(second.directory, copy.directory);
    copy.discard();
    EXPECT_FALSE(QFileInfo::exists(copy.directory));
    EXPECT_TRUE(QFileInfo::exists(second.path));
}

// The third argument is a byte limit. A 4096-byte source fails with exportLimit at 4095 and is
// copied at 4096, so only a size above the limit is refused. A 0-byte file with limit 0 is copied.
TEST_F(ClipActionFileTest, LimitIsInclusiveAndOneByteLessMakesNothing)
{
    const QString source = path(QStringLiteral("big.bin"));
    test::writeSized(source, 4096);
    EXPECT_EQ(errorOf([&] { ClipActionFile::makeCopy(source, root, 4095); }),
              ClipPreviewActionError::Case::exportLimit);
    // The refusal comes before `root` is created, so a refused copy leaves no folder behind.
    EXPECT_FALSE(QFileInfo::exists(root)) << "nothing is made before the limit is checked";

    const ClipActionFile copy = ClipActionFile::makeCopy(source, root, 4096);
    EXPECT_EQ(QFileInfo(copy.path).size(), 4096);

    // An empty file is copied.
    test::writeSized(path(QStringLiteral("empty")), 0);
    EXPECT_EQ(
        QFileInfo(ClipActionFile::makeCopy(path(QStringLiteral("empty")), root, 0).path).size(), 0);
}

// A symbolic-link source and a folder source are both refused as unavailable, with `root` never
// made. When `root` is itself a link to a real folder, the copy is refused and nothing is written
// through the link.
TEST_F(ClipActionFileTest, LinksFoldersAndLinkedRootsAreRefusedWithoutLeavingAnything)
{
    const QString real = path(QStringLiteral("real.txt"));
    test::writeBytes(real, "text");
    const QString link = path(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(real, link));
    QDir().mkpath(path(QStringLiteral("folder")));

    EXPECT_EQ(errorOf([&] { ClipActionFile::makeCopy(link, root); }),
              ClipPreviewActionError::Case::unavailable);
    EXPECT_EQ(errorOf([&] { ClipActionFile::makeCopy(path(QStringLiteral("folder")), root); }),
              ClipPreviewActionError::Case::unavailable);
    EXPECT_FALSE(QFileInfo::exists(root));

    // The root itself a link to a real folder: refused, nothing made in the folder it names.
    const QString elsewhere = path(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    // Makes `root`'s parent so the link can be created at `root`'s own path.
    QDir().mkpath(QFileInfo(root).path());
    ASSERT_TRUE(QFile::link(elsewhere, root));
    EXPECT_EQ(errorOf([&] { ClipActionFile::makeCopy(real, root); }),
              ClipPreviewActionError::Case::unavailable);
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
}

// A `root` left at 0755 is set back to 0700 by the next copy into it.
TEST_F(ClipActionFileTest, AnOpenRootIsMadePrivateAgain)
{
    QDir().mkpath(root);
    ASSERT_EQ(::chmod(QFile::encodeName(root).constData(), 0755), 0);
    test::writeBytes(path(QStringLiteral("a.txt")), "a");
    ClipActionFile::makeCopy(path(QStringLiteral("a.txt")), root);
    EXPECT_EQ(modeOf(root), 0700);
}

TEST_F(ClipActionFileTest, ASourceLargerThanItsSizeSaidIsNotCopied)
{
    // A kernel file reports size 0 and then yields bytes: the copy reads one byte past the size
    // found, refuses, and leaves no folder; the same holds for a file that grows meanwhile.
    EXPECT_EQ(errorOf([&] { ClipActionFile::makeCopy(QStringLiteral("/proc/self/status"), root); }),
              ClipPreviewActionError::Case::unavailable);
    // When this fails, the message names whatever `copies()` found left in `root`.
    EXPECT_TRUE(copies().isEmpty()) << copies().join(u',').toStdString();
}

// The sweep takes the folder above the working folder and a reference time. OLD and stray.bin,
// dated 86,401 seconds (a day plus one second) before `now`, go. NEW and fresh.bin, just written,
// stay. The link at LINK stays, and so does the aged file it points to outside.
TEST_F(ClipActionFileTest, StartUpSweepRemovesOnlyOldEntriesOfOurOwn)
{
    const QString folder = path(QStringLiteral("tmp"));
    const QString actions = folder + QStringLiteral("/WrenmantlePreviewActions");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Sets both access and modification time of `p` to `now` minus `seconds`. AT_SYMLINK_NOFOLLOW
    // would date a link itself rather than its target; the paths aged here are a folder and plain
    // files.
    auto age = [&](const QString &p, qint64 seconds) {
        struct timespec times[2] = {};
        times[0].tv_sec = times[1].tv_sec = now.toSecsSinceEpoch() - seconds;
        ASSERT_EQ(
            ::utimensat(AT_FDCWD, QFile::encodeName(p).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
    };
    test::writeBytes(actions + QStringLiteral("/OLD/Files/a.png"), "a");
    test::writeBytes(actions + QStringLiteral("/NEW/Files/b.png"), "b");
    test::writeBytes(folder + QStringLiteral("/stray.bin"), "s");
    test::writeBytes(folder + QStringLiteral("/fresh.bin"), "f");
    const QString outside = path(QStringLiteral("outside.txt"));
    test::writeBytes(outside, "keep");
    ASSERT_TRUE(QFile::link(outside, actions + QStringLiteral("/LINK")));
    age(actions + QStringLiteral("/OLD"), 86'401);
    age(folder + QStringLiteral("/stray.bin"), 86'401);
    age(outside, 86'401);

    ClipActionFile::removeStaleEntries(folder, now);
    EXPECT_FALSE(QFileInfo::exists(actions + QStringLiteral("/OLD")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/stray.bin")));
    EXPECT_TRUE(QFileInfo::exists(actions + QStringLiteral("/NEW/Files/b.png")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/fresh.bin")));
    EXPECT_TRUE(QFileInfo(actions + QStringLiteral("/LINK")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo::exists(actions)); // the folders at the top stay
}

// One canEdit input: the file name (its extension included), the bytes written, and the expected
// answer.
struct EditCase {
    const char *name;
    QByteArray bytes;
    bool editable;
};

// Only the header is read. 20000 × 2000 (40,000,000 pixels) passes, while 20000 × 2001, 20001 × 1
// and 8000 × 5001 (40,008,000 pixels) fail. A one-frame GIF passes and a two-frame GIF fails.
// Empty or non-picture bytes fail.
TEST(ClipImageEditingTest, HeaderDecides)
{
    auto dir = test::makeTempDir();
    const EditCase cases[] = {
        {"20000x2000.png", test::pngClaiming(20000, 2000), true},
        {"20000x2001.png", test::pngClaiming(20000, 2001), false},
        {"20001x1.png", test::pngClaiming(20001, 1), false},
        {"8000x5001.png", test::pngClaiming(8000, 5001), false},
        {"one-frame.gif", test::gifFrames(1), true},
        {"two-frames.gif", test::gifFrames(2), false},
        {"empty.png", QByteArray(), false},
        {"notes.txt", QByteArrayLiteral("not a picture"), false},
    };
    for (const EditCase &c : cases) {
        const QString file = dir->filePath(QString::fromLatin1(c.name));
        test::writeBytes(file, c.bytes);
        EXPECT_EQ(ClipImageEditing::canEdit(file), c.editable) << c.name;
    }
    // A link to an editable picture is not editable.
    const QString link = dir->filePath(QStringLiteral("link.png"));
    // The link's target is the accepted 20000 × 2000 file, so only the link itself can cause the
    // refusal.
    ASSERT_TRUE(QFile::link(dir->filePath(QStringLiteral("20000x2000.png")), link));
    EXPECT_FALSE(ClipImageEditing::canEdit(link));
    // One byte over 128 MiB is refused before the picture is opened.
    const QString large = dir->filePath(QStringLiteral("large.png"));
    test::writeBytes(large, test::pngClaiming(10, 10));
    // Resizing pads the valid 10 × 10 PNG with zero bytes. One byte over maximumBytes fails, then
    // shrinking to exactly maximumBytes passes, so the bound is inclusive.
    QFile(large).resize(ClipImageEditing::maximumBytes + 1);
    EXPECT_FALSE(ClipImageEditing::canEdit(large));
    QFile(large).resize(ClipImageEditing::maximumBytes);
    EXPECT_TRUE(ClipImageEditing::canEdit(large));
}

} // namespace
} // namespace wm
