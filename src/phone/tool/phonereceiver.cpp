/*
 * Runs the phone's receiving side. start() builds a local listener whose packet and status
 * callbacks reach back through a guarded pointer, then launches the relay poll loop once. Packets
 * from either road go through deliver, which opens them for the pairing and prints each message id
 * only once, so the desktop's double sending yields one line. The poll loop keeps its own cursor
 * and backoff and ends when the receiver is destroyed.
 */
#include "phone/tool/phonereceiver.h"

#include "core/jsoncoding.h"
#include "core/errordescription.h"
#include "phone/tool/phonetoolcontext.h"
#include "transport/deviceinboxenvelope.h"
#include "transport/localreceiver.h"
#include "transport/relayclient.h"

#include <QCoroTimer>
#include <QPointer>

namespace wm {

PhoneReceiver::PhoneReceiver(PairingConfiguration configuration, ServiceDiscovery &discovery,
                             HttpClient &http, Timing timing, QObject *parent)
    : QObject(parent), m_configuration(std::move(configuration)), m_discovery(discovery),
      m_http(http), m_timing(timing)
{}

PhoneReceiver::~PhoneReceiver() = default;

void PhoneReceiver::start()
{
    const QString service = m_configuration.serviceName + QStringLiteral("-mobile");
    // The callbacks and the poll loop may outlive this object; the guarded pointer becomes null
    // once it is destroyed.
    QPointer<PhoneReceiver> self(this);
    m_listener = std::make_unique<LocalReceiver>(
        m_configuration, service,
        [self](QByteArray packet) -> QCoro::Task<> {
            // Throwing makes a packet that arrives after destruction fail the same way as one that
            // does not open.
            if (!self)
                throw std::runtime_error("receiver gone");
            QCoro::Task<> handling = self->handleLocalPacket(std::move(packet));
            co_await std::move(handling);
        },
        [self, service](bool listening, std::optional<QString> message) {
            if (!self)
                return;
            if (listening) {
                phonetool::printLine(
                    QJsonObject{{QStringLiteral("event"), QStringLiteral("listening")},
                                {QStringLiteral("service"), service},
                                {QStringLiteral("port"), int(self->m_listener->port())}});
            } else if (message) {
                phonetool::printError(*message);
            }
        },
        m_discovery);
    m_listener->start();
    // m_polling keeps a second start() from launching a second poll loop; the coroutine is not
    // awaited and carries on from the event loop.
    if (m_configuration.relayURL && !m_polling) {
        m_polling = true;
        pollRelay();
    }
}

QCoro::Task<> PhoneReceiver::handleLocalPacket(QByteArray packet)
{
    deliver(packet, QStringLiteral("local")); // a packet that does not open is refused
    co_return;
}

void PhoneReceiver::deliver(const QByteArray &packet, const QString &route)
{
    const DeviceInboxMessage message = DeviceInboxEnvelope::open(packet, m_configuration);
    if (m_printed.contains(message.id))
        return; // the desktop sends over both roads; one line per message
    m_printed.insert(message.id);
    phonetool::printLine(QJsonObject{{QStringLiteral("event"), QStringLiteral("message")},
                                     {QStringLiteral("route"), route},
                                     {QStringLiteral("message"), message.toJson()}});
}

QCoro::Task<> PhoneReceiver::pollRelay()
{
    QPointer<PhoneReceiver> self(this);
    const RelayClient client(m_configuration, m_http);
    const Timing timing = m_timing;
    qint64 cursor = 0;
    // Pauses after consecutive failures with default timing: 1 s, 2 s, 4 s, 8 s, 16 s, then 30 s
    // each time; one successful poll resets this.
    std::chrono::milliseconds retry = timing.firstRetry;
    QString lastError;
    while (self) {
        std::chrono::milliseconds pause{0};
        try {
            QCoro::Task<RelayBatch> fetching = client.fetch(cursor, timing.pollWait);
            const RelayBatch batch = co_await std::move(fetching);
            // The fetch suspended, so the receiver may have been destroyed meanwhile.
            if (!self)
                co_return;
            for (const RelayRecord &record : batch.items) {
                try {
                    self->deliver(record.body, QStringLiteral("relay"));
                } catch (const std::exception &) {
                    // Not a device message of this pairing (our own clips come back too).
                }
                // The cursor only moves forward, also past records that did not open, so they are
                // not fetched again.
                cursor = std::max(cursor, record.sequence);
            }
            cursor = std::max(cursor, batch.cursor);
            retry = timing.firstRetry;
            lastError.clear();
            // After a non-empty batch the next poll starts at once; only an empty one waits
            // emptyPause.
            if (batch.items.isEmpty())
                pause = timing.emptyPause;
        } catch (...) {
            const QString error = errorDescription(std::current_exception());
            // Identical consecutive errors are printed once, for example while the relay stays
            // unreachable.
            if (error != lastError)
                phonetool::printError(error);
            lastError = error;
            pause = retry;
            retry = std::min(retry * 2, timing.longestRetry);
        }
        if (pause.count() > 0)
            co_await QCoro::sleepFor(pause);
    }
}

} // namespace wm

#include "moc_phonereceiver.cpp"
