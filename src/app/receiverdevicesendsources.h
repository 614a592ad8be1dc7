#pragma once

#include "app/devicesend/devicesendsources.h"

#include <QPointer>

namespace wm {

class DeviceFileSendQueue;
class PublicLinkModel;
class ReceiverModel;
class VaultStore;

// The device send sheet's sources over the application's one receiver model, its file send
// queue, the vault and the public link model. A missing queue, vault or link model reads as
// idle and empty.
class ReceiverDeviceSendSources : public DeviceSendSources {
    Q_OBJECT
public:
    ReceiverDeviceSendSources(ReceiverModel &model, DeviceFileSendQueue *queue, VaultStore *vault,
                              PublicLinkModel *links, QObject *parent = nullptr);

    bool isPaired() const override;
    QString sendStatus() const override;
    int sendPendingCount() const override;
    bool paused() const override;
    std::optional<QString> sendError() const override;
    QList<ClipboardFileCandidate> pendingFiles() const override;
    bool queueBusy() const override;
    QString queueStatus() const override;
    std::optional<QString> queueError() const override;
    QList<Job> jobs() const override;
    Transfer vault() const override;
    Transfer links() const override;
    void setSection(const QString &section) override;
    QCoro::Task<> sendClipboardFiles() override;
    void resumeDeviceSending() override;
    void togglePaused() override;
    void removeJob(const QUuid &id) override;

private:
    QPointer<ReceiverModel> m_model;
    QPointer<DeviceFileSendQueue> m_queue;
    QPointer<VaultStore> m_vault;
    QPointer<PublicLinkModel> m_links;
};

} // namespace wm
