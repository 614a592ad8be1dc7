// Saving an export file to a chosen place: every edge ends in the new file or the old one, and
// never leaves a hidden temporary behind.
#include "vault/vaultdisk.h"
#include "vault/vaultexportdisk.h"
#include "vaulttesthelpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace wm {
namespace {

using test::modeOf;
using test::readBytes;
using test::writeBytes;

// kGiB is the largest size allowed. kMargin, 64 MiB, is the free space required beyond the file's
// size: with exactly size plus margin the save succeeds, and with one byte less it is refused.
constexpr qint64 kGiB = 1'073'741'824;
constexpr qint64 kMargin = 67'108'864;

// Uses lstat, so a link is judged as itself. Returns 0 when the path does not exist. Comparing
// inodes tells a replaced destination from one rewritten in place.
ino_t inodeOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// The size is set without writing any data, so the 1 GiB edges need no gigabyte of writing.
void makeSparse(const QString &path, qint64 size)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(size));
}

// What a save ended with: "" on success, the AppError's sentence, or "errno:<code>".
QString outcomeOf(const QString &from, const QString &to,
                  const VaultExportDisk::Environment &environment)
{
    // Only AppError and std::system_error are turned into text. Any other exception propagates and
    // fails the test.
    try {
        VaultExportDisk::save(QUrl::fromLocalFile(from), QUrl::fromLocalFile(to), environment);
    } catch (const AppError &error) {
        return error.message();
    } catch (const std::system_error &error) {
        return QStringLiteral("errno:%1").arg(error.code().value());
    }
    return QString();
}

// Hidden must be listed because the temporaries' names begin with a dot, and QDir skips such files
// otherwise.
QStringList leftoverTemporaries(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".wrenmantle-save-*")},
                                  QDir::Files | QDir::Hidden | QDir::System);
}

struct Edge {
    const char *name;
    // Prepares the source and the destination inside `root` (with "U/a.zip" the export);
    // returns the destination path to save to.
    std::function<QString(const QString &root)> arrange;
    std::optional<qint64> available; // free space the volume reports (absent: none)
    QString expected;                // "" for success
    // Called through the environment's progress callback with the byte count copied so far, so a
    // case can change the source while it is being read.
    std::function<void(qint64, const QString &root)> duringCopy = {};
};

class VaultExportDiskTest : public ::testing::Test {
protected:
    void SetUp() override { test::useSourceLanguage(); }
};

TEST_F(VaultExportDiskTest, EveryEdgeEndsInTheNewFileOrTheOldOne)
{
    // The payload is a little over 3 MiB and not a whole number of MiB.
    const QByteArray payload = QByteArray(3 * 1048576 + 17, 'p');
    const auto plainExport = [payload](const QString &root) {
        QDir(root).mkpath(QStringLiteral("U"));
        writeBytes(root + "/U/a.zip", payload);
    };
    // Writes "old" at mode 0644, so a success can be shown to leave mode 0600 and a new inode.
    const auto oldDestination = [](const QString &root) {
        QDir(root).mkpath(QStringLiteral("D"));
        writeBytes(root + "/D/a.zip", "old");
        ::chmod(QFile::encodeName(root + "/D/a.zip").constData(), 0644);
        return root + "/D/a.zip";
    };
    // This sentence is given both for a destination that is the export itself and for a
    // destination that is no local file.
    const QString notOurs = QStringLiteral("请选择其他保存位置。");
    const QList<Edge> edges = {
        {"exactly one GiB, sparse",
         [](const QString &root) {
             QDir(root).mkpath(QStringLiteral("U"));
             makeSparse(root + "/U/a.zip", kGiB);
             return root + "/D.zip";
         },
         std::nullopt, QString()},
        {"one byte over one GiB",
         [](const QString &root) {
             QDir(root).mkpath(QStringLiteral("U"));
             makeSparse(root + "/U/a.zip", kGiB + 1);
             return root + "/D.zip";
         },
         std::nullopt, QStringLiteral("每次导入或导出最多 1 GB。")},
        {"free space of size plus the margin",
         [=](const QString &root) { plainExport(root); return oldDestination(root); },
         payload.size() + kMargin, QString()},
        {"one byte less free space",
         [=](const QString &root) { plainExport(root); return oldDestination(root); },
         payload.size() + kMargin - 1, QStringLiteral("本机空间不足，请清理文件后重试。")},
        {"its own path with a dot",
         [=](const QString &root) { plainExport(root); return root + "/U/./a.zip"; },
         std::nullopt, notOurs},
        {"its own path through a parent step",
         [=](const QString &root) { plainExport(root); return root + "/U/../U/a.zip"; },
         std::nullopt, notOurs},
        {"a source that is a link",
         [=](const QString &root) {
             QDir(root).mkpath(QStringLiteral("U"));
             writeBytes(root + "/real.zip", payload);
             QFile::link(root + "/real.zip", root + "/U/a.zip");
             return oldDestination(root);
         },
         std::nullopt, QStringLiteral("导出文件不可用，请重新准备。")},
        {"a source that is gone",
         [=](const QString &root) { return oldDestination(root); }, std::nullopt,
         QStringLiteral("errno:%1").arg(ENOENT)},
        {"a folder as the destination",
         [=](const QString &root) {
             plainExport(root);
             QDir(root).mkpath(QStringLiteral("D/a.zip"));
             writeBytes(root + "/D/a.zip/inside", "kept");
             return root + "/D/a.zip";
         },
         std::nullopt, QStringLiteral("errno:%1").arg(EISDIR)},
        {"an old file at 0644 replaced",
         [=](const QString &root) { plainExport(root); return oldDestination(root); },
         std::nullopt, QString()},
        {"a source that grows while it is read",
         [=](const QString &root) { plainExport(root); return oldDestination(root); },
         std::nullopt, QStringLiteral("源文件在复制期间增长，请重试。"),
         [](qint64, const QString &root) {
             QFile file(root + "/U/a.zip");
             // The source grows only once: from 3 MiB + 17 bytes to 4 MiB + 17, after which the
             // size check stops further appends.
             if (file.size() < 4 * 1048576 && file.open(QIODevice::Append))
                 file.write(QByteArray(1048576, 'g'));
         }},
        {"a source that shrinks while it is read",
         [=](const QString &root) { plainExport(root); return oldDestination(root); },
         std::nullopt, QStringLiteral("源文件读取不完整。"),
         [](qint64, const QString &root) { QFile(root + "/U/a.zip").resize(1048576); }},
    };

    for (const Edge &edge : edges) {
        SCOPED_TRACE(edge.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString root = dir.path();
        const QString destination = edge.arrange(root);
        const QString source = root + "/U/a.zip";
        // The folder is taken from the cleaned destination path, so "/U/./a.zip" and
        // "/U/../U/a.zip" are searched for leftovers inside U.
        const QString destinationFolder = QFileInfo(QDir::cleanPath(destination)).path();
        const QByteArray before = readBytes(destination);
        const ino_t inodeBefore = inodeOf(destination);
        // The sparse 1 GiB sources are not read into memory. sourceBefore stays empty for them,
        // and the byte comparisons below are skipped.
        const QByteArray sourceBefore = QFileInfo(source).size() < 64 * 1048576
                                            ? readBytes(source)
                                            : QByteArray();

        VaultExportDisk::Environment environment;
        // Reports the edge's free-space figure for any path. Most edges report none.
        environment.availableCapacity = [&edge](const QString &) { return edge.available; };
        if (edge.duringCopy)
            environment.progress = [&edge, root](qint64 copied) { edge.duringCopy(copied, root); };

        EXPECT_EQ(outcomeOf(source, destination, environment), edge.expected);
        EXPECT_EQ(leftoverTemporaries(destinationFolder), QStringList());
        // On success the destination is a new inode with mode 0600 and the source's size. On
        // failure it keeps its old bytes and inode; for a destination that did not exist, both are
        // empty or 0.
        if (edge.expected.isEmpty()) {
            EXPECT_EQ(modeOf(destination), mode_t(0600));
            EXPECT_NE(inodeOf(destination), inodeBefore);
            EXPECT_EQ(QFileInfo(destination).size(), QFileInfo(source).size());
            if (!sourceBefore.isEmpty()) {
                EXPECT_EQ(readBytes(destination), sourceBefore);
                EXPECT_EQ(readBytes(source), sourceBefore); // the export is only read
            }
        } else {
            EXPECT_EQ(readBytes(destination), before);
            EXPECT_EQ(inodeOf(destination), inodeBefore);
        }
        // For the folder edge, the file inside the folder is left intact.
        if (QFileInfo(destination).isDir()) {
            EXPECT_EQ(readBytes(destination + "/inside"), QByteArray("kept"));
        }
    }
}

TEST_F(VaultExportDiskTest, ADestinationThatIsNoFileIsRefused)
{
    QTemporaryDir dir;
    writeBytes(dir.filePath("a.zip"), "x");
    // An https URL as the destination is refused with an AppError.
    EXPECT_EQ(test::appErrorMessage([&] {
                  VaultExportDisk::save(QUrl::fromLocalFile(dir.filePath("a.zip")),
                                        QUrl(QStringLiteral("https://example.invalid/a.zip")));
              }),
              QStringLiteral("请选择其他保存位置。"));
}

TEST_F(VaultExportDiskTest, AReadOnlyFolderFailsAtTheTemporaryAndKeepsTheOldFile)
{
    // The superuser ignores folder permissions, so the expected EACCES would never occur.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser writes into read-only folders";
    QTemporaryDir dir;
    writeBytes(dir.filePath("a.zip"), "new");
    QDir(dir.path()).mkpath("R");
    writeBytes(dir.filePath("R/a.zip"), "old");
    ::chmod(QFile::encodeName(dir.filePath("R")).constData(), 0500);
    EXPECT_EQ(outcomeOf(dir.filePath("a.zip"), dir.filePath("R/a.zip"), {}),
              QStringLiteral("errno:%1").arg(EACCES));
    ::chmod(QFile::encodeName(dir.filePath("R")).constData(), 0700);
    EXPECT_EQ(readBytes(dir.filePath("R/a.zip")), QByteArray("old"));
    EXPECT_EQ(leftoverTemporaries(dir.filePath("R")), QStringList());
}

TEST_F(VaultExportDiskTest, TwoSavesIntoOneFolderLeaveTheLaterFile)
{
    QTemporaryDir dir;
    writeBytes(dir.filePath("one.txt"), "one");
    writeBytes(dir.filePath("two.txt"), "two");
    // Each save replaces out.txt, so the later one wins, and neither save leaves a temporary
    // behind.
    VaultExportDisk::save(QUrl::fromLocalFile(dir.filePath("one.txt")),
                          QUrl::fromLocalFile(dir.filePath("out.txt")));
    VaultExportDisk::save(QUrl::fromLocalFile(dir.filePath("two.txt")),
                          QUrl::fromLocalFile(dir.filePath("out.txt")));
    EXPECT_EQ(readBytes(dir.filePath("out.txt")), QByteArray("two"));
    EXPECT_EQ(leftoverTemporaries(dir.path()), QStringList());
}

} // namespace
} // namespace wm
