/*
 * Drives a VaultStore over a throwaway directory through its user operations: saving files,
 * folders, texts and clipboard items; creating, moving, renaming and deleting entries; and
 * exporting copies. Each test checks both the returned outcome and what is left on disk. SetUp
 * gives every test a fresh store on an empty vault, and the file helper writes sources under a
 * separate src folder and turns them into file URLs for VaultImport. Failures are compared by
 * their exact sentence. Many checks also require an empty Staging folder and an Objects folder
 * holding only what survived, so a refused operation must leave the vault exactly as it found it.
 */
#include "core/jsoncoding.h"
#include "vault/vaultstore.h"
#include "vaulttesthelpers.h"

#include "support/testhelpers.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace wm;

namespace {

// Fixture giving every test its own temporary tree: the vault under Vault, the files to import
// under src, and a store opened on the vault.
class VaultOperations : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The language is chosen before the store exists, so every sentence compared below is the
        // untranslated one.
        test::useSourceLanguage();
        m_temp = test::makeTempDir();
        m_dir = m_temp->path() + "/Vault";
        m_src = m_temp->path() + "/src";
        QDir().mkpath(m_src);
        // The store is opened last, on a Vault folder that nothing has created yet, so each test
        // starts from an empty vault.
        m_store = std::make_unique<VaultStore>(m_dir);
    }
    // Writes bytes to src/name, creating any folders the name contains ("x/a.txt" makes src/x
    // first), and returns the file as a local URL ready for a VaultImport.
    QUrl file(const QString &name, const QByteArray &bytes = "data")
    {
        QDir().mkpath(QFileInfo(m_src + "/" + name).absolutePath());
        test::writeBytes(m_src + "/" + name, bytes);
        return QUrl::fromLocalFile(m_src + "/" + name);
    }
    // Names of the entries the store lists under folder (nullopt meaning the root), in the order
    // children returns them.
    QStringList namesIn(std::optional<QUuid> folder) const
    {
        QStringList names;
        for (const VaultEntry &entry : m_store->children(folder))
            names.append(entry.name);
        return names;
    }
    // What remains in the vault's Staging folder, without . and ..; the tests expect it empty
    // after every save, whether it succeeded or not.
    QStringList staging() const
    {
        return QDir(m_dir + "/Staging").entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }
    // Creates a folder through the store and unwraps the result; the dereference assumes the
    // creation succeeded.
    VaultEntry folder(const QString &name, std::optional<QUuid> parent = std::nullopt)
    {
        return *test::outcome(m_store->createFolder(name, parent)).value;
    }

    // Owns the temporary tree; destroying it removes everything the test wrote under it.
    std::unique_ptr<QTemporaryDir> m_temp;
    QString m_dir;
    QString m_src;
    std::unique_ptr<VaultStore> m_store;
};

TEST_F(VaultOperations, SaveLimitsAndSentences)
{
    QList<VaultImport> imports;
    // 21 imports, one above the limit, are refused as a whole; removing the last one leaves 20,
    // and all 20 are saved.
    for (int i = 0; i < 21; ++i)
        imports.append(VaultImport{file(QStringLiteral("f%1").arg(i)), {}, {}});
    EXPECT_EQ(test::outcome(m_store->save(imports, std::nullopt)).error,
              "每次请选择 1–20 项内容。");
    imports.removeLast();
    EXPECT_EQ(test::outcome(m_store->save(imports, std::nullopt)).value->size(), 20);

    // A link inside a chosen folder refuses the whole save and leaves nothing behind.
    file("tree/ok.txt");
    // A symbolic link beside an ordinary file in src/tree, so the save of tree meets it only while
    // walking the folder.
    ASSERT_EQ(::symlink("/etc/hostname", QFile::encodeName(m_src + "/tree/link").constData()), 0);
    // Snapshot of the 20 entries already saved, so the refused save can be shown to change neither
    // the store's entries nor the index on disk.
    const QList<VaultEntry> before = m_store->entries();
    EXPECT_EQ(
        test::outcome(m_store->save({VaultImport{QUrl::fromLocalFile(m_src + "/tree"), {}, {}}},
                                    std::nullopt))
            .error,
        "不支持符号链接或特殊文件；请选择原始文件。");
    EXPECT_EQ(m_store->status(), "操作未完成");
    EXPECT_EQ(m_store->entries(), before);
    EXPECT_EQ(VaultStore::loadIndex(m_dir), before);
    EXPECT_EQ(staging(), QStringList());
    // Objects still holds exactly the 20 earlier objects: nothing of the refused save remains.
    EXPECT_EQ(QDir(m_dir + "/Objects").entryList(QDir::Files).size(), 20);
}

// A file name that is not UTF-8 inside a chosen folder refuses the save with a sentence that
// names the folder, and leaves nothing behind.
TEST_F(VaultOperations, FileNameThatIsNotUtf8NamesItsFolder)
{
    // The bad name sits one level down, in inner, and the expected sentence names inner rather
    // than the chosen folder Photos 2024.
    file("Photos 2024/ok.txt");
    QDir().mkpath(m_src + "/Photos 2024/inner");
    // The path is built as raw bytes because the byte \xe9 on its own is not valid UTF-8, so the
    // name cannot be made through a QString.
    const QByteArray bad = QFile::encodeName(m_src + "/Photos 2024/inner") + "/caf\xe9.txt";
    // O_EXCL makes the call fail if the name already exists, so the file is certainly the one
    // created here.
    const int fd = ::open(bad.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // The temporary folder cannot remove a name that is not UTF-8 itself.
    const auto removeBad = qScopeGuard([&bad] { ::unlink(bad.constData()); });
    // Snapshot taken before the save, to show that the refusal changed nothing.
    const QList<VaultEntry> before = m_store->entries();
    EXPECT_EQ(test::outcome(m_store->save(
                                {VaultImport{QUrl::fromLocalFile(m_src + "/Photos 2024"), {}, {}}},
                                std::nullopt))
                  .error,
              LocalizedText("文件夹“{{0}}”中有文件名无法识别，请重命名后重试。", {"inner"})
                  .resolved());
    EXPECT_EQ(m_store->entries(), before);
    EXPECT_EQ(staging(), QStringList());
}

// Each text goes through saveText into the root, and the case table fixes the name, kind and type
// identifier the store must choose.
TEST_F(VaultOperations, SavedTexts)
{
    struct Case {
        QString text;
        QString name;
        QString savedName;
        VaultKind kind;
    };
    // The cases run in order, so the later Notes texts find Notes.txt taken and get (2) and (3). A
    // text that is only an http URL, in any letter case and with surrounding spaces, becomes a
    // Link. A URL inside other words, or one with another scheme, stays Text. A name without an
    // extension gets .txt, while Notes.md keeps its own.
    const Case cases[] = {
        {" https://example.com ", "Notes", "Notes.txt", VaultKind::Link},
        {"HTTP://example.com", "Notes.md", "Notes.md", VaultKind::Link},
        {"see https://example.com", "Notes", "Notes (2).txt", VaultKind::Text},
        {"ftp://example.com", "Notes", "Notes (3).txt", VaultKind::Text},
        {"   ", "Blank", "Blank.txt", VaultKind::Text},
    };
    for (const Case &c : cases) {
        const auto saved = test::outcome(m_store->saveText(c.text, c.name, std::nullopt));
        ASSERT_TRUE(saved.value) << saved.error.toStdString();
        EXPECT_EQ(saved.value->name, c.savedName);
        EXPECT_EQ(saved.value->kind, c.kind) << c.text.toStdString();
        EXPECT_EQ(saved.value->typeIdentifier,
                  c.kind == VaultKind::Link ? "public.url" : "public.plain-text");
        // The object holds the text's exact UTF-8 bytes, untrimmed, and its file mode is 0600.
        EXPECT_EQ(saved.value->byteCount, c.text.toUtf8().size());
        EXPECT_EQ(test::readBytes(VaultStore::objectPath(m_dir, saved.value->id)), c.text.toUtf8());
        EXPECT_EQ(test::modeOf(VaultStore::objectPath(m_dir, saved.value->id)), mode_t(0600));
    }
    // The empty string is refused, although a text of spaces only was accepted above.
    EXPECT_EQ(test::outcome(m_store->saveText("", "x", std::nullopt)).error,
              "文字不能为空或超过 1 GB。");
    EXPECT_EQ(m_store->status(), "已完成"); // refused before the runner: nothing published
}

// Target already holds A.TXT, so both a.txt imports clash with it regardless of letter case; the
// folder x is imported under the name Renamed.
TEST_F(VaultOperations, FolderImportRecreatesTheTreeWithFreeNames)
{
    const VaultEntry target = folder("Target");
    test::outcome(m_store->save({VaultImport{file("A.TXT"), {}, {}}}, target.id));
    const auto saved = test::outcome(
        m_store->save({VaultImport{file("x/a.txt"), {}, {}}, VaultImport{file("y/a.txt"), {}, {}},
                       VaultImport{QUrl::fromLocalFile(m_src + "/x"), QString("Renamed"), {}}},
                      target.id));
    ASSERT_TRUE(saved.value) << saved.error.toStdString();
    ASSERT_EQ(saved.value->size(), 3);
    // The expected listing puts the folder first, and the two a.txt files numbered (2) and (3) in
    // import order.
    EXPECT_EQ(namesIn(target.id), (QStringList{"Renamed", "a (2).txt", "a (3).txt", "A.TXT"}));
    // Saved entries come back in import order, so the third is the imported folder x.
    const VaultEntry renamed = saved.value->at(2);
    EXPECT_EQ(renamed.kind, VaultKind::Folder);
    EXPECT_EQ(namesIn(renamed.id), QStringList{"a.txt"}); // inner names keep their own
    // The .txt file inside the imported folder is saved as Text.
    EXPECT_EQ(m_store->children(renamed.id).first().kind, VaultKind::Text);
    EXPECT_EQ(staging(), QStringList());
}

TEST_F(VaultOperations, SourceGrowingDuringTheSaveLeavesTheVaultUnchanged)
{
    const QString path = m_src + "/big.bin";
    {
        QFile big(path);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // A 128 MiB file gives the save enough to read that the grower is still appending while
        // the save runs.
        ASSERT_TRUE(big.resize(128 * 1'048'576));
    }
    // The file keeps growing until the save has ended, so whenever the store looks at it (scan,
    // open, copy, final check) it has changed since the last look: the save must fail.
    std::atomic<bool> saving = true;
    // Appends 64 KiB about every millisecond until saving is cleared. If the file cannot be
    // opened, the thread ends at once and the file never grows.
    std::thread grower([&] {
        QFile big(path);
        if (!big.open(QIODevice::Append))
            return;
        while (saving) {
            big.write(QByteArray(65'536, 'g'));
            big.flush();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    auto task = m_store->save({VaultImport{QUrl::fromLocalFile(path), {}, {}}}, std::nullopt);
    // outcome waits for the save to end; only then is the grower stopped, so the file keeps
    // growing for the whole save.
    const QString error = test::outcome(std::move(task)).error;
    saving = false;
    grower.join();
    // Any of three sentences is accepted, because timing decides which of the store's checks
    // notices the growth first.
    const QStringList changed = {"源文件在复制期间增长，请重试。", "文件在准备期间发生变化，请重新选择。",
                                 "文件在读取期间发生变化，请重新选择。"};
    EXPECT_TRUE(changed.contains(error)) << error.toStdString();
    EXPECT_TRUE(m_store->entries().isEmpty());
    EXPECT_EQ(staging(), QStringList());
    // No object of the failed save is left in Objects.
    EXPECT_EQ(QDir(m_dir + "/Objects").entryList(QDir::Files), QStringList());
}

TEST_F(VaultOperations, ClipboardItemsGetFreeNames)
{
    // Two clipboard text items with the same name and type go into the root, so one of them must
    // take a numbered name.
    ClipboardPayload payload{
        QUuid::createUuid(),
        QDateTime::currentDateTimeUtc(),
        "Phone",
        {ClipboardItem{ClipboardKind::Text, "Clip", "public.plain-text", "one"},
         ClipboardItem{ClipboardKind::Text, "Clip", "public.plain-text", "two"}}};
    const auto saved = test::outcome(m_store->saveClipboard(payload, std::nullopt));
    ASSERT_TRUE(saved.value) << saved.error.toStdString();
    EXPECT_EQ(namesIn(std::nullopt), (QStringList{"Clip (2).txt", "Clip.txt"}));
}

TEST_F(VaultOperations, FolderOperations)
{
    const VaultEntry docs = folder("Docs");
    // Folder names clash regardless of letter case, so docs becomes docs (2) beside Docs.
    EXPECT_EQ(folder("docs").name, "docs (2)");
    const VaultEntry inner = folder("Inner", docs.id);
    const VaultEntry report = *test::outcome(m_store->save(file("report.pdf"), std::nullopt)).value;
    // Report.pdf inside Docs makes the later move of report.pdf into Docs a clash as well.
    test::outcome(m_store->save(file("Report.pdf"), docs.id));

    // Docs cannot move under Inner, its own child.
    EXPECT_EQ(test::outcome(m_store->move({docs.id}, inner.id)).error,
              "不能把文件夹移入自身或子文件夹。");
    EXPECT_TRUE(test::outcome(m_store->move({report.id}, docs.id)).value);
    // The moved report.pdf becomes report (2).pdf because Report.pdf is already in Docs.
    EXPECT_EQ(namesIn(docs.id), (QStringList{"Inner", "report (2).pdf", "Report.pdf"}));
    EXPECT_TRUE(QFile::exists(VaultStore::objectPath(m_dir, report.id))); // object untouched

    // REPORT.PDF clashes with Report.pdf regardless of letter case and is refused.
    EXPECT_EQ(test::outcome(m_store->rename(report.id, "REPORT.PDF")).error,
              "此文件夹中已有同名项目。");
    // REPORT (2).PDF differs from the entry's current name report (2).pdf only in letter case, and
    // the entry does not clash with itself.
    EXPECT_TRUE(test::outcome(m_store->rename(report.id, "REPORT (2).PDF")).value);
    EXPECT_EQ(test::outcome(m_store->rename(QUuid::createUuid(), "x")).error, "此收藏已不存在。");
    // A file's id is refused as the parent of a new folder.
    EXPECT_EQ(test::outcome(m_store->createFolder("x", report.id)).error, "目标文件夹已不存在。");

    // Deleting Docs takes its whole subtree with it: Inner and both pdfs, including the root
    // report moved in earlier. Objects therefore ends empty.
    EXPECT_TRUE(test::outcome(m_store->deleteEntries({docs.id})).value);
    EXPECT_EQ(namesIn(std::nullopt), QStringList{"docs (2)"});
    EXPECT_EQ(QDir(m_dir + "/Objects").entryList(QDir::Files), QStringList());
    // A second delete of an id that is already gone is refused.
    EXPECT_EQ(test::outcome(m_store->deleteEntries({docs.id})).error, "请选择仍存在的收藏。");
}

// An operation on entries the store read or wrote checks only what it changes, but the chains
// of folders below what moves count too; entries set from outside are checked whole.
TEST_F(VaultOperations, MovesThatMakeAChainTooDeepAreRefused)
{
    // A separate vault, whose index is written directly instead of being built through the store's
    // operations.
    const QString dir = m_temp->path() + "/Deep";
    QList<VaultEntry> entries;
    // Appends a chain of nested folders, each the parent of the next; chain("deep", 60) gives
    // deep0 at the root down to deep59.
    const auto chain = [&entries](const QString &name, int depth) {
        std::optional<QUuid> parent;
        for (int i = 0; i < depth; ++i) {
            entries.append(test::makeEntry(name + QString::number(i), VaultKind::Folder, parent));
            parent = entries.last().id;
        }
    };
    chain("deep", 60);
    chain("short", 10);
    // Entries 0–59 form the deep chain and 60–69 the short one, so moved is short0, the top of a
    // 10-folder chain.
    const QUuid deepest = entries.at(59).id, fifty = entries.at(49).id, moved = entries.at(60).id;
    // The index is written before the store opens, so the store starts from exactly these entries.
    VaultStore::writeIndex(entries, dir);
    VaultStore store(dir);
    ASSERT_FALSE(store.error());

    // 60 + 10 folders in one chain: too deep.
    EXPECT_EQ(test::outcome(store.move({moved}, deepest)).error, "收藏文件夹结构无效。");
    // The refused move changes neither the file nor the store's entries.
    EXPECT_EQ(VaultStore::loadIndex(dir), entries);
    EXPECT_EQ(store.entries(), entries);
    // 50 + 10 fit.
    EXPECT_TRUE(test::outcome(store.move({moved}, fifty)).value);
    // Applies to the local list the one change the store made, so the whole index can be compared.
    entries[60].parentID = fifty;
    EXPECT_EQ(VaultStore::loadIndex(dir), entries);

    // Set from outside with a repeated id: a rename elsewhere finds it.
    QList<VaultEntry> twins = entries;
    twins.append(test::makeEntry("twin", VaultKind::File));
    twins.last().id = twins.first().id;
    store.setEntries(twins);
    EXPECT_EQ(test::outcome(store.rename(entries.at(5).id, "renamed")).error,
              "收藏索引包含重复或过多项目。");
    // The index on disk keeps the last good write: the list with the repeated id was never
    // written.
    EXPECT_EQ(VaultStore::loadIndex(dir), entries);
}

TEST_F(VaultOperations, ExportCopiesAndArchives)
{
    const VaultEntry docs = folder("docs");
    const VaultEntry a = *test::outcome(m_store->save(file("a.txt", "hello"), docs.id)).value;
    const VaultEntry empty = folder("empty");

    // A single file is copied out under its own name.
    const auto single = test::outcome(m_store->exportCopy({a.id}));
    ASSERT_TRUE(single.value) << single.error.toStdString();
    EXPECT_EQ(QFileInfo(*single.value).fileName(), "a.txt");
    EXPECT_EQ(test::readBytes(*single.value), "hello");
    // The copy's parent folder sits directly inside Exports, so each export gets a folder of its
    // own.
    EXPECT_EQ(QFileInfo(QFileInfo(*single.value).absolutePath()).absolutePath(),
              QFileInfo(m_dir + "/Exports").absoluteFilePath());

    // Choosing docs together with a, which lies inside docs, gives one archive named after docs
    // that holds docs/a.txt.
    const auto zip = test::outcome(m_store->exportCopy({docs.id, a.id})); // a is inside docs
    ASSERT_TRUE(zip.value) << zip.error.toStdString();
    EXPECT_EQ(QFileInfo(*zip.value).fileName(), "docs.zip");
    EXPECT_EQ(QFileInfo(*zip.value).size(), 225);
    QProcess unzip;
    // Lists the archive with Python's zipfile module; exit code 0 shows it could read the archive.
    unzip.start("python3", {"-m", "zipfile", "-l", *zip.value});
    ASSERT_TRUE(unzip.waitForFinished(30'000));
    EXPECT_EQ(unzip.exitCode(), 0);
    EXPECT_TRUE(unzip.readAllStandardOutput().contains("docs/a.txt"));

    // An empty folder still exports as an archive.
    const auto emptyZip = test::outcome(m_store->exportCopy({empty.id}));
    ASSERT_TRUE(emptyZip.value);
    EXPECT_EQ(QFileInfo(*emptyZip.value).size(), 22 + 76 + 2 * 6);

    // A changed object ends the export and leaves no export folder.
    test::writeBytes(VaultStore::objectPath(m_dir, a.id), "hello!");
    const int before = QDir(m_dir + "/Exports").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    EXPECT_EQ(test::outcome(m_store->exportCopy({a.id})).error,
              "收藏文件缺失或已改变，请重新导入。");
    EXPECT_EQ(QDir(m_dir + "/Exports").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), before);

    // A file in a uuid-named folder outside Exports; removeExport must leave it in place.
    const QString outside = m_temp->path() + "/" + json::uuidText(QUuid::createUuid()) + "/f";
    QDir().mkpath(QFileInfo(outside).absolutePath());
    test::writeBytes(outside, "mine");
    m_store->removeExport(outside);
    EXPECT_TRUE(QFile::exists(outside));
    // Removing a real export deletes its whole folder, not just the file.
    m_store->removeExport(*single.value);
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(*single.value).absolutePath()));
}

} // namespace
