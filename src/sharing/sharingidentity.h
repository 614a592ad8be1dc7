#pragma once

#include "core/crypto.h"
#include "sharing/accountrecords.h"
#include "sharing/sharingrecords.h"

#include <QByteArray>
#include <QJsonObject>
#include <optional>

namespace wm {

// The device's identity on the sharing service: the public record it shows, the bearer token it
// authenticates with, the private half of its X25519 key pair, whether the service accepted it,
// and, once an account holds it, the account's recovery state. Lives in the Secret Service
// (SharingIdentityStore); only `user` and `token` ever leave the device in clear.
//
// JSON: "user", "token", "privateKey" (standard Base64), "registered" (missing or null reads as
// false) and "accountRecovery" (left out when absent). Every read checks that `user.id` is UUID
// text (either case) and that the public key derived from `privateKey` is exactly
// `user.publicKey` (else AppError::invalid "保存的分享身份不完整。"; a private key that is not
// 32 bytes is CryptoError). Token and names are not checked.
struct SharingIdentity {
    SharingUser user;
    QString token;
    crypto::SecretBytes privateKey;
    bool registered = false;
    std::optional<AccountRecoveryState> accountRecovery;

    bool operator==(const SharingIdentity &) const = default;

    // A fresh, unregistered identity: lower-case random UUID id, new key pair, token = Base64url
    // of 32 random bytes (43 characters).
    static SharingIdentity generate(const QString &username, const QString &displayName);

    QJsonObject toJson() const;
    QByteArray toJsonBytes() const; // compact
    static SharingIdentity fromJson(const QJsonObject &object);
    static SharingIdentity fromJsonBytes(const QByteArray &bytes);
};

} // namespace wm
