#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <optional>

// Every OpenSSL call of the application lives behind this module.
namespace wm::crypto {

// Byte buffer that is wiped when it goes away; for keys and shared secrets.
class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(QByteArray bytes);
    SecretBytes(const SecretBytes &other);
    SecretBytes &operator=(const SecretBytes &other);
    SecretBytes(SecretBytes &&other) noexcept;
    SecretBytes &operator=(SecretBytes &&other) noexcept;
    ~SecretBytes();

    const QByteArray &bytes() const { return m_bytes; }
    qsizetype size() const { return m_bytes.size(); }
    bool isEmpty() const { return m_bytes.isEmpty(); }
    bool operator==(const SecretBytes &other) const;  // constant time

private:
    void wipe();
    QByteArray m_bytes;
};

QByteArray randomBytes(qsizetype count);  // cryptographically secure; throws on RNG failure

QByteArray sha256(const QByteArray &data);

// SHA-256 fed piece by piece, for data that is never held whole.
class Sha256Stream {
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream &) = delete;
    Sha256Stream &operator=(const Sha256Stream &) = delete;

    void update(QByteArrayView bytes);
    QByteArray finish(); // 32 bytes; the stream is spent afterwards

private:
    void *m_context;
};

// SHA-256 of a whole file, read through one descriptor opened without following a final link
// (a file that is not regular is refused with EINVAL) in reads of at most 1 MiB, hashed as they
// come. The file counts in pieces of `pieceSize` bytes (4 MiB): `beforePiece` runs before each
// non-empty piece is hashed, a cancellation check that throws ends the hashing.
// Open and read failures are thrown as std::system_error; the file is closed on every way out.
QByteArray sha256OfFile(const QString &path, const std::function<void()> &beforePiece = {},
                        qint64 pieceSize = 4'194'304);
QByteArray hmacSha256(const QByteArray &key, const QByteArray &message);
bool constantTimeEqual(const QByteArray &a, const QByteArray &b);
// Recomputes the HMAC and compares in constant time.
bool isValidHmacSha256(const QByteArray &key, const QByteArray &message, const QByteArray &mac);
QByteArray hkdfSha256(const QByteArray &inputKey, const QByteArray &salt, const QByteArray &info,
                      qsizetype outputLength);

// AES-256-GCM "combined" box: nonce (12) ‖ ciphertext ‖ tag (16).
struct SealedBox {
    static constexpr qsizetype nonceSize = 12;
    static constexpr qsizetype tagSize = 16;
    static constexpr qsizetype minimumCombinedSize = nonceSize + tagSize;  // 28

    QByteArray nonce;
    QByteArray ciphertext;
    QByteArray tag;

    QByteArray combined() const;
};

// nullopt for fewer than 28 bytes.
std::optional<SealedBox> sealedBox(const QByteArray &combined);

// Seals with a fresh random nonce unless one is given. Key must be 32 bytes.
SealedBox aesGcmSeal(const QByteArray &key, const QByteArray &plaintext,
                     const QByteArray &associatedData,
                     const std::optional<QByteArray> &nonce = std::nullopt);
// nullopt when authentication fails or the key has the wrong size.
std::optional<QByteArray> aesGcmOpen(const QByteArray &key, const SealedBox &box,
                                     const QByteArray &associatedData);

// For large boxes, without splitting or joining copies. Seals as aesGcmSeal and hands the
// combined box to `sink` in order, in pieces (the nonce, pieces of ciphertext, the tag), so it
// can be written straight to where it goes.
void aesGcmSealInPieces(const QByteArray &key, QByteArrayView plaintext,
                        const QByteArray &associatedData,
                        const std::function<void(QByteArrayView)> &sink,
                        const std::optional<QByteArray> &nonce = std::nullopt);
// The same sealing for plaintext that arrives in pieces: `update` seals each piece into `out`
// (room for as many bytes), `finish` writes the 16-byte tag. The nonce, the ciphertext pieces in
// order and the tag are the bytes aesGcmSeal gives for the whole plaintext under that nonce.
class AesGcmSealStream {
public:
    AesGcmSealStream(const QByteArray &key, QByteArrayView nonce, const QByteArray &associatedData);
    ~AesGcmSealStream();
    AesGcmSealStream(const AesGcmSealStream &) = delete;
    AesGcmSealStream &operator=(const AesGcmSealStream &) = delete;

    void update(QByteArrayView plaintext, char *out);
    void finish(char *tag);

private:
    void *m_context;
};
// Opens a combined box in place; nullopt as aesGcmOpen, and for fewer than 28 bytes.
std::optional<QByteArray> aesGcmOpenCombined(const QByteArray &key, QByteArrayView combined,
                                             const QByteArray &associatedData);
// Opens the combined box held in `box` within its own buffer, which then holds the plaintext
// (no second buffer of the box's size). False as aesGcmOpenCombined, with `box` wiped and empty.
bool aesGcmOpenInPlace(const QByteArray &key, QByteArray &box, const QByteArray &associatedData);
// Opens a combined box into `plain`, which has room for its plaintext (28 bytes fewer) and may be
// the box's own bytes after the nonce. False as aesGcmOpenCombined; `plain` is then wiped once
// decryption began, and untouched when the size or the key was refused first.
bool aesGcmOpenInto(const QByteArray &key, QByteArrayView combined,
                    const QByteArray &associatedData, char *plain);

// X25519 key agreement.
struct X25519KeyPair {
    SecretBytes privateKey;  // 32 bytes
    QByteArray publicKey;    // 32 bytes
};
X25519KeyPair x25519Generate();
std::optional<QByteArray> x25519PublicKey(const QByteArray &privateKey);
// nullopt for malformed keys or an all-zero shared secret.
std::optional<SecretBytes> x25519SharedSecret(const QByteArray &privateKey,
                                              const QByteArray &peerPublicKey);

}  // namespace wm::crypto
