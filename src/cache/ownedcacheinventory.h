#pragma once

#include "cache/cachecandidate.h"
#include "cache/cachecleanupplan.h"
#include "core/cancellation.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The application's own disposable copies besides the history folders, as cache candidates:
//   1. "<temp>/Wrenmantle-cloud-<UUID>.json"   assets left by iCloud history passes
//   2. "<temp>/WrenmantlePhotoImports|WrenmantlePasteImports|WrenmantleExports/<UUID>"
//   3. "<root>/Vault/Exports/<UUID>"           export copies of the vault
//   4. "<root>/DeviceOutbox/<channel UUID>/<64 hex>/Sent/<UUID>.encrypted"
//                                              delivered device messages
// Every item is snapshotted through CacheFileDisk (no link followed) and deleted only against a
// snapshot taken again at removal time. A delivered message is offered only while a valid
// "receipts.json" beside "Sent" records it; anything touched since the run start (locations 1 to
// 3), anything with a link inside and anything on a protected path stays.
//
// Common inputs: `root` the application folder, `temporaryDirectory` our private temporary
// folder (empty: none, locations 1 and 2 are skipped), `now` the time of the pass, `runStart`
// the moment the calling model was created, `protectedFiles` absolute paths that must not be
// touched now, `cloudHistoryPassRunning` whether an iCloud history pass runs (protects the
// assets of location 1).
//
// Failures: AppError, std::system_error (generic category) and CancellationError, as
// CacheFileDisk throws them; "缓存检查时间无效。" for an invalid `now` or `runStart`.
namespace wm::LocalMaintenance {

// The candidates of every owned cache item, in walking order; ids are "owned-cache:" + path.
QList<LocalCacheFile> ownedCacheFiles(const QString &root, const QString &temporaryDirectory,
                                      const QDateTime &now, const QDateTime &runStart,
                                      const QStringList &protectedFiles,
                                      bool cloudHistoryPassRunning,
                                      const CancellationToken &cancel = {});

// Takes the inventory anew and deletes the listed items that are still unprotected. An item
// whose deletion fails stays and lands in `skippedIDs` with the ids no longer listed or now
// protected; only cancellation (and a failing inventory, before anything is deleted) throws.
CacheRemovalResult removeOwnedCaches(const QSet<QString> &ids, const QString &root,
                                     const QString &temporaryDirectory, const QDateTime &now,
                                     const QDateTime &runStart, const QStringList &protectedFiles,
                                     bool cloudHistoryPassRunning,
                                     const CancellationToken &cancel = {});

// Deletes the stale leftovers of the temporary folder (cloudHistoryAssets) that are still stale
// and free of links when looked at again; returns the bytes removed. The first failure throws.
qint64 removeCloudHistoryAssets(const QString &temporaryDirectory, const QDateTime &now,
                                const QDateTime &runStart, bool cloudHistoryPassRunning,
                                const CancellationToken &cancel = {});

// Each path made absolute-clean ("." and ".." resolved, links not resolved).
QStringList standardizedPaths(const QStringList &files);

} // namespace wm::LocalMaintenance
