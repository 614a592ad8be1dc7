#pragma once

#include "core/crypto.h"
#include "core/uniquefd.h"

#include <QByteArray>
#include <QCoroTask>
#include <QFuture>
#include <QString>
#include <exception>
#include <memory>
#include <optional>
#include <span>

namespace wm {

// A download's "partial" while it fills. The caller opens each chunk into `room()`; `append()`
// then writes it from there straight to the disk (bypassing the page cache where the file
// system allows: every chunk is flushed at once anyway, so caching it only costs a copy and
// memory), flushes it and only then counts it in the checkpoint, and meanwhile hashes it, all
// on the thread pool, while the caller already fetches the next chunk. A checkpoint never
// counts bytes that are not on disk. One step runs at a time; `settle()` waits for it.
class LinkStagingFile {
public:
    // Opens (creating it 0600, never through a link) and cuts `path` to `length` bytes. The
    // first step reads those bytes back and hashes them, and flushes them when `flushNow` (every
    // chunk is already on disk). Failures are thrown as file-system errors.
    LinkStagingFile(const QString &path, qint64 length, bool flushNow);
    ~LinkStagingFile(); // waits for a running step
    LinkStagingFile(const LinkStagingFile &) = delete;
    LinkStagingFile &operator=(const LinkStagingFile &) = delete;

    // Where the next `length` bytes go before `append(length, …)`. Call only after `settle()`.
    std::span<char> room(qsizetype length);
    // Starts the step that appends the first `length` bytes of `room()` to the file, flushes them
    // and then replaces the file at `checkpointPath` with `checkpoint`, and hashes them.
    void append(qsizetype length, const QString &checkpointPath, const QByteArray &checkpoint);
    // Waits for the running step and throws its failure.
    QCoro::Task<> settle();
    // Waits for the running step without throwing; `takeFailure()` then gives its failure.
    QCoro::Task<> wait();
    std::exception_ptr takeFailure();
    // The lower-case hexadecimal SHA-256 of the bytes read back and appended, once settled;
    // empty when the file turned out to hold other than that many bytes.
    QString digest();
    void close();

private:
    struct State;
    void waitForFinished();

    std::shared_ptr<State> m_state;
    QFuture<void> m_step;
    QFuture<void> m_hashing;
    qint64 m_length = 0;
};

} // namespace wm
