#pragma once

#include "vault/vaultfilenode.h"

#include <QStringList>
#include <functional>
#include <optional>

namespace wm {

// One entry of an export archive: its path inside the archive, and the scanned file it stores
// (none for a folder entry).
struct VaultArchiveEntry {
    QStringList components;
    std::optional<VaultFileNode> source;
};

// Writes stored (uncompressed) ZIP archives as a stream: one pass, data descriptors after each
// file, no ZIP64. The whole plan is checked before the file is created, and the file must end
// with exactly the planned size.
class VaultArchive {
public:
    using Progress = std::function<void(double fraction)>;

    // Planned size: 22 + per entry 76 + 2 × name length, + 16 + bytes for a file entry.
    static qint64 plannedSize(const QList<VaultArchiveEntry> &entries);
    // Creates `path` exclusively (0600). A failure after creation leaves the partial file.
    static void write(const QList<VaultArchiveEntry> &entries, const QString &path,
                      const Progress &progress);
};

} // namespace wm
