#include "sharing/sharingcrypto.h"

#include "core/base64.h"
#include "core/crypto.h"
#include "core/cryptoerror.h"
#include "core/jsoncoding.h"
#include "core/tarnerror.h"
#include "sharing/sharinglabels.h"

namespace wm::SharingCrypto {

namespace {
constexpr qsizetype keyBytes = 32;
} // namespace

QByteArray pairKey(const QByteArray &privateKey, const QString &peerPublicKey, const QString &salt)
{
    const auto peer = base64::decodeStrict(peerPublicKey);
    if (!peer || peer->size() != keyBytes || !json::uuidFromText(salt))
        throw TarnError::invalid("分享身份或文件标识无效。");
    if (privateKey.size() != keyBytes)
        throw CryptoError(CryptoError::Kind::IncorrectKeySize);
    const auto secret = crypto::x25519SharedSecret(privateKey, *peer);
    if (!secret)
        throw CryptoError(CryptoError::Kind::IncorrectParameterSize);
    return crypto::hkdfSha256(secret->bytes(), salt.toUtf8(), QByteArray(SharingLabels::pairKey),
                              keyBytes);
}

QByteArray seal(const QByteArray &plaintext, const QByteArray &key, const QString &context)
{
    if (key.size() != keyBytes)
        throw CryptoError(CryptoError::Kind::IncorrectKeySize);
    // Nonce, ciphertext and tag written once into a buffer sized for them.
    QByteArray box;
    box.reserve(plaintext.size() + crypto::SealedBox::minimumCombinedSize);
    crypto::aesGcmSealInPieces(key, plaintext, context.toUtf8(),
                               [&box](QByteArrayView piece) { box.append(piece); });
    return box;
}

QByteArray open(const QByteArray &box, const QByteArray &key, const QString &context)
{
    if (box.size() < crypto::SealedBox::minimumCombinedSize)
        throw CryptoError(CryptoError::Kind::IncorrectParameterSize);
    if (key.size() != keyBytes)
        throw CryptoError(CryptoError::Kind::IncorrectKeySize);
    // Opened from where the ciphertext lies, without splitting the box into copies.
    auto plaintext = crypto::aesGcmOpenCombined(key, box, context.toUtf8());
    if (!plaintext)
        throw CryptoError(CryptoError::Kind::AuthenticationFailure);
    return std::move(*plaintext);
}

void openInto(QByteArrayView box, const QByteArray &key, const QString &context, char *plaintext)
{
    if (box.size() < crypto::SealedBox::minimumCombinedSize)
        throw CryptoError(CryptoError::Kind::IncorrectParameterSize);
    if (key.size() != keyBytes)
        throw CryptoError(CryptoError::Kind::IncorrectKeySize);
    if (!crypto::aesGcmOpenInto(key, box, context.toUtf8(), plaintext))
        throw CryptoError(CryptoError::Kind::AuthenticationFailure);
}

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(crypto::sha256(bytes).toHex());
}

} // namespace wm::SharingCrypto
