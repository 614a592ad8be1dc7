#pragma once

#include "core/uniquefd.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <sys/types.h>

namespace wm::fileio {

// A file written in parts and put in place as writeAtomically does (see fileio.h): the
// temporary file in the same folder is made at once, each write appends to it, and commit()
// flushes it and renames it over the target. A failed step throws as writeAtomically does and
// removes the temporary file, as does destroying the object before commit(); the target then
// stays as it was.
//
// The temporary file is made in the target's folder, or in `temporaryFolder` when one is given:
// a folder on the same file system whose names are all ours (the target's folder may hold names
// that came from elsewhere, which the start-up sweep of leftovers must never take for ours).
class AtomicFile {
public:
    explicit AtomicFile(const QString &path, mode_t mode = 0600,
                        const QString &temporaryFolder = QString());
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    void write(QByteArrayView bytes);
    // Starts writing what was written so far to the disk, without waiting: work done before
    // commit() then overlaps the disk's part of its flush.
    void startFlush();
    // With `flush` false, as replaceWithoutFlush.
    void commit(bool flush = true);

private:
    [[noreturn]] void fail(int error);

    QString m_path;
    QByteArray m_temporary; // its path, empty once it is removed or renamed
    UniqueFd m_fd;
};

} // namespace wm::fileio
