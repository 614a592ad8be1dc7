#pragma once

#include "core/apperror.h"
#include "receiver/receiverledger.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <exception>
#include <functional>
#include <optional>

namespace wm {

// True when anything is at the path, a dangling symbolic link included.
bool itemExistsAt(const QString &path);
// True only when the path is certainly free: nothing is there, or a folder on its way is
// missing or not a folder. A path that cannot be looked at (no permission, an I/O error) is
// not gone: what is behind it may be intact.
bool itemIsGone(const QString &path);

// Writes "receiver-ledger.json" for the receiver model. Writes happen one at a time and in the
// order they were asked for; a write whose bytes equal what the file is known to hold is
// skipped, and one that the start-up reading would refuse is not made. Queued writes run on a
// worker thread, and a queued write that has not started yet is replaced by a newer one (the newer
// ledger holds everything the older one did). A write made with write() first lets every queued
// write finish, so the order on disk is the order asked.
//
// An unreadable file found at start-up is moved aside, bytes untouched, before the first write
// replaces it.
class LedgerFileWriter {
public:
    // `done` runs on the thread of the context given to queue(), once per queued ledger, with
    // the failure or null, and whether bytes were written (false: skipped as unchanged).
    using Completion = std::function<void(std::exception_ptr failure, bool written)>;

    explicit LedgerFileWriter(QString folder);
    ~LedgerFileWriter(); // waits for a running write
    LedgerFileWriter(const LedgerFileWriter &) = delete;
    LedgerFileWriter &operator=(const LedgerFileWriter &) = delete;

    QString path() const;

    // The bytes the file holds (as read at start-up); none when unknown.
    void setKnownContent(std::optional<QByteArray> bytes);
    // The item at the path could not be read: before the first write it is renamed to
    // `asideName` in the same folder (a free name is found when that one is taken).
    void setAsideBeforeFirstWrite(const QString &asideName);
    bool setsAsideBeforeFirstWrite() const;

    // Writes now on the calling thread, after the queued writes. Skipped (false) when the file
    // already holds these bytes. Throws AppError (the file keeps its previous content).
    bool write(const ReceiverLedger &ledger);
    // Writes later on the worker; `done` is called on the context's thread through its event
    // loop. The context must outlive this writer (the model owns its writer).
    void queue(const ReceiverLedger &ledger, QObject *context, Completion done);
    // Waits until no queued write is left.
    void drain();

    // The number of writes that reached the disk (skipped ones do not count).
    qint64 writesDone() const;

private:
    struct Queued {
        ReceiverLedger ledger;
        QObject *context = nullptr;
        QList<Completion> completions;
    };

    void runQueue();
    // Under m_writeLock. False when skipped. Bytes the start-up reader would refuse (too many,
    // or not a ledger it decodes) are not written: AppError, the file keeps its content.
    bool writeBytes(const QByteArray &bytes);
    AppError notWritten(const QString &reason) const;
    void moveAsideIfNeeded();

    const QString m_folder;
    QThreadPool m_pool; // one thread: queued writes never overlap
    mutable QMutex m_queueLock;
    std::optional<Queued> m_queued;
    bool m_running = false;

    mutable QMutex m_writeLock; // one write at a time, and the state below
    std::optional<QByteArray> m_onDisk;
    std::optional<QString> m_asideName;
    qint64 m_writesDone = 0;
};

} // namespace wm
