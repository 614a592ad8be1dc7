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

namespace wm {

// A download's "partial" while it fills. Chunks are appended on the calling thread; each append
// is then read back from the file, hashed, flushed to disk and only then counted in the
// checkpoint, on the thread pool, while the caller already fetches and opens the next chunk.
// The whole-file digest is therefore of the bytes in the file, in one pass, and a checkpoint
// never counts bytes that are not on disk. One step runs at a time; `settle()` waits for it.
class LinkStagingFile {
public:
    // Opens (creating it 0600, never through a link) and cuts `path` to `length` bytes, with the
    // write position there. The first step hashes those bytes back, and flushes them when
    // `flushNow` (every chunk is already on disk). Failures are thrown as file-system errors.
    LinkStagingFile(const QString &path, qint64 length, bool flushNow);
    ~LinkStagingFile(); // waits for a running step
    LinkStagingFile(const LinkStagingFile &) = delete;
    LinkStagingFile &operator=(const LinkStagingFile &) = delete;

    // Appends `bytes` at the end, then starts the step that hashes, flushes them and replaces the
    // file at `checkpointPath` with `checkpoint`. Call only after `settle()`.
    void append(QByteArrayView bytes, const QString &checkpointPath,
                const QByteArray &checkpoint);
    // Waits for the running step and throws its failure.
    QCoro::Task<> settle();
    // Waits for the running step without throwing; `takeFailure()` then gives its failure.
    QCoro::Task<> wait();
    std::exception_ptr takeFailure();
    // The lower-case hexadecimal SHA-256 of every byte read back, once settled; empty when the
    // file turned out shorter than what was written to it.
    QString digest();
    void close();

private:
    struct State;
    void start(qint64 upTo, bool flush, std::optional<QString> checkpointPath,
               QByteArray checkpoint);

    std::shared_ptr<State> m_state;
    QFuture<void> m_step;
    qint64 m_length = 0;
};

} // namespace wm
