#pragma once

#include "core/cancellation.h"
#include "core/uniquefd.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <map>
#include <optional>

namespace wm {

struct EntryStatus;

// The file-system layer under every cache deletion: snapshots of a file or folder taken by
// descriptor without following links, deletion of exactly such a snapshot (every entry looked at
// again just before it goes), and bounded reads of small files. Entry names are raw bytes, so a
// name that is not UTF-8 is handled like any other. Roots are absolute local paths; everything
// below a root is reached through descriptors of the folders above it.
//
// Failures: AppError with the sentences below, std::system_error (generic category, the errno)
// for other file-system failures, CancellationError when the token is cancelled.
class CacheFileDisk {
public:
    CacheFileDisk() = delete;

    using Components = QList<QByteArray>;

    struct Identity {
        quint64 device = 0; // 64 bits: Linux device numbers do not fit in 32
        quint64 inode = 0;
        qint64 size = 0;
        quint32 mode = 0;
        qint64 modified = 0;
        qint64 modifiedNanos = 0;

        bool operator==(const Identity &) const = default;
        bool isDirectory() const;
        bool isRegular() const;
        static Identity of(const EntryStatus &status);
    };

    struct Tree {
        Identity identity;
        qint64 bytes = 0;     // regular files only; a folder sums its children
        QDateTime activity;   // latest modification or birth time in the tree
        bool blocked = false; // something in it is neither a regular file nor a folder, or
                              // belongs to another user
        std::map<QByteArray, Tree> children;
    };

    static constexpr int maximumDepth = 63; // depths 0 to 63
    static constexpr qint64 maximumEntries = 200'000;
    static constexpr qint64 readChunkBytes = 65'536;

    // Nothing for an empty list, a missing or linked root or folder on the way, or a missing
    // entry.
    static std::optional<Tree> tree(const Components &components, const QString &root,
                                    const CancellationToken &cancel = {});
    // Deletes the entry named by the components and everything below it, exactly as snapshotted.
    static void removeTree(const Components &components, const QString &root, const Tree &expected,
                           const CancellationToken &cancel = {});
    // Sorted names of a folder (empty components: the root); empty when it is missing or linked.
    static QList<QByteArray> contentsOfDirectory(const QString &root, const Components &components,
                                                 const CancellationToken &cancel = {});
    // A whole regular file of at most `limit` bytes; nothing when missing or behind a link.
    static std::optional<QByteArray> readSmallFile(const QString &root,
                                                   const Components &components, qint64 limit,
                                                   const CancellationToken &cancel = {});

    // The recursive step of a snapshot: `entryCount` is owned by the caller and counts every
    // entry inspected. Nothing when the entry is absent.
    static std::optional<Tree> inspect(int parentFd, const QByteArray &name, int depth,
                                       qint64 &entryCount, const CancellationToken &cancel = {});
    // The recursive step of a deletion.
    static void remove(int parentFd, const QByteArray &name, const Tree &expected,
                       const CancellationToken &cancel = {});

    static void validateComponents(const Components &components);
    // The folder the components name under the root (the root itself for none); an invalid
    // descriptor when it or a folder on the way is missing, a link or no folder.
    static UniqueFd openDirectory(const QString &root, const Components &components,
                                  const CancellationToken &cancel = {});
    static QList<QByteArray> directoryEntries(int directoryFd,
                                              const CancellationToken &cancel = {});
};

} // namespace wm
