/*
 * Adapts the receiver model, the optional file send queue, the vault store and the public link
 * model to the device send sheet's interface. Each getter reads its source through a guarded
 * pointer and falls back to false, zero, empty or none when that source is absent or destroyed.
 * Each command forwards only when its target exists. Every change signal of those sources is
 * relayed as the one changed signal, so the sheet re-reads all values instead of tracking which
 * one moved.
 */
#include "app/receiverdevicesendsources.h"

#include "links/model/publiclinkmodel.h"
#include "receiver/devicefilesendqueue.h"
#include "receiver/receivermodel.h"
#include "vault/vaultstore.h"

namespace wm {

ReceiverDeviceSendSources::ReceiverDeviceSendSources(ReceiverModel &model,
                                                     DeviceFileSendQueue *queue,
                                                     VaultStore *vault, PublicLinkModel *links,
                                                     QObject *parent)
    : DeviceSendSources(parent), m_model(&model), m_queue(queue), m_vault(vault), m_links(links)
{
    // One relay serves every source, so a listener only learns that something changed, never what.
    const auto relay = [this] { Q_EMIT changed(); };
    for (auto signal :
         {&ReceiverModel::configurationChanged, &ReceiverModel::sendStatusChanged,
          &ReceiverModel::sendPendingCountChanged, &ReceiverModel::pausedChanged,
          &ReceiverModel::sendErrorChanged, &ReceiverModel::pendingClipboardFilesChanged})
        connect(&model, signal, this, relay);
    if (queue) {
        for (auto signal : {&DeviceFileSendQueue::jobsChanged, &DeviceFileSendQueue::statusChanged,
                            &DeviceFileSendQueue::errorChanged})
            connect(queue, signal, this, relay);
        // busyChanged is connected through its CacheBusySource member pointer, apart from the
        // queue's own signals.
        connect(queue, &CacheBusySource::busyChanged, this, relay);
    }
    if (vault) {
        for (auto signal :
             {&VaultStore::isBusyChanged, &VaultStore::statusChanged, &VaultStore::progressChanged})
            connect(vault, signal, this, relay);
    }
    if (links) {
        for (auto signal : {&PublicLinkModel::busyChanged, &PublicLinkModel::statusChanged,
                            &PublicLinkModel::progressChanged})
            connect(links, signal, this, relay);
    }
}

bool ReceiverDeviceSendSources::isPaired() const
{
    // QPointer becomes null once the model is destroyed, so every model read checks it first; an
    // absent model reads as unpaired.
    return m_model && m_model->isPaired();
}
QString ReceiverDeviceSendSources::sendStatus() const
{
    return m_model ? m_model->sendStatus() : QString();
}
int ReceiverDeviceSendSources::sendPendingCount() const
{
    return m_model ? m_model->sendPendingCount() : 0;
}
bool ReceiverDeviceSendSources::paused() const
{
    return m_model && m_model->paused();
}
std::optional<QString> ReceiverDeviceSendSources::sendError() const
{
    return m_model ? m_model->sendError() : std::nullopt;
}
QList<ClipboardFileCandidate> ReceiverDeviceSendSources::pendingFiles() const
{
    return m_model ? m_model->pendingClipboardFiles() : QList<ClipboardFileCandidate>();
}
bool ReceiverDeviceSendSources::queueBusy() const
{
    return m_queue && m_queue->busy();
}
QString ReceiverDeviceSendSources::queueStatus() const
{
    return m_queue ? m_queue->status() : QString();
}
std::optional<QString> ReceiverDeviceSendSources::queueError() const
{
    return m_queue ? m_queue->error() : std::nullopt;
}
QList<DeviceSendSources::Job> ReceiverDeviceSendSources::jobs() const
{
    // Keeps only each queued job's id and creation time, in the queue's order; no queue gives an
    // empty list.
    QList<Job> jobs;
    if (m_queue) {
        for (const DeviceFileSendJob &job : m_queue->jobs())
            jobs.append({job.id, job.createdAt});
    }
    return jobs;
}
DeviceSendSources::Transfer ReceiverDeviceSendSources::vault() const
{
    // A default-constructed Transfer stands for an absent vault; links() does the same for the
    // link model.
    if (!m_vault)
        return {};
    return {m_vault->isBusy(), m_vault->status(), m_vault->progress()};
}
DeviceSendSources::Transfer ReceiverDeviceSendSources::links() const
{
    if (!m_links)
        return {};
    return {m_links->busy(), m_links->status(), m_links->progress()};
}

void ReceiverDeviceSendSources::setSection(const QString &section)
{
    if (m_model)
        m_model->setSection(section);
}

// Awaits the model's send, so the returned task finishes only when the send does; without a model
// it completes at once.
QCoro::Task<> ReceiverDeviceSendSources::sendClipboardFiles()
{
    if (!m_model)
        co_return;
    QCoro::Task<> sending = m_model->sendClipboardFiles();
    co_await sending;
}

void ReceiverDeviceSendSources::resumeDeviceSending()
{
    if (m_model)
        m_model->resumeDeviceSending();
}

void ReceiverDeviceSendSources::togglePaused()
{
    if (m_model)
        m_model->togglePaused();
}

void ReceiverDeviceSendSources::removeJob(const QUuid &id)
{
    if (m_queue)
        m_queue->remove(id);
}

} // namespace wm

#include "moc_receiverdevicesendsources.cpp"
