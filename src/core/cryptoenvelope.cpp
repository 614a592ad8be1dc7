#include "core/cryptoenvelope.h"

#include "core/apperror.h"
#include "core/base64.h"
#include "core/cryptoerror.h"
#include "core/jsoncoding.h"
#include "core/jsonfast.h"
#include "core/roomybytes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cstring>
#include <utility>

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
    // The box is decoded from where its Base64 stands in the bytes; any other document (and
    // every faulty one) goes to the reader that gives the verdict.
    EnvelopePacket direct;
    if (json::fast::direct::readDocument(bytes, [&direct](json::fast::direct::Object object) {
            static constexpr std::array<std::string_view, 4> keys{"version", "channelID",
                                                                  "clipID", "sealed"};
            using json::fast::direct::read;
            return json::fast::direct::readFields(object, keys, [&](std::size_t i, auto value) {
                switch (i) {
                case 0:
                    return read(value, direct.version);
                case 1:
                    return read(value, direct.channelID);
                case 2:
                    return read(value, direct.clipID);
                default:
                    return read(value, direct.sealed);
                }
            });
        }))
        return direct;
    return json::fast::readDocument(bytes, [](const auto &fields) {
        EnvelopePacket packet;
        packet.version = fields.requireInteger("version");
        packet.channelID = fields.requireString("channelID");
        packet.clipID = fields.requireUuid("clipID");
        packet.sealed = fields.requireBytes("sealed");
        return packet;
    });
}

namespace {

// The packet's JSON around the Base64 of its box, byte for byte as the generic JSON writer
// writes the same object (keys in sorted order, compact). The writer is not used itself: it
// copies and rescans the 22 MB Base64 text of a full packet several times.
struct PacketText {
    QByteArray before; // up to the opening quote of "sealed"
    QByteArray after;  // from its closing quote

    PacketText(qint64 version, const QString &channelID, const QUuid &clipID)
    {
        const QByteArray channel =
            QJsonDocument(QJsonArray{channelID}).toJson(QJsonDocument::Compact);
        before = "{\"channelID\":" + channel.sliced(1, channel.size() - 2) + ",\"clipID\":\"" +
                 json::uuidText(clipID).toLatin1() + "\",\"sealed\":\"";
        after = "\",\"version\":" + QByteArray::number(version) + '}';
    }

    // The whole text with `writeBox` writing the Base64 of a box of `boxSize` bytes in place.
    template <typename WriteBox> QByteArray write(qsizetype boxSize, WriteBox writeBox) const
    {
        // Room after the end: a packet sealed here may be opened in this process.
        QByteArray out =
            uninitializedWithRoom(before.size() + base64::encodedSize(boxSize) + after.size());
        std::memcpy(out.data(), before.constData(), size_t(before.size()));
        char *const box = out.data() + before.size();
        writeBox(box, box + base64::encodedSize(boxSize));
        std::memcpy(box + base64::encodedSize(boxSize), after.constData(), size_t(after.size()));
        return out;
    }
};

} // namespace

QByteArray EnvelopePacket::encode() const
{
    return PacketText(version, channelID, clipID)
        .write(sealed.size(), [this](char *box, char *) { base64::encodeInto(sealed, box); });
}

// One pass: the box is sealed piece by piece and each piece goes as Base64 straight into the
// packet, which is allocated once at its final size.
QByteArray EnvelopePacket::seal(qint64 version, const QString &channelID, const QUuid &id,
                                const QByteArray &key, const QByteArray &plaintext,
                                const QByteArray &associatedData, const char *sealFailedText,
                                qsizetype maximumSize)
{
    const PacketText text(version, channelID, id);
    const qsizetype boxSize = plaintext.size() + crypto::SealedBox::minimumCombinedSize;
    if (text.before.size() + base64::encodedSize(boxSize) + text.after.size() > maximumSize)
        throw AppError::invalid(tooLargeText);
    return text.write(boxSize, [&](char *box, char *end) {
        base64::PieceEncoder encoder(box);
        crypto::aesGcmSealInPieces(key, plaintext, associatedData,
                                   [&encoder](QByteArrayView piece) { encoder.add(piece); });
        if (encoder.finish() != end)
            throw AppError::invalid(sealFailedText);
    });
}

QByteArray EnvelopePacket::open(const QByteArray &key, const QByteArray &associatedData) const
{
    if (sealed.size() < crypto::SealedBox::minimumCombinedSize)
        throw CryptoError(CryptoError::Kind::IncorrectParameterSize);
    if (key.size() != PairingConfiguration::keySize)
        throw CryptoError(CryptoError::Kind::IncorrectKeySize);
    std::optional<QByteArray> plaintext = crypto::aesGcmOpenCombined(key, sealed, associatedData);
    if (!plaintext)
        throw CryptoError(CryptoError::Kind::AuthenticationFailure);
    return std::move(*plaintext);
}

QByteArray EnvelopePacket::takeOpened(const QByteArray &key, const QByteArray &associatedData)
{
    if (sealed.size() < crypto::SealedBox::minimumCombinedSize)
        throw CryptoError(CryptoError::Kind::IncorrectParameterSize);
    if (key.size() != PairingConfiguration::keySize)
        throw CryptoError(CryptoError::Kind::IncorrectKeySize);
    QByteArray box = std::exchange(sealed, QByteArray());
    if (!crypto::aesGcmOpenInPlace(key, box, associatedData))
        throw CryptoError(CryptoError::Kind::AuthenticationFailure);
    return box;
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
        throw AppError::invalid(tooLargeText);
    EnvelopePacket packet = EnvelopePacket::decode(bytes);
    if (packet.version != packetVersion || packet.channelID != configuration.channelID)
        throw AppError::invalid("此内容不属于已配对设备。");

    // Opened within the box's own buffer: the box and its plaintext are never held side by side.
    const QByteArray plaintext = packet.takeOpened(configuration.encryptionKey,
                                                   associatedData(packet.channelID, packet.clipID));
    ClipboardPayload payload = ClipboardPayload::fromJsonBytes(plaintext);
    if (payload.id != packet.clipID)
        throw AppError::invalid("内容标识不一致。");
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
