#include "transport/deviceinboxenvelope.h"

#include "core/cryptoerror.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"
#include "core/tarnerror.h"

namespace wm {

namespace {

constexpr char tooLargeText[] = "内容超过传输限制。";

} // namespace

QByteArray DeviceInboxEnvelope::associatedData(const QString &channelID, const QUuid &clipID)
{
    return QByteArray(versionTag) + channelID.toUtf8() + CryptoEnvelope::associatedDataSeparator +
           json::uuidText(clipID).toUtf8() + QByteArray(associatedDataSuffix);
}

QByteArray DeviceInboxEnvelope::seal(const DeviceInboxMessage &message,
                                     const PairingConfiguration &configuration,
                                     const QDateTime &now)
{
    configuration.validate();
    message.validate(now);
    const crypto::SealedBox box =
        crypto::aesGcmSeal(configuration.encryptionKey, message.toJsonBytes(),
                           associatedData(configuration.channelID, message.id));
    if (box.nonce.size() != crypto::SealedBox::nonceSize)
        throw TarnError::invalid("无法加密设备消息。");

    EnvelopePacket packet;
    packet.version = packetVersion;
    packet.channelID = configuration.channelID;
    packet.clipID = message.id;
    packet.sealed = box.combined();
    QByteArray bytes = packet.encode();
    if (bytes.size() > maximumPacketSize)
        throw TarnError::invalid(tooLargeText);
    return bytes;
}

DeviceInboxMessage DeviceInboxEnvelope::open(const QByteArray &bytes,
                                             const PairingConfiguration &configuration,
                                             const QDateTime &now)
{
    // Checked before any parsing so an oversized input costs nothing more.
    if (bytes.size() > maximumPacketSize)
        throw TarnError::invalid(tooLargeText);
    configuration.validate();
    const EnvelopePacket packet = EnvelopePacket::decode(bytes);
    if (packet.version != packetVersion || packet.channelID != configuration.channelID)
        throw TarnError::invalid("此内容不属于已配对手机。");

    const crypto::SealedBox box = sealedBox(packet.sealed);
    const std::optional<QByteArray> plaintext = crypto::aesGcmOpen(
        configuration.encryptionKey, box, associatedData(packet.channelID, packet.clipID));
    if (!plaintext)
        throw CryptoError(CryptoError::Kind::AuthenticationFailure);

    DeviceInboxMessage message = DeviceInboxMessage::fromJsonBytes(*plaintext);
    if (message.id != packet.clipID)
        throw TarnError::invalid("设备消息标识不一致。");
    message.validate(now);
    return message;
}

bool DeviceInboxEnvelope::isDeviceMessage(const QByteArray &packet,
                                          const PairingConfiguration &configuration,
                                          const QDateTime &now)
{
    try {
        open(packet, configuration, now);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace wm
