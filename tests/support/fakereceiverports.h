#pragma once

#include "receiver/receiverports.h"
#include "support/fakebusysource.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <memory>

// In-process stand-ins for the receiver model's neighbours.
namespace wm::test {

// Hands out listeners that only remember their callbacks; a test plays the network through them.
class FakeLocalReceiverFactory : public LocalReceiverFactory {
public:
    struct Started {
        PairingConfiguration configuration;
        LocalReceiverCallbacks callbacks;
        std::shared_ptr<bool> stopped = std::make_shared<bool>(false);
    };

    std::unique_ptr<LocalReceiverHandle> start(const PairingConfiguration &configuration,
                                               LocalReceiverCallbacks callbacks) override;

    QList<Started> started;
};

class FakeInboxSender : public DeviceInboxSenderHandle {
    Q_OBJECT
public:
    QString status() const override { return m_status; }
    int pendingCount() const override { return m_pendingCount; }
    std::optional<QString> error() const override { return m_error; }
    void start() override { ++starts; }
    void stop() override { ++stops; }
    void send(const DeviceInboxMessage &message) override;
    void deliverPending() override { ++deliveryPasses; }

    void publish(const QString &status, int pendingCount, const std::optional<QString> &error);

    int starts = 0;
    int stops = 0;
    int deliveryPasses = 0;
    QList<DeviceInboxMessage> sent;
    std::optional<QString> refusal; // thrown as AppError::invalid by send()

private:
    QString m_status = QStringLiteral("idle");
    int m_pendingCount = 0;
    std::optional<QString> m_error;
};

class FakeInboxSenderFactory : public DeviceInboxSenderFactory {
public:
    std::unique_ptr<DeviceInboxSenderHandle> make(const PairingConfiguration &configuration,
                                                  const QString &directory) override;

    QList<QString> directories;
    FakeInboxSender *last = nullptr; // owned by the model
};

// Treats exactly the listed byte strings as our own device packets.
class FakeDevicePacketProbe : public DevicePacketProbe {
public:
    bool opensAsDevicePacket(const QByteArray &packet,
                             const PairingConfiguration &configuration) const override
    {
        return ownPackets.contains(packet);
    }
    QSet<QByteArray> ownPackets;
};

class FakeDeviceFileSending : public DeviceFileSending {
    Q_OBJECT
public:
    bool busy() const override { return m_busy; }
    void update(const PairingConfiguration &configuration) override;
    void reset() override { ++resets; }
    void setEnqueueHandler(EnqueueHandler handler) override { enqueue = std::move(handler); }
    // Answers `takesFiles` once `release` is called (at once when `holdFiles` is false).
    QCoro::Task<bool> enqueueFiles(QList<ClipboardFileCandidate> files,
                                   PairingConfiguration configuration,
                                   QString sourceDevice) override;
    void setBusy(bool busy);

    bool takesFiles = true;
    bool holdFiles = false;
    std::function<void()> release;
    QList<QList<ClipboardFileCandidate>> enqueuedFiles;
    QList<QString> enqueuedChannels; // the pairing handed over with each batch
    QList<QString> enqueuedSources;
    QList<QString> updatedChannels;
    int resets = 0;
    EnqueueHandler enqueue;

private:
    bool m_busy = false;
};

// Counts the maintenance passes it is asked to run.
class FakeCacheMaintenance : public CacheMaintenanceRunning {
public:
    QCoro::Task<> maintainCache(ReceiverModel &, bool reclaimAll, bool previewOnly) override
    {
        ++passes;
        co_return;
    }
    int passes = 0;
};

} // namespace wm::test
