// What the paired device sends to the desktop's inbox. The first byte chooses (modulo 4):
//   0: a device message's JSON (the plaintext of a version 2 packet);
//   1: a file offer's JSON;
//   2: a device packet as it arrives (version 2, or a version 1 clip packet sent there);
//   3: a plaintext, sealed properly as a version 2 packet of the pairing first, so the message
//      reader and its validation see arbitrary input behind a box that authenticates.
// A message or offer that reads writes back to JSON that reads to the same value; what a packet
// opens to is valid; refusals are the documented errors with their sentences.
#include "core/apperror.h"
#include "core/cryptoenvelope.h"
#include "core/cryptoerror.h"
#include "core/jsoncoding.h"
#include "fuzzsupport.h"
#include "transport/devicefileoffer.h"
#include "transport/deviceinboxenvelope.h"
#include "transport/deviceinboxmessage.h"

namespace {

const QDateTime &now()
{
    static const QDateTime fixed = QDateTime::fromString(QStringLiteral("2026-12-14T03:00:00Z"),
                                                         Qt::ISODate);
    return fixed;
}

void message(const QByteArray &bytes)
{
    try {
        const wm::DeviceInboxMessage read = wm::DeviceInboxMessage::fromJsonBytes(bytes);
        WM_FUZZ_EXPECT(wm::DeviceInboxMessage::fromJsonBytes(read.toJsonBytes()) == read);
        try {
            read.validate(now());
        } catch (const wm::AppError &error) {
            WM_FUZZ_EXPECT(!error.description().isEmpty());
        }
    } catch (const wm::json::DecodingError &) {
    }
}

void offer(const QByteArray &bytes)
{
    try {
        const wm::DeviceFileOffer read = wm::DeviceFileOffer::fromJson(wm::json::decodeObject(bytes));
        WM_FUZZ_EXPECT(wm::DeviceFileOffer::fromJson(read.toJson()) == read);
        try {
            read.validate();
        } catch (const wm::AppError &error) {
            WM_FUZZ_EXPECT(!error.description().isEmpty());
        }
    } catch (const wm::json::DecodingError &) {
    }
}

void packet(const QByteArray &bytes)
{
    try {
        const wm::DeviceInboxMessage opened =
            wm::DeviceInboxEnvelope::open(bytes, wm::fuzz::pairing(), now());
        opened.validate(now()); // what opens is already valid
        WM_FUZZ_EXPECT(wm::DeviceInboxEnvelope::isDeviceMessage(bytes, wm::fuzz::pairing(), now()));
    } catch (const wm::AppError &error) {
        WM_FUZZ_EXPECT(!error.description().isEmpty());
    } catch (const wm::json::DecodingError &) {
    } catch (const wm::CryptoError &) {
    }
}

QByteArray sealed(const QByteArray &plaintext)
{
    const QUuid id(QStringLiteral("5D7E2B1C-9A3F-4C6D-8E0A-1B2C3D4E5F60"));
    const QString &channel = wm::fuzz::pairing().channelID;
    return wm::EnvelopePacket::seal(wm::DeviceInboxEnvelope::packetVersion, channel, id,
                                    wm::fuzz::pairing().encryptionKey, plaintext,
                                    wm::DeviceInboxEnvelope::associatedData(channel, id),
                                    "seal failed", wm::DeviceInboxEnvelope::maximumPacketSize);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    wm::fuzz::dispatch(wm::fuzz::split(data, size),
                       {message, offer, packet, [](const QByteArray &rest) { packet(sealed(rest)); }});
    return 0;
}
