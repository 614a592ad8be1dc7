// The ledger file of the receiver model: start-up reading with its migration and binding, every
// later write, the lease renewal, and keeping an unreadable file safe.
#include "receiver/receivermodel.h"

#include "core/fileio.h"
#include "core/jsoncoding.h"
#include "core/tarnerror.h"
#include "receiver/errordescription.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace wm {

namespace {

// True when anything is at the path, a dangling symbolic link included.
bool itemExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

QString ReceiverModel::ledgerPath() const
{
    return QDir(m_storageDirectory).filePath(QString::fromLatin1(ReceiverLedger::fileName));
}

void ReceiverModel::failStartUp(const QString &description)
{
    setError(WMLocalizedText("无法读取已保存的设置：{{0}}", {description}).resolved());
}

void ReceiverModel::loadLedgerAtStartUp()
{
    const QString path = ledgerPath();
    if (itemExists(path)) {
        try {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                throw TarnError::unavailable(
                    WMLocalizedText("无法读取文件“{{0}}”（{{1}}）。",
                                    {QFileInfo(path).fileName(), file.errorString()}));
            const ReceiverLedger decoded = ReceiverLedger::fromJsonBytes(file.readAll());
            m_ledger = decoded;
        } catch (const TarnError &error) {
            m_unreadableLedgerOnDisk = true;
            failStartUp(error.message());
            return;
        } catch (const std::exception &error) {
            m_unreadableLedgerOnDisk = true;
            failStartUp(describeError(error));
            return;
        }
        QList<ReceivedClip> shown;
        for (const ReceivedClip &clip : m_ledger.clips) {
            if (itemExists(clip.payloadURL.toLocalFile()))
                shown.append(clip);
        }
        setClips(shown);
        setSavedIDs(m_ledger.savedIDs);
        setSelectedID(shown.isEmpty() ? std::nullopt : std::optional<QUuid>(shown.first().id));
    }

    if (!m_ledger.cacheLeases) {
        const QDateTime until = now().addSecs(leaseSeconds);
        QHash<QUuid, QDateTime> leases;
        for (const ReceivedClip &clip : m_clips)
            leases.insert(clip.id, until);
        m_ledger.cacheLeases = leases;
        m_ledger.cacheMigrationProtectionUntil = until;
    }
    if (m_configuration)
        m_ledger.bind(*m_configuration);

    try {
        saveLedger();
        m_cacheLedgerReadable = true;
    } catch (const TarnError &error) {
        failStartUp(error.message());
    } catch (const std::exception &error) {
        failStartUp(describeError(error));
    }
}

void ReceiverModel::setAsideUnreadableLedger()
{
    const QString path = ledgerPath();
    if (!itemExists(path)) {
        m_unreadableLedgerOnDisk = false;
        return;
    }
    const QString stamp = now().toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QDir folder(m_storageDirectory);
    QString target =
        folder.filePath(QStringLiteral("receiver-ledger.unreadable-%1.json").arg(stamp));
    for (int attempt = 2; itemExists(target); ++attempt)
        target = folder.filePath(
            QStringLiteral("receiver-ledger.unreadable-%1-%2.json").arg(stamp).arg(attempt));
    // A plain rename keeps the bytes exactly as they were; it never replaces another file here.
    if (!QFile::rename(path, target))
        throw TarnError::unavailable(WMLocalizedText(
            "无法保留无法读取的记录文件“{{0}}”，原有内容已保留。", {QFileInfo(path).fileName()}));
    m_unreadableLedgerOnDisk = false;
}

void ReceiverModel::saveLedger(const ReceiverLedger &ledger)
{
    ++m_cacheRevision;
    try {
        if (!QDir().mkpath(m_storageDirectory))
            throw TarnError::unavailable(
                WMLocalizedText("无法创建文件夹“{{0}}”。", {QDir(m_storageDirectory).dirName()}));
        if (m_unreadableLedgerOnDisk)
            setAsideUnreadableLedger();
        fileio::writeAtomically(ledgerPath(), ledger.toJsonBytes());
    } catch (...) {
        m_cacheProtectionBlocked = true;
        throw;
    }
    m_cacheProtectionBlocked = false;
    scheduleCacheMaintenance();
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
    try {
        saveLedger();
    } catch (const std::exception &) {
        setCacheError(tr8("无法保存文件使用状态，自动清理已暂停。"));
    }
}

} // namespace wm
