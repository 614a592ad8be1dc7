#pragma once

#include "core/uniquefd.h"
#include "vault/vaultfilenode.h"

#include <QByteArray>
#include <functional>

namespace wm {

// An open descriptor, closed when the handle goes away (closing errors are ignored).
class VaultFileHandle {
public:
    VaultFileHandle() = default;
    explicit VaultFileHandle(int fd) : m_fd(fd) {}

    int fd() const { return m_fd.get(); }
    bool isOpen() const { return m_fd.isValid(); }
    void close() { m_fd.reset(); }

    // Up to `maximum` bytes into `into`; returns the count read, 0 at the end of the file.
    // Throws the system error.
    qint64 readInto(char *into, qint64 maximum);
    // The whole buffer, or the system error.
    void writeAll(const char *data, qint64 size);
    void writeAll(const QByteArray &data) { writeAll(data.constData(), data.size()); }
    void synchronize();

private:
    UniqueFd m_fd;
};

// Copies of regular files that notice any change of the source while they run.
class VaultFileSnapshot {
public:
    using Progress = std::function<void(qint64 copied)>;

    // Opens the node's file without following a final link and checks that it is still the
    // scanned regular file (device, inode, size, modification time).
    static VaultFileHandle openSource(const VaultFileNode &node);
    // After reading: the size and modification time must still be the node's.
    static void verifyUnchanged(const VaultFileHandle &source, const VaultFileNode &node);
    // Creates a new file exclusively with permissions 0600.
    static VaultFileHandle createDestination(const QString &path);

    // Streams the node's bytes into a new file at `destination` in 1 MiB blocks, all through
    // one aligned block of memory, and syncs it.
    // A failed copy leaves its partial destination for the caller's folder clean-up.
    static void copy(const VaultFileNode &node, const QString &destination,
                     const Progress &progress);
    static void copy(const VaultFileNode &node, const QString &destination);

    // Copies a whole chosen file or folder to `destination` (which must not exist) through a
    // temporary sibling that is moved into place at the end.
    static void stage(const QUrl &source, const QUrl &destination);
};

} // namespace wm
