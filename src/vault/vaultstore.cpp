#include "vault/vaultstore.h"

#include "core/apperror.h"
#include "core/errordescription.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>

namespace wm {

VaultStore::VaultStore(QString directory, QObject *parent)
    : VaultStore(std::move(directory), Opening::Here, parent)
{
}

VaultStore::VaultStore(QString directory, Opening opening, QObject *parent)
    : QObject(parent), m_directory(std::move(directory)), m_operationID(QUuid::createUuid())
{
    if (opening == Opening::Here) {
        adoptOpened(open(m_directory));
        return;
    }
    // Busy until the worker has opened the folder: operations are refused with the busy
    // sentence meanwhile, and the screens show the status in their progress panel.
    setIsBusy(true);
    setStatus(tr8("正在读取收藏…"));
    openInBackground();
}

VaultStore::Opened VaultStore::open(const QString &directory)
{
    Opened opened;
    try {
        prepareLayout(directory);
        removeWriteLeftovers(directory);
        bool indexExists = false;
        opened.entries = loadIndex(directory, &indexExists);
        if (indexExists) {
            removeLeftovers(*opened.entries, directory);
        } else {
            // Without an index file nothing says which objects belong to the vault. The first
            // save would write an index without them and the next start would delete them as
            // leftovers, so they go aside now, where nothing ever deletes them. When that
            // fails the store stays unreadable: no index is written over them.
            const Recovery recovery =
                moveUnlistedObjectsAside(directory, QDateTime::currentDateTimeUtc());
            removeStagingLeftovers(directory);
            if (recovery.count > 0)
                opened.status =
                    LocalizedText(
                        "收藏索引丢失：原有的 {{0}} 个收藏文件已移到收藏目录中的“{{1}}”文件夹。",
                        {QString::number(recovery.count), recovery.folderName})
                        .resolved();
        }
    } catch (...) {
        opened.error = std::current_exception();
    }
    return opened;
}

void VaultStore::adoptOpened(Opened opened)
{
    if (opened.entries) {
        setEntries(std::move(*opened.entries));
        m_entriesChecked = true;
    }
    if (opened.status)
        setStatus(std::move(*opened.status));
    if (opened.error)
        setError(errorDescription(opened.error));
    else
        m_readable = true;
}

QCoro::Task<> VaultStore::openInBackground()
{
    const QPointer<VaultStore> weak(this);
    QCoro::Task<Opened> running =
        runInBackground([directory = m_directory] { return open(directory); });
    Opened opened = co_await std::move(running);
    VaultStore *store = weak.data();
    if (!store)
        co_return;
    store->setStatus(QString());
    store->adoptOpened(std::move(opened));
    store->setIsBusy(false);
}

void VaultStore::setEntries(QList<VaultEntry> entries)
{
    // The index can hold 100,000 entries, so no element comparison: only the same shared list
    // comes back unchanged; any other list given here is one an operation changed.
    if (entries.constData() == m_entries.constData() && entries.size() == m_entries.size())
        return;
    m_entries = std::move(entries);
    m_entriesChecked = false;
    Q_EMIT entriesChanged();
}

void VaultStore::setIsBusy(bool busy)
{
    if (busy == m_isBusy)
        return;
    m_isBusy = busy;
    Q_EMIT isBusyChanged();
}

void VaultStore::setProgress(double progress)
{
    if (progress == m_progress)
        return;
    m_progress = progress;
    Q_EMIT progressChanged();
}

void VaultStore::setStatus(QString status)
{
    if (status == m_status)
        return;
    m_status = std::move(status);
    Q_EMIT statusChanged();
}

void VaultStore::setError(std::optional<QString> error)
{
    if (error == m_error)
        return;
    m_error = std::move(error);
    Q_EMIT errorChanged();
}

QList<VaultEntry> VaultStore::children(std::optional<QUuid> folder) const
{
    QList<VaultEntry> result;
    for (const VaultEntry &entry : m_entries)
        if (entry.parentID == folder)
            result.append(entry);
    sortForDisplay(result);
    return result;
}

void VaultStore::reload()
{
    if (m_isBusy)
        return;
    try {
        QList<VaultEntry> loaded = loadIndex(m_directory);
        setEntries(std::move(loaded));
        m_entriesChecked = true;
        m_readable = true;
    } catch (...) {
        m_readable = false;
        setError(errorDescription(std::current_exception()));
    }
}

void VaultStore::publishProgress(double fraction, QUuid operationID)
{
    QPointer<VaultStore> store(this);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [store, fraction, operationID] {
            if (store && store->m_isBusy && store->m_operationID == operationID)
                store->setProgress(fraction);
        },
        Qt::QueuedConnection);
}

void VaultStore::cancelOperation()
{
    if (m_isBusy && m_cancel)
        m_cancel->cancel();
}

VaultCancellation::Flag VaultStore::beginOperation(const QString &status)
{
    if (m_isBusy)
        throw AppError::unavailable("请等待当前收藏操作完成。");
    if (!m_readable)
        throw AppError::unavailable("收藏索引暂时无法读取，请先恢复原有数据再添加或修改收藏。");
    prepareLayout(m_directory);
    setIsBusy(true);
    setProgress(0);
    setStatus(status);
    setError(std::nullopt);
    m_operationID = QUuid::createUuid();
    m_cancel = VaultCancellation::Flag();
    return *m_cancel;
}

VaultStore::ProgressCallback VaultStore::progressCallback()
{
    // The weak pointer is made here on the main thread; the worker only copies it, and the
    // relay dereferences it on the main thread again.
    QPointer<VaultStore> store(this);
    const QUuid id = m_operationID;
    return [store, id](double fraction) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [store, id, fraction] {
                if (store && store->m_isBusy && store->m_operationID == id)
                    store->setProgress(fraction);
            },
            Qt::QueuedConnection);
    };
}

std::exception_ptr VaultStore::finishOperation(std::exception_ptr workError,
                                               std::optional<QList<VaultEntry>> written)
{
    // What was written is what the index file holds now, whatever failed after the write.
    if (written) {
        setEntries(std::move(*written));
        m_entriesChecked = true;
    }
    if (workError) {
        setError(errorDescription(workError));
        setStatus(tr8("操作未完成"));
    } else {
        setProgress(1);
        setStatus(tr8("已完成"));
    }
    setIsBusy(false);
    m_operationID = QUuid::createUuid();
    m_cancel.reset();
    return workError;
}

QString VaultStore::objectPath(const QString &directory, const QUuid &id)
{
    return directory + QStringLiteral("/Objects/") + json::uuidText(id);
}

} // namespace wm

#include "moc_vaultstore.cpp"
