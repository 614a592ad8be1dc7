/*
 * Persists the receiver ledger to one file in a folder, either at once through write() or later on
 * a one-thread pool fed by queue(). queue() keeps at most one pending entry: a newer ledger
 * replaces the pending one's ledger and adds its completion. runQueue() takes that entry under
 * m_queueLock, encodes it, and writes it under m_writeLock. writeBytes() skips bytes equal to the
 * known content, refuses bytes the reader would reject, moves an unreadable file aside on the
 * first real write, and commits through an atomic file. write() drains the pool first, so direct
 * and queued writes reach the disk in the order asked.
 */
#include "receiver/ledgerfilewriter.h"

#include "core/apperror.h"
#include "core/atomicfile.h"
#include "core/errordescription.h"
#include "core/fileio.h"
#include "core/localizedtext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <cerrno>
#include <sys/stat.h>

namespace wm {

bool itemExistsAt(const QString &path)
{
    const QFileInfo info(path);
    // QFileInfo::exists() follows links, so a dangling link reports false; isSymLink() catches
    // that case.
    return info.exists() || info.isSymLink();
}

bool itemIsGone(const QString &path)
{
    // lstat does not follow links, so a link counts as present even when its target is missing.
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0)
        return false;
    // Any other failure, such as EACCES or EIO, returns false: the path is not proven free.
    return errno == ENOENT || errno == ENOTDIR;
}

LedgerFileWriter::LedgerFileWriter(QString folder) : m_folder(std::move(folder))
{
    // With one thread, runQueue() never runs twice at once; the idle thread ends after 5 seconds
    // and is made again on the next start().
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(5'000);
}

LedgerFileWriter::~LedgerFileWriter()
{
    // A queued write still running would otherwise touch members that are being destroyed.
    m_pool.waitForDone();
}

QString LedgerFileWriter::path() const
{
    return QDir(m_folder).filePath(QString::fromLatin1(ReceiverLedger::fileName));
}

void LedgerFileWriter::setKnownContent(std::optional<QByteArray> bytes)
{
    const QMutexLocker lock(&m_writeLock);
    m_onDisk = std::move(bytes);
}

void LedgerFileWriter::setAsideBeforeFirstWrite(const QString &asideName)
{
    const QMutexLocker lock(&m_writeLock);
    m_asideName = asideName;
    // The item at the path is not a known ledger, so no later write may be skipped as unchanged.
    m_onDisk.reset();
}

bool LedgerFileWriter::setsAsideBeforeFirstWrite() const
{
    const QMutexLocker lock(&m_writeLock);
    return m_asideName.has_value();
}

qint64 LedgerFileWriter::writesDone() const
{
    const QMutexLocker lock(&m_writeLock);
    return m_writesDone;
}

// Runs under m_writeLock from writeBytes(), before the commit replaces the item. Nothing at the
// path just drops the pending name. A taken name gets a counter: with "old.json" taken,
// "old-2.json" is tried, then "old-3.json".
void LedgerFileWriter::moveAsideIfNeeded()
{
    if (!m_asideName)
        return;
    const QString source = path();
    if (!itemExistsAt(source)) {
        m_asideName.reset();
        return;
    }
    const QDir folder(m_folder);
    const QFileInfo name(*m_asideName);
    QString target = folder.filePath(*m_asideName);
    for (int attempt = 2; itemExistsAt(target); ++attempt)
        target = folder.filePath(QStringLiteral("%1-%2.%3")
                                     .arg(name.completeBaseName())
                                     .arg(attempt)
                                     .arg(name.suffix()));
    // A plain rename keeps the bytes (or the odd item) exactly as they were.
    if (!QFile::rename(source, target))
        throw AppError::unavailable(
            LocalizedText("无法保留无法读取的记录文件“{{0}}”，原有内容已保留。",
                            {QFileInfo(source).fileName()}));
    // The name is dropped only after a successful rename; a failed rename throws and leaves it, so
    // the next write tries again.
    m_asideName.reset();
}

AppError LedgerFileWriter::notWritten(const QString &reason) const
{
    return AppError::unavailable(LocalizedText("无法写入文件“{{0}}”（{{1}}），原有内容已保留。",
                                               {QFileInfo(path()).fileName(), reason}));
}

bool LedgerFileWriter::writeBytes(const QByteArray &bytes)
{
    // A write is skipped only when the content is known, equal, and no move aside is still owed.
    if (m_onDisk && *m_onDisk == bytes && !m_asideName)
        return false;
    // A file the next start would refuse is never written: it would take the whole history
    // with it. The file keeps what it holds.
    if (bytes.size() > ReceiverLedger::maximumFileBytes)
        throw notWritten(tr8("文件过大"));
    if (!fileio::makeFolder(m_folder, 0700))
        throw AppError::unavailable(
            LocalizedText("无法创建文件夹“{{0}}”。", {QDir(m_folder).dirName()}));
    fileio::AtomicFile file(path(), 0600);
    file.write(bytes);
    // Validation below runs while the flush is in progress; an exception before commit() leaves
    // the existing file in place.
    file.startFlush();
    // Read back as a start reads it, while the disk takes the bytes.
    try {
        ReceiverLedger::fromJsonBytes(bytes);
    } catch (const std::exception &error) {
        throw notWritten(errorDescription(error));
    }
    // The move comes after validation, so a ledger that would be refused never displaces the
    // unreadable file.
    moveAsideIfNeeded();
    // Until the new content is certainly there, the file's content is unknown.
    m_onDisk.reset();
    file.commit();
    m_onDisk = bytes;
    ++m_writesDone;
    return true;
}

bool LedgerFileWriter::write(const ReceiverLedger &ledger)
{
    // drain() must run before m_writeLock is taken: the worker needs that lock to finish, so
    // waiting while holding it would never end.
    drain();
    const QByteArray bytes = ledger.toJsonBytes();
    const QMutexLocker lock(&m_writeLock);
    return writeBytes(bytes);
}

// Coalesces writes. A pending entry takes the newer ledger and adds the completion, keeping the
// first context. m_running makes sure only one runQueue() task is started until that task finds
// the queue empty.
void LedgerFileWriter::queue(const ReceiverLedger &ledger, QObject *context, Completion done)
{
    const QMutexLocker lock(&m_queueLock);
    if (m_queued) {
        m_queued->ledger = ledger;
        m_queued->completions.append(std::move(done));
        return;
    }
    m_queued = Queued{ledger, context, {std::move(done)}};
    if (!m_running) {
        m_running = true;
        m_pool.start([this] { runQueue(); });
    }
}

void LedgerFileWriter::runQueue()
{
    for (;;) {
        std::optional<Queued> next;
        {
            const QMutexLocker lock(&m_queueLock);
            if (!m_queued) {
                // This is cleared under the same lock that queue() checks, so a ledger queued
                // after this point starts a new task.
                m_running = false;
                return;
            }
            // The swap empties m_queued, so a queue() during the write begins a fresh pending
            // entry instead of joining this one.
            next.swap(m_queued);
        }
        std::exception_ptr failure;
        bool written = false;
        try {
            const QByteArray bytes = next->ledger.toJsonBytes();
            const QMutexLocker lock(&m_writeLock);
            written = writeBytes(bytes);
        } catch (...) {
            // Failures are captured for the completions instead of escaping the pool thread.
            failure = std::current_exception();
        }
        // Completions run through the context's event loop. Every completion of a coalesced entry
        // gets the same failure and written flag; with no context, none of them runs.
        if (QObject *context = next->context) {
            QMetaObject::invokeMethod(
                context,
                [completions = std::move(next->completions), failure, written] {
                    for (const Completion &done : completions)
                        if (done)
                            done(failure, written);
                },
                Qt::QueuedConnection);
        }
    }
}

void LedgerFileWriter::drain()
{
    m_pool.waitForDone();
}

} // namespace wm
