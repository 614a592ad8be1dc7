#pragma once

#include "core/clipboardpayload.h"
#include "core/crypto.h"
#include "core/pairingconfiguration.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

namespace wm {

// Turns the combined bytes of an AES-256-GCM box (nonce ‖ ciphertext ‖ tag) into a box; fewer
// than 28 bytes throw CryptoError(IncorrectParameterSize). Exactly 28 bytes is a box with an
// empty ciphertext. Shared by every envelope that carries such boxes.
crypto::SealedBox sealedBox(const QByteArray &combined);

// The JSON object of a sealed packet, the same four keys in every packet version:
// {"channelID", "clipID" (upper-case UUID), "sealed" (Base64 box), "version"}.
struct EnvelopePacket {
    qint64 version = 0;
    QString channelID;
    QUuid clipID;
    QByteArray sealed;

    // All four keys required; throws json::DecodingError.
    static EnvelopePacket decode(const QByteArray &bytes);
    // Compact, keys sorted: byte for byte what the generic JSON writer gives.
    QByteArray encode() const;

    // Seals `plaintext` under `key` with a fresh nonce, bound to `associatedData`, and returns the
    // JSON of the packet that carries the box. Throws AppError::invalid `sealFailedText` when
    // the box comes out malformed, or "内容超过传输限制。" when the packet exceeds
    // `maximumSize`.
    static QByteArray seal(qint64 version, const QString &channelID, const QUuid &id,
                           const QByteArray &key, const QByteArray &plaintext,
                           const QByteArray &associatedData, const char *sealFailedText,
                           qsizetype maximumSize);

    // The plaintext of this packet's box. Throws CryptoError: IncorrectParameterSize for a box
    // too short to hold nonce and tag, IncorrectKeySize for a key that is not 32 bytes,
    // AuthenticationFailure when key, box or associated data do not belong together.
    QByteArray open(const QByteArray &key, const QByteArray &associatedData) const;
    // The same, opening the box within its own buffer: `sealed` is taken (left empty).
    QByteArray takeOpened(const QByteArray &key, const QByteArray &associatedData);
};

// The clip packet (version 1) the phone sends to the Mac, and the signed receipt that answers a
// packet delivered over the local network. The wire format is described in docs/protocol.md;
// the constants below are frozen, the companion app uses the same ones.
class CryptoEnvelope {
public:
    CryptoEnvelope() = delete;

    static constexpr qsizetype maximumPacketSize = 16'777'216; // whole packet JSON
    static constexpr int packetVersion = 1;
    // Associated data: versionTag, channel id, separator, upper-case clip UUID.
    static constexpr char versionTag[] = "v1";
    static constexpr char associatedDataSeparator = '|';
    // HKDF-SHA256 info for the receipt key (21 ASCII bytes, empty salt).
    static constexpr char receiptKeyLabel[] = "wrenmantle-receipt-v1";
    static constexpr qsizetype receiptSize = 33;

    // Validates both values, seals the payload JSON under the pairing key with a fresh nonce and
    // returns the packet JSON. Throws the validation errors, AppError::invalid "无法加密内容。"
    // or "内容超过传输限制。".
    static QByteArray seal(const ClipboardPayload &payload,
                           const PairingConfiguration &configuration);

    // Opens a packet of this pairing and returns the validated payload. Throws
    // AppError::invalid "内容超过传输限制。", "此内容不属于已配对设备。", "内容标识不一致。",
    // json::DecodingError, CryptoError, or the payload's validation error. The configuration is
    // trusted to be valid already.
    static ClipboardPayload open(const QByteArray &packet,
                                 const PairingConfiguration &configuration);

    // HKDF-SHA256(encryptionKey, salt: empty, info: receiptKeyLabel) → 32 bytes.
    static crypto::SecretBytes receiptKey(const PairingConfiguration &configuration);

    // status byte (1 accepted, 0 refused) ‖ HMAC-SHA256(receipt key, SHA-256(packet) ‖ status).
    static QByteArray receipt(const QByteArray &packet, bool accepted,
                              const PairingConfiguration &configuration);

    // True only for a 33-byte accepted receipt whose tag authenticates this very packet.
    static bool isValidReceipt(const QByteArray &reply, const QByteArray &packet,
                               const PairingConfiguration &configuration);

    // The authenticated, unsent bytes that bind a box to its channel and clip.
    static QByteArray associatedData(const QString &channelID, const QUuid &clipID);
};

} // namespace wm
