// The store of copies handed to other applications: receipts, pruning after a week unless the
// application runs, the entry and byte limits, invalid receipts and links, failed requests.
#include "core/jsoncoding.h"
#include "preview/clipexternalopenstore.h"
#include "preview/clippreviewactionerror.h"
#include "previewfiles.h"
#include "support/testhelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace wm {
namespace {

using Case = ClipPreviewActionError::Case;

// 2024-01-01 00:00:00 UTC, 725,760,000 s after 2001-01-01.
const QDateTime now(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);

// Each test gets a fresh temporary directory holding the store root and a one-byte source named
// report.pdf; SetUp only fixes the root's path and writes no folder there.
class ExternalOpenStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = test::makeTempDir();
        root = dir->filePath(QStringLiteral("cache/org.wrenmantle.Wrenmantle/ExternalOpen"));
        source = dir->filePath(QStringLiteral("report.pdf"));
        test::writeSized(source, 1);
    }
    // Each call builds a new store over the same root, so whatever a later request counts
    // (entries, bytes, receipts) comes from the folders on disk. The defaults of 100 bytes and 3
    // entries are the limits EntryAndByteLimits works against.
    ClipExternalOpenStore store(qint64 bytes = 100, int entries = 3) const
    {
        return ClipExternalOpenStore(root, bytes, entries);
    }
    // An entry as an earlier request left it.
    QString entry(const QString &application, double createdAt, qint64 bytes,
                  const QByteArray &receipt = {})
    {
        // The folder is named by fresh UUID text, the form of name the store counts, and
        // Files/old.bin holds exactly the given number of bytes.
        const QString folder = root + QLatin1Char('/') + json::uuidText(QUuid::createUuid());
        test::writeSized(folder + QStringLiteral("/Files/old.bin"), bytes);
        // A null receipt argument, the default, gives a well-formed receipt for the application,
        // createdAt and old.bin. Any other bytes, malformed ones included, are written unchanged,
        // so tests can plant invalid receipts.
        const QByteArray json =
            receipt.isNull()
                ? ClipExternalOpenStore::Receipt{application, createdAt, QStringLiteral("old.bin")}
                      .toJson()
                : receipt;
        test::writeBytes(folder + QStringLiteral("/receipt.json"), json);
        return folder;
    }
    // Runs one request for a fixed application at the fixed now. It returns nullopt on success and
    // the thrown error's case otherwise; an exception of any other type leaves the call and fails
    // the test. An empty running set means no application counts as running.
    std::optional<Case> failure(const ClipExternalOpenStore &s, const QString &file,
                                const QSet<QString> &running = {})
    {
        try {
            s.prepareCopyNow(file, QStringLiteral("org.example.Viewer.desktop"), running, now);
            return std::nullopt;
        } catch (const ClipPreviewActionError &error) {
            return error.which();
        }
    }
    QStringList folders() const
    {
        // Hidden names are listed too, so stray files, links and dot-files all show up in the
        // counts the tests compare. A root that does not exist gives an empty list.
        return QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    std::unique_ptr<QTemporaryDir> dir;
    QString root;
    QString source;
};

TEST_F(ExternalOpenStoreTest, CopyCarriesAReceipt)
{
    EXPECT_EQ(ClipExternalOpenStore::secondsSinceReferenceDate(now), 725'760'000.0);
    test::writeBytes(source, "%PDF-1.4");
    const ClipActionFile copy =
        store().prepareCopyNow(source, QStringLiteral("org.example.Viewer.desktop"), {}, now);
    EXPECT_EQ(QFileInfo(copy.directory).path(), root);
    EXPECT_EQ(copy.path, copy.directory + QStringLiteral("/Files/report.pdf"));
    EXPECT_EQ(test::readBytes(copy.path), QByteArrayLiteral("%PDF-1.4"));
    const QByteArray receipt = test::readBytes(copy.directory + QStringLiteral("/receipt.json"));
    // The receipt has exactly three keys: the application id, createdAt as seconds since the
    // reference date, and the source's file name.
    EXPECT_EQ(QJsonDocument::fromJson(receipt).object(),
              (QJsonObject{{"applicationID", "org.example.Viewer.desktop"},
                           {"createdAt", 725'760'000.0},
                           {"filename", "report.pdf"}}));
    EXPECT_FALSE(receipt.contains('\n')); // compact
    // Owner-only modes: 0700 on the request's folder and 0600 on the copy.
    EXPECT_EQ(test::modeOf(copy.directory), 0700);
    EXPECT_EQ(test::modeOf(copy.path), 0600);

    // The same file again: a second folder and receipt.
    const ClipActionFile again =
        store().prepareCopyNow(source, QStringLiteral("org.example.Viewer.desktop"), {}, now);
    // Identical source and application still get a new UUID folder; no earlier copy is reused.
    EXPECT_NE(again.directory, copy.directory);
}

// At the boundary, an entry created 604,800 s before now is kept and one created 604,801 s before
// is removed. An entry dated an hour after now is kept as well. The limit of 10 entries keeps the
// entry count out of the way.
TEST_F(ExternalOpenStoreTest, AWeekExactlyStaysOneSecondMoreGoesUnlessRunning)
{
    const double created = ClipExternalOpenStore::secondsSinceReferenceDate(now);
    const QString exactlyAWeek = entry(QStringLiteral("a.desktop"), created - 604'800, 1);
    const QString older = entry(QStringLiteral("b.desktop"), created - 604'801, 1);
    const QString future = entry(QStringLiteral("c.desktop"), created + 3600, 1);
    // Pruning is seen here only as a side effect of a request: the three entries are judged while
    // this copy is prepared.
    store(100, 10).prepareCopyNow(source, QStringLiteral("x.desktop"), {}, now);
    EXPECT_TRUE(QFileInfo::exists(exactlyAWeek));
    EXPECT_FALSE(QFileInfo::exists(older));
    EXPECT_TRUE(QFileInfo::exists(future));

    // This entry is 10,000,000 s old, far past a week, but it stays because its application id is
    // in the running set passed to the request.
    const QString running = entry(QStringLiteral("d.desktop"), created - 10'000'000, 1);
    store(100, 10).prepareCopyNow(source, QStringLiteral("x.desktop"),
                                  {QStringLiteral("d.desktop")}, now);
    EXPECT_TRUE(QFileInfo::exists(running));
}

TEST_F(ExternalOpenStoreTest, EntryAndByteLimits)
{
    const double created = ClipExternalOpenStore::secondsSinceReferenceDate(now);
    // Two 45-byte entries: 90 of the 100 bytes and 2 of the 3 entries are used.
    entry(QStringLiteral("a.desktop"), created, 45);
    entry(QStringLiteral("a.desktop"), created, 45);
    // 90 bytes counted of 100: 10 fit, 11 do not, and the refusal makes nothing.
    test::writeSized(source, 11);
    // 90 + 11 = 101 bytes is over 100, so the request is refused, and the count of two shows the
    // refusal created no folder.
    EXPECT_EQ(failure(store(), source), Case::exportLimit);
    EXPECT_EQ(folders().size(), 2);
    test::writeSized(source, 10);
    // 90 + 10 = 100 bytes is accepted, so reaching the byte limit exactly is allowed. This success
    // adds the third folder.
    EXPECT_EQ(failure(store(), source), std::nullopt);
    // Three entries now: even one byte is refused.
    test::writeSized(source, 1);
    // With three entries present, the entry limit of 3 refuses even one byte, although 1,000 bytes
    // would leave room.
    EXPECT_EQ(failure(store(1000, 3), source), Case::exportLimit);
    // An empty file is refused too.
    test::writeSized(source, 0);
    // A zero-byte source is refused even with room left (3 of 10 entries, 101 of 1,000 bytes).
    EXPECT_EQ(failure(store(1000, 10), source), Case::exportLimit);
    // Neither refusal created a folder: only the three earlier ones remain.
    EXPECT_EQ(folders().size(), 3);
}

// Any folder whose receipt cannot be read counts as filling the store, so the request is refused
// even with 1,000 bytes and 10 entries free. The folder is also never pruned, although every
// receipt here is far older than a week.
TEST_F(ExternalOpenStoreTest, InvalidReceiptsCountAsFullAndStay)
{
    const double created = ClipExternalOpenStore::secondsSinceReferenceDate(now) - 9'999'999;
    const QByteArray valid =
        ClipExternalOpenStore::Receipt{"a.desktop", created, "old.bin"}.toJson();
    const QByteArray bad[] = {
        QByteArray(4'097, ' ') + valid, // over 4,096 bytes
        QByteArrayLiteral("{not json"), // undecodable
        QByteArrayLiteral("{\"applicationID\":1,\"createdAt\":0,\"filename\":\"x\"}"), // types
        ClipExternalOpenStore::Receipt{"a.desktop", created, "/"}.toJson(),
        ClipExternalOpenStore::Receipt{"a.desktop", created, "."}.toJson(),
        ClipExternalOpenStore::Receipt{"a.desktop", created, ".."}.toJson(),
        ClipExternalOpenStore::Receipt{"a.desktop", created, "a/b"}.toJson(),
    };
    for (const QByteArray &receipt : bad) {
        // Each case starts from an empty root so that only the planted folder is counted.
        QDir(root).removeRecursively();
        // The createdAt of 0 given here is unused, because the receipt's own bytes are written.
        const QString folder = entry(QStringLiteral("a.desktop"), 0, 1, receipt);
        EXPECT_EQ(failure(store(1000, 10), source), Case::exportLimit)
            << receipt.left(60).toStdString();
        EXPECT_TRUE(QFileInfo::exists(folder));
    }
    // A receipt that is a link is not followed.
    QDir(root).removeRecursively();
    const QString folder = entry(QStringLiteral("a.desktop"), 0, 1);
    const QString outside = dir->filePath(QStringLiteral("outside.json"));
    test::writeBytes(outside, valid);
    QFile::remove(folder + QStringLiteral("/receipt.json"));
    // The receipt path becomes a symbolic link to a valid receipt outside the store. Refusing it
    // shows the link is not read through.
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/receipt.json")));
    EXPECT_EQ(failure(store(1000, 10), source), Case::exportLimit);
    // A folder without a receipt as well.
    QFile::remove(folder + QStringLiteral("/receipt.json"));
    EXPECT_EQ(failure(store(1000, 10), source), Case::exportLimit);
    // After every refusal above, the folder is still there.
    EXPECT_TRUE(QFileInfo::exists(folder));
}

// Only folders named by UUID text count as entries. A folder with another name, a regular file
// with a UUID name, a hidden file, and a UUID-named link to the temporary directory are all
// skipped.
TEST_F(ExternalOpenStoreTest, OtherNamesAreIgnoredAndALinkedRootRefused)
{
    QDir().mkpath(root + QStringLiteral("/not-a-uuid"));
    test::writeBytes(root + QLatin1Char('/') + json::uuidText(QUuid::createUuid()), "file");
    test::writeBytes(root + QStringLiteral("/.hidden"), "h");
    ASSERT_TRUE(
        QFile::link(dir->path(), root + QLatin1Char('/') + json::uuidText(QUuid::createUuid())));
    // With a limit of one entry the request still succeeds, so none of the four planted names
    // counted.
    EXPECT_EQ(failure(store(100, 1), source), std::nullopt); // none of them counts
    // Four planted names plus the new copy: nothing planted was pruned.
    EXPECT_EQ(folders().size(), 5);

    const QString linked = dir->filePath(QStringLiteral("linked/ExternalOpen"));
    QDir().mkpath(QFileInfo(linked).path());
    // The link is made before its target exists. mkpath on the next line creates the target, which
    // leaves the root a link to an existing directory.
    ASSERT_TRUE(QFile::link(dir->filePath(QStringLiteral("elsewhere")), linked));
    QDir().mkpath(dir->filePath(QStringLiteral("elsewhere")));
    ClipExternalOpenStore linkedStore(linked, 100, 3);
    try {
        linkedStore.prepareCopyNow(source, QStringLiteral("x.desktop"), {}, now);
        ADD_FAILURE() << "a linked root was used";
    } catch (const ClipPreviewActionError &error) {
        // A root that is a link refuses the request as unavailable rather than as full.
        EXPECT_EQ(error.which(), Case::unavailable);
    }
    // Nothing was written through the link into its target.
    EXPECT_TRUE(QDir(dir->filePath(QStringLiteral("elsewhere"))).isEmpty());
}

TEST_F(ExternalOpenStoreTest, AFailedCopyLeavesNoFolder)
{
    // A kernel attribute file says 4,096 bytes and holds a few: the copy does not verify, and
    // the request's folder goes with the receipt that was already written.
    const QString shorter = QStringLiteral("/sys/kernel/uevent_seqnum");
    // The case needs a file whose reported size differs from what a read returns. On hosts where
    // this file does not report 4,096 bytes, the test is skipped.
    if (QFileInfo(shorter).size() != 4096)
        GTEST_SKIP() << "no such kernel file here";
    // The copy comes up short, so the request fails as unavailable.
    EXPECT_EQ(failure(store(1'000'000, 3), shorter), Case::unavailable);
    // The folder, including its receipt, was removed; on failure the leftover names are printed.
    EXPECT_TRUE(folders().isEmpty()) << folders().join(u',').toStdString();
    // Later requests are not refused as full.
    EXPECT_EQ(failure(store(1'000'000, 1), source), std::nullopt);
}

} // namespace
} // namespace wm
