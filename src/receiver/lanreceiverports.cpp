/*
 * Adapts the transport's LocalReceiver and DeviceInboxSender to the receiver model's factory and
 * handle interfaces. The listener factory starts a receiver and turns a start failure into a state
 * report. The sender factory wraps each sender in a forwarding handle.
 */
#include "receiver/lanreceiverports.h"

#include "transport/deviceinboxoutbox.h"

#include "core/apperror.h"
#include "transport/deviceinboxoutbox.h"
#include "transport/deviceinboxsender.h"

namespace wm {

namespace {

// Owns the receiver, or nothing when starting failed; stop() on an empty handle does nothing.
class LanLocalReceiverHandle : public LocalReceiverHandle {
public:
    explicit LanLocalReceiverHandle(std::unique_ptr<LocalReceiver> receiver)
        : m_receiver(std::move(receiver))
    {}
    void stop() override
    {
        if (m_receiver)
            m_receiver->stop();
    }

private:
    std::unique_ptr<LocalReceiver> m_receiver;
};

// Owns the sender and passes every query and command to it unchanged.
class LanDeviceInboxSenderHandle : public DeviceInboxSenderHandle {
public:
    explicit LanDeviceInboxSenderHandle(std::unique_ptr<DeviceInboxSender> sender)
        : m_sender(std::move(sender))
    {
        // A change to the pending count, the status or the error is each reported as a single
        // stateChanged, and observers then re-read through the getters.
        for (auto signal : {&DeviceInboxSender::pendingCountChanged,
                            &DeviceInboxSender::statusChanged, &DeviceInboxSender::errorChanged})
            connect(m_sender.get(), signal, this, &DeviceInboxSenderHandle::stateChanged);
    }

    QString status() const override { return m_sender->status(); }
    int pendingCount() const override { return m_sender->pendingCount(); }
    std::optional<QString> error() const override { return m_sender->error(); }
    void start() override { m_sender->start(); }
    void stop() override { m_sender->stop(); }
    void send(const DeviceInboxMessage &message) override { m_sender->send(message); }
    void deliverPending() override { m_sender->deliverPending(); }

private:
    std::unique_ptr<DeviceInboxSender> m_sender;
};

} // namespace

LanLocalReceiverFactory::LanLocalReceiverFactory(ServiceDiscovery &discovery,
                                                 LocalReceiverLimits limits)
    : m_discovery(discovery), m_limits(limits)
{}

std::unique_ptr<LocalReceiverHandle>
LanLocalReceiverFactory::start(const PairingConfiguration &configuration,
                               LocalReceiverCallbacks callbacks)
{
    auto receiver = std::make_unique<LocalReceiver>(
        configuration, std::nullopt,
        [packet = callbacks.packet](QByteArray bytes) -> QCoro::Task<> {
            packet(bytes); // a throw becomes a refused receipt
            co_return;
        },
        [state = callbacks.state](bool listening, std::optional<QString> message) {
            state(listening, message);
        },
        m_discovery, m_limits);
    try {
        receiver->start();
    } catch (const AppError &error) {
        // The failure is reported as not listening, with the error's message, and the caller still
        // receives a handle.
        callbacks.state(false, error.message());
        return std::make_unique<LanLocalReceiverHandle>(nullptr);
    }
    return std::make_unique<LanLocalReceiverHandle>(std::move(receiver));
}

LanDeviceInboxSenderFactory::LanDeviceInboxSenderFactory(ServiceDiscovery &discovery,
                                                         HttpClient &http)
    : LanDeviceInboxSenderFactory(discovery, http, DeviceInboxSenderTiming{})
{}

// The timing is copied into owned storage, so the caller's object need not outlive the factory;
// each sender made later is given this copy.
LanDeviceInboxSenderFactory::LanDeviceInboxSenderFactory(ServiceDiscovery &discovery,
                                                         HttpClient &http,
                                                         const DeviceInboxSenderTiming &timing)
    : m_discovery(discovery), m_http(http),
      m_timing(std::make_unique<DeviceInboxSenderTiming>(timing))
{}

// Defined here, where DeviceInboxSenderTiming is a complete type, because the unique_ptr member
// needs the full type to delete it.
LanDeviceInboxSenderFactory::~LanDeviceInboxSenderFactory() = default;

std::unique_ptr<DeviceInboxSenderHandle>
LanDeviceInboxSenderFactory::make(const PairingConfiguration &configuration,
                                  const QString &directory)
{
    return std::make_unique<LanDeviceInboxSenderHandle>(std::make_unique<DeviceInboxSender>(
        configuration, directory, m_discovery, m_http, *m_timing));
}

void LanDeviceInboxSenderFactory::carryOverQueue(const PairingConfiguration &from,
                                                 const PairingConfiguration &to,
                                                 const QString &directory)
{
    // Passes the work straight to DeviceInboxOutbox::carryOver; no state of the factory is
    // involved.
    DeviceInboxOutbox::carryOver(from, to, directory);
}

} // namespace wm
