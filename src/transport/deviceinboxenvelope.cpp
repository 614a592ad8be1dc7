/*
 * Seals and opens version-2 device packets. seal validates the pairing and the message, then
 * passes the sorted message JSON to EnvelopePacket with associated data built from the channel and
 * the message id. open reverses this: it checks size, version and channel before decrypting, and
 * afterwards checks the decoded id against the packet's clip id. isDeviceMessage reduces open to a
 * yes or no answer.
 */
#include "transport/deviceinboxenvelope.h"

#include "core/apperror.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"

namespace wm {

namespace {

constexpr char tooLargeText[] = "内容超过传输限制。";

} // namespace

// For channel "abc" the bytes are "v2abc", the separator, the upper-case clip UUID text and
// ":device". This binds the channel and the id into the authenticated data, so the decryption
// checks them along with the ciphertext.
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
    return EnvelopePacket::seal(packetVersion, configuration.channelID, message.id,
                                configuration.encryptionKey, message.toJsonBytes(),
                                associatedData(configuration.channelID, message.id),
                                "无法加密设备消息。", maximumPacketSize);
}

DeviceInboxMessage DeviceInboxEnvelope::open(const QByteArray &bytes,
                                             const PairingConfiguration &configuration,
                                             const QDateTime &now)
{
    // Checked before any parsing so an oversized input costs nothing more.
    if (bytes.size() > maximumPacketSize)
        throw AppError::invalid(tooLargeText);
    configuration.validate();
    EnvelopePacket packet = EnvelopePacket::decode(bytes);
    // This is rejected before any decryption, so a packet of another kind or another pairing never
    // reaches the key.
    if (packet.version != packetVersion || packet.channelID != configuration.channelID)
        throw AppError::invalid("此内容不属于已配对手机。");

    const QByteArray plaintext = packet.takeOpened(configuration.encryptionKey,
                                                   associatedData(packet.channelID, packet.clipID));
    DeviceInboxMessage message = DeviceInboxMessage::fromJsonBytes(plaintext);
    // The id inside the ciphertext must equal the header's id, because the header's id is what
    // chose the associated data.
    if (message.id != packet.clipID)
        throw AppError::invalid("设备消息标识不一致。");
    message.validate(now);
    return message;
}

bool DeviceInboxEnvelope::isDeviceMessage(const QByteArray &packet,
                                          const PairingConfiguration &configuration,
                                          const QDateTime &now)
{
    // Every exception, of any type, means the packet is not ours; the opened message itself is
    // discarded.
    try {
        open(packet, configuration, now);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace wm
