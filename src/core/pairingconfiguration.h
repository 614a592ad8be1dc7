#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <optional>

namespace wm {

// Everything the Mac and the user's phone share once paired. It holds the pairing key and the
// relay token, so it lives only in the Secret Service and in the pairing link.
//
// Equality is of every field, for telling whether a write changes anything. Code that must know
// whether two configurations are the same pairing (channel, relay and key) compares those fields.
struct PairingConfiguration {
    static constexpr qsizetype keySize = 32;
    static constexpr qsizetype minimumTokenLength = 32;
    static constexpr qsizetype maximumTokenLength = 256;
    static constexpr qsizetype maximumReceiverNameLength = 200; // grapheme clusters
    // Decoded link data must be smaller than this.
    static constexpr qsizetype maximumLinkDataBytes = 8192;

    QString channelID;            // UUID text; made as 36 lower-case characters
    std::optional<QUrl> relayURL; // HTTPS root of the relay, absent for local network only
    QString relayToken;           // 32 to 256 characters; made as 43 Base64url characters
    QByteArray encryptionKey;     // exactly 32 bytes
    QString receiverName;         // 1 to 200 characters
    QString serviceName;          // always equal to channelID

    bool operator==(const PairingConfiguration &) const = default;

    // A fresh pairing: random channel, token and key. Never fails.
    static PairingConfiguration makeNew(const QString &receiverName,
                                        const std::optional<QUrl> &relayURL);

    // Throws AppError::invalid: "配对信息无效。" for the identity, key, token and name rules,
    // "公网服务必须使用 HTTPS 根地址。" for a relay address that is not a bare HTTPS root.
    void validate() const;

    // JSON: "channelID", "relayURL" (left out when absent), "relayToken", "encryptionKey"
    // (padded Base64), "receiverName", "serviceName". Decoding does not validate and throws
    // json::DecodingError for a missing key, a wrong type or a relay text that is not a URL.
    QJsonObject toJson() const;
    QByteArray toJsonBytes() const; // compact
    static PairingConfiguration fromJson(const QJsonObject &object);
    static PairingConfiguration fromJsonBytes(const QByteArray &bytes);

    // "wrenmantle://pair?data=" followed by the Base64url JSON. Never fails.
    QString pairingURL() const;

    // Reads a pairing link back (the companion side does this after scanning the QR code).
    // A malformed link or data value throws AppError::invalid with
    // "配对码无效，请重新扫描 Mac 上的二维码。"; a JSON decoding error and the validation error
    // pass through unchanged. The result is validated.
    static PairingConfiguration fromPairingURL(const QString &text);
};

} // namespace wm
