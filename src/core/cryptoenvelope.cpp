#include "core/cryptoenvelope.h"

#include "core/base64.h"
#include "core/cryptoerror.h"
#include "core/jsoncoding.h"
#include "core/tarnerror.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace wm {

namespace {

constexpr char tooLargeText[] = "内容超过传输限制。";

QByteArray receiptMessage(const QByteArray &packet, char status)
{
    return crypto::sha256(packet) + QByteArray(1, status);
}

} // namespace

EnvelopePacket EnvelopePacket::decode(const QByteArray &bytes)
{
    const QJsonObject object = json::decodeObject(bytes);
    EnvelopePacket packet;
    packet.version = json::requireInteger(object, QStringLiteral("version"));
    packet.channelID = json::requireString(object, QStringLiteral("channelID"));
    packet.clipID = json::requireUuid(object, QStringLiteral("clipID"));
    packet.sealed = json::requireBytes(object, QStringLiteral("sealed"));
    return packet;
}

// Written directly, byte for byte as the generic JSON writer writes the same object (keys
// in sorted order, compact): that writer copies and rescans the 15 MB Base64 text of a full
// packet several times, which made sealing about ten times slower than opening.
QByteArray EnvelopePacket::encode() const
{
    const QByteArray channel = QJsonDocument(QJsonArray{channelID}).toJson(QJsonDocument::Compact);
    QByteArray out;
    out.reserve((sealed.size() + 2) / 3 * 4 + channel.size() + 96);
    out += "{\"channelID\":";
    out += channel.sliced(1, channel.size() - 2); // the text without the array's brackets
    out += ",\"clipID\":\"";
    out += json::uuidText(clipID).toLatin1();
    out += "\",\"sealed\":\"";
    out += sealed.toBase64();
    out += "\",\"version\":";
    out += QByteArray::number(version);
    out += '}';
    return out;
}

QByteArray EnvelopePacket::seal(qint64 version, const QString &channelID, const QUuid &id,
                                const QByteArray &key, const QByteArray &plaintext,
                                const QByteArray &associatedData, const char *sealFailedText,
                                qsizetype maximumSize)
{
    const crypto::SealedBox box = crypto::aesGcmSeal(key, plaintext, associatedData);
    if (box.nonce.size() != crypto::SealedBox::nonceSize)
        throw TarnError::invalid(sealFailedText);

    EnvelopePacket packet;
    packet.version = version;
    packet.channelID = channelID;
    packet.clipID = id;
    packet.sealed = box.combined();
    QByteArray bytes = packet.encode();
    if (bytes.size() > maximumSize)
        throw TarnError::invalid(tooLargeText);
    return bytes;
}

QByteArray EnvelopePacket::open(const QByteArray &key, const QByteArray &associatedData) const
{
    const crypto::SealedBox box = sealedBox(sealed);
    if (key.size() != PairingConfiguration::keySize)
        throw CryptoError(CryptoError::Kind::IncorrectKeySize);
    std::optional<QByteArray> plaintext = crypto::aesGcmOpen(key, box, associatedData);
    if (!plaintext)
        throw CryptoError(CryptoError::Kind::AuthenticationFailure);
    return std::move(*plaintext);
}

crypto::SealedBox sealedBox(const QByteArray &combined)
{
    std::optional<crypto::SealedBox> box = crypto::sealedBox(combined);
    if (!box)
        throw CryptoError(CryptoError::Kind::IncorrectParameterSize);
    return *box;
}

QByteArray CryptoEnvelope::associatedData(const QString &channelID, const QUuid &clipID)
{
    return QByteArray(versionTag) + channelID.toUtf8() + associatedDataSeparator +
           json::uuidText(clipID).toUtf8();
}

QByteArray CryptoEnvelope::seal(const ClipboardPayload &payload,
                                const PairingConfiguration &configuration)
{
    configuration.validate();
    payload.validate();
    return EnvelopePacket::seal(packetVersion, configuration.channelID, payload.id,
                                configuration.encryptionKey, payload.toJsonBytes(),
                                associatedData(configuration.channelID, payload.id),
                                "无法加密内容。", maximumPacketSize);
}

ClipboardPayload CryptoEnvelope::open(const QByteArray &bytes,
                                      const PairingConfiguration &configuration)
{
    // Checked before any parsing so an oversized input costs nothing more.
    if (bytes.size() > maximumPacketSize)
        throw TarnError::invalid(tooLargeText);
    const EnvelopePacket packet = EnvelopePacket::decode(bytes);
    if (packet.version != packetVersion || packet.channelID != configuration.channelID)
        throw TarnError::invalid("此内容不属于已配对设备。");

    const QByteArray plaintext =
        packet.open(configuration.encryptionKey, associatedData(packet.channelID, packet.clipID));
    ClipboardPayload payload = ClipboardPayload::fromJsonBytes(plaintext);
    if (payload.id != packet.clipID)
        throw TarnError::invalid("内容标识不一致。");
    payload.validate();
    return payload;
}

crypto::SecretBytes CryptoEnvelope::receiptKey(const PairingConfiguration &configuration)
{
    return crypto::SecretBytes(crypto::hkdfSha256(configuration.encryptionKey, QByteArray(),
                                                  QByteArray(receiptKeyLabel), 32));
}

QByteArray CryptoEnvelope::receipt(const QByteArray &packet, bool accepted,
                                   const PairingConfiguration &configuration)
{
    const char status = accepted ? 1 : 0;
    const crypto::SecretBytes key = receiptKey(configuration);
    return QByteArray(1, status) + crypto::hmacSha256(key.bytes(), receiptMessage(packet, status));
}

bool CryptoEnvelope::isValidReceipt(const QByteArray &reply, const QByteArray &packet,
                                    const PairingConfiguration &configuration)
{
    if (reply.size() != receiptSize || reply.at(0) != 1)
        return false;
    const crypto::SecretBytes key = receiptKey(configuration);
    return crypto::isValidHmacSha256(key.bytes(), receiptMessage(packet, reply.at(0)),
                                     reply.mid(1));
}

} // namespace wm
