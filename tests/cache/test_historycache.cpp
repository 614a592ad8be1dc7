/*
 * Tests the history cache scanner, which turns clip folders under Received into removal
 * candidates, along with its remover and its pasteboard reader. A fixture builds clip folders in a
 * temporary root, each holding a JSON payload header and a 10-byte item. It calls the scanner with
 * a fixed "now" plus protected ids, leases, pasteboard paths and a migration time. Tests check
 * which folders are offered, each one's last-use time and protection, and the folder-age fallback
 * for unreadable headers. They also check that a shared header memory skips unchanged payloads and
 * that removal refuses foreign or changed folders.
 */
#include "cache/historycache.h"
#include "cachefixture.h"
#include "core/apperror.h"
#include "core/jsoncoding.h"
#include "support/fakepasteboard.h"
#include "support/testhelpers.h"

#include <QFile>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace wm;
using namespace wm::test;

namespace {

// A fixed instant, so every date below and the scanner's comparisons against it come out the same
// on each run.
const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

class HistoryCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = makeTempDir();
        m_root = m_dir->path();
        // Kept as encoded bytes because the POSIX calls in the tests take byte paths.
        m_received = QFile::encodeName(m_root) + "/Received";
        makeFolder(m_received);
    }

    // A clip folder with its payload header and one 10-byte item.
    QUuid addClip(const QDateTime &createdAt, std::optional<QUuid> headerID = std::nullopt,
                  QByteArray folderName = {})
    {
        // The id names the folder unless folderName is given, and goes into the header unless
        // headerID is given; either argument builds a mismatched clip.
        const QUuid id = QUuid::createUuid();
        if (folderName.isEmpty())
            folderName = json::uuidText(id).toLatin1();
        const QByteArray folder = m_received + '/' + folderName;
        makeFolder(folder);
        writeFile(folder + "/payload.json", payload(headerID.value_or(id), createdAt));
        // The item makes every clip at least 10 bytes.
        writeFile(folder + "/item", "0123456789");
        return id;
    }

    // Builds the header text by hand: createdAt is the reference-date number with three decimals,
    // and the item list is empty. Tests use it to rewrite a payload in place.
    static QByteArray payload(const QUuid &id, const QDateTime &createdAt)
    {
        return R"({"id":")" + json::uuidText(id).toLatin1() + R"(","createdAt":)" +
               QByteArray::number(json::dateToReference(createdAt), 'f', 3) + R"(,"items":[]})";
    }

    QByteArray payloadPath(const QUuid &id) const
    {
        return QFile::encodeName(folderOf(id)) + "/payload.json";
    }

    QString folderOf(const QUuid &id) const
    {
        return QFile::decodeName(m_received) + '/' + json::uuidText(id);
    }

    // Wraps the scanner with the fixed now; every other input defaults to empty, so a test passes
    // only what it exercises.
    QList<HistoryCacheFile> scan(const QSet<QUuid> &protectedIDs = {},
                                    const QHash<QUuid, QDateTime> &leases = {},
                                    const QStringList &paths = {},
                                    std::optional<QDateTime> migration = std::nullopt)
    {
        return HistoryCache::scan(m_root, protectedIDs, leases, paths, now, migration);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;
    QByteArray m_received;
};

} // namespace

TEST_F(HistoryCacheTest, OffersOnlyRealClipFolders)
{
    const QDateTime created = now.addDays(-3);
    const QUuid good = addClip(created);
    // A valid payload in a folder whose name is not a uuid.
    addClip(created, std::nullopt, "not-a-uuid"); // valid payload, foreign name
    // The header names a different id from the folder's name.
    addClip(created, QUuid::createUuid());        // payload of another clip
    const QUuid linked = addClip(created);
    // A symbolic link inside the folder, pointing outside the root.
    makeLink("/etc/hostname", QFile::encodeName(folderOf(linked)) + "/link");
    const QByteArray fresh = m_received + "/" + json::uuidText(QUuid::createUuid()).toLatin1();
    // A folder with no payload, modified just now: too fresh to be judged by its age, unlike the
    // day-old folders in the unreadable-header test.
    makeFolder(fresh); // no payload yet, just written
    setModified(fresh, now);

    const QList<HistoryCacheFile> files = scan();
    // Only the plain clip passes all four rejections.
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].clipID, good);
    EXPECT_EQ(files[0].folder, folderOf(good));
    EXPECT_EQ(files[0].candidate.id, "history:" + json::uuidText(good));
    // byteCount is the measured tree size, at least the 10-byte item.
    EXPECT_EQ(files[0].candidate.byteCount, files[0].tree.bytes);
    EXPECT_GE(files[0].candidate.byteCount, 10);
    // With no lease, last use is the header's creation date.
    EXPECT_EQ(files[0].candidate.lastAccessedAt, created);
    EXPECT_FALSE(files[0].candidate.isProtected);
}

TEST_F(HistoryCacheTest, MissingOrLinkedReceivedFolderGivesNothing)
{
    addClip(now.addDays(-3));
    ASSERT_EQ(scan().size(), 1);

    // The same history moved elsewhere and reachable only through a link named "Received".
    const QByteArray elsewhere = QFile::encodeName(m_root) + "/elsewhere";
    // Moves Received away, so the root has none.
    ASSERT_EQ(::rename(m_received.constData(), elsewhere.constData()), 0);
    EXPECT_TRUE(scan().isEmpty());
    // Received is now a symbolic link to the same clips; the scanner still offers nothing through
    // it.
    makeLink(elsewhere, m_received);
    EXPECT_TRUE(scan().isEmpty());
}

TEST_F(HistoryCacheTest, LeasesProtectionsAndLastUse)
{
    const QDateTime created = now.addDays(-10);
    const QUuid plain = addClip(created);
    const QUuid leaseEnded = addClip(created);
    const QUuid leaseRunning = addClip(created);
    // Created only an hour ago, after its lease's time.
    const QUuid leaseBeforeCreation = addClip(now.addSecs(-3600));
    const QUuid saved = addClip(created);
    const QUuid onPasteboard = addClip(created);

    const QHash<QUuid, QDateTime> leases{{leaseEnded, now.addSecs(-3600)},
                                         {leaseRunning, now.addSecs(3600)},
                                         {leaseBeforeCreation, now.addSecs(-7200)}};
    // The "/./" segment shows that a pasteboard path still matches the folder when written this
    // way.
    const QStringList paths{folderOf(onPasteboard) + "/./item"};
    QHash<QUuid, CacheCandidate> byID;
    for (const HistoryCacheFile &file : scan({saved}, leases, paths))
        byID.insert(file.clipID, file.candidate);

    struct Case {
        const char *name;
        QUuid id;
        QDateTime lastUse;
        bool isProtected;
    };
    // A lease counts as last use one day before its time, unless that falls before creation. The
    // ended lease at now−3,600 gives now−90,000. The running lease at now+3,600 gives now−82,800
    // and protects, since it has not ended yet. The early lease gives now−93,600, before the
    // creation at now−3,600, so the creation time wins.
    const QList<Case> cases{
        {"no lease: creation time", plain, created, false},
        {"lease ended an hour ago: a day and an hour ago", leaseEnded, now.addSecs(-90'000), false},
        {"lease ends in an hour: protected", leaseRunning, now.addSecs(3600 - 86'400), true},
        {"lease set before the clip existed: creation time", leaseBeforeCreation,
         now.addSecs(-3600), false},
        {"must stay", saved, created, true},
        {"a pasteboard file inside the folder", onPasteboard, created, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(byID.contains(c.id));
        EXPECT_EQ(byID[c.id].lastAccessedAt, c.lastUse);
        EXPECT_EQ(byID[c.id].isProtected, c.isProtected);
    }
}

TEST_F(HistoryCacheTest, WholeFolderProtections)
{
    addClip(now.addDays(-10));
    addClip(now.addDays(-10));
    struct Case {
        const char *name;
        QStringList paths;
        std::optional<QDateTime> migration;
        bool isProtected;
    };
    // Migration protection holds while the migration time is after now and has ended when it
    // equals now. Received itself on the pasteboard covers every clip in it, but "ReceivedX" only
    // shares a prefix and covers none.
    const QList<Case> cases{
        {"migration protection lasts", {}, now.addSecs(1), true},
        {"migration protection ended", {}, now, false},
        {"the Received folder on the pasteboard", {QFile::decodeName(m_received)}, {}, true},
        {"a sibling path with more characters", {QFile::decodeName(m_received) + "X"}, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both clips in each scan must get the row's protection.
        for (const HistoryCacheFile &file : scan({}, {}, c.paths, c.migration))
            EXPECT_EQ(file.candidate.isProtected, c.isProtected);
    }
}

// A folder whose header cannot be read costs only itself: it is offered by its own age once it
// has been quiet for a day and no lease names it, and the other folders are scanned as usual.
TEST_F(HistoryCacheTest, UnreadableHeadersGoByTheFolderAge)
{
    // A healthy neighbour that must still be offered.
    const QUuid good = addClip(now.addDays(-3));
    struct Case {
        const char *name;
        std::function<void(const QByteArray &payload)> damage;
        qint64 quietSeconds;
        bool leased;
        bool offered;
    };
    // Each damaged clip is created 30 days ago with its files dated 40 days ago, yet its last use
    // comes out as the folder's own time. Three quiet days pass the one-day bar and an hour does
    // not; a lease, even an expired one, holds the folder back.
    const Case cases[] = {
        {"payload over 16 MiB",
         [](const QByteArray &payload) {
             // truncate extends the file to one byte over the limit, so the header is not read.
             ASSERT_EQ(::truncate(payload.constData(), HistoryCache::payloadLimitBytes + 1), 0);
         },
         3 * 86'400, false, true},
        {"payload lost", [](const QByteArray &payload) { ::unlink(payload.constData()); },
         3 * 86'400, false, true},
        {"payload malformed", [](const QByteArray &payload) { writeFile(payload, "{"); },
         3 * 86'400, false, true},
        {"lost but leased", [](const QByteArray &payload) { ::unlink(payload.constData()); },
         3 * 86'400, true, false},
        {"lost an hour ago", [](const QByteArray &payload) { ::unlink(payload.constData()); },
         3'600, false, false},
    };
    QHash<QUuid, QDateTime> leases;
    QHash<QUuid, const Case *> byID;
    for (const Case &c : cases) {
        const QUuid id = addClip(now.addDays(-30));
        const QByteArray folder = QFile::encodeName(folderOf(id));
        c.damage(folder + "/payload.json");
        for (const QByteArray &inside :
             {QByteArray(folder + "/payload.json"), QByteArray(folder + "/item")})
            if (exists(inside))
                setModified(inside, now.addDays(-40));
        // Set last, because unlinking the payload changes the folder's modification time.
        setModified(folder, now.addSecs(-c.quietSeconds));
        if (c.leased)
            leases.insert(id, now.addDays(-10)); // expired, but the clip is still in use records
        byID.insert(id, &c);
    }
    QList<HistoryCacheFile> files;
    // Damaged headers must not make the scan throw.
    ASSERT_NO_THROW(files = scan({}, leases));
    QSet<QUuid> offered;
    for (const HistoryCacheFile &file : files) {
        offered.insert(file.clipID);
        // The good clip has no row and is skipped here.
        if (const Case *c = byID.value(file.clipID)) {
            EXPECT_EQ(file.candidate.lastAccessedAt, now.addSecs(-c->quietSeconds)) << c->name;
            EXPECT_FALSE(file.candidate.isProtected) << c->name;
        }
    }
    EXPECT_TRUE(offered.contains(good));
    // Checked both ways: offered rows must appear and the others must not.
    for (auto it = byID.cbegin(); it != byID.cend(); ++it)
        EXPECT_EQ(offered.contains(it.key()), it.value()->offered) << it.value()->name;
}

// Scans sharing a memory read a payload only when its file is new or another than the one read
// before, and judge every folder as a scan that reads them all.
TEST_F(HistoryCacheTest, AnUnchangedPayloadIsNotReadAgain)
{
    QList<QByteArray> reads; // the folder of every payload read
    // The reader logs the second path component, the clip's folder name, and then reads as usual,
    // so the log shows exactly which payloads were read.
    HistoryHeaderMemory memory([&reads](const QString &root,
                                           const CacheFileDisk::Components &components,
                                           qint64 limit, const CancellationToken &cancel) {
        reads.append(components.value(1));
        return CacheFileDisk::readSmallFile(root, components, limit, cancel);
    });
    const auto verdicts = [](const QList<HistoryCacheFile> &files) {
        QHash<QUuid, QDateTime> lastUse;
        for (const HistoryCacheFile &file : files)
            lastUse.insert(file.clipID, file.candidate.lastAccessedAt);
        return lastUse;
    };
    // Clears the log first, so it holds only this scan's reads.
    const auto scanRemembering = [&] {
        reads.clear();
        return verdicts(HistoryCache::scan(m_root, {}, {}, {}, now, std::nullopt, {}, &memory));
    };
    const auto nameOf = [](const QUuid &id) { return json::uuidText(id).toLatin1(); };

    const QUuid first = addClip(now.addDays(-3));
    const QUuid second = addClip(now.addDays(-4));
    // The first scan has to read both payloads.
    EXPECT_EQ(scanRemembering().size(), 2);
    EXPECT_EQ(reads.size(), 2);
    // A second scan reads nothing yet matches a scan made without memory.
    EXPECT_EQ(scanRemembering(), verdicts(scan()));
    EXPECT_TRUE(reads.isEmpty()) << "an unchanged history is read again";

    struct Case {
        const char *name;
        std::function<QUuid()> change; // returns the clip whose payload must be read
    };
    const Case cases[] = {
        {"rewritten in place with another date",
         [&] {
             // The same file gets new content.
             writeFile(payloadPath(first), payload(first, now.addDays(-5)));
             return first;
         }},
        {"replaced by another file of the same size and modification time",
         [&] {
             // Copies the old file times onto a new file and renames it over the payload, so only
             // the file's identity differs.
             struct stat old {};
             EXPECT_EQ(::stat(payloadPath(second).constData(), &old), 0);
             const QByteArray replacement = QFile::encodeName(folderOf(second)) + "/new";
             writeFile(replacement, payload(second, now.addDays(-6)));
             const timespec times[2] = {old.st_atim, old.st_mtim};
             EXPECT_EQ(::utimensat(AT_FDCWD, replacement.constData(), times, 0), 0);
             EXPECT_EQ(::rename(replacement.constData(), payloadPath(second).constData()), 0);
             return second;
         }},
        {"a new clip", [&] { return addClip(now.addDays(-7)); }},
        {"made unreadable",
         [&] {
             // A malformed payload is read once; the repeat scan below shows it is remembered too.
             writeFile(payloadPath(first), "{");
             return first;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QUuid changed = c.change();
        // Exactly the changed clip's payload is read, and the results equal those of a fresh scan.
        const QHash<QUuid, QDateTime> remembered = scanRemembering();
        EXPECT_EQ(reads, QList<QByteArray>{nameOf(changed)});
        EXPECT_EQ(remembered, verdicts(scan()));
        scanRemembering();
        EXPECT_TRUE(reads.isEmpty());
    }
    // A folder that is gone is forgotten; one made again under its name is read.
    const QByteArray secondFolder = QFile::encodeName(folderOf(second));
    const QByteArray aside = QFile::encodeName(m_root) + "/aside";
    // Takes the folder out of Received, so the scan no longer sees it and the memory drops it.
    ASSERT_EQ(::rename(secondFolder.constData(), aside.constData()), 0);
    EXPECT_FALSE(scanRemembering().contains(second));
    ASSERT_EQ(::rename(aside.constData(), secondFolder.constData()), 0);
    // Moved back, its header is read again; the date is the −6 days written by the replacement
    // case.
    EXPECT_EQ(scanRemembering().value(second), now.addDays(-6));
    EXPECT_EQ(reads, QList<QByteArray>{nameOf(second)});
}

TEST_F(HistoryCacheTest, RemovesOnlyFoldersOfReceived)
{
    const QUuid id = addClip(now.addDays(-2));
    const QList<HistoryCacheFile> files = scan();
    ASSERT_EQ(files.size(), 1);

    HistoryCacheFile elsewhere = files[0];
    elsewhere.folder = m_root + "/Other/" + json::uuidText(id);
    // A folder path outside Received removes nothing and returns 0.
    EXPECT_EQ(HistoryCache::remove(elsewhere, m_root), 0);
    HistoryCacheFile otherClip = files[0];
    otherClip.clipID = QUuid::createUuid();
    // So does a clip id that does not match the folder.
    EXPECT_EQ(HistoryCache::remove(otherClip, m_root), 0);
    EXPECT_TRUE(exists(QFile::encodeName(files[0].folder)));

    // Returns the bytes freed, equal to the scanned tree size.
    EXPECT_EQ(HistoryCache::remove(files[0], m_root), files[0].tree.bytes);
    EXPECT_FALSE(exists(QFile::encodeName(files[0].folder)));
}

TEST_F(HistoryCacheTest, RemovalStopsWhenTheFolderChanged)
{
    const QUuid id = addClip(now.addDays(-2));
    const QList<HistoryCacheFile> files = scan();
    ASSERT_EQ(files.size(), 1);
    // A file added after the scan makes the folder differ from what was measured.
    writeFile(QFile::encodeName(folderOf(id)) + "/written-later", "x");
    // The removal throws instead of deleting, and the original item is left in place.
    EXPECT_THROW(HistoryCache::remove(files[0], m_root), AppError);
    EXPECT_TRUE(exists(QFile::encodeName(folderOf(id)) + "/item"));
}

TEST(HistoryCachePasteboard, ReadsOnlyFileUrlsInOrder)
{
    FakePasteboard pasteboard;
    PasteboardBundle bundle;
    // A comment line, a web URL and an unparsable line are mixed in; only the two file URLs come
    // back, percent-decoded and in their order.
    bundle.set("text/uri-list", "# copied by a file manager\r\n"
                                "file:///home/u/Received/A%20B/item\r\n"
                                "https://example.invalid/page\r\n"
                                "not a url at all %%\r\n"
                                "file:///tmp/second\r\n");
    pasteboard.putFromOtherApplication(bundle);
    EXPECT_EQ(HistoryCache::currentPasteboardFileURLs(pasteboard),
              (QStringList{"/home/u/Received/A B/item", "/tmp/second"}));
    // An empty pasteboard gives an empty list.
    EXPECT_TRUE(HistoryCache::currentPasteboardFileURLs(FakePasteboard()).isEmpty());
}

// A clip's date comes from its payload header whatever else the payload holds and in whichever
// order: a picture's worth of Base64 in its items, the items before the header, a date given
// twice (the last one counts), the id's text with an escape in it, an id first given as null, a
// number too large for the fast parser.
TEST_F(HistoryCacheTest, HeaderReadWhateverElseThePayloadHolds)
{
    const QDateTime created = now.addDays(-4);
    const QDateTime later = now.addDays(-2);
    const QByteArray date = QByteArray::number(json::dateToReference(created), 'f', 3);
    const QByteArray laterDate = QByteArray::number(json::dateToReference(later), 'f', 3);
    // 3 << 20 = 3,145,728 bytes of Base64-like filler in one item.
    const QByteArray items =
        R"("items":[{"kind":"image","name":"a.png","data":")" + QByteArray(3 << 20, 'A') + R"("}])";
    struct Case {
        const char *name;
        QByteArray payload; // "ID" stands for the id's text
        QDateTime expected;
    };
    const Case cases[] = {
        {"picture after the header", R"({"id":"ID","createdAt":)" + date + "," + items + "}",
         created},
        {"picture before the header", "{" + items + R"(,"createdAt":)" + date + R"(,"id":"ID"})",
         created},
        {"date given twice",
         R"({"createdAt":)" + date + R"(,"id":"ID","createdAt":)" + laterDate + "," + items + "}",
         later},
        {"escape in the id", R"({"id":"\u00IDESC","createdAt":)" + date + "}", created},
        // Not read straight from the bytes: the field readers judge these.
        {"id null before its text", R"({"id":null,"createdAt":)" + date + R"(,"id":"ID"})",
         created},
        {"number beyond 64 bits",
         R"({"id":"ID","size":123456789012345678901234567890,)"
         R"("createdAt":)" +
             date + "}",
         created},
    };
    QHash<QUuid, const Case *> byClip;
    for (const Case &c : cases) {
        const QUuid id = QUuid::createUuid();
        const QByteArray text = json::uuidText(id).toLatin1();
        QByteArray payload = c.payload;
        const QByteArray escaped =
            QByteArray::number(uchar(text[0]), 16).rightJustified(2, '0') + text.mid(1);
        // Done before replacing "ID", which is a substring of "IDESC".
        payload.replace("IDESC", escaped);
        payload.replace("ID", text);
        const QByteArray folder = m_received + '/' + text;
        makeFolder(folder);
        writeFile(folder + "/payload.json", payload);
        byClip.insert(id, &c);
    }
    const QList<HistoryCacheFile> files = scan();
    // Every payload shape must still yield its clip.
    EXPECT_EQ(files.size(), qsizetype(std::size(cases)));
    for (const HistoryCacheFile &file : files) {
        ASSERT_TRUE(byClip.contains(file.clipID));
        SCOPED_TRACE(byClip[file.clipID]->name);
        // The "date given twice" row expects the later date; the others expect the creation date.
        EXPECT_EQ(file.candidate.lastAccessedAt, byClip[file.clipID]->expected);
    }
}
