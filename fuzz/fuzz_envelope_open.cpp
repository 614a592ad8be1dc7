// Opening a clip packet with a fixed pairing. The first byte chooses what the rest is:
//   even: the packet bytes as they arrive;
//   odd:  a plaintext, sealed properly for the pairing first, so the payload reader and its
//         validation see arbitrary input behind a box that authenticates.
// Only the documented failures may come out; anything else (another exception, a crash, a
// sanitizer report) is a finding.
#include "core/apperror.h"
#include "core/base64.h"
#include "core/cryptoenvelope.h"
#include "core/cryptoerror.h"
#include "core/jsoncoding.h"

#include <cstddef>
#include <cstdint>

namespace {

const wm::PairingConfiguration &pairing()
{
    static const wm::PairingConfiguration configuration = [] {
        wm::PairingConfiguration c;
        c.channelID = QStringLiteral("7b6c1a2e-3f4d-4e5a-9b8c-0d1e2f3a4b5c");
        c.relayToken = QString(43, u'T');
        c.encryptionKey = QByteArray(32, '\x11');
        c.receiverName = QStringLiteral("Mac");
        c.serviceName = c.channelID;
        return c;
    }();
    return configuration;
}

QByteArray sealedPacket(const QByteArray &plaintext)
{
    const QUuid clipID(QStringLiteral("5D7E2B1C-9A3F-4C6D-8E0A-1B2C3D4E5F60"));
    const QByteArray associated = wm::CryptoEnvelope::associatedData(pairing().channelID, clipID);
    const wm::crypto::SealedBox box = wm::crypto::aesGcmSeal(pairing().encryptionKey, plaintext,
                                                             associated, QByteArray(12, '\0'));
    QJsonObject packet;
    packet.insert(QStringLiteral("version"), 1);
    packet.insert(QStringLiteral("channelID"), pairing().channelID);
    packet.insert(QStringLiteral("clipID"), wm::json::uuidText(clipID));
    packet.insert(QStringLiteral("sealed"), wm::base64::encode(box.combined()));
    return wm::json::encode(packet);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const QByteArray packet = (data[0] & 1) ? sealedPacket(rest) : rest;
    try {
        const wm::ClipboardPayload payload = wm::CryptoEnvelope::open(packet, pairing());
        // Whatever opens is a valid payload of the packet's clip.
        payload.validate();
        const QByteArray receipt = wm::CryptoEnvelope::receipt(packet, true, pairing());
        if (!wm::CryptoEnvelope::isValidReceipt(receipt, packet, pairing()))
            __builtin_trap();
    } catch (const wm::AppError &) {
    } catch (const wm::json::DecodingError &) {
    } catch (const wm::CryptoError &) {
    }
    return 0;
}
