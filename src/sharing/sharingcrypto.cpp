#include "sharing/sharingcrypto.h"

#include "core/apperror.h"
#include "core/base64.h"
#include "core/crypto.h"
#include "core/cryptoerror.h"
#include "core/jsoncoding.h"
#include "sharing/sharinglabels.h"

#include <QHash>
#include <mutex>
#include <optional>

namespace wm::SharingCrypto {

namespace {

constexpr qsizetype keyBytes = 32;

// The X25519 secrets of one own private key with its peers, each agreed once: the secret
// depends only on the two keys, the message only enters through HKDF's salt. Only one own key's
// secrets are kept; another key, or forgetPairSecrets, wipes them all.
class PairSecrets {
public:
    crypto::SecretBytes secret(const QByteArray &privateKey, const QByteArray &peer)
    {
        const std::lock_guard guard(m_lock);
        if (!crypto::constantTimeEqual(m_own.bytes(), privateKey)) {
            m_secrets.clear();
            m_own = crypto::SecretBytes(privateKey);
        }
        const auto found = m_secrets.constFind(peer);
        if (found != m_secrets.constEnd())
            return *found;
        std::optional<crypto::SecretBytes> agreed = crypto::x25519SharedSecret(privateKey, peer);
        if (!agreed)
            throw CryptoError(CryptoError::Kind::IncorrectParameterSize);
        if (m_secrets.size() >= mostPeers) // more peers than anyone has: start again
            m_secrets.clear();
        m_secrets.insert(peer, *agreed);
        return *agreed;
    }

    void forget()
    {
        const std::lock_guard guard(m_lock);
        m_secrets.clear();
        m_own = crypto::SecretBytes();
    }

private:
    static constexpr qsizetype mostPeers = 16384;
    std::mutex m_lock;
    crypto::SecretBytes m_own;
    QHash<QByteArray, crypto::SecretBytes> m_secrets; // by the peer's raw public key
};

PairSecrets &pairSecrets()
{
    static PairSecrets secrets;
    return secrets;
}

} // namespace

QByteArray pairKey(const QByteArray &privateKey, const QString &peerPublicKey, const QString &salt)
{
    const auto peer = base64::decodeStrict(peerPublicKey);
    if (!peer || peer->size() != keyBytes || !json::uuidFromText(salt))
        throw AppError::invalid("分享身份或文件标识无效。");
    if (privateKey.size() != keyBytes)
        throw CryptoError(CryptoError::Kind::IncorrectKeySize);
    const crypto::SecretBytes secret = pairSecrets().secret(privateKey, *peer);
    return crypto::hkdfSha256(secret.bytes(), salt.toUtf8(), QByteArray(SharingLabels::pairKey),
                              keyBytes);
}

void forgetPairSecrets()
{
    pairSecrets().forget();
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
