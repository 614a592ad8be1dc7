// The worker of the device file send queue: one job at a time becomes a ready public link and a
// device message carrying its file offer, then leaves "jobs.json".
#include "receiver/devicefilesendqueue.h"

#include "core/cancellation.h"
#include "core/errordescription.h"
#include "core/localizedtext.h"
#include "receiver/receivererror.h"
#include "transport/deviceinboxmessage.h"
#include "vault/vaultstore.h"

#include <QCoroSignal>
#include <algorithm>

namespace wm {

namespace {

// A failed attempt at one job whose cause is known: its sentence, and whether waiting may cure it.
class JobError : public std::exception {
public:
    JobError(QString message, bool mayHeal)
        : m_message(std::move(message)), m_utf8(m_message.toUtf8()), m_mayHeal(mayHeal)
    {}
    const char *what() const noexcept override { return m_utf8.constData(); }
    bool mayHeal() const { return m_mayHeal; }

private:
    QString m_message;
    QByteArray m_utf8;
    bool m_mayHeal;
};

// Anything but a JobError that says so (an export, the hand-over, writing "jobs.json", a changed
// pairing or account) is not cured by waiting: the next update() tries it again.
bool mayHeal(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const JobError &known) {
        return known.mayHeal();
    } catch (...) {
        return false;
    }
}

} // namespace

// The loop and the per-job step. Both hold the queue weakly and re-read it after every wait.
class DeviceFileSendQueue::Worker {
public:
    using Queue = QPointer<DeviceFileSendQueue>;
    using Control = std::shared_ptr<RunControl>;

    static QCoro::Task<> run(Queue queue, QUuid generation, PairingConfiguration configuration,
                             Control control);

private:
    static QCoro::Task<> send(Queue queue, DeviceFileSendJob job,
                              PairingConfiguration configuration, QUuid generation,
                              Control control);
    static QCoro::Task<> pause(Control control, Milliseconds interval);
    // The queue while it exists, its run is this one and nothing stopped it.
    static DeviceFileSendQueue *current(const Queue &queue, const QUuid &generation,
                                        const Control &control);
    static void throwUnlessCurrent(const Queue &queue, const Control &control);
    static LocalPublicLink *findLink(QList<LocalPublicLink> &links, const QString &id);
};

void DeviceFileSendQueue::resume()
{
    if (!m_readable || m_worker || m_busy || !m_configuration || m_jobs.isEmpty())
        return;
    m_worker = std::make_shared<RunControl>();
    Q_EMIT workerChanged();
    Worker::run(QPointer<DeviceFileSendQueue>(this), m_generation.current(), *m_configuration,
                m_worker);
}

DeviceFileSendQueue *DeviceFileSendQueue::Worker::current(const Queue &queue,
                                                          const QUuid &generation,
                                                          const Control &control)
{
    DeviceFileSendQueue *alive = queue.data();
    if (!alive || control->isCancelled() || !alive->m_generation.isCurrent(generation))
        return nullptr;
    return alive;
}

void DeviceFileSendQueue::Worker::throwUnlessCurrent(const Queue &queue, const Control &control)
{
    if (!queue || control->isCancelled())
        throw CancellationError();
}

QCoro::Task<> DeviceFileSendQueue::Worker::pause(Control control, Milliseconds interval)
{
    if (control->isCancelled())
        co_return;
    co_await qCoro(control.get(), &RunControl::cancelled, interval);
}

QCoro::Task<> DeviceFileSendQueue::Worker::run(Queue queue, QUuid generation,
                                               PairingConfiguration configuration, Control control)
{
    if (!queue)
        co_return;
    while (true) {
        // 2. Stopped, stale or empty.
        DeviceFileSendQueue *self = current(queue, generation, control);
        if (!self || self->m_jobs.isEmpty()) {
            if (queue)
                queue->finishWorker(generation);
            co_return;
        }
        // 3. No sharing profile.
        const std::optional<QString> ownerID =
            self->m_sharing ? self->m_sharing->ownerID() : std::nullopt;
        if (!ownerID || !self->m_links || !self->m_vault) {
            self->setStatus(tr8("等待启用文件分享"));
            self->finishWorker(generation);
            co_return;
        }
        // 4. The first job of this pairing and account that was not set aside.
        const auto fits = [&](const DeviceFileSendJob &job) {
            return job.matches(configuration, *ownerID);
        };
        const auto chosen = std::find_if(self->m_jobs.cbegin(), self->m_jobs.cend(),
                                         [&](const DeviceFileSendJob &job) {
                                             return fits(job) && !self->m_setAside.contains(job.id);
                                         });
        if (chosen == self->m_jobs.cend()) {
            const auto kept = std::find_if(
                self->m_jobs.cbegin(), self->m_jobs.cend(), [&](const DeviceFileSendJob &job) {
                    return fits(job) && self->m_setAside.contains(job.id);
                });
            if (kept != self->m_jobs.cend()) {
                // Nothing else can be sent: the kept job's sentence stays in view.
                self->setError(self->m_setAside.value(kept->id));
                self->setStatus(tr8("文件发送未完成，将保留续传任务"));
            } else {
                self->setStatus(tr8("待发送文件属于另一组设备或分享账户，已暂停"));
            }
            self->finishWorker(generation);
            co_return;
        }
        const DeviceFileSendJob job = *chosen;
        // 5. One transfer at a time.
        if (self->m_links->busy() || self->m_sharing->busy() || self->m_vault->isBusy()) {
            self->setStatus(tr8("等待当前传输完成"));
            const Milliseconds interval = self->m_timing.busyPause;
            co_await pause(control, interval);
            continue;
        }
        // 6. Send it.
        self->setBusy(true);
        std::exception_ptr failure;
        try {
            co_await send(queue, job, configuration, generation, control);
        } catch (...) {
            failure = std::current_exception();
        }
        self = current(queue, generation, control);
        if (!self) {
            if (queue)
                queue->finishWorker(generation);
            co_return;
        }
        bool retryLater = false;
        if (!failure) {
            // 7. Announced and dropped.
            self->setError(std::nullopt);
            self->setBusy(false);
            retryLater =
                std::any_of(self->m_jobs.cbegin(), self->m_jobs.cend(),
                            [&](const DeviceFileSendJob &queued) { return queued.id == job.id; });
        } else {
            // 8. The job stays; only a failure that may heal is tried again after the pause.
            const QString message = errorDescription(failure);
            const bool heals = mayHeal(failure);
            self->setError(message);
            self->setStatus(tr8("文件发送未完成，将保留续传任务"));
            self->setBusy(false);
            const bool queued = std::any_of(
                self->m_jobs.cbegin(), self->m_jobs.cend(),
                [&](const DeviceFileSendJob &queuedJob) { return queuedJob.id == job.id; });
            if (queued && !heals)
                self->m_setAside.insert(job.id, message);
            retryLater = queued && heals;
        }
        if (retryLater) {
            const Milliseconds interval = self->m_timing.retryPause;
            co_await pause(control, interval);
        }
    }
}

LocalPublicLink *DeviceFileSendQueue::Worker::findLink(QList<LocalPublicLink> &links,
                                                       const QString &id)
{
    const auto found = std::find_if(links.begin(), links.end(),
                                    [&](const LocalPublicLink &link) { return link.id() == id; });
    return found == links.end() ? nullptr : &*found;
}

QCoro::Task<> DeviceFileSendQueue::Worker::send(Queue queue, DeviceFileSendJob job,
                                                PairingConfiguration configuration,
                                                QUuid generation, Control control)
{
    const QString linkID = job.linkID();
    std::optional<LocalPublicLink> link;
    std::optional<DeviceFileLinkFailure> linkFailure;
    {
        // 1. A link made for the job in an earlier attempt is found again by its id.
        DeviceFileLinkModel *links = queue->m_links.data();
        links->reload();
        QList<LocalPublicLink> known = links->links();
        if (LocalPublicLink *found = findLink(known, linkID))
            link = *found;
    }
    if (!link || !link->ready) {
        // 2. Make the link, or finish its upload.
        queue->setStatus(tr8("正在准备文件…"));
        if (link) {
            QPointer<DeviceFileLinkModel> links = queue->m_links;
            QCoro::Task<std::optional<DeviceFileLinkFailure>> resuming = links->resumeUpload(*link);
            linkFailure = co_await std::move(resuming);
            throwUnlessCurrent(queue, control);
            if (!links)
                throw ReceiverError::unavailable();
            QList<LocalPublicLink> known = links->links();
            LocalPublicLink *found = findLink(known, linkID);
            link = found ? std::optional<LocalPublicLink>(*found) : std::nullopt;
        } else {
            QPointer<VaultStore> vault = queue->m_vault;
            // Entries deleted from the vault will not come back by waiting.
            QSet<QUuid> saved;
            for (const VaultEntry &entry : vault->entries())
                saved.insert(entry.id);
            if (!saved.contains(job.entryIDs) || job.entryIDs.isEmpty())
                throw JobError(tr8("收藏文件缺失或已改变，请重新导入。"), false);
            QCoro::Task<QString> exporting = vault->exportCopy(job.entryIDs);
            const QString exported = co_await std::move(exporting);
            // Only the export this attempt made goes: the folder may hold another one in use.
            const auto removeExport = [vault, exported] {
                if (vault)
                    vault->removeExport(exported);
            };
            if (!queue || control->isCancelled()) {
                removeExport();
                throw CancellationError();
            }
            QPointer<DeviceFileLinkModel> links = queue->m_links;
            if (!links) {
                removeExport();
                throw ReceiverError::unavailable();
            }
            QCoro::Task<DeviceFileLinkModel::Attempt> ensuring =
                links->ensureLink(exported, linkID);
            const DeviceFileLinkModel::Attempt attempt = co_await std::move(ensuring);
            removeExport();
            link = attempt.link;
            linkFailure = attempt.failure;
        }
    }
    // 3. Cancelled meanwhile.
    throwUnlessCurrent(queue, control);
    DeviceFileSendQueue *self = queue.data();

    // 4. Still this run, this pairing and this account.
    const std::optional<QString> ownerID =
        self->m_sharing ? self->m_sharing->ownerID() : std::nullopt;
    if (!self->m_generation.isCurrent(generation) || !self->m_configuration || !ownerID ||
        !job.matches(*self->m_configuration, *ownerID) || !job.matches(configuration, *ownerID))
        throw ReceiverError::unavailable();

    // 6. No ready link: waiting cures only a transport failure, a 5xx or 429 answer or a busy
    // refusal; an expired link never becomes usable again.
    if (!link || !link->ready || link->isExpired()) {
        const std::optional<QString> modelError =
            self->m_links ? self->m_links->error() : std::nullopt;
        const QString message = modelError ? *modelError : tr8("上传尚未完成，可稍后继续。");
        const bool expired = link && link->ready && link->isExpired();
        throw JobError(message, !expired && linkFailure && linkFailure->mayHeal());
    }

    // 5. Announce it and drop the job.
    if (!self->m_enqueue)
        throw ReceiverError::unavailable();
    DeviceFileOffer offer{link->capability, link->manifest.name, link->manifest.byteCount};
    const DeviceInboxMessage message(std::move(offer), job.sourceDevice, job.id, job.createdAt);
    const EnqueueHandler enqueue = self->m_enqueue;
    enqueue(message, configuration);
    QList<DeviceFileSendJob> remaining = self->m_jobs;
    remaining.removeIf([&](const DeviceFileSendJob &queued) { return queued.id == job.id; });
    self->m_store.save(remaining);
    self->setJobs(std::move(remaining));
    self->setStatus(tr8("文件已上传，已加入设备发送队列"));
}

} // namespace wm
