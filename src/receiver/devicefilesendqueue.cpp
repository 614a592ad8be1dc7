// The device file send queue: loading "jobs.json", taking new jobs, dropping one, and starting
// and stopping the worker (devicefilesendworker.cpp).
#include "receiver/devicefilesendqueue.h"

#include "core/errordescription.h"
#include "core/localizedtext.h"
#include "vault/vaultstore.h"

namespace wm {

DeviceFileSendQueue::DeviceFileSendQueue(DeviceFileJobStore store, Neighbours neighbours,
                                         QObject *parent)
    : DeviceFileSendQueue(std::move(store), std::move(neighbours), Timing{}, parent)
{}

DeviceFileSendQueue::DeviceFileSendQueue(DeviceFileJobStore store, Neighbours neighbours,
                                         Timing timing, QObject *parent)
    : DeviceFileSending(parent), m_store(std::move(store)), m_clock(std::move(neighbours.clock)),
      m_vault(neighbours.vault), m_links(neighbours.links), m_sharing(neighbours.sharing),
      m_timing(timing)
{
    // A failed load leaves m_jobs empty and m_readable false, so remove and enqueueFiles refuse
    // rather than overwrite the file with an empty list.
    try {
        m_jobs = m_store.load();
        m_readable = true;
    } catch (const std::exception &error) {
        m_error = errorDescription(error);
    }
}

DeviceFileSendQueue::~DeviceFileSendQueue()
{
    // The worker holds the queue weakly and ends at its next step.
    if (m_worker)
        m_worker->cancel();
}

void DeviceFileSendQueue::setJobs(QList<DeviceFileSendJob> jobs)
{
    // Each setter below emits its signal only on a real change, so equal updates notify no one.
    if (jobs == m_jobs)
        return;
    m_jobs = std::move(jobs);
    Q_EMIT jobsChanged();
}

void DeviceFileSendQueue::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void DeviceFileSendQueue::setStatus(const QString &status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

void DeviceFileSendQueue::setError(std::optional<QString> error)
{
    if (error == m_error)
        return;
    m_error = std::move(error);
    Q_EMIT errorChanged();
}

void DeviceFileSendQueue::update(const PairingConfiguration &configuration)
{
    m_configuration = configuration;
    // m_setAside is emptied whenever a configuration arrives, before resume runs with it.
    m_setAside.clear();
    resume();
}

void DeviceFileSendQueue::reset()
{
    // Renewing the generation makes every earlier run stale: its isCurrent checks fail, and
    // finishWorker ignores it.
    m_generation.renew();
    if (m_worker) {
        m_worker->cancel();
        m_worker.reset();
        Q_EMIT workerChanged();
    }
    m_configuration.reset();
    setBusy(false);
}

void DeviceFileSendQueue::finishWorker(const QUuid &generation)
{
    // A worker from an earlier generation finishing late must not clear the current worker or the
    // busy flag.
    if (!m_generation.isCurrent(generation))
        return;
    if (m_worker) {
        m_worker.reset();
        Q_EMIT workerChanged();
    }
    setBusy(false);
}

void DeviceFileSendQueue::remove(const QUuid &jobID)
{
    // An unreadable file is never overwritten: there is no list to write back.
    if (m_busy || !m_readable)
        return;
    QList<DeviceFileSendJob> remaining = m_jobs;
    remaining.removeIf([&](const DeviceFileSendJob &job) { return job.id == jobID; });
    try {
        // The file is written before m_jobs changes, so a failed write leaves the list and the
        // file in agreement.
        m_store.save(remaining);
    } catch (const std::exception &error) {
        setError(errorDescription(error));
        return;
    }
    m_setAside.remove(jobID);
    setJobs(std::move(remaining));
}

QCoro::Task<bool> DeviceFileSendQueue::enqueueFiles(QList<ClipboardFileCandidate> files,
                                                    PairingConfiguration configuration,
                                                    QString sourceDevice)
{
    // 1-2. Refusals before any vault work.
    if (!m_readable || m_busy || m_worker || m_jobs.size() >= DeviceFileJobStore::maximumJobs) {
        setError(tr8("请等待当前文件准备完成，或先处理待发送项目。"));
        co_return false;
    }
    const std::optional<QString> ownerID = m_sharing ? m_sharing->ownerID() : std::nullopt;
    if (!ownerID) {
        setError(tr8("大文件发送需要先启用文件分享。"));
        co_return false;
    }
    // m_vault is weak; a vanished vault gets the same wait sentence as a busy queue.
    VaultStore *vault = m_vault.data();
    if (!vault) {
        setError(tr8("请等待当前文件准备完成，或先处理待发送项目。"));
        co_return false;
    }

    // 3-4. Save the files into the top level of the vault.
    const QUuid generation = m_generation.current();
    setBusy(true);
    setError(std::nullopt);
    setStatus(tr8("正在保存选中的文件…"));
    QList<VaultImport> imports;
    for (const ClipboardFileCandidate &file : files)
        imports.append(VaultImport{file.url, file.name, std::nullopt});
    // The queue may be destroyed during the await; the self check then returns without touching
    // any member.
    const QPointer<DeviceFileSendQueue> self(this);
    QList<VaultEntry> entries;
    std::exception_ptr failure;
    try {
        QCoro::Task<QList<VaultEntry>> saving = vault->save(std::move(imports), std::nullopt);
        entries = co_await std::move(saving);
    } catch (...) {
        // The exception is only kept here and handled after the self check, so a dead queue is
        // never used.
        failure = std::current_exception();
    }
    if (!self)
        co_return false;

    // 5. A failed save: no job.
    if (failure) {
        // After a reset, busy and the error belong to the new run and are left alone; resume is
        // still called.
        if (m_generation.isCurrent(generation))
            setError(errorDescription(failure));
        if (m_generation.isCurrent(generation))
            setBusy(false);
        resume();
        co_return false;
    }

    // 6-7. The job, appended and written.
    QSet<QUuid> entryIDs;
    for (const VaultEntry &entry : entries)
        entryIDs.insert(entry.id);
    // The injected clock is used when set, else the current UTC time.
    const DeviceFileSendJob job(
        QUuid::createUuid(), m_clock ? m_clock() : QDateTime::currentDateTimeUtc(), configuration,
        *ownerID, std::move(entryIDs), std::move(sourceDevice));
    QList<DeviceFileSendJob> updated = m_jobs;
    updated.append(job);
    try {
        m_store.save(updated);
    } catch (const std::exception &error) {
        // 9. The saved items stay in the vault as ordinary items.
        if (m_generation.isCurrent(generation))
            setError(errorDescription(error));
        if (m_generation.isCurrent(generation))
            setBusy(false);
        resume();
        co_return false;
    }

    // 8. Stored, also for a run that was reset meanwhile.
    setJobs(std::move(updated));
    if (m_generation.isCurrent(generation))
        setStatus(tr8("已保存，等待准备发送"));
    if (m_generation.isCurrent(generation))
        setBusy(false);
    resume();
    co_return true;
}

} // namespace wm

#include "moc_devicefilesendqueue.cpp"
