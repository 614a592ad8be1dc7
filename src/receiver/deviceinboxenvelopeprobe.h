#pragma once

#include "receiver/receiverports.h"

#include <QDateTime>
#include <functional>

namespace wm {

// Recognises our own device messages by opening them as version-2 device packets of the pairing.
class DeviceInboxEnvelopeProbe : public DevicePacketProbe {
public:
    // `clock` gives the moment the message is validated at; null: the current time.
    explicit DeviceInboxEnvelopeProbe(std::function<QDateTime()> clock = {});

    bool opensAsDevicePacket(const QByteArray &packet,
                             const PairingConfiguration &configuration) const override;

private:
    std::function<QDateTime()> m_clock;
};

} // namespace wm
