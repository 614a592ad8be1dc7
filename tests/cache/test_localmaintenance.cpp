/*
 * Tests for how LocalMaintenance measures local storage and finds stale cloud history leftovers in
 * the temporary folder, using the folders that AppFoldersTest sets up. Each test builds a tree
 * under m_root or m_temp with the fixture helpers file, makeFolder, makeLink and setModified. It
 * then calls storageUsage, folderBytes, publicLinkSourceBytes, byteCount or cloudHistoryAssets
 * with root() and temp(). The leftover cases pass a clock set ahead, together with a run start and
 * a syncing flag, so the cut-off these arguments decide can be checked against moved modification
 * times. Symbolic links are placed in each walked area to show that they are counted and listed as
 * nothing.
 */
#include "cache/localmaintenance.h"
#include "cachefixture.h"
#include "core/jsoncoding.h"
#include "support/testhelpers.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <system_error>

using namespace wm;
using namespace wm::test;

namespace {

using LocalMaintenanceTest = AppFoldersTest;

} // namespace

TEST_F(LocalMaintenanceTest, MeasuresEachCategoryWithoutFollowingLinks)
{
    // With nothing written yet, the vault measures zero bytes rather than failing.
    EXPECT_EQ(LocalMaintenance::storageUsage(root(), temp(), QDateTime::currentDateTimeUtc(),
                                             QDateTime::currentDateTimeUtc(), false)
                  .vaultBytes,
              0);

    file(m_root + "/Vault/Objects/a", 10);
    file(m_root + "/big", 5000);
    // The link points at a 5000-byte file outside the vault. The vault total of 10 below shows
    // that the link's target is not counted.
    makeLink(m_root + "/big", m_root + "/Vault/Objects/link-to-big");
    file(m_root + "/Sharing/Downloads/d/e", 3);
    file(m_root + "/Sharing/LinkDownloads/f", 4);
    // A hidden file still counts: its 5 bytes appear in pendingUploadBytes.
    file(m_root + "/Sharing/Outgoing/.hidden", 5);
    file(m_root + "/Outbox/packet", 6);
    const QByteArray link = m_root + "/Sharing/PublicLinks/" + uuidName();
    file(link + "/source/part", 7);
    // This folder's name is not a UUID, so its 100 bytes are left out of pending uploads.
    file(m_root + "/Sharing/PublicLinks/not-a-uuid/source", 100);
    makeFolder(m_root + "/Sharing/PublicLinks/" + uuidName()); // no source: adds 0

    const LocalStorageUsage usage = LocalMaintenance::storageUsage(
        root(), temp(), QDateTime::currentDateTimeUtc(), QDateTime::currentDateTimeUtc(), false);
    EXPECT_EQ(usage.cacheBytes, 0);
    // 3 from Downloads/d/e plus 4 from LinkDownloads/f.
    EXPECT_EQ(usage.downloadedBytes, 7);
    // 5 from Outgoing/.hidden, 6 from Outbox/packet and 7 from the source of the UUID-named public
    // link. The 100 bytes under not-a-uuid and the UUID folder with no source add nothing.
    EXPECT_EQ(usage.pendingUploadBytes, 5 + 6 + 7);
    EXPECT_EQ(usage.vaultBytes, 10);
}

TEST_F(LocalMaintenanceTest, LinkedSharingFolderCountsNothing)
{
    // The real Sharing content lives outside the root, and only a link to it sits at
    // m_root/Sharing.
    const QByteArray real = QFile::encodeName(m_dir->path()) + "/real-sharing";
    file(real + "/Downloads/a", 9);
    file(real + "/PublicLinks/" + uuidName() + "/source", 9);
    makeLink(real, m_root + "/Sharing");
    EXPECT_EQ(LocalMaintenance::folderBytes(root(), {"Sharing", "Downloads"}), 0);
    EXPECT_EQ(LocalMaintenance::publicLinkSourceBytes(root()), 0);
    // Measured directly, the real folder holds 9 + 9 = 18 bytes, so only the link hides them from
    // the two calls above.
    EXPECT_EQ(LocalMaintenance::byteCount(QFile::decodeName(real)), 18);
}

TEST_F(LocalMaintenanceTest, UnlistableFolderFailsTheMeasurement)
{
    // Root ignores permission bits, so the chmod below would not stop the folder from being
    // listed.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    file(m_root + "/Vault/Objects/locked/a", 1);
    const QByteArray locked = m_root + "/Vault/Objects/locked";
    // Mode 0 removes read and search rights, so listing the folder fails.
    ASSERT_EQ(::chmod(locked.constData(), 0), 0);
    // The failed listing comes out as std::system_error rather than as a partial count. The mode
    // is restored afterwards so the temporary tree can be removed.
    EXPECT_THROW(LocalMaintenance::folderBytes(root(), {"Vault", "Objects"}), std::system_error);
    ::chmod(locked.constData(), 0700);
}

// The clock of these cases is set ten days ahead so that the real birth time of the files
// (now) always lies before every cut-off; only modification times are moved.
TEST_F(LocalMaintenanceTest, StaleLeftoversByRunStartAndDay)
{
    const QDateTime virtualNow = QDateTime::currentDateTimeUtc().addDays(10);
    // Only this exact pattern, a fixed prefix, a UUID and a lower-case .json suffix, is treated as
    // a cloud history asset.
    const QByteArray asset = m_temp + "/Wrenmantle-cloud-" + uuidName() + ".json";
    file(asset, 11);
    setModified(asset, virtualNow.addDays(-2));

    struct Case {
        const char *name;
        QDateTime modified;
        QDateTime runStart;
        bool syncing;
        bool listed;
    };
    // The cut-off is the earlier of the run start and one day before now, and a file counts only
    // if it was modified strictly before it. Case 1: min(now-1h, now-1d) is now-1d, and now-2d
    // lies before it, so the file is listed. Case 2: the cut-off is now-3d, and now-2d lies after
    // it. Case 5 sits exactly on now-1d and stays. Case 6, one second earlier, is listed. Whenever
    // syncing is true, no asset is listed.
    const QList<Case> cases{
        {"two days old, run started an hour ago", virtualNow.addDays(-2), virtualNow.addSecs(-3600),
         false, true},
        {"two days old, run started three days ago", virtualNow.addDays(-2), virtualNow.addDays(-3),
         false, false},
        {"modified two hours ago", virtualNow.addSecs(-7200), virtualNow.addSecs(-3600), false,
         false},
        {"an iCloud pass is running", virtualNow.addDays(-2), virtualNow.addSecs(-3600), true,
         false},
        {"exactly at the cut-off", virtualNow.addDays(-1), virtualNow.addSecs(-3600), false, false},
        {"one second before the cut-off", virtualNow.addDays(-1).addSecs(-1),
         virtualNow.addSecs(-3600), false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setModified(asset, c.modified);
        const QStringList items =
            LocalMaintenance::cloudHistoryAssets(temp(), virtualNow, c.runStart, c.syncing);
        EXPECT_EQ(items, c.listed ? QStringList{QFile::decodeName(asset)} : QStringList{});
        // cacheBytes is 11 exactly when the asset is listed, so measurement and listing apply the
        // same rule.
        EXPECT_EQ(LocalMaintenance::storageUsage(root(), temp(), virtualNow, c.runStart, c.syncing)
                      .cacheBytes,
                  c.listed ? 11 : 0);
    }
}

TEST_F(LocalMaintenanceTest, LeftoverNamesAndWorkingFolders)
{
    const QDateTime virtualNow = QDateTime::currentDateTimeUtc().addDays(10);
    const QDateTime old = virtualNow.addDays(-5);
    const QByteArray id = uuidName();
    // These names have an upper-case extension, a lower-case prefix and a non-UUID middle; none of
    // them is listed.
    const QList<QByteArray> foreignNames{"Wrenmantle-cloud-" + id + ".JSON",
                                         "wrenmantle-cloud-" + id + ".json",
                                         "Wrenmantle-cloud-notauuid.json"};
    for (const QByteArray &name : foreignNames) {
        file(m_temp + '/' + name, 1);
        setModified(m_temp + '/' + name, old);
    }
    const QByteArray exports = m_temp + "/WrenmantleExports";
    const QByteArray staleFolder = exports + '/' + uuidName();
    file(staleFolder + "/a", 2);
    setModified(staleFolder + "/a", old);
    setModified(staleFolder, old);
    const QByteArray freshFolder = exports + '/' + uuidName();
    file(freshFolder + "/a", 2);
    setModified(freshFolder + "/a", virtualNow.addSecs(-60));
    // The folder's own time is old, but its newest content is a minute old. Activity therefore
    // comes from what is inside, and the folder stays.
    setModified(freshFolder, old); // the folder is old, its file is not
    file(exports + "/not-a-uuid", 1);
    setModified(exports + "/not-a-uuid", old);
    const QByteArray linked = m_temp + "/WrenmantlePhotoImports/" + uuidName();
    file(m_temp + "/WrenmantlePhotoImports/keep", 1);
    // A link with a UUID name inside a working folder is never listed, even though it looks like a
    // leftover.
    makeLink(m_temp + "/WrenmantlePhotoImports/keep", linked);

    const QStringList items =
        LocalMaintenance::cloudHistoryAssets(temp(), virtualNow, virtualNow.addDays(-1), true);
    EXPECT_EQ(items, QStringList{QFile::decodeName(staleFolder)});
}

TEST_F(LocalMaintenanceTest, MissingOrUnsafeTemporaryFolderListsNothing)
{
    const QDateTime t = QDateTime::currentDateTimeUtc();
    makeLink(m_temp, m_root + "/linked-tmp");
    // An empty path, a folder that does not exist and a temporary folder reached through a link
    // each yield an empty list.
    const QStringList folders{QString(), temp() + "/missing", root() + "/linked-tmp"};
    for (const QString &folder : folders)
        EXPECT_TRUE(LocalMaintenance::cloudHistoryAssets(folder, t, t, false).isEmpty())
            << folder.toStdString();
}
