/*
 * Checks the VaultStore's life around its operations rather than the operations themselves. This
 * covers opening a vault whose index is lost, unreadable or of another version, and opening on a
 * background worker. It also covers running perform calls one at a time with progress, failure and
 * cancellation, and listing children in display order. Stores are opened directly on a temporary
 * Vault path, often after prepareLayout has built the folder and the index has been written with
 * writeIndex or as raw bytes. performMessage runs a small job through perform and returns only the
 * error sentence; an empty string means the store accepted and finished the work.
 */
#include "core/jsoncoding.h"
#include "vault/vaultstore.h"
#include "vaulttesthelpers.h"

#include "support/testhelpers.h"

#include <QCoroTask>
#include <QDir>
#include <QSignalSpy>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace wm;

namespace {

// Each test gets a temporary Vault path that does not exist until a store or prepareLayout creates
// it.
class VaultStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::useSourceLanguage();
        m_temp = test::makeTempDir();
        m_dir = m_temp->path() + "/Vault";
    }
    // Path of the objects folder with a trailing slash, ready for a file name to be appended.
    QString objects() const { return m_dir + "/Objects/"; }

    std::unique_ptr<QTemporaryDir> m_temp;
    QString m_dir;
};

// Sentence every operation returns while the index cannot be read.
const QString kUnreadable = "收藏索引暂时无法读取，请先恢复原有数据再添加或修改收藏。";

QString performMessage(VaultStore &store, const std::function<int()> &work)
{
    // The job ignores progress reports; its int becomes the outcome's value, which is dropped.
    return test::outcome(store.perform<int>(
                             "s", [work](const VaultStore::ProgressCallback &) { return work(); }))
        .error;
}

QStringList recoveredFolders(const QString &directory)
{
    // Folders in directory whose names match Recovered-*, where objects found without an index are
    // moved.
    return QDir(directory).entryList({"Recovered-*"}, QDir::Dirs | QDir::NoDotAndDotDot);
}

// A lost index costs no saved item: save three files, lose the index, start, create a folder,
// start again. The three objects are still there, moved aside, and the status says where.
TEST_F(VaultStoreTest, LostIndexMovesTheObjectsAsideForGood)
{
    QList<QByteArray> contents;
    QList<VaultImport> imports;
    const QString source = m_temp->path() + "/src";
    QDir().mkpath(source);
    for (int i = 0; i < 3; ++i) {
        contents.append("saved item " + QByteArray::number(i));
        test::writeBytes(source + QStringLiteral("/f%1.txt").arg(i), contents.last());
        imports.append(VaultImport{QUrl::fromLocalFile(source + QStringLiteral("/f%1.txt").arg(i)),
                                   {}, {}});
    }
    QList<VaultEntry> saved;
    {
        // The first store saves three files and is destroyed before the index is removed.
        VaultStore store(m_dir);
        saved = *test::outcome(store.save(imports, std::nullopt)).value;
        ASSERT_EQ(saved.size(), 3);
    }
    ASSERT_TRUE(QFile::remove(m_dir + "/index.json"));
    // A leftover staging folder, which the next opening must clear.
    const QString staged = m_dir + "/Staging/" + json::uuidText(QUuid::createUuid());
    QDir().mkpath(staged);
    test::writeBytes(objects() + "notes.txt", "not an object"); // not ours by name: stays

    QString aside;
    {
        // Opening without an index is not an error: the store is readable and empty, and has moved
        // the three objects into a single Recovered- folder.
        VaultStore store(m_dir);
        EXPECT_TRUE(store.readable());
        EXPECT_TRUE(store.entries().isEmpty());
        EXPECT_FALSE(store.error().has_value());
        const QStringList recovered = recoveredFolders(m_dir);
        ASSERT_EQ(recovered.size(), 1);
        aside = m_dir + "/" + recovered.first();
        EXPECT_EQ(store.status(),
                  LocalizedText("收藏索引丢失：原有的 {{0}} 个收藏文件已移到收藏目录中的“{{1}}”文件夹。",
                                  {"3", recovered.first()})
                      .resolved());
        EXPECT_FALSE(QFile::exists(staged));
        // Creating a folder writes a new index, so the third opening finds an index and must not
        // recover again.
        EXPECT_TRUE(test::outcome(store.createFolder("New", std::nullopt)).value.has_value());
    }
    {
        VaultStore store(m_dir);
        EXPECT_EQ(store.entries().size(), 1); // the new folder
        // Still one Recovered folder, so the objects were moved aside only once.
        EXPECT_EQ(recoveredFolders(m_dir).size(), 1);
    }
    // Each recovered object keeps its uuid as its file name, and its bytes.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(test::readBytes(aside + "/" + json::uuidText(saved[i].id)), contents[i]);
    EXPECT_EQ(test::readBytes(objects() + "notes.txt"), "not an object");

    // A vault that never had objects starts quietly, with nothing moved.
    const QString empty = m_temp->path() + "/Empty";
    VaultStore fresh(empty);
    EXPECT_TRUE(fresh.status().isEmpty());
    EXPECT_TRUE(recoveredFolders(empty).isEmpty());
}

// A write cut short leaves its temporary file beside the index; the next start removes our own
// such files and nothing else.
TEST_F(VaultStoreTest, OpeningRemovesLeftoversOfCutShortIndexWrites)
{
    // prepareLayout creates the vault folder first, so the leftovers can be planted in it.
    VaultStore::prepareLayout(m_dir);
    // Of the .wm-write- names, only this regular file is expected to go. The link, the folder, the
    // unrelated name and a file with another owner must all stay.
    const QString ours = m_dir + "/.wm-write-a1B2c3";
    test::writeBytes(ours, QByteArray(4096, 'i'));
    const QString linked = m_dir + "/.wm-write-link00";
    ASSERT_EQ(::symlink("/etc/hostname", QFile::encodeName(linked).constData()), 0);
    const QString folder = m_dir + "/.wm-write-folder";
    QDir().mkpath(folder);
    const QString unrelated = m_dir + "/.wm-other";
    test::writeBytes(unrelated, "x");
    QString theirs;
    // Only root can give a file to another owner, so the foreign-owner case runs only when the
    // test runs as root.
    if (::geteuid() == 0) {
        theirs = m_dir + "/.wm-write-theirs";
        test::writeBytes(theirs, "x");
        ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 65'534, 65'534), 0);
    }

    VaultStore store(m_dir);
    EXPECT_TRUE(store.readable());
    EXPECT_FALSE(QFile::exists(ours));
    EXPECT_TRUE(QFileInfo(linked).isSymLink());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(QFile::exists(unrelated));
    if (!theirs.isEmpty()) {
        EXPECT_TRUE(QFile::exists(theirs));
    }
}

TEST_F(VaultStoreTest, UnreadableIndexRefusesChangesUntilReload)
{
    VaultStore::prepareLayout(m_dir);
    // A well-formed index whose version the store does not support.
    test::writeBytes(m_dir + "/index.json", R"({"version":2,"entries":[]})");
    const QString object = objects() + json::uuidText(QUuid::createUuid());
    test::writeBytes(object, "x");

    VaultStore store(m_dir);
    EXPECT_FALSE(store.readable());
    EXPECT_EQ(store.error(), std::optional<QString>("收藏索引版本不受支持。"));
    EXPECT_TRUE(QFile::exists(object)); // no cleanup without a trusted index
    // perform refuses at once and never becomes busy.
    EXPECT_EQ(performMessage(store, [] { return 1; }), kUnreadable);
    EXPECT_FALSE(store.isBusy());

    const VaultEntry entry = test::makeEntry("kept");
    VaultStore::writeIndex({entry}, m_dir);
    // reload reads the index again; once a supported one is in place, work is accepted.
    store.reload();
    EXPECT_TRUE(store.readable());
    EXPECT_EQ(store.entries(), QList<VaultEntry>{entry});
    EXPECT_EQ(performMessage(store, [] { return 1; }), "");
    EXPECT_EQ(store.status(), "已完成");
    // A finished operation leaves progress at 1.0.
    EXPECT_EQ(store.progress(), 1.0);
}

// Opened on a worker, the store is busy reading until the worker has opened the folder: what it
// then publishes is what opening here gives, a success or a failure alike.
TEST_F(VaultStoreTest, OpenedOnAWorkerItIsBusyReadingUntilTheIndexIsRead)
{
    const VaultEntry entry = test::makeEntry("kept");
    struct Case {
        const char *name;
        QByteArray index; // empty: the index of `entry`
        std::optional<QString> error;
    };
    const Case cases[] = {
        {"readable index", {}, std::nullopt},
        {"index of another version", R"({"version":2,"entries":[]})",
         QStringLiteral("收藏索引版本不受支持。")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString directory = m_temp->path() + "/" + c.name;
        VaultStore::prepareLayout(directory);
        if (c.index.isEmpty())
            VaultStore::writeIndex({entry}, directory);
        else
            test::writeBytes(directory + "/index.json", c.index);

        // Until gate->release, the worker that opens the store is expected not to have run.
        auto gate = std::make_unique<test::GlobalPoolGate>();
        VaultStore store(directory, VaultStore::Opening::InBackground);
        EXPECT_TRUE(store.isBusy());
        EXPECT_EQ(store.status(), "正在读取收藏…");
        EXPECT_TRUE(store.entries().isEmpty());
        EXPECT_FALSE(store.readable());
        EXPECT_EQ(performMessage(store, [] { return 1; }), "请等待当前收藏操作完成。");
        // Spins the event loop for a while with a condition that never holds, giving the worker
        // every chance to run if it could.
        test::spinUntil([] { return false; }, 100);
        EXPECT_TRUE(store.isBusy()); // the worker has not run yet

        gate->release();
        ASSERT_TRUE(test::spinUntil([&] { return !store.isBusy(); }));
        // A second store, opened synchronously on the same folder, is the reference for what the
        // worker must publish.
        const VaultStore here(directory);
        EXPECT_EQ(store.entries(), here.entries());
        EXPECT_EQ(store.readable(), here.readable());
        EXPECT_EQ(store.error(), c.error);
        EXPECT_EQ(store.error(), here.error());
        EXPECT_EQ(store.status(), here.status());
        if (!c.error) {
            EXPECT_EQ(store.entries(), QList<VaultEntry>{entry});
            EXPECT_EQ(performMessage(store, [] { return 1; }), "");
        }
    }
}

TEST_F(VaultStoreTest, OneOperationAtATimeWithProgress)
{
    VaultStore store(m_dir);
    std::atomic_bool release = false;
    std::atomic_bool reported = false;
    QSignalSpy progressSpy(&store, &VaultStore::progressChanged);
    // The job reports 0.25 and then busy-waits until release, so the store stays busy while it is
    // probed.
    auto first =
        store.perform<int>("正在保存到收藏…", [&](const VaultStore::ProgressCallback &progress) {
            progress(0.25);
            reported = true;
            while (!release)
                std::this_thread::yield();
            return 7;
        });
    EXPECT_TRUE(store.isBusy());
    EXPECT_EQ(store.status(), "正在保存到收藏…");
    // The report reaches the store's progress only after the event loop has run, hence the spin.
    ASSERT_TRUE(test::spinUntil([&] { return store.progress() == 0.25; }));

    // The id of the running operation, kept so a stale report can be sent for it later.
    const QUuid running = store.operationID();
    EXPECT_EQ(performMessage(store, [] { return 1; }), "请等待当前收藏操作完成。");
    EXPECT_TRUE(store.isBusy());
    store.reload(); // ignored while busy
    release = true;
    // outcome waits for the job; afterwards the store is idle and has a new operation id.
    EXPECT_EQ(test::outcome(std::move(first)).value, 7);
    EXPECT_FALSE(store.isBusy());
    EXPECT_NE(store.operationID(), running);
    EXPECT_EQ(store.progress(), 1.0);

    // A late report of the finished operation changes nothing.
    store.publishProgress(0.5, running);
    QCoreApplication::processEvents();
    EXPECT_EQ(store.progress(), 1.0);
}

TEST_F(VaultStoreTest, FailedWorkPublishesErrorAndKeepsProgress)
{
    VaultStore store(m_dir);
    // A thrown AppError becomes both the outcome's error and the store's error and status, without
    // making the index unreadable.
    EXPECT_EQ(
        performMessage(store, []() -> int { throw AppError::invalid("目标文件夹已不存在。"); }),
        "目标文件夹已不存在。");
    EXPECT_EQ(store.status(), "操作未完成");
    EXPECT_EQ(store.error(), std::optional<QString>("目标文件夹已不存在。"));
    EXPECT_TRUE(store.readable());
}

// An operation publishes the entries it wrote without reading the index file back: a file
// damaged after the write changes nothing until a reload, the next write replaces it, and an
// operation that writes nothing (or writes, then fails) keeps what the file was last written with.
TEST_F(VaultStoreTest, OperationsPublishWhatTheyWroteWithoutReadingItBack)
{
    VaultStore store(m_dir);
    const QString dir = m_dir;
    const VaultEntry committed = test::makeEntry("committed");
    EXPECT_EQ(performMessage(store,
                             [dir, committed] {
                                 VaultStore::writeIndex({committed}, dir);
                                 QFile::resize(dir + "/index.json", 5); // damaged afterwards
                                 return 1;
                             }),
              "");
    // The published entries come from what the job wrote, not from the index file that is now five
    // bytes long.
    EXPECT_EQ(store.entries(), QList<VaultEntry>{committed});
    EXPECT_TRUE(store.readable());
    EXPECT_EQ(store.status(), "已完成");

    // An operation that writes nothing keeps the entries of the last write.
    EXPECT_EQ(performMessage(store, [] { return 1; }), "");
    EXPECT_EQ(store.entries(), QList<VaultEntry>{committed});

    const VaultEntry second = test::makeEntry("second");
    EXPECT_EQ(performMessage(store,
                             [dir, committed, second]() -> int {
                                 VaultStore::writeIndex({committed, second}, dir);
                                 throw AppError::invalid("目标文件夹已不存在。");
                             }),
              "目标文件夹已不存在。");
    // The index was written before the throw, so the file and the published entries both hold the
    // two entries.
    EXPECT_EQ(store.entries(), (QList<VaultEntry>{committed, second}));
    EXPECT_EQ(VaultStore::loadIndex(m_dir), (QList<VaultEntry>{committed, second}));
}

TEST_F(VaultStoreTest, CancelledOperationEndsAtItsNextCheck)
{
    VaultStore store(m_dir);
    std::atomic_bool started = false;
    // The job loops forever, and VaultCancellation::check is its only way out, so perform can end
    // only through cancellation.
    auto task = store.perform<int>("s", [&](const VaultStore::ProgressCallback &) {
        started = true;
        for (;;) {
            VaultCancellation::check();
            std::this_thread::yield();
        }
        return 0;
    });
    ASSERT_TRUE(test::spinUntil([&] { return started.load(); }));
    store.cancelOperation();
    // The outcome's text wraps the cancelled sentence in an other: marker, while store.error()
    // holds the bare sentence.
    EXPECT_EQ(test::outcome(std::move(task)).error, "<other: 操作已取消。>");
    EXPECT_FALSE(store.isBusy());
    EXPECT_EQ(store.status(), "操作未完成");
    EXPECT_EQ(store.error(), std::optional<QString>("操作已取消。"));
}

TEST_F(VaultStoreTest, ChildrenInDisplayOrder)
{
    const VaultEntry folder = test::makeEntry("b folder", VaultKind::Folder);
    VaultStore::writeIndex({test::makeEntry("File 10"), test::makeEntry("File 2"), folder,
                            test::makeEntry("inside", VaultKind::File, folder.id)},
                           m_dir);
    VaultStore store(m_dir);
    QStringList names;
    for (const VaultEntry &entry : store.children(std::nullopt))
        names.append(entry.name);
    // Folders come first, then names in natural order, so File 2 comes before File 10.
    EXPECT_EQ(names, (QStringList{"b folder", "File 2", "File 10"}));
    // An entry whose parent is the folder is listed only under that folder, not under the root.
    EXPECT_EQ(store.children(folder.id).size(), 1);
}

} // namespace
