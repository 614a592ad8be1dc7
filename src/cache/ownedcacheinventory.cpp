/*
 * Builds an inventory of owned, removable items and deletes chosen ones against their snapshots.
 * The items are cloud assets and working copies in the private temporary folder, vault exports,
 * and sent device-outbox packets. inventory walks each location, and take snapshots every item
 * with CacheFileDisk::tree, names it by its cleaned path and protects it by that location's Rule.
 * ownedCacheFiles only reports the list. removeOwnedCaches rebuilds it from scratch and deletes
 * only requested, unprotected items, so an id from an earlier listing is removed only if the fresh
 * walk still finds it unprotected. removeCloudHistoryAssets instead follows the read-only leftover
 * listing and takes a new snapshot of each path before deleting it.
 */
#include "cache/ownedcacheinventory.h"

#include "cache/cachebytecount.h"
#include "cache/cachefiledisk.h"
#include "cache/localmaintenance.h"
#include "core/apperror.h"
#include "core/base64.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>

namespace wm::LocalMaintenance {

namespace {

using Components = CacheFileDisk::Components;

// Size limit handed to readSmallFile for one receipts.json.
constexpr qint64 receiptFileLimit = 16'777'216;
// An object with more keys than this is refused as a whole.
constexpr qsizetype maximumReceipts = 100'000;
// Every receipt value must decode to exactly this many bytes.
constexpr qsizetype receiptBytes = 32; // an HMAC-SHA256

const QByteArray cloudPrefix = QByteArrayLiteral("Wrenmantle-cloud-");
const QByteArray packetSuffix = QByteArrayLiteral(".encrypted");

// What protects the items of one location, besides a protected path and a link inside.
enum class Rule {
    cloudAsset,    // an iCloud pass, or activity since the run start
    workingCopy,   // activity since the run start
    deliveredCopy, // no valid receipt
};

// One inventory item with what a later removal needs: the base and components it was reached by,
// and the snapshot removeTree is given.
struct OwnedCacheTree {
    QString root;
    Components components;
    CacheFileDisk::Tree tree;
    LocalCacheFile file;
};

// State shared by every take call of one inventory pass. seen keeps the first take of each id, and
// items keeps the order in which items were found.
struct Walk {
    QStringList protectedPaths;
    QDateTime runStart;
    bool cloudHistoryPassRunning = false;
    CancellationToken cancel;
    QSet<QString> seen;
    QList<OwnedCacheTree> items;
};

// Components are decoded back to text and the result cleaned, so one item reached through
// different spellings gets one id.
QString standardized(const QString &base, const Components &components)
{
    QString path = base;
    for (const QByteArray &component : components)
        path += QLatin1Char('/') + QFile::decodeName(component);
    return QDir::cleanPath(path);
}

// Overlap in either direction protects: a protected path equal to the item, inside it, or holding
// it. The tests compare text only, so both sides must arrive cleaned (by standardized and
// standardizedPaths).
bool onProtectedPath(const QString &path, const QStringList &protectedPaths)
{
    // The trailing slash keeps "/a/bc" from counting as inside "/a/b".
    const QString inside = path + QLatin1Char('/');
    for (const QString &other : protectedPaths) {
        if (other == path || other.startsWith(inside) || path.startsWith(other + QLatin1Char('/')))
            return true;
    }
    return false;
}

void take(Walk &walk, const QString &base, const Components &components, Rule rule,
          bool hasReceipt = false)
{
    walk.cancel.throwIfCancelled();
    // When the snapshot yields nothing, the item is left out of the inventory altogether.
    std::optional<CacheFileDisk::Tree> tree = CacheFileDisk::tree(components, base, walk.cancel);
    if (!tree)
        return;
    const QString path = standardized(base, components);
    const QString id = QStringLiteral("owned-cache:") + path;
    // A duplicate is dropped after its snapshot is taken, so the first item found keeps the id.
    if (walk.seen.contains(id))
        return;
    walk.seen.insert(id);

    // A blocked snapshot stays in the list but is always protected, whatever its rule says.
    bool isProtected = onProtectedPath(path, walk.protectedPaths) || tree->blocked;
    switch (rule) {
    case Rule::cloudAsset:
        // Activity at or after the run start protects. With a run start of 09:00, activity at
        // 09:00 is protected and activity at 08:59 is not.
        isProtected =
            isProtected || walk.cloudHistoryPassRunning || !(tree->activity < walk.runStart);
        break;
    case Rule::workingCopy:
        isProtected = isProtected || !(tree->activity < walk.runStart);
        break;
    case Rule::deliveredCopy:
        // A delivered packet is removable only with a valid receipt. readReceipts gives none for a
        // bad file, so then every packet of that folder stays.
        isProtected = isProtected || !hasReceipt;
        break;
    }
    // The candidate's last use is the snapshot's activity, and its size is the snapshot's bytes.
    CacheCandidate candidate{id, tree->bytes, tree->activity, isProtected};
    walk.items.append(OwnedCacheTree{base, components, *tree, LocalCacheFile{candidate, path}});
}

// The sorted names of a folder; empty when it is missing, linked or no folder.
QList<QByteArray> listing(const QString &base, const Components &components,
                          const CancellationToken &cancel)
{
    cancel.throwIfCancelled();
    // An invalid descriptor gives an empty listing rather than an error.
    const UniqueFd folder = CacheFileDisk::openDirectory(base, components, cancel);
    if (!folder.isValid())
        return {};
    return CacheFileDisk::directoryEntries(folder.get(), cancel);
}

// The message ids (upper-case text) of a valid receipt file. All or nothing: a missing,
// oversized, linked or malformed file protects every delivered message of its folder.
QSet<QString> readReceipts(const QString &root, const Components &folder,
                           const CancellationToken &cancel)
{
    std::optional<QByteArray> data;
    try {
        // Cancellation is rethrown. Any other failure of the read counts as having no receipts.
        data = CacheFileDisk::readSmallFile(root, folder + Components{"receipts.json"},
                                            receiptFileLimit, cancel);
    } catch (const CancellationError &) {
        throw;
    } catch (...) {
        return {};
    }
    if (!data)
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
    // The top level must be a single JSON object that maps message id to receipt.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    const QJsonObject object = document.object();
    if (object.size() > maximumReceipts)
        return {};
    QSet<QString> ids;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // One bad pair empties the whole set, so a partly valid receipt file never makes any
        // packet removable.
        if (!it.value().isString() || !json::uuidFromText(it.key()))
            return {};
        const std::optional<QByteArray> value = base64::decodeStrict(it.value().toString());
        if (!value || value->size() != receiptBytes)
            return {};
        // The key is kept as written. A packet matches only when json::uuidText of its id equals
        // the key exactly.
        ids.insert(it.key());
    }
    return ids;
}

void walkDeviceOutbox(Walk &walk, const QString &root)
{
    // Hash folder names must be exactly 64 lower-case hexadecimal digits.
    static const QRegularExpression digest(QStringLiteral("^[a-f0-9]{64}$"));
    const QByteArray outbox = QByteArrayLiteral("DeviceOutbox");
    // Three levels are walked: channel UUID, then hash folder, then the packets under Sent. Other
    // names at each level are ignored.
    for (const QByteArray &channel : listing(root, {outbox}, walk.cancel)) {
        if (!json::uuidFromName(channel))
            continue;
        walk.cancel.throwIfCancelled();
        for (const QByteArray &hash : listing(root, {outbox, channel}, walk.cancel)) {
            if (!digest.match(QString::fromLatin1(hash)).hasMatch())
                continue;
            const Components folder{outbox, channel, hash};
            // Read once for each hash folder and shared by all of its packets.
            const QSet<QString> receipts = readReceipts(root, folder, walk.cancel);
            for (const QByteArray &name : listing(root, folder + Components{"Sent"}, walk.cancel)) {
                if (!name.endsWith(packetSuffix))
                    continue;
                // The suffix is cut off and the rest must be a UUID, so "<uuid>.encrypted" passes
                // and "notes.encrypted" does not.
                const std::optional<QUuid> id = json::uuidFromName(name.chopped(packetSuffix.size()));
                if (!id)
                    continue;
                take(walk, root, folder + Components{"Sent", name}, Rule::deliveredCopy,
                     receipts.contains(json::uuidText(*id)));
            }
        }
    }
}

QList<OwnedCacheTree> inventory(const QString &root, const QString &temporaryDirectory,
                                const QDateTime &now, const QDateTime &runStart,
                                const QStringList &protectedFiles, bool cloudHistoryPassRunning,
                                const CancellationToken &cancel)
{
    // Both moments must be valid before any walk starts. An invalid one throws rather than giving
    // an empty inventory.
    if (!now.isValid() || !runStart.isValid())
        throw AppError::invalid(LocalizedText("缓存检查时间无效。"));
    // Protected paths are cleaned once here so that onProtectedPath can compare plain text.
    Walk walk{standardizedPaths(protectedFiles), runStart, cloudHistoryPassRunning, cancel, {}, {}};

    // No usable private temporary folder means there is nothing of ours in it to clean.
    if (!temporaryDirectory.isEmpty()) {
        // With no components, the listing is of the temporary folder itself.
        for (const QByteArray &name : listing(temporaryDirectory, {}, cancel)) {
            cancel.throwIfCancelled();
            if (isCloudAssetName(name))
                take(walk, temporaryDirectory, {name}, Rule::cloudAsset);
        }
        // Each working folder yields its UUID-named entries, files and folders alike.
        for (const char *folder :
             {"WrenmantlePhotoImports", "WrenmantlePasteImports", "WrenmantleExports"}) {
            const QByteArray folderName(folder);
            for (const QByteArray &name : listing(temporaryDirectory, {folderName}, cancel)) {
                if (json::uuidFromName(name))
                    take(walk, temporaryDirectory, {folderName, name}, Rule::workingCopy);
            }
        }
    }
    // Vault exports sit under the application root and follow the same rule as the temporary
    // working copies.
    const Components exports{"Vault", "Exports"};
    for (const QByteArray &name : listing(root, exports, cancel)) {
        if (json::uuidFromName(name))
            take(walk, root, exports + Components{name}, Rule::workingCopy);
    }
    // Outbox packets are taken last, so they follow the temporary items and the exports in the
    // result.
    walkDeviceOutbox(walk, root);
    return walk.items;
}

} // namespace

// Order and count are kept; duplicates are not removed.
QStringList standardizedPaths(const QStringList &files)
{
    QStringList paths;
    paths.reserve(files.size());
    for (const QString &file : files)
        paths.append(QDir::cleanPath(file));
    return paths;
}

QList<LocalCacheFile> ownedCacheFiles(const QString &root, const QString &temporaryDirectory,
                                      const QDateTime &now, const QDateTime &runStart,
                                      const QStringList &protectedFiles,
                                      bool cloudHistoryPassRunning, const CancellationToken &cancel)
{
    QList<LocalCacheFile> files;
    // The snapshots are dropped here; only each candidate and its path are reported.
    for (const OwnedCacheTree &item : inventory(root, temporaryDirectory, now, runStart,
                                                protectedFiles, cloudHistoryPassRunning, cancel))
        files.append(item.file);
    return files;
}

CacheRemovalResult removeOwnedCaches(const QSet<QString> &ids, const QString &root,
                                     const QString &temporaryDirectory, const QDateTime &now,
                                     const QDateTime &runStart, const QStringList &protectedFiles,
                                     bool cloudHistoryPassRunning, const CancellationToken &cancel)
{
    cancel.throwIfCancelled();
    // A fresh walk: each requested id is judged by what is on disk now, not by an earlier listing.
    const QList<OwnedCacheTree> items = inventory(root, temporaryDirectory, now, runStart,
                                                  protectedFiles, cloudHistoryPassRunning, cancel);
    CacheRemovalResult result;
    for (const OwnedCacheTree &item : items) {
        const CacheCandidate &candidate = item.file.candidate;
        if (!ids.contains(candidate.id) || candidate.isProtected)
            continue;
        cancel.throwIfCancelled();
        try {
            CacheFileDisk::removeTree(item.components, item.root, item.tree, cancel);
        } catch (const CancellationError &) {
            throw;
        } catch (...) {
            // Changed since the snapshot or not removable now: it stays for a later pass.
            continue;
        }
        // The bytes counted are the snapshot's, not a new measure taken after removal.
        result.removedIDs.insert(candidate.id);
        result.removedBytes = addCacheBytes(result.removedBytes, candidate.byteCount);
    }
    // Requested ids that were not found, were protected, or failed to be removed all end up as
    // skipped.
    result.skippedIDs = ids - result.removedIDs;
    return result;
}

qint64 removeCloudHistoryAssets(const QString &temporaryDirectory, const QDateTime &now,
                                const QDateTime &runStart, bool cloudHistoryPassRunning,
                                const CancellationToken &cancel)
{
    const QStringList items =
        cloudHistoryAssets(temporaryDirectory, now, runStart, cloudHistoryPassRunning, cancel);
    // The same cut-off as the listing, computed again from the same arguments.
    const QDateTime cutOff = leftoverCutOff(now, runStart);
    const QString prefix = QDir::cleanPath(temporaryDirectory) + QLatin1Char('/');
    qint64 total = 0;
    for (const QString &item : items) {
        cancel.throwIfCancelled();
        const QString path = QDir::cleanPath(item);
        // Items outside the temporary folder are ignored. The prefix ends in a slash, so a sibling
        // such as "/tmp2" is not taken for "/tmp".
        if (!path.startsWith(prefix))
            continue;
        Components components;
        // The path below the temporary folder is split back into components, one per folder level,
        // with empty pieces dropped.
        for (const QString &piece :
             path.mid(prefix.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts))
            components.append(QFile::encodeName(piece));
        const std::optional<CacheFileDisk::Tree> tree =
            CacheFileDisk::tree(components, temporaryDirectory, cancel);
        // Looked at again after the listing: anything written in between keeps the item.
        if (!tree || tree->blocked || !(tree->activity < cutOff))
            continue;
        // Removal works against the snapshot just taken, not the one behind the listing.
        CacheFileDisk::removeTree(components, temporaryDirectory, *tree, cancel);
        // The total adds each removed snapshot's bytes through addCacheBytes.
        total = addCacheBytes(total, tree->bytes);
    }
    return total;
}

} // namespace wm::LocalMaintenance
