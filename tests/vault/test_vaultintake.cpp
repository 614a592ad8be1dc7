/*
 * Exercises how chosen local files and folders are taken in. VaultFileNode::scan walks a selection
 * into nodes, VaultFileSnapshot::copy and stage copy them out, and VaultDisk prepares target
 * folders and checks free space. Each test builds its files under the fixture's fresh temporary
 * directory, then compares results or the user-facing message that test::appErrorMessage captures;
 * an empty message means the call succeeded. Scan runs first and its node is handed to copy, so
 * several tests alter the source between the two calls to show that the copy looks at the file
 * again.
 */
#include "vault/vaultdisk.h"
#include "vault/vaultfilenode.h"
#include "vault/vaultfilesnapshot.h"
#include "vaulttesthelpers.h"

#include "support/testhelpers.h"

#include <QDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace wm;

namespace {

class VaultIntake : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Messages are compared as literal text, so the source language is set before anything can
        // raise one.
        test::useSourceLanguage();
        // The fixture owns the QTemporaryDir, so its files last for the whole test and are removed
        // with the fixture.
        m_temp = test::makeTempDir();
        m_root = m_temp->path();
    }
    // Builds a file URL below the test root, because scan and stage take URLs while copy takes a
    // plain path.
    QUrl url(const QString &relative) const { return QUrl::fromLocalFile(m_root + "/" + relative); }

    std::unique_ptr<QTemporaryDir> m_temp;
    QString m_root;
};

TEST_F(VaultIntake, ScanOrderAndComponents)
{
    QDir(m_root).mkpath("pick/sub");
    test::writeBytes(m_root + "/pick/a", "aa");
    test::writeBytes(m_root + "/pick/B", "b");
    test::writeBytes(m_root + "/pick/.hidden", "");
    test::writeBytes(m_root + "/pick/sub/c", "ccc");
    const QList<VaultFileNode> nodes = VaultFileNode::scan(url("pick"));
    QStringList paths;
    qint64 total = 0;
    for (const VaultFileNode &node : nodes) {
        // The root node has no components, so it prints as "/", and directories get a trailing
        // slash.
        paths.append(node.components.join('/') + (node.isDirectory ? "/" : ""));
        total += node.bytes;
    }
    // Parents come before their children and dot files are included. Names sort by code, so "B"
    // comes before "a".
    EXPECT_EQ(paths, (QStringList{"/", ".hidden", "B", "a", "sub/", "sub/c"}));
    // The total is 6 = 2 + 1 + 0 + 3 from the four files, and directory nodes add nothing.
    EXPECT_EQ(total, 6);
}

TEST_F(VaultIntake, LinkInsideChosenFolderRefusesTheSelectionAndLeavesNothing)
{
    QDir(m_root).mkpath("pick/deeper");
    test::writeBytes(m_root + "/pick/a.txt", "a");
    test::writeBytes(m_root + "/outside.txt", "secret");
    ASSERT_EQ(
        ::symlink("../../outside.txt", QFile::encodeName(m_root + "/pick/deeper/z").constData()),
        0);
    const QString link = "不支持符号链接或特殊文件；请选择原始文件。";
    // A link two levels down that points outside the selection makes the whole scan fail, not just
    // that entry.
    EXPECT_EQ(test::appErrorMessage([&] { VaultFileNode::scan(url("pick")); }), link);

    QDir(m_root).mkpath("dest");
    // Staging refuses for the same reason before it writes anything, so dest stays empty.
    EXPECT_EQ(test::appErrorMessage([&] { VaultFileSnapshot::stage(url("pick"), url("dest/copy")); }),
              link);
    EXPECT_EQ(
        QDir(m_root + "/dest").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList());
}

TEST_F(VaultIntake, ScanLimits)
{
    // 63 levels below the chosen folder are accepted, 64 are refused.
    QString path = "deep";
    // "deep" plus 62 "/d" puts f 63 components below deep, and the e folder added later pushes its
    // f to 64.
    for (int i = 0; i < 62; ++i)
        path += "/d";
    QDir(m_root).mkpath(path);
    test::writeBytes(m_root + "/" + path + "/f", "");
    EXPECT_EQ(test::appErrorMessage([&] { VaultFileNode::scan(url("deep")); }), "");
    QDir(m_root).mkpath(path + "/e");
    test::writeBytes(m_root + "/" + path + "/e/f", "");
    EXPECT_EQ(test::appErrorMessage([&] { VaultFileNode::scan(url("deep")); }),
              "文件夹层级或项目数量过多。");

    QFile big(m_root + "/big");
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // 1'073'741'825 is one byte over 2^30, written as a sparse file so it uses no real space.
    // Resizing down to exactly 2^30 is accepted.
    ASSERT_TRUE(big.resize(1'073'741'825)); // sparse
    big.close();
    EXPECT_EQ(test::appErrorMessage([&] { VaultFileNode::scan(url("big")); }),
              "所选内容合计超过 1 GB。");
    ASSERT_TRUE(QFile(m_root + "/big").resize(1'073'741'824));
    EXPECT_EQ(test::appErrorMessage([&] { VaultFileNode::scan(url("big")); }), "");
    // A non-local URL is refused.
    EXPECT_EQ(test::appErrorMessage([&] { VaultFileNode::scan(QUrl("https://example.com/x")); }),
              "请选择本机文件或文件夹。");
}

// A source changed while it is copied: the copy's progress report (after its first block)
// changes the file the way the case says, and the copy must notice.
TEST_F(VaultIntake, SourceChangedDuringCopy)
{
    struct Case {
        const char *what;
        std::function<void(const QString &)> change;
        QString message;
    };
    const Case cases[] = {
        {"grows",
         [](const QString &p) {
             QFile f(p);
             f.open(QIODevice::Append);
             f.write(QByteArray(2'000'000, 'g'));
         },
         "源文件在复制期间增长，请重试。"},
        {"shrinks", [](const QString &p) { QFile(p).resize(1'500'000); }, "源文件读取不完整。"},
        {"touched",
         [](const QString &p) {
             // Leaves the access time alone and sets the modification time to 12345 seconds, so
             // only the timestamp differs.
             const timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
             ::utimensat(AT_FDCWD, QFile::encodeName(p).constData(), times, 0);
         },
         "文件在读取期间发生变化，请重新选择。"},
        {"unchanged", [](const QString &) {}, ""},
    };
    int index = 0;
    for (const Case &c : cases) {
        const QString source = m_root + QStringLiteral("/src%1").arg(index);
        const QString target = m_root + QStringLiteral("/dst%1").arg(index++);
        // The source is 3 MiB (3,145,728 bytes), and the "shrinks" case cuts it to 1,500,000,
        // under half its scanned size.
        test::writeBytes(source, QByteArray(3 * 1'048'576, 's'));
        const VaultFileNode node = VaultFileNode::scan(QUrl::fromLocalFile(source)).first();
        bool changed = false;
        const QString message = test::appErrorMessage([&] {
            VaultFileSnapshot::copy(node, target, [&](qint64) {
                // std::exchange returns the old flag, so the change runs only on the first
                // progress report.
                if (!std::exchange(changed, true))
                    c.change(source);
            });
        });
        EXPECT_EQ(message, c.message) << c.what;
        if (c.message.isEmpty()) {
            EXPECT_EQ(test::readBytes(target), test::readBytes(source));
            // A finished copy is readable and writable by its owner only.
            EXPECT_EQ(test::modeOf(target), mode_t(0600));
        }
    }
}

TEST_F(VaultIntake, ReplacedSourceAndExistingDestination)
{
    test::writeBytes(m_root + "/a", "one");
    const VaultFileNode node = VaultFileNode::scan(url("a")).first();
    QFile::remove(m_root + "/a");
    test::writeBytes(m_root + "/a", "two"); // new inode
    // The node still describes the removed file, so copying its replacement is refused.
    EXPECT_EQ(test::appErrorMessage([&] { VaultFileSnapshot::copy(node, m_root + "/out"); }),
              "文件在准备期间发生变化，请重新选择。");

    const VaultFileNode fresh = VaultFileNode::scan(url("a")).first();
    test::writeBytes(m_root + "/taken", "keep");
    try {
        // An existing target raises std::system_error with EEXIST rather than an app message, and
        // the target's content is kept.
        VaultFileSnapshot::copy(fresh, m_root + "/taken");
        ADD_FAILURE() << "copied over an existing file";
    } catch (const std::system_error &error) {
        EXPECT_EQ(error.code().value(), EEXIST);
    }
    EXPECT_EQ(test::readBytes(m_root + "/taken"), "keep");
}

TEST_F(VaultIntake, PrepareDirectoryAndCapacity)
{
    const QString made = m_root + "/x/y";
    // The intermediate x is created too, and the final folder gets mode 0700.
    VaultDisk::prepareDirectory(made);
    EXPECT_EQ(test::modeOf(made), mode_t(0700));
    ASSERT_EQ(::symlink(QFile::encodeName(made).constData(),
                        QFile::encodeName(m_root + "/link").constData()),
              0);
    // A symbolic link is refused even though it points to a usable folder.
    EXPECT_EQ(test::appErrorMessage([&] { VaultDisk::prepareDirectory(m_root + "/link"); }),
              "收藏目录不可用。");

    // 64 MiB must stay free beyond the payload, so 100 bytes need 100 + 67,108,864 available and
    // one byte less fails.
    const qint64 margin = 67'108'864;
    struct Case {
        qint64 bytes;
        std::optional<qint64> available;
        QString message;
    };
    const Case cases[] = {
        {100, 100 + margin, ""},
        {100, 99 + margin, "本机空间不足，请清理文件后重试。"},
        {100, std::nullopt, ""},
        {1'073'741'825, std::nullopt, "每次导入或导出最多 1 GB。"},
        {-1, std::nullopt, "每次导入或导出最多 1 GB。"},
    };
    // When free space is unknown only the size limit applies, and both -1 and one byte over 1 GB
    // hit it.
    for (const Case &c : cases)
        EXPECT_EQ(test::appErrorMessage([&] { VaultDisk::checkCapacity(c.bytes, c.available); }),
                  c.message)
            << c.bytes;
}

TEST_F(VaultIntake, StageCopiesTheTreeAndRefusesACopyIntoItself)
{
    QDir(m_root).mkpath("pick/sub");
    test::writeBytes(m_root + "/pick/sub/f", "data");
    VaultFileSnapshot::stage(url("pick"), url("copy"));
    EXPECT_EQ(test::readBytes(m_root + "/copy/sub/f"), "data");
    EXPECT_EQ(test::appErrorMessage([&] { VaultFileSnapshot::stage(url("pick"), url("copy")); }),
              "导入临时位置已存在。");
    EXPECT_EQ(test::appErrorMessage([&] { VaultFileSnapshot::stage(url("pick"), url("pick/sub/in")); }),
              "不能把文件夹的副本放入它自身内部。");
}

} // namespace
