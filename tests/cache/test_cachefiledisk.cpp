/*
 * Tests CacheFileDisk on real folders. tree() snapshots an entry with its byte total, identity,
 * blocked flag, raw-name children and activity time. removeTree() deletes only while the disk
 * still matches that snapshot. readSmallFile() and contentsOfDirectory() read below a root without
 * passing through links. Each test starts from a clip folder holding 2 + 10 + 5 = 17 bytes, and
 * removalError turns removeTree's AppError into its message, so refusals are compared as resolved
 * sentences.
 */
#include "cache/cachefiledisk.h"
#include "cache/entrystatus.h"
#include "cachefixture.h"
#include "core/apperror.h"
#include "core/localizedtext.h"
#include "support/testhelpers.h"

#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace wm;
using namespace wm::test;

namespace {

class CacheFileDiskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = makeTempDir();
        m_root = m_dir->path();
        // The raw helpers work on this byte form of the root.
        m_base = QFile::encodeName(m_root);
        // A clip folder: two files and a subfolder with one more.
        makeFolder(path("clip"));
        writeFile(path("clip/payload.json"), "{}");
        writeFile(path("clip/item-1"), "0123456789");
        makeFolder(path("clip/inner"));
        writeFile(path("clip/inner/item-2"), "abcde");
    }

    QByteArray path(const QByteArray &relative) const { return m_base + '/' + relative; }

    // Runs the removal and returns the AppError message, or an empty text when it succeeded.
    QString removalError(const CacheFileDisk::Components &components,
                         const CacheFileDisk::Tree &tree)
    {
        try {
            CacheFileDisk::removeTree(components, m_root, tree);
            return {};
        } catch (const AppError &error) {
            // An empty result means the removal succeeded; otherwise the result is the resolved
            // sentence of the failure.
            return error.message();
        }
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;
    QByteArray m_base;
};

QString sentence(const char *key)
{
    // Expected and actual sentences are resolved the same way, so the comparisons hold in whatever
    // language is preferred.
    return LocalizedText(key).resolved();
}

} // namespace

TEST_F(CacheFileDiskTest, SnapshotSumsRegularFilesAndRemovesExactlyIt)
{
    // A dangling link next to the clip must be neither counted nor removed.
    makeLink("/nonexistent", path("stray-link")); // beside the clip, not inside it
    const auto tree = CacheFileDisk::tree({"clip"}, m_root);
    ASSERT_TRUE(tree);
    // The 17 bytes are payload.json (2), item-1 (10) and inner/item-2 (5). Folders add no bytes.
    EXPECT_EQ(tree->bytes, 2 + 10 + 5);
    EXPECT_FALSE(tree->blocked);
    EXPECT_TRUE(tree->identity.isDirectory());
    // The three children are payload.json, item-1 and inner, keyed by name.
    ASSERT_EQ(tree->children.size(), 3u);
    EXPECT_EQ(tree->children.at("inner").bytes, 5);
    EXPECT_EQ(tree->children.at("inner").children.at("item-2").bytes, 5);

    EXPECT_EQ(removalError({"clip"}, *tree), QString());
    EXPECT_FALSE(exists(path("clip")));
    EXPECT_TRUE(exists(path("stray-link")));
}

TEST_F(CacheFileDiskTest, FileAddedAfterSnapshotStopsAndNothingIsDeleted)
{
    // Adding a file changes its folder's modification time, so the folder no longer matches its
    // snapshot. When the time happens to stay the same (the same clock tick, or a writer that
    // keeps times), the listing still differs. Either way nothing is deleted. "inner" sorts
    // before the files beside it, so a change inside it is met first too.
    struct Case {
        QByteArray folder;
        bool keepFolderTime;
        const char *sentence;
    };
    const QList<Case> cases{
        {"clip", false, "缓存正在使用或已变化。"},
        {"clip/inner", false, "缓存正在使用或已变化。"},
        {"clip", true, "缓存目录在清理前变化。"},
        {"clip/inner", true, "缓存目录在清理前变化。"},
    };
    for (const Case &c : cases) {
        // The trace label adds " same time" to the cases where the folder's time is restored.
        SCOPED_TRACE(c.folder.constData() + std::string(c.keepFolderTime ? " same time" : ""));
        // A fresh snapshot is taken on each pass, because the previous pass's late file was
        // removed after its snapshot.
        const auto tree = CacheFileDisk::tree({"clip"}, m_root);
        ASSERT_TRUE(tree);
        const QByteArray late = path(c.folder + "/late");
        writeFile(late, "new");
        // The folder's modification time is put back to the value in the snapshot, so that only
        // the changed listing can reveal the new file.
        if (c.keepFolderTime) {
            const CacheFileDisk::Identity &kept =
                c.folder == "clip" ? tree->identity : tree->children.at("inner").identity;
            const timespec times[2] = {{time_t(kept.modified), long(kept.modifiedNanos)},
                                       {time_t(kept.modified), long(kept.modifiedNanos)}};
            ASSERT_EQ(::utimensat(AT_FDCWD, path(c.folder).constData(), times, 0), 0);
        }

        // A changed folder time gives one sentence and a changed listing gives another; neither
        // case deletes anything.
        EXPECT_EQ(removalError({"clip"}, *tree), sentence(c.sentence));
        for (const char *name : {"clip/payload.json", "clip/item-1", "clip/inner/item-2"})
            EXPECT_TRUE(exists(path(name))) << name;
        EXPECT_TRUE(exists(late));
        // Removing the late file restores the original tree for the next case.
        ASSERT_EQ(::unlink(late.constData()), 0);
    }
}

TEST_F(CacheFileDiskTest, FileChangedInPlaceIsKept)
{
    const auto tree = CacheFileDisk::tree({"clip"}, m_root);
    ASSERT_TRUE(tree);
    // Rewriting item-2 with 14 bytes changes its size and time, and the whole removal is refused.
    writeFile(path("clip/inner/item-2"), "longer content");

    EXPECT_EQ(removalError({"clip"}, *tree), sentence("缓存正在使用或已变化。"));
    EXPECT_TRUE(exists(path("clip/inner/item-2")));
}

TEST_F(CacheFileDiskTest, LinkOrSpecialFileInsideBlocksTheWholeFolder)
{
    // This file lies outside the clip; a link inside the clip must never lead to its deletion.
    writeFile(path("precious"), "not cache");
    struct Case {
        const char *name;
        std::function<void()> plant;
    };
    const QList<Case> cases{
        {"link to a file", [&] { makeLink(path("precious"), path("clip/inner/link")); }},
        {"link to a folder", [&] { makeLink(m_base, path("clip/inner/link")); }},
        {"pipe", [&] { ASSERT_EQ(::mkfifo(path("clip/inner/link").constData(), 0600), 0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case plants its entry at the same path, clip/inner/link, and the unlink at the end
        // removes it before the next case.
        c.plant();
        const auto tree = CacheFileDisk::tree({"clip"}, m_root);
        ASSERT_TRUE(tree);
        EXPECT_TRUE(tree->blocked);
        // The planted entry adds no bytes: the total stays 17, but the tree is flagged blocked.
        EXPECT_EQ(tree->bytes, 17); // the link or pipe adds nothing

        // A blocked tree is refused as a whole. Neither the clip's own files nor the link's target
        // are touched.
        EXPECT_EQ(removalError({"clip"}, *tree), sentence("缓存位置已变化。"));
        EXPECT_TRUE(exists(path("clip/item-1")));
        EXPECT_TRUE(exists(path("precious")));
        ASSERT_EQ(::unlink(path("clip/inner/link").constData()), 0);
    }
}

TEST_F(CacheFileDiskTest, NothingIsReachedThroughALinkedRootOrFolder)
{
    makeLink(m_base, path("linked-root"));
    makeLink(path("clip"), path("linked-clip-parent"));
    const QString linkedRoot = QFile::decodeName(path("linked-root"));

    // A root that is itself a link, or a link used as a middle component, yields no tree, an empty
    // listing and no read.
    EXPECT_FALSE(CacheFileDisk::tree({"clip"}, linkedRoot));
    EXPECT_TRUE(CacheFileDisk::contentsOfDirectory(linkedRoot, {}).isEmpty());
    EXPECT_FALSE(CacheFileDisk::readSmallFile(linkedRoot, {"clip", "item-1"}, 100));
    EXPECT_FALSE(CacheFileDisk::tree({"linked-clip-parent", "inner"}, m_root));
    EXPECT_TRUE(CacheFileDisk::contentsOfDirectory(m_root, {"linked-clip-parent"}).isEmpty());
    EXPECT_FALSE(CacheFileDisk::readSmallFile(m_root, {"linked-clip-parent", "item-1"}, 100));
}

TEST_F(CacheFileDiskTest, NonUtf8NameIsSnapshottedAndRemoved)
{
    const QByteArray odd("caf\xe9-\xff\xfe"); // Latin-1 bytes, not UTF-8
    // Writing 3 bytes under the odd name raises the clip total from 17 to 20.
    writeFile(path("clip/") + odd, "xyz");

    EXPECT_TRUE(CacheFileDisk::contentsOfDirectory(m_root, {"clip"}).contains(odd));
    const auto tree = CacheFileDisk::tree({"clip"}, m_root);
    ASSERT_TRUE(tree);
    // Children are keyed by the raw bytes of the name, not a decoded string.
    EXPECT_EQ(tree->children.count(odd), 1u);
    EXPECT_EQ(tree->bytes, 20);
    EXPECT_EQ(removalError({"clip"}, *tree), QString());
    EXPECT_FALSE(exists(path("clip")));
}

TEST_F(CacheFileDiskTest, SnapshotsAreBoundedInDepthAndEntries)
{
    QByteArray deep = path("deep");
    makeFolder(deep);
    // This makes 63 levels below "deep", so its depths run from 0 to 63 and are still accepted.
    for (int level = 1; level <= 63; ++level) {
        deep += "/d";
        makeFolder(deep);
    }
    const auto allowed = CacheFileDisk::tree({"deep"}, m_root); // depths 0 to 63
    ASSERT_TRUE(allowed);
    // A file at depth 64 must make the next snapshot throw.
    writeFile(deep + "/one-too-deep", "");
    try {
        CacheFileDisk::tree({"deep"}, m_root);
        ADD_FAILURE() << "64 levels below the entry were accepted";
    } catch (const AppError &error) {
        // The error is a size refusal and not an invalid-input error.
        EXPECT_FALSE(error.isInvalid());
        EXPECT_EQ(error.message(), sentence("缓存目录过大，暂未自动清理。"));
    }

    // The entry counter: 200,000 entries in all are fine, one more is refused.
    writeFile(path("single"), "1");
    const UniqueFd folder(::open(m_base.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Starting one below maximumEntries, a single inspect reaches the maximum and is allowed. The
    // next raises the count past it and throws.
    qint64 counter = CacheFileDisk::maximumEntries - 1;
    EXPECT_TRUE(CacheFileDisk::inspect(folder.get(), "single", 0, counter));
    EXPECT_EQ(counter, CacheFileDisk::maximumEntries);
    EXPECT_THROW(CacheFileDisk::inspect(folder.get(), "single", 0, counter), AppError);
}

TEST_F(CacheFileDiskTest, BoundedReadTakesTheWholeFileOrRefuses)
{
    // The limit is inclusive: 10 bytes with a limit of 10 are read. A missing file gives nullopt
    // rather than an error.
    EXPECT_EQ(CacheFileDisk::readSmallFile(m_root, {"clip", "item-1"}, 10), "0123456789");
    EXPECT_EQ(CacheFileDisk::readSmallFile(m_root, {"clip", "missing"}, 10), std::nullopt);
    struct Case {
        CacheFileDisk::Components components;
        qint64 limit;
        const char *sentence;
    };
    // Refusals: a file over the limit, a folder, a negative limit, and components that are "..",
    // empty or contain a slash.
    const QList<Case> cases{
        {{"clip", "item-1"}, 9, "缓存回执不可安全读取。"},
        {{"clip", "inner"}, 100, "缓存回执不可安全读取。"},
        {{"clip", "missing"}, -1, "缓存读取限制无效。"},
        {{"clip", ".."}, 10, "缓存路径无效。"},
        {{"clip", ""}, 10, "缓存路径无效。"},
        {{"clip/item-1"}, 10, "缓存路径无效。"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.components.join('/').toStdString() + " limit " + std::to_string(c.limit));
        try {
            CacheFileDisk::readSmallFile(m_root, c.components, c.limit);
            ADD_FAILURE() << "read";
        } catch (const AppError &error) {
            EXPECT_EQ(error.message(), sentence(c.sentence));
        }
    }
    // tree() applies the same component rule and also rejects a relative root.
    EXPECT_THROW(CacheFileDisk::tree({"clip", ".."}, m_root), AppError);
    EXPECT_THROW(CacheFileDisk::tree({"clip"}, QStringLiteral("relative/root")), AppError);
}

TEST_F(CacheFileDiskTest, BirthAfterModificationIsTheActivity)
{
    const auto status = statusAt(AT_FDCWD, path("clip/item-1").constData());
    ASSERT_TRUE(status);
    // Without a birth time there is nothing to prefer over the modification time, so the test is
    // skipped.
    if (!status->birth)
        GTEST_SKIP() << "this file system records no birth time";
    const QDateTime longAgo = QDateTime::currentDateTimeUtc().addDays(-30);
    // The modification time is moved back 30 days while the birth time stays recent.
    setModified(path("clip/item-1"), longAgo); // a copy that kept its old modification time
    const auto tree = CacheFileDisk::tree({"clip", "item-1"}, m_root);
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->identity.modified, longAgo.toSecsSinceEpoch());
    // The identity keeps the old modification time, but the activity follows the recent birth.
    EXPECT_GT(tree->activity, longAgo.addDays(29));
}

TEST_F(CacheFileDiskTest, CancelledTokenStopsBeforeDeleting)
{
    const auto tree = CacheFileDisk::tree({"clip"}, m_root);
    ASSERT_TRUE(tree);
    CancellationToken cancel;
    // The token is cancelled before the call, so removeTree throws CancellationError and leaves
    // the files.
    cancel.cancel();
    EXPECT_THROW(CacheFileDisk::removeTree({"clip"}, m_root, *tree, cancel), CancellationError);
    EXPECT_TRUE(exists(path("clip/item-1")));
}
