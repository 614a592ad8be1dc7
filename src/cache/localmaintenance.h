#pragma once

#include "core/cancellation.h"
#include "cache/localstorageusage.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// Measures of local storage and the listing of stale temporary leftovers. Read-only: nothing
// here writes, creates or removes anything. Symbolic links count 0 and are never followed.
// File-system failures are thrown as std::system_error (generic category), cancellation as
// CancellationError.
namespace wm::LocalMaintenance {

// `root` is the application folder, `temporaryDirectory` our private temporary folder
// (platform::privateTemporaryDirectory()), `runStart` the moment the calling model was created.
LocalStorageUsage storageUsage(const QString &root, const QString &temporaryDirectory,
                               const QDateTime &now, const QDateTime &runStart,
                               bool cloudHistoryPassRunning, const CancellationToken &cancel = {});

// Bytes of the "source" items of the public links in "Sharing/PublicLinks/<UUID>/".
qint64 publicLinkSourceBytes(const QString &root, const CancellationToken &cancel = {});

// Logical size of the item at the path: a file's length, a folder's contents, 0 for a link or
// for nothing.
qint64 byteCount(const QString &path, const CancellationToken &cancel = {});

// Size of the folder the components name under the root; 0 when the root or any folder on the
// way is missing or a symbolic link.
qint64 folderBytes(const QString &root, const QStringList &components,
                   const CancellationToken &cancel = {});

// The stale leftovers of the temporary folder, oldest rule first: "Wrenmantle-cloud-<UUID>.json"
// files (none while an iCloud history pass runs), then the UUID-named entries of
// "WrenmantlePhotoImports", "WrenmantlePasteImports" and "WrenmantleExports". Stale means older
// than both the run start and one day before `now`, all the way down, and owned by this user.
QStringList cloudHistoryAssets(const QString &temporaryDirectory, const QDateTime &now,
                               const QDateTime &runStart, bool cloudHistoryPassRunning,
                               const CancellationToken &cancel = {});

// The earlier of the run start and one day before `now`.
QDateTime leftoverCutOff(const QDateTime &now, const QDateTime &runStart);

// True for a name "Wrenmantle-cloud-" + UUID + ".json", compared case-sensitively.
bool isCloudAssetName(const QByteArray &name);

} // namespace wm::LocalMaintenance
