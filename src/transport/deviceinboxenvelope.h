#pragma once

#include "core/cryptoenvelope.h"
#include "core/pairingconfiguration.h"
#include "transport/deviceinboxmessage.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

namespace wm {

// The device packet (version 2) in which the desktop sends a device message to the paired
// device. Same shape, key and size limit as the clip packet (version 1), but its own version
// tag and a suffix in the associated data, so a packet of one kind never opens as the other.
// The constants are frozen (docs/protocol.md); the companion app uses the same ones.
class DeviceInboxEnvelope {
public:
    DeviceInboxEnvelope() = delete;

    static constexpr qsizetype maximumPacketSize = CryptoEnvelope::maximumPacketSize;
    static constexpr int packetVersion = 2;
    // Associated data: versionTag, channel id, separator, upper-case clip UUID, suffix.
    static constexpr char versionTag[] = "v2";
    static constexpr char associatedDataSuffix[] = ":device";

    // Validates the pairing and the message (at `now`), seals the message JSON under the
    // pairing key with a fresh nonce and returns the packet JSON. Throws the validation errors,
    // AppError::invalid "无法加密设备消息。" or "内容超过传输限制。".
    static QByteArray seal(const DeviceInboxMessage &message,
                           const PairingConfiguration &configuration,
                           const QDateTime &now = QDateTime::currentDateTimeUtc());

    // Opens a device packet of this pairing and returns the message, validated at `now`. Throws
    // AppError::invalid "内容超过传输限制。", the pairing's validation error,
    // json::DecodingError, "此内容不属于已配对手机。", CryptoError, "设备消息标识不一致。" or
    // the message's validation error.
    static DeviceInboxMessage open(const QByteArray &packet,
                                   const PairingConfiguration &configuration,
                                   const QDateTime &now = QDateTime::currentDateTimeUtc());

    // True when open() succeeds; the receiver drops its own messages echoed by the relay.
    static bool isDeviceMessage(const QByteArray &packet, const PairingConfiguration &configuration,
                                const QDateTime &now = QDateTime::currentDateTimeUtc());

    static QByteArray associatedData(const QString &channelID, const QUuid &clipID);
};

} // namespace wm
