/*
 * Tests for LocalMaintenance's inventory of app-owned cache files and their removal.
 * OwnedCacheTest builds device outbox folders with optional receipt files, cloud history assets,
 * working-folder entries and vault exports, then reads them through ownedCacheFiles. Each
 * resulting LocalCacheFile carries a candidate whose id is "owned-cache:" plus the path, along
 * with a byte count and a protected flag. removeOwnedCaches takes a set of such ids, takes the
 * inventory anew and reports the bytes it removed, the ids it removed and the ids it skipped.
 * m_runStart, set a minute into the future in SetUp, makes everything a test writes count as older
 * than the current run unless a test moves it.
 */
#include "cache/cachefiledisk.h"
#include "cache/ownedcacheinventory.h"
#include "cachefixture.h"
#include "core/apperror.h"
#include "core/base64.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"
#include "support/testhelpers.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;

namespace {

QString receiptValue(int size = 32)
{
    // Base64 of size copies of one byte. The 32-byte default is the length the receipt check
    // accepts; other cases pass 31 or chop a padding character to build invalid values.
    return base64::encode(QByteArray(size, '\x5a'));
}

class OwnedCacheTest : public AppFoldersTest {
protected:
    void SetUp() override
    {
        AppFoldersTest::SetUp();
        // Everything written by a test is older than a run that starts a minute from now.
        m_runStart = QDateTime::currentDateTimeUtc().addSecs(60);
    }

    // A device outbox folder with one delivered message; returns the message's path.
    QByteArray deliveredMessage(const QByteArray &id, const QByteArray &receipts)
    {
        const QByteArray folder =
            m_root + "/DeviceOutbox/" + uuidName() + "/" + QByteArray(64, 'a');
        file(folder + "/Sent/" + id + ".encrypted", 10);
        file(folder + "/" + uuidName() + ".encrypted", 7); // still queued: never a candidate
        // A null receipts array writes no file at all, which is how the "missing file" case is
        // expressed.
        if (!receipts.isNull())
            writeFile(folder + "/receipts.json", receipts);
        return folder + "/Sent/" + id + ".encrypted";
    }

    QList<LocalCacheFile> inventory(const QStringList &protectedFiles = {}, bool cloud = false)
    {
        // The current real time is used as now, and m_runStart as the run start. cloud tells the
        // inventory that a cloud pass is running.
        return LocalMaintenance::ownedCacheFiles(root(), temp(), QDateTime::currentDateTimeUtc(),
                                                 m_runStart, protectedFiles, cloud);
    }

    std::optional<CacheCandidate> candidate(const QByteArray &path,
                                            const QList<LocalCacheFile> &files)
    {
        // A linear search by decoded path. The result is nullopt when the inventory did not list
        // the path.
        for (const LocalCacheFile &file : files) {
            if (file.path == QFile::decodeName(path))
                return file.candidate;
        }
        return std::nullopt;
    }

    QDateTime m_runStart;
};

QByteArray receiptsJson(const QList<std::pair<QString, QString>> &entries)
{
    // Inserting a key that is already present replaces its value, so each key appears once in the
    // output.
    QJsonObject object;
    for (const auto &[key, value] : entries)
        object.insert(key, value);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// A delivered message is offered only while a whole, valid receipt file records it under its
// canonical id; anything else about the file keeps every message of the folder.
TEST_F(OwnedCacheTest, DeliveredMessageIsOfferedOnlyWithValidReceipt)
{
    QJsonObject many;
    // Built once and copied by the last case. Together with the message's own id, the object holds
    // more entries than a receipt file may have.
    for (int i = 0; i < 100'001; ++i)
        many.insert(json::uuidText(QUuid::createUuid()), receiptValue());
    struct Case {
        const char *name;
        std::function<QByteArray(const QString &id)> receipts; // null bytes: no file
        bool offered;
    };
    const Case cases[] = {
        {"valid",
         [&](const QString &id) {
             return receiptsJson({{id, receiptValue()}});
         },
         true},
        {"lower-case key",
         [&](const QString &id) {
             return receiptsJson({{id.toLower(), receiptValue()}});
         },
         false},
        {"31-byte value",
         [&](const QString &id) {
             return receiptsJson({{id, receiptValue(31)}});
         },
         false},
        {"one bad entry beside a good one",
         [&](const QString &id) {
             return receiptsJson({{id, receiptValue()}, {QStringLiteral("nope"), receiptValue()}});
         },
         false},
        {"unpadded Base64",
         [&](const QString &id) {
             return receiptsJson({{id, receiptValue().chopped(1)}});
         },
         false},
        {"not JSON", [&](const QString &) { return QByteArray("{\"A\":"); }, false},
        {"array", [&](const QString &) { return QByteArray("[]"); }, false},
        {"missing file", [&](const QString &) { return QByteArray(); }, false},
        {"100,001 entries",
         [&](const QString &id) {
             QJsonObject object = many;
             object.insert(id, receiptValue());
             return QJsonDocument(object).toJson(QJsonDocument::Compact);
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Re-runs the fixture setup for each case, which also refreshes m_runStart, so every case
        // starts from a fresh setup.
        SetUp();
        const QString id = json::uuidText(QUuid::createUuid());
        const QByteArray message = deliveredMessage(id.toLatin1(), c.receipts(id));
        const QList<LocalCacheFile> files = inventory();
        // Only the Sent message is an entry. The still-queued message and receipts.json never
        // appear, whatever the receipt file holds.
        ASSERT_EQ(files.size(), 1); // not the queued message, not receipts.json
        const auto found = candidate(message, files);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->id, QStringLiteral("owned-cache:") + QFile::decodeName(message));
        EXPECT_EQ(found->byteCount, 10);
        // A bad or missing receipt does not hide the message. It stays listed with its 10 bytes
        // but is marked protected, so it cannot be removed.
        EXPECT_EQ(found->isProtected, !c.offered);
    }
}

TEST_F(OwnedCacheTest, OutboxFoldersMustBeNamedExactly)
{
    const QByteArray id = uuidName();
    const QByteArray receipts = receiptsJson({{QString::fromLatin1(id), receiptValue()}});
    // Every folder has a valid receipt for the message, so only the naming makes them fail: an
    // upper-case hash, a 63-character hash and, below, a channel that is not a UUID.
    for (const QByteArray &hash : {QByteArray(64, 'A'), QByteArray(63, 'a')}) {
        const QByteArray folder = m_root + "/DeviceOutbox/" + uuidName() + "/" + hash;
        file(folder + "/Sent/" + id + ".encrypted", 5);
        writeFile(folder + "/receipts.json", receipts);
    }
    const QByteArray badChannel = m_root + "/DeviceOutbox/channel/" + QByteArray(64, 'b');
    file(badChannel + "/Sent/" + id + ".encrypted", 5);
    writeFile(badChannel + "/receipts.json", receipts);
    EXPECT_TRUE(inventory().isEmpty());
}

TEST_F(OwnedCacheTest, CloudAssetsByNameActivityAndPass)
{
    const QByteArray asset = m_temp + "/Wrenmantle-cloud-" + uuidName() + ".json";
    file(asset, 12);
    // Each of these near-misses (wrong case of the extension or the prefix, or no UUID) is left
    // out, so exactly one file is listed.
    for (const QByteArray &name : {QByteArray("Wrenmantle-cloud-" + uuidName() + ".JSON"),
                                   QByteArray("wrenmantle-cloud-" + uuidName() + ".json"),
                                   QByteArray("Wrenmantle-cloud-not-a-uuid.json")})
        file(m_temp + "/" + name, 3);

    QList<LocalCacheFile> files = inventory();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].candidate.id, QStringLiteral("owned-cache:") + QFile::decodeName(asset));
    EXPECT_FALSE(files[0].candidate.isProtected);

    // While a cloud pass runs, the asset is still listed but becomes protected.
    EXPECT_TRUE(inventory({}, true)[0].candidate.isProtected); // an iCloud pass runs

    // The run start is moved a minute into the past, so the asset now counts as written during
    // this run and is protected.
    m_runStart = QDateTime::currentDateTimeUtc().addSecs(-60); // written during this run
    EXPECT_TRUE(inventory()[0].candidate.isProtected);
}

TEST_F(OwnedCacheTest, WorkingFoldersAndExportsAcceptUuidEntriesOnly)
{
    const QByteArray exportFolder = m_temp + "/WrenmantleExports/" + uuidName();
    file(exportFolder + "/copy.txt", 4);
    const QByteArray pasteFile = m_temp + "/WrenmantlePasteImports/" + uuidName();
    file(pasteFile, 6);
    file(m_temp + "/WrenmantleExports/not-a-uuid/copy.txt", 4);
    const QByteArray vaultExport = m_root + "/Vault/Exports/" + uuidName();
    file(vaultExport + "/a.zip", 9);

    // The pass flag is on, but none of these three is a cloud asset, so none is protected. The
    // folder whose name is not a UUID is not listed.
    const QList<LocalCacheFile> files = inventory({}, true); // the pass protects assets only
    ASSERT_EQ(files.size(), 3);
    // The order follows the walk: paste imports, then exports in the temporary folder, then vault
    // exports.
    EXPECT_EQ(files[0].path, QFile::decodeName(pasteFile)); // walking order
    EXPECT_EQ(files[1].path, QFile::decodeName(exportFolder));
    EXPECT_EQ(files[2].path, QFile::decodeName(vaultExport));
    for (const LocalCacheFile &f : files)
        EXPECT_FALSE(f.candidate.isProtected) << f.path.toStdString();
    // An export folder is measured as a whole: its single 4-byte file.
    EXPECT_EQ(files[1].candidate.byteCount, 4);
}

TEST_F(OwnedCacheTest, LinksAreNeverFollowedOrDeleted)
{
    file(m_root + "/elsewhere/big", 5000);
    const QByteArray linked = m_root + "/Vault/Exports/" + uuidName();
    QDir().mkpath(QFile::decodeName(m_root + "/Vault/Exports"));
    // A UUID-named link in Vault/Exports points at a 5000-byte file elsewhere.
    makeLink(m_root + "/elsewhere/big", linked);

    const QList<LocalCacheFile> files = inventory();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].candidate.isProtected);
    // The link is listed with zero bytes and protected, so its target is neither measured nor
    // reachable for removal.
    EXPECT_EQ(files[0].candidate.byteCount, 0);
    const CacheRemovalResult result =
        LocalMaintenance::removeOwnedCaches({files[0].candidate.id}, root(), temp(),
                                            QDateTime::currentDateTimeUtc(), m_runStart, {}, false);
    // Asking to remove the protected link removes nothing, and the link itself survives.
    EXPECT_TRUE(result.removedIDs.isEmpty());
    EXPECT_TRUE(exists(linked));

    // A linked "DeviceOutbox" yields nothing at all.
    const QByteArray id = uuidName();
    const QByteArray real = QFile::encodeName(m_dir->path()) + "/real-outbox";
    const QByteArray folder = real + "/" + uuidName() + "/" + QByteArray(64, 'c');
    file(folder + "/Sent/" + id + ".encrypted", 5);
    writeFile(folder + "/receipts.json", receiptsJson({{QString::fromLatin1(id), receiptValue()}}));
    makeLink(real, m_root + "/DeviceOutbox");
    // The count stays at one, the linked export from above. The linked outbox adds nothing, even
    // though its receipt is valid.
    EXPECT_EQ(inventory().size(), 1);
}

TEST_F(OwnedCacheTest, ProtectedPathsInsideAroundOrBesideAnItem)
{
    const QByteArray item = m_root + "/Vault/Exports/" + uuidName();
    file(item + "/inner/file", 3);
    const QString path = QFile::decodeName(item);
    struct Case {
        QString protectedFile;
        bool protects;
    };
    const Case cases[] = {
        {path + QStringLiteral("/inner/file"), true},
        {path, true},
        {root() + QStringLiteral("/Vault"), true},
        {path + QStringLiteral("/./inner/../inner"), true}, // standardized first
        {path + QStringLiteral("x"), false},
        {root() + QStringLiteral("/Vault/Export"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.protectedFile.toStdString());
        EXPECT_EQ(inventory({c.protectedFile})[0].candidate.isProtected, c.protects);
    }
}

TEST_F(OwnedCacheTest, InvalidTimesRefuseBeforeListing)
{
    // Each pair makes one of the two times null. Either one alone is enough to refuse the call.
    for (const auto &[now, start] : {std::pair{QDateTime(), m_runStart},
                                     std::pair{QDateTime::currentDateTimeUtc(), QDateTime()}}) {
        try {
            LocalMaintenance::ownedCacheFiles(root(), temp(), now, start, {}, false);
            FAIL() << "no error";
        } catch (const AppError &error) {
            // The refusal is an AppError whose message must equal the resolved localized text, so
            // the comparison holds in whichever language is active.
            EXPECT_EQ(error.message(), LocalizedText("缓存检查时间无效。").resolved());
        }
    }
}

// Removal takes the inventory anew: an item that became protected or changed since planning
// stays and is reported as skipped, the others still go.
TEST_F(OwnedCacheTest, RemovalRechecksEachItem)
{
    const QByteArray stale = m_root + "/Vault/Exports/" + uuidName();
    file(stale + "/a", 11);
    const QByteArray touched = m_root + "/Vault/Exports/" + uuidName();
    file(touched + "/a", 5);
    const QByteArray id = uuidName();
    const QByteArray message =
        deliveredMessage(id, receiptsJson({{QString::fromLatin1(id), receiptValue()}}));
    const QList<LocalCacheFile> files = inventory();
    ASSERT_EQ(files.size(), 3);
    QSet<QString> ids;
    for (const LocalCacheFile &f : files)
        ids.insert(f.candidate.id);
    // An id that matches no item in the fresh inventory is reported as skipped rather than as an
    // error.
    ids.insert(QStringLiteral("owned-cache:/nowhere"));

    // Written into after planning, later than the run start: protected at removal.
    file(touched + "/b", 1);
    // The new file is dated after the run start, so when removal takes the inventory again, this
    // folder has become protected.
    setModified(touched + "/b", m_runStart.addSecs(60));
    const CacheRemovalResult result = LocalMaintenance::removeOwnedCaches(
        ids, root(), temp(), QDateTime::currentDateTimeUtc(), m_runStart, {}, false);
    EXPECT_FALSE(exists(stale));
    EXPECT_FALSE(exists(message));
    EXPECT_TRUE(exists(touched + "/a"));
    // The 11-byte stale export plus the 10-byte delivered message. The touched folder keeps both
    // its files.
    EXPECT_EQ(result.removedBytes, 11 + 10);
    EXPECT_EQ(result.removedIDs.size(), 2);
    EXPECT_EQ(result.skippedIDs,
              (QSet<QString>{QStringLiteral("owned-cache:") + QFile::decodeName(touched),
                             QStringLiteral("owned-cache:/nowhere")}));
}

TEST_F(OwnedCacheTest, EmptySetRemovesNothingButStillChecksTheInventory)
{
    file(m_root + "/Vault/Exports/" + uuidName() + "/a", 3);
    const CacheRemovalResult result = LocalMaintenance::removeOwnedCaches(
        {}, root(), temp(), QDateTime::currentDateTimeUtc(), m_runStart, {}, false);
    EXPECT_TRUE(result.removedIDs.isEmpty());
    EXPECT_TRUE(result.skippedIDs.isEmpty());
    EXPECT_EQ(result.removedBytes, 0);
    // With no ids at all, a null now still throws, so the time check runs before any matching
    // against ids.
    EXPECT_THROW(
        LocalMaintenance::removeOwnedCaches({}, root(), temp(), QDateTime(), m_runStart, {}, false),
        AppError);
}

TEST_F(OwnedCacheTest, StaleLeftoverAtTheCutOffStays)
{
    const QByteArray asset = m_temp + "/Wrenmantle-cloud-" + uuidName() + ".json";
    file(asset, 8);
    const std::optional<CacheFileDisk::Tree> tree =
        CacheFileDisk::tree({asset.mid(m_temp.size() + 1)}, temp());
    ASSERT_TRUE(tree.has_value());
    const QDateTime farStart = tree->activity.addDays(30);
    // The cut-off is the earlier of the run start and one day before now.
    EXPECT_EQ(LocalMaintenance::removeCloudHistoryAssets(temp(), tree->activity.addDays(1),
                                                         farStart, false),
              0);
    EXPECT_TRUE(exists(asset));
    EXPECT_EQ(LocalMaintenance::removeCloudHistoryAssets(
                  temp(), tree->activity.addDays(1).addSecs(1), farStart, false),
              8);
    EXPECT_FALSE(exists(asset));
}
