/*
 * Writes small archives with VaultArchive::write and checks them four ways: byte by byte against
 * the ZIP layout, against the size VaultArchive::plannedSize predicts, against the size on disk,
 * and by running python3's zipfile module and unzip over them. Each test gets a fresh temporary
 * folder from the fixture. There, fileNode writes a source file and scans it into the node that an
 * archive entry points at, and entries with no node are folders. A refusal is checked by its
 * message and by the output file never appearing, and a source that grows after scanning must make
 * the write fail.
 */
#include "vault/vaultarchive.h"
#include "vaulttesthelpers.h"

#include "support/testhelpers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace wm;

namespace {

// Reads four bytes starting at `at` as a little-endian number: the loop takes the highest byte
// first and shifts each lower one in, so the bytes 50 4B 03 04 yield 0x04034B50.
quint32 le32(const QByteArray &bytes, qsizetype at)
{
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | quint8(bytes.at(at + i));
    return value;
}

// Two bytes at `at`, low byte first.
quint16 le16(const QByteArray &bytes, qsizetype at)
{
    return quint16(quint8(bytes.at(at)) | (quint8(bytes.at(at + 1)) << 8));
}

// Both standard tools must accept the archive.
void expectToolsAccept(const QString &archive)
{
    // python3 -m zipfile -t reads every member and checks its CRC; a nonzero exit fails with what
    // Python printed on standard error.
    QProcess python;
    python.start("python3", {"-m", "zipfile", "-t", archive});
    ASSERT_TRUE(python.waitForFinished(30'000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // Reached only after the Python check; a machine without unzip marks the test skipped from
    // here.
    if (QStandardPaths::findExecutable("unzip").isEmpty())
        GTEST_SKIP() << "unzip is not installed";
    QProcess unzip;
    unzip.start("unzip", {"-t", archive});
    ASSERT_TRUE(unzip.waitForFinished(30'000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardOutput().toStdString();
}

// Each test gets its own temporary folder; m_temp owns it, so the folder and the archives written
// into it go away with the fixture.
class VaultArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::useSourceLanguage();
        m_temp = test::makeTempDir();
        m_root = m_temp->path();
    }
    // Writes `bytes` under `name` in the temporary folder and returns the first node the scan
    // yields for that file; the same name again overwrites the file.
    VaultFileNode fileNode(const QString &name, const QByteArray &bytes)
    {
        test::writeBytes(m_root + "/" + name, bytes);
        return VaultFileNode::scan(QUrl::fromLocalFile(m_root + "/" + name)).first();
    }

    std::unique_ptr<QTemporaryDir> m_temp;
    QString m_root;
};

TEST_F(VaultArchiveTest, FolderWithOneFileIsByteExact)
{
    const QList<VaultArchiveEntry> entries{{{"docs"}, std::nullopt},
                                           {{"docs", "a.txt"}, fileNode("a.txt", "hello")}};
    const QString path = m_root + "/out.zip";
    QList<double> reports;
    VaultArchive::write(entries, path, [&](double f) { reports.append(f); });
    const QByteArray zip = test::readBytes(path);

    // 22 + (76 + 2 × 5) for "docs/" + (76 + 2 × 10 + 16 + 5) for "docs/a.txt"
    EXPECT_EQ(zip.size(), 225);
    // plannedSize must agree with the written file: 76 per entry is a 30-byte local header plus a
    // 46-byte central record, each holding the name once, which is why every name counts twice; 16
    // is the file's data descriptor.
    EXPECT_EQ(VaultArchive::plannedSize(entries), 225);
    // The archive is created readable and writable by its owner only.
    EXPECT_EQ(test::modeOf(path), mode_t(0600));
    EXPECT_EQ(reports.last(), 1.0);

    // Folder entry: local header, flags 0x0800, no data, no descriptor.
    EXPECT_EQ(le32(zip, 0), 0x04034b50u);
    // Bit 11 of the flags marks the name as UTF-8; the file entry below also sets bit 3, so its
    // CRC and sizes follow the data in a descriptor.
    EXPECT_EQ(le16(zip, 6), 0x0800);
    EXPECT_EQ(le16(zip, 12), 0x0021);
    EXPECT_EQ(zip.mid(30, 5), "docs/");
    // File entry right after it: flags 0x0808, then "hello", then the descriptor.
    const qsizetype file = 35;
    // 35 is where the folder entry ends: its 30-byte header plus the 5 bytes of "docs/", with no
    // data after them.
    EXPECT_EQ(le32(zip, file), 0x04034b50u);
    EXPECT_EQ(le16(zip, file + 6), 0x0808);
    EXPECT_EQ(zip.mid(file + 30, 10), "docs/a.txt");
    EXPECT_EQ(zip.mid(file + 40, 5), "hello");
    // The descriptor follows the 30-byte header, the 10-byte name and the 5 data bytes, at 35 + 45
    // = 80.
    const qsizetype descriptor = file + 45;
    // zlib's crc32 computes the expected checksum apart from the writer, and the value is pinned
    // so a different CRC routine would show.
    const quint32 crc = quint32(::crc32(0, reinterpret_cast<const Bytef *>("hello"), 5));
    EXPECT_EQ(crc, 0x3610a686u);
    EXPECT_EQ(le32(zip, descriptor), 0x08074b50u);
    EXPECT_EQ(le32(zip, descriptor + 4), crc);
    EXPECT_EQ(le32(zip, descriptor + 8), 5u);
    EXPECT_EQ(le32(zip, descriptor + 12), 5u);
    // Central records, made on Unix (host 3, version 2.0): the folder with mode 0755 and the
    // directory bit at offset 0, the file with mode 0644 and the CRC at offset 35.
    const qsizetype central = descriptor + 16;
    EXPECT_EQ(le32(zip, central), 0x02014b50u);
    EXPECT_EQ(le16(zip, central + 4), 0x0314);
    EXPECT_EQ(le16(zip, central + 6), 20);
    // The high 16 bits hold the Unix mode, 0x41ED being a directory with 0755, and the low byte
    // holds the DOS directory bit 0x10; for the file, 0x81A4 is a regular file with 0644.
    EXPECT_EQ(le32(zip, central + 38), 0x41ed0010u);
    EXPECT_EQ(le32(zip, central + 42), 0u);
    // The second record follows the first's 46 fixed bytes and its 5-byte name.
    const qsizetype second = central + 46 + 5;
    EXPECT_EQ(le16(zip, second + 4), 0x0314);
    EXPECT_EQ(le32(zip, second + 16), crc);
    EXPECT_EQ(le32(zip, second + 38), 0x81a40000u);
    EXPECT_EQ(le32(zip, second + 42), 35u);
    // End record: two entries, directory size and offset.
    const qsizetype end = zip.size() - 22;
    EXPECT_EQ(le32(zip, end), 0x06054b50u);
    EXPECT_EQ(le16(zip, end + 10), 2);
    // end is 225 − 22 = 203 and central is 96, so the directory takes 107 bytes: 46 + 5 for the
    // folder plus 46 + 10 for the file.
    EXPECT_EQ(le32(zip, end + 12), quint32(end - central));
    EXPECT_EQ(le32(zip, end + 16), quint32(central));
    expectToolsAccept(path);
}

TEST_F(VaultArchiveTest, PlannedSizesOfSmallArchives)
{
    struct Case {
        const char *what;
        QList<VaultArchiveEntry> entries;
        qint64 size;
    };
    // Same sum as above: the folder counts "empty/" with its slash, 6 bytes twice; the empty file
    // is 22 + 76 + 2 + 16 = 116; the composed name is 3 bytes of UTF-8, stored twice.
    const Case cases[] = {
        {"nothing", {}, 22},
        {"empty folder", {{{"empty"}, std::nullopt}}, 22 + 76 + 12},
        {"empty file", {{{"a"}, fileNode("a", "")}}, 116},
        {"composed name", {{{QString::fromUtf8("e\xcc\x81")}, std::nullopt}}, 22 + 76 + 6},
    };
    int index = 0;
    for (const Case &c : cases) {
        // Each case writes its own numbered archive, so no case reads another's file.
        const QString path = m_root + QStringLiteral("/%1.zip").arg(index++);
        VaultArchive::write(c.entries, path, {});
        EXPECT_EQ(QFileInfo(path).size(), c.size) << c.what;
        // The archive with no entries is only measured, not handed to the tools.
        if (!c.entries.isEmpty())
            expectToolsAccept(path);
    }
}

// Non-ASCII names list, test and extract right with Debian's unzip in a UTF-8 locale, with
// the usual modes, and Python reads every byte back.
TEST_F(VaultArchiveTest, UnicodeNamesOpenInStandardTools)
{
    if (QStandardPaths::findExecutable("unzip").isEmpty())
        GTEST_SKIP() << "unzip is not installed";
    const QString folder = QString::fromUtf8("Mixed 文件夹");
    const QString inner = QString::fromUtf8("文件.txt");
    const QString family = QString::fromUtf8("family \xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9"
                                             "\xe2\x80\x8d\xf0\x9f\x91\xa7.txt");
    const QByteArray innerBytes = "inner bytes\n";
    // 70,003 bytes of file data, far more than the names and headers around them.
    const QByteArray familyBytes = QByteArray(70'000, '\x5a') + "end";
    const QList<VaultArchiveEntry> entries{
        {{folder}, std::nullopt},
        {{folder, inner}, fileNode("inner", innerBytes)},
        {{family}, fileNode("family", familyBytes)},
        {{"Empty"}, std::nullopt},
    };
    const QString path = m_root + "/names.zip";
    VaultArchive::write(entries, path, {});

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A UTF-8 locale, so unzip's listing, read back below as UTF-8, can be searched for the names.
    environment.insert("LC_ALL", "C.UTF-8");
    // Runs the first argument with the rest as its arguments, fails on a nonzero exit or after 60
    // seconds, and returns standard output decoded as UTF-8.
    auto run = [&](const QStringList &arguments, const QString &directory = {}) {
        QProcess process;
        process.setProcessEnvironment(environment);
        if (!directory.isEmpty())
            process.setWorkingDirectory(directory);
        process.start(arguments.first(), arguments.mid(1));
        EXPECT_TRUE(process.waitForFinished(60'000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput());
    };
    const QString listing = run({"unzip", "-l", path});
    const QString tested = run({"unzip", "-t", path});
    const QStringList names{folder + "/", folder + "/" + inner, family, "Empty/"};
    for (const QString &name : names) {
        EXPECT_TRUE(listing.contains(name)) << name.toStdString() << "\n" << listing.toStdString();
        // Folders are only listed; only files are looked for in the test output.
        if (!name.endsWith('/')) {
            EXPECT_TRUE(tested.contains(name)) << name.toStdString() << "\n"
                                               << tested.toStdString();
        }
    }

    const QString out = m_root + "/extracted";
    ASSERT_TRUE(QDir().mkpath(out));
    run({"unzip", "-q", path, "-d", out});
    EXPECT_EQ(test::readBytes(out + "/" + folder + "/" + inner), innerBytes);
    EXPECT_EQ(test::readBytes(out + "/" + family), familyBytes);
    // The extracted modes come from the high half of each entry's external attributes.
    EXPECT_EQ(test::modeOf(out + "/" + family), mode_t(0644));
    EXPECT_EQ(test::modeOf(out + "/" + folder + "/" + inner), mode_t(0644));
    EXPECT_EQ(test::modeOf(out + "/" + folder), mode_t(0755));
    EXPECT_EQ(test::modeOf(out + "/Empty"), mode_t(0755));
    EXPECT_TRUE(QDir(out + "/Empty").isEmpty());

    // Python: every name and every byte, as the archive's own CRCs check them.
    const QString script =
        "import sys, zipfile, hashlib\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "for i in z.infolist():\n"
        "    data = z.read(i)\n"
        "    print(i.filename, len(data), hashlib.sha256(data).hexdigest())\n";
    // zipfile.read checks each member's CRC; the script prints one line per entry in archive
    // order, so `expected` lists them in the order they were written.
    const QString python = run({"python3", "-c", script, path});
    auto line = [](const QString &name, const QByteArray &bytes) -> QString {
        return name + " " + QString::number(bytes.size()) + " " +
               QString::fromLatin1(
                   QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    };
    const QStringList expected{line(folder + "/", {}), line(folder + "/" + inner, innerBytes),
                               line(family, familyBytes), line("Empty/", {})};
    EXPECT_EQ(python.trimmed().split('\n'), expected);
}

TEST_F(VaultArchiveTest, RefusedBeforeTheFileExists)
{
    VaultFileNode huge = fileNode("h", "x");
    // For a file named "h" the archive adds 22 + 76 + 2 + 16 = 116 bytes, so this count makes it
    // one byte larger than 1,073,741,824; the file on disk holds one byte, so the refusal must
    // come from the planned size.
    huge.bytes = 1'073'741'824 - 22 - 76 - 2 - 16 + 1; // one byte over the limit
    struct Case {
        QList<VaultArchiveEntry> entries;
        QString message;
    };
    const QString unsafe = "名称不能为空，也不能包含路径或控制字符。";
    // An empty path, a parent step inside or as a name, a backslash, a planned size one byte over
    // the limit, and 20,001 entries.
    const Case cases[] = {
        {{{{}, std::nullopt}}, "打包路径无效。"},
        {{{{"a/../../etc"}, std::nullopt}}, unsafe},
        {{{{"docs", ".."}, std::nullopt}}, unsafe},
        {{{{"back\\slash"}, std::nullopt}}, unsafe},
        {{{{"h"}, huge}}, "ZIP 文件会超过 1 GB，请减少所选内容。"},
        {QList<VaultArchiveEntry>(20'001, VaultArchiveEntry{{"d"}, std::nullopt}),
         "打包项目过多。"},
    };
    for (const Case &c : cases) {
        const QString path = m_root + "/refused.zip";
        EXPECT_EQ(test::appErrorMessage([&] { VaultArchive::write(c.entries, path, {}); }), c.message);
        // Each refusal must come before the output file is created.
        EXPECT_FALSE(QFile::exists(path));
    }
}

TEST_F(VaultArchiveTest, SourceChangedWhilePacking)
{
    const VaultFileNode node = fileNode("f", "12345");
    // The node was scanned with 5 bytes; rewriting the same file with 6 must make the write fail
    // with the message below.
    test::writeBytes(m_root + "/f", "123456"); // grown after planning, same inode
    const QString path = m_root + "/grown.zip";
    EXPECT_EQ(test::appErrorMessage([&] {
                  VaultArchive::write({{{"f"}, node}}, path, {});
              }),
              "文件在准备期间发生变化，请重新选择。");
}

} // namespace
