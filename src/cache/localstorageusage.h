#pragma once

#include <QtGlobal>

namespace wm {

// How much of the disk the application occupies, by category, in logical file bytes.
struct LocalStorageUsage {
    qint64 cacheBytes = 0;         // stale leftovers in the private temporary folder
    qint64 downloadedBytes = 0;    // "Sharing/Downloads" and "Sharing/LinkDownloads"
    qint64 pendingUploadBytes = 0; // "Sharing/Outgoing", "Outbox" and public-link sources
    qint64 vaultBytes = 0;         // "Vault/Objects"
};

} // namespace wm
