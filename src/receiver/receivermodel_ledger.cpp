// The ledger file of the receiver model: start-up reading with its migration and binding, every
// later write, the lease renewal, and keeping an unreadable file safe.
#include "receiver/receivermodel.h"

#include "core/apperror.h"
#include "core/errordescription.h"
#include "core/fileio.h"
#include "core/filerecovery.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"
#include "receiver/ledgerfilewriter.h"
#include "receiver/readfailurereason.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace wm {

QString ReceiverModel::ledgerPath() const
{
    return QDir(m_storageDirectory).filePath(QString::fromLatin1(ReceiverLedger::fileName));
}

void ReceiverModel::failStartUp(const QString &description)
{
    setError(LocalizedText("无法读取已保存的设置：{{0}}", {description}).resolved());
}

namespace {

// Temporary files of ledger and clip writes cut short by a crash, in the data folder and every
// "Received/<id>". The item folders below those are left alone: each holds a file under the
// name it came with, which may look like one of our temporary files, and the clip writer makes
// the temporary files of items in the clip folder.
void removeWriteLeftovers(const QString &storageDirectory)
{
    fileio::removeWriteLeftovers(storageDirectory);
    const QString received = QDir(storageDirectory).filePath(QStringLiteral("Received"));
    // Never through a link: a linked clip folder is not looked into.
    const QDir::Filters folders =
        QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks;
    for (const QString &clip : QDir(received).entryList(folders))
        fileio::removeWriteLeftovers(received + QLatin1Char('/') + clip);
}

} // namespace

void ReceiverModel::loadLedgerAtStartUp(bool pairingReadable)
{
    // Nothing writes into the data folder before the ledger is read: whatever temporary file
    // is there was left by an earlier run.
    removeWriteLeftovers(m_storageDirectory);
    const QString path = ledgerPath();
    // The bounded reader: a FIFO, a device or a link at the path is refused at once.
    const fileio::BoundedRead read = fileio::readBounded(path, ReceiverLedger::maximumFileBytes);
    bool loaded = !read.ok() && read.failure == fileio::ReadFailure::Missing;
    if (read.ok()) {
        try {
            m_ledger = ReceiverLedger::fromJsonBytes(*read.data);
            m_ledgerWriter->setKnownContent(*read.data);
            loaded = true;
        } catch (const std::exception &error) {
            failStartUp(errorDescription(error));
            useUnreadableLedger(*read.data);
        }
    } else if (!loaded) {
        failStartUp(LocalizedText("无法读取文件“{{0}}”（{{1}}）。",
                                    {QFileInfo(path).fileName(), readFailureReason(read.failure)})
                        .resolved());
        useUnreadableLedger({});
    }

    if (loaded && read.ok()) {
        // An entry whose stored clip is gone leaves the ledger here, once, with the rewrite
        // below; nothing removes entries in passing later. One whose folder cannot be looked
        // into now (its permissions, a disk error) stays: its files may be whole.
        QList<ReceivedClip> shown;
        QSet<QUuid> gone;
        for (const ReceivedClip &clip : m_ledger.clips) {
            if (itemIsGone(clip.payloadURL.toLocalFile()))
                gone.insert(clip.id);
            else
                shown.append(clip);
        }
        m_ledger.clips = shown;
        m_ledger.savedIDs.subtract(gone);
        setClips(shown);
        setSavedIDs(m_ledger.savedIDs);
        // The screens open on the newest clip: it is kept from cleanup from the start.
        setClipOnScreen(shown.isEmpty() ? std::nullopt : std::optional<QUuid>(shown.first().id));
        Q_EMIT historyLoaded();
    }

    if (!m_ledger.cacheLeases) {
        const QDateTime until = now().addSecs(leaseSeconds);
        QHash<QUuid, QDateTime> leases;
        for (const ReceivedClip &clip : m_clips)
            leases.insert(clip.id, until);
        m_ledger.cacheLeases = leases;
        m_ledger.cacheMigrationProtectionUntil = until;
    }
    if (!pairingReadable)
        return; // unpaired for this run; the file is written by the next change only
    if (m_configuration)
        m_ledger.bind(*m_configuration);
    if (!loaded) {
        // What the relay still holds may be clips processed long ago: without a recovered
        // position its first batch goes only into the history.
        m_relayCatchUp = m_configuration && m_configuration->relayURL && m_ledger.relayCursor == 0;
        return; // the unreadable file stays as it is until the first write sets it aside
    }

    // The rewrite runs on the writer's worker, so start-up (and the window) does not wait for
    // its fsync. The file is replaced by a rename, never seen half-written, and a later write
    // waits for this one, so the file never goes back to an older state. Cache maintenance
    // counts the ledger as readable only once the rewrite has reached the disk.
    m_ledgerWriter->queue(m_ledger, this, [this](std::exception_ptr error, bool written) {
        if (error || written)
            ++m_cacheRevision;
        if (error) {
            m_cacheProtectionBlocked = true;
            failStartUp(errorDescription(error));
            return;
        }
        // Success unblocks nothing here: a write made since answered for itself, later than
        // this one.
        m_cacheLedgerReadable = true;
        if (written)
            scheduleCacheMaintenance();
    });
}

void ReceiverModel::useUnreadableLedger(const QByteArray &bytes)
{
    const QString stamp = now().toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    m_ledgerWriter->setAsideBeforeFirstWrite(
        QStringLiteral("receiver-ledger.unreadable-%1.json").arg(stamp));
    // The progress that can still be read keeps old clips from coming back; its history stays
    // in the set-aside file.
    m_ledger = ReceiverLedger::salvage(bytes);
    m_setAsideIDs = ReceiverLedger::idsMentioned(bytes);
}

void ReceiverModel::saveLedger(const ReceiverLedger &ledger)
{
    bool written = false;
    try {
        if (m_loading)
            throw AppError::unavailable("正在读取已保存的设置，请稍候。");
        written = m_ledgerWriter->write(ledger);
    } catch (...) {
        ++m_cacheRevision;
        m_cacheProtectionBlocked = true;
        throw;
    }
    // The file holds this ledger now; a write skipped as unchanged changes nothing.
    m_cacheProtectionBlocked = false;
    if (!written)
        return;
    ++m_cacheRevision;
    scheduleCacheMaintenance();
}

void ReceiverModel::queueLedgerWrite(std::function<void()> failed)
{
    if (m_loading) {
        ++m_cacheRevision;
        m_cacheProtectionBlocked = true;
        if (failed)
            failed();
        return;
    }
    m_ledgerWriter->queue(m_ledger, this,
                          [this, failed = std::move(failed)](std::exception_ptr error, bool written) {
                              if (error || written)
                                  ++m_cacheRevision;
                              m_cacheProtectionBlocked = error != nullptr;
                              if (error) {
                                  if (failed)
                                      failed();
                                  return;
                              }
                              if (written)
                                  scheduleCacheMaintenance();
                          });
}

qint64 ReceiverModel::ledgerWritesDone() const
{
    return m_ledgerWriter->writesDone();
}

void ReceiverModel::drainLedgerWrites()
{
    m_ledgerWriter->drain();
}

void ReceiverModel::touchLease(const QUuid &id)
{
    if (!m_ledger.cacheLeases)
        return;
    const bool listed = std::any_of(m_ledger.clips.cbegin(), m_ledger.clips.cend(),
                                    [&id](const ReceivedClip &clip) { return clip.id == id; });
    if (!listed)
        return;
    ++m_cacheRevision;
    m_ledger.cacheLeases->insert(id, now().addSecs(leaseSeconds));
    queueLedgerWrite(
        [this] { m_cacheDriver->setCacheError(tr8("无法保存文件使用状态，自动清理已暂停。")); });
}

} // namespace wm
