/*
 * Answers whether a packet opens as a device message of the given pairing by handing it to
 * DeviceInboxEnvelope's check, together with the moment to validate at.
 */
#include "receiver/deviceinboxenvelopeprobe.h"

#include "transport/deviceinboxenvelope.h"

namespace wm {

DeviceInboxEnvelopeProbe::DeviceInboxEnvelopeProbe(std::function<QDateTime()> clock)
    : m_clock(std::move(clock))
{}

bool DeviceInboxEnvelopeProbe::opensAsDevicePacket(const QByteArray &packet,
                                                   const PairingConfiguration &configuration) const
{
    // Without a clock, the packet is judged against the current time in UTC.
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
    return DeviceInboxEnvelope::isDeviceMessage(packet, configuration, now);
}

} // namespace wm
