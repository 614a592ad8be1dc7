#pragma once

#include "links/linkfilerules.h"

#include <QByteArray>
#include <QString>

// The end-to-end cryptography and size arithmetic of file sharing, as pure functions.
//
// - Key agreement keys are X25519 keys in raw 32-byte form; a public key travels as standard
//   Base64 (with padding) of its 32 bytes.
// - A sealed box is the AES-256-GCM combined form: 12-byte nonce ‖ ciphertext ‖ 16-byte tag,
//   always 28 bytes longer than its plaintext (a full 4 MiB chunk seals to 4,194,332 bytes).
// - A context text's UTF-8 bytes are the box's associated data; opening needs the same context.
//   Callers build it from a label of sharinglabels.h and the ids the box belongs to.
//
// The chunk arithmetic and the file-name rule are LinkFileRules' (one implementation for
// sharing, public links and device file offers); the names here are for the sharing callers.
namespace wm::SharingCrypto {

inline constexpr qint64 maxFileSize = LinkFileRules::maxFileSize; // 1 GiB
inline constexpr qint64 chunkSize = LinkFileRules::chunkSize;     // 4 MiB
inline constexpr qint64 sealedChunkSizeLimit = chunkSize + 28;    // 4,194,332

// The key two identities share for one salt: X25519 of the own private key and the peer's
// public key, then HKDF-SHA256 (salt = the salt text's UTF-8 exactly as given, so letter case
// matters; info = SharingLabels::pairKey), 32 bytes.
// Throws AppError::invalid "分享身份或文件标识无效。" when the peer key is not strict Base64
// of 32 bytes or the salt is not UUID text; CryptoError when the key agreement fails (a private
// key that is not 32 bytes, a low-order peer key).
// The X25519 secret of a pair of keys is agreed once and kept (in memory only) while the same
// private key asks, until forgetPairSecrets.
QByteArray pairKey(const QByteArray &privateKey, const QString &peerPublicKey, const QString &salt);
// Wipes the kept secrets: when the identity whose private key they came from goes.
void forgetPairSecrets();

// A fresh nonce every call. Throws CryptoError(IncorrectKeySize) for a key that is not 32 bytes.
QByteArray seal(const QByteArray &plaintext, const QByteArray &key, const QString &context);
// Throws CryptoError: IncorrectParameterSize below 28 bytes, IncorrectKeySize,
// AuthenticationFailure for a wrong key or context or any changed byte.
QByteArray open(const QByteArray &box, const QByteArray &key, const QString &context);
// As open, into `plaintext`, which has room for box.size() − 28 bytes (the box itself is read
// only, so it may be shared). Throws as open; `plaintext` is then wiped, except for the size and
// key checks, which come first and leave it as it was.
void openInto(QByteArrayView box, const QByteArray &key, const QString &context, char *plaintext);

inline qint64 chunkCount(qint64 byteCount)
{
    return LinkFileRules::chunkCount(byteCount);
}
inline qint64 chunkLength(qint64 index, qint64 byteCount)
{
    return LinkFileRules::chunkLength(index, byteCount);
}
inline QString validatedFileName(const QString &name)
{
    return LinkFileRules::validatedFileName(name);
}

// 64 lower-case hexadecimal digits of the SHA-256 of the bytes.
QString sha256Hex(const QByteArray &bytes);

} // namespace wm::SharingCrypto
