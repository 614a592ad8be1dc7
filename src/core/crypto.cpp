/*
 * Wraps OpenSSL for the program's cryptography: random bytes, SHA-256 over memory, streams and
 * files, HMAC-SHA256 with constant-time checks, HKDF-SHA256, AES-256-GCM sealing and opening in
 * several buffer shapes, and X25519 key agreement. Local OpenSSL handles are held by unique_ptr
 * aliases, so an early return or throw frees them. Library failures throw through fail(), while
 * the opening and key-agreement functions report bad input or failed authentication as false or
 * nullopt. SecretBytes and cleanse() wipe key material and rejected plaintext before the buffers
 * are released.
 */
#include "core/crypto.h"
#include "core/cryptoprocess.h"

#include "core/roomybytes.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include "core/uniquefd.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace wm::crypto {

namespace {

// RAII owners for the OpenSSL handles used here.
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX *p) const { EVP_CIPHER_CTX_free(p); }
};
struct PkeyFree {
    void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX *p) const { EVP_PKEY_CTX_free(p); }
};
struct MacFree {
    void operator()(EVP_MAC *p) const { EVP_MAC_free(p); }
};
struct MacCtxFree {
    void operator()(EVP_MAC_CTX *p) const { EVP_MAC_CTX_free(p); }
};
struct KdfFree {
    void operator()(EVP_KDF *p) const { EVP_KDF_free(p); }
};
struct KdfCtxFree {
    void operator()(EVP_KDF_CTX *p) const { EVP_KDF_CTX_free(p); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using Mac = std::unique_ptr<EVP_MAC, MacFree>;
using MacCtx = std::unique_ptr<EVP_MAC_CTX, MacCtxFree>;
using Kdf = std::unique_ptr<EVP_KDF, KdfFree>;
using KdfCtx = std::unique_ptr<EVP_KDF_CTX, KdfCtxFree>;

// AES-256 key length; x25519KeySize is the raw length of X25519 private, public and shared values.
constexpr qsizetype keySize = 32;
constexpr qsizetype x25519KeySize = 32;

// Failures raised here are std::runtime_error with a "crypto: " prefix, so callers can catch one
// type for them.
[[noreturn]] void fail(const char *what)
{
    throw std::runtime_error(std::string("crypto: ") + what);
}

// OpenSSL takes unsigned char pointers; these cast QByteArray storage without copying. The
// non-const overload calls data(), which detaches a shared QByteArray first.
unsigned char *bytesOf(QByteArray &array)
{
    return reinterpret_cast<unsigned char *>(array.data());
}
const unsigned char *bytesOf(const QByteArray &array)
{
    return reinterpret_cast<const unsigned char *>(array.constData());
}

void cleanse(QByteArray &array)
{
    // OPENSSL_cleanse overwrites the bytes in a way the compiler may not drop, unlike a plain
    // memset before release.
    if (!array.isEmpty())
        OPENSSL_cleanse(array.data(), size_t(array.size()));
}

Pkey x25519PrivateKey(const QByteArray &privateKey)
{
    // A wrong-sized key gives a null Pkey, which callers turn into nullopt rather than a throw.
    if (privateKey.size() != x25519KeySize)
        return nullptr;
    return Pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, bytesOf(privateKey),
                                             size_t(privateKey.size())));
}

std::optional<QByteArray> rawPublicKey(EVP_PKEY *key)
{
    // The length is checked afterwards, so a shorter export is refused rather than returned with
    // trailing zeros.
    QByteArray out(x25519KeySize, '\0');
    size_t length = size_t(out.size());
    if (EVP_PKEY_get_raw_public_key(key, bytesOf(out), &length) != 1 || length != x25519KeySize)
        return std::nullopt;
    return out;
}

} // namespace

// --- SecretBytes ---

SecretBytes::SecretBytes(QByteArray bytes) : m_bytes(std::move(bytes))
{
    // detach() gives this object a buffer of its own, so wipe() can clear it without touching a
    // QByteArray the caller still shares.
    m_bytes.detach();
}
SecretBytes::SecretBytes(const SecretBytes &other) : m_bytes(other.m_bytes)
{
    m_bytes.detach();
}
SecretBytes &SecretBytes::operator=(const SecretBytes &other)
{
    if (this != &other) {
        // The old bytes are wiped before being replaced, so assignment does not leave the previous
        // secret in released memory.
        wipe();
        m_bytes = other.m_bytes;
        m_bytes.detach();
    }
    return *this;
}
SecretBytes::SecretBytes(SecretBytes &&other) noexcept : m_bytes(std::move(other.m_bytes))
{
    // Resets the source explicitly, so it holds no reference to the moved bytes whatever state the
    // move left it in.
    other.m_bytes = QByteArray();
}
SecretBytes &SecretBytes::operator=(SecretBytes &&other) noexcept
{
    if (this != &other) {
        wipe();
        m_bytes = std::move(other.m_bytes);
        other.m_bytes = QByteArray();
    }
    return *this;
}
SecretBytes::~SecretBytes()
{
    wipe();
}

bool SecretBytes::operator==(const SecretBytes &other) const
{
    // Arrays of different sizes are unequal at once; equal sizes are compared in constant time.
    return constantTimeEqual(m_bytes, other.m_bytes);
}

void SecretBytes::wipe()
{
    // Only wipe a buffer this object alone holds; a shared one is still in use elsewhere.
    if (m_bytes.isDetached())
        cleanse(m_bytes);
    // Dropping the reference leaves the object empty, so a second wipe() or the destructor finds
    // nothing to clear.
    m_bytes = QByteArray();
}

// --- Random, hashes, MACs, KDF ---

void keepStateUntilProcessEnd()
{
    // OPENSSL_INIT_NO_ATEXIT keeps OpenSSL from tearing down its state in an exit handler, so code
    // still running at process exit can keep calling these functions.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

QByteArray randomBytes(qsizetype count)
{
    QByteArray out(count, '\0');
    // With count 0 the array is empty and RAND_bytes is not called; RAND_bytes takes an int count.
    if (count > 0 && RAND_bytes(bytesOf(out), int(count)) != 1)
        fail("random source failed");
    return out;
}

QByteArray sha256(const QByteArray &data)
{
    QByteArray out(32, '\0');
    unsigned int length = 0;
    // Both the return value and a 32-byte output are required before the digest is handed back.
    if (EVP_Digest(data.constData(), size_t(data.size()), bytesOf(out), &length, EVP_sha256(),
                   nullptr) != 1 ||
        length != 32)
        fail("SHA-256 failed");
    return out;
}

// m_context is an untyped pointer cast back to EVP_MD_CTX in each method; construction throws
// unless the context exists and is set up for SHA-256.
Sha256Stream::Sha256Stream() : m_context(EVP_MD_CTX_new())
{
    if (!m_context || EVP_DigestInit_ex(static_cast<EVP_MD_CTX *>(m_context), EVP_sha256(),
                                        nullptr) != 1)
        fail("SHA-256 failed");
}

Sha256Stream::~Sha256Stream()
{
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX *>(m_context));
}

void Sha256Stream::update(QByteArrayView bytes)
{
    // Empty views skip EVP_DigestUpdate, so a null data pointer never reaches OpenSSL.
    if (!bytes.isEmpty() &&
        EVP_DigestUpdate(static_cast<EVP_MD_CTX *>(m_context), bytes.data(),
                         size_t(bytes.size())) != 1)
        fail("SHA-256 failed");
}

QByteArray Sha256Stream::finish()
{
    QByteArray out(32, '\0');
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(static_cast<EVP_MD_CTX *>(m_context), bytesOf(out), &length) != 1 ||
        length != 32)
        fail("SHA-256 failed");
    return out;
}

QByteArray sha256OfFile(const QString &path, const std::function<void()> &beforePiece,
                        qint64 pieceSize)
{
    // O_NOFOLLOW refuses a symbolic link as the last path component, and O_NONBLOCK keeps open
    // from blocking on a FIFO before the type check below rejects it.
    const UniqueFd file(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!file.isValid())
        throw std::system_error(errno, std::generic_category());
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        throw std::system_error(errno, std::generic_category());
    if (!S_ISREG(status.st_mode)) // a FIFO or device would never end
        throw std::system_error(EINVAL, std::generic_category());
    // Read in blocks of at most 1 MiB, each hashed as it comes; `beforePiece` still runs once
    // per piece.
    constexpr qint64 blockSize = 1 << 20;
    // The buffer is pieceSize clamped to 1 byte to 1 MiB: pieceSize 4096 gives 4096 bytes, 8 MiB
    // gives 1 MiB.
    QByteArray block(qsizetype(std::clamp<qint64>(pieceSize, 1, blockSize)), Qt::Uninitialized);
    Sha256Stream digest;
    qint64 intoPiece = 0; // bytes of the current piece already read
    for (;;) {
        // Reads never cross a piece boundary, so a new piece always starts at intoPiece 0: with
        // pieceSize 3 MiB and 1 MiB blocks, three full reads complete a piece and intoPiece wraps
        // back to 0.
        const qint64 room = std::min<qint64>(block.size(), pieceSize - intoPiece);
        const ssize_t read = ::read(file.get(), block.data(), size_t(room));
        if (read < 0) {
            // An interrupted read is retried with intoPiece unchanged.
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category());
        }
        if (read == 0)
            break;
        // beforePiece runs only once data for a new piece has arrived, so for an empty file it
        // never runs.
        if (intoPiece == 0 && beforePiece)
            beforePiece();
        digest.update(QByteArrayView(block.constData(), read));
        intoPiece = (intoPiece + read) % pieceSize;
    }
    return digest.finish();
}

QByteArray hmacSha256(const QByteArray &key, const QByteArray &message)
{
    Mac mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
    if (!mac)
        fail("HMAC unavailable");
    MacCtx ctx(EVP_MAC_CTX_new(mac.get()));
    if (!ctx)
        fail("HMAC context");
    // The digest is named as a string; the array is non-const because
    // OSSL_PARAM_construct_utf8_string takes a char pointer.
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                           OSSL_PARAM_construct_end()};
    // OpenSSL refuses a null key pointer even for an empty key.
    static const unsigned char emptyKey = 0;
    const unsigned char *keyBytes = key.isEmpty() ? &emptyKey : bytesOf(key);
    if (EVP_MAC_init(ctx.get(), keyBytes, size_t(key.size()), params) != 1 ||
        EVP_MAC_update(ctx.get(), bytesOf(message), size_t(message.size())) != 1)
        fail("HMAC failed");
    QByteArray out(32, '\0');
    size_t length = 0;
    // Exactly 32 output bytes, the SHA-256 size, are required.
    if (EVP_MAC_final(ctx.get(), bytesOf(out), &length, size_t(out.size())) != 1 || length != 32)
        fail("HMAC failed");
    return out;
}

bool constantTimeEqual(const QByteArray &a, const QByteArray &b)
{
    // A size mismatch returns at once, so timing reveals only the lengths, not the contents.
    if (a.size() != b.size())
        return false;
    // Two empty arrays are equal without passing possibly null pointers to CRYPTO_memcmp.
    if (a.isEmpty())
        return true;
    return CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

bool isValidHmacSha256(const QByteArray &key, const QByteArray &message, const QByteArray &mac)
{
    // Recomputes the MAC and compares in constant time; a mac of the wrong length is simply
    // unequal.
    return constantTimeEqual(hmacSha256(key, message), mac);
}

QByteArray hkdfSha256(const QByteArray &inputKey, const QByteArray &salt, const QByteArray &info,
                      qsizetype outputLength)
{
    // HKDF expands to at most 255 blocks of the 32-byte hash, so 8160 bytes is the largest output;
    // zero or negative lengths are refused too.
    if (outputLength <= 0 || outputLength > 255 * 32)
        fail("HKDF output length out of range");
    Kdf kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    if (!kdf)
        fail("HKDF unavailable");
    KdfCtx ctx(EVP_KDF_CTX_new(kdf.get()));
    if (!ctx)
        fail("HKDF context");
    char digest[] = "SHA256";
    // OSSL_PARAM wants non-const pointers; the buffers are only read.
    QByteArray key = inputKey, saltCopy = salt, infoCopy = info;
    // Five slots: digest, key, optional salt, optional info and the terminator.
    OSSL_PARAM params[5];
    int n = 0;
    params[n++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
    params[n++] =
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, key.data(), size_t(key.size()));
    // Empty salt and info are left out of the list instead of being passed as zero-length strings.
    if (!saltCopy.isEmpty())
        params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, saltCopy.data(),
                                                        size_t(saltCopy.size()));
    if (!infoCopy.isEmpty())
        params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, infoCopy.data(),
                                                        size_t(infoCopy.size()));
    params[n] = OSSL_PARAM_construct_end();
    QByteArray out(outputLength, '\0');
    const int ok = EVP_KDF_derive(ctx.get(), bytesOf(out), size_t(out.size()), params);
    // The local copy of the input key is wiped whether or not derivation succeeded; the returned
    // output is not.
    cleanse(key);
    if (ok != 1)
        fail("HKDF failed");
    return out;
}

// --- AES-256-GCM ---

QByteArray SealedBox::combined() const
{
    // The layout is nonce, then ciphertext, then tag; sealedBox() splits the same layout.
    return nonce + ciphertext + tag;
}

std::optional<SealedBox> sealedBox(const QByteArray &combined)
{
    // minimumCombinedSize covers nonce and tag; the rest is ciphertext, so an input of exactly
    // that size yields an empty ciphertext.
    if (combined.size() < SealedBox::minimumCombinedSize)
        return std::nullopt;
    SealedBox box;
    box.nonce = combined.left(SealedBox::nonceSize);
    box.ciphertext =
        combined.mid(SealedBox::nonceSize, combined.size() - SealedBox::minimumCombinedSize);
    box.tag = combined.right(SealedBox::tagSize);
    return box;
}

namespace {

// A view overload, so nonce slices need not be copied into a QByteArray.
const unsigned char *bytesOf(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char *>(view.data());
}

// A context ready to seal under `key` and `nonce`, with the associated data already fed.
CipherCtx startSealing(const QByteArray &key, QByteArrayView nonce, const QByteArray &associatedData)
{
    // Key and nonce sizes are checked before any OpenSSL call and throw rather than return.
    if (key.size() != keySize)
        fail("AES-GCM key must be 32 bytes");
    if (nonce.size() != SealedBox::nonceSize)
        fail("AES-GCM nonce must be 12 bytes");
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    // The cipher is chosen first and the key and nonce set in a second call; OpenSSL's default GCM
    // nonce length of 12 bytes matches nonceSize.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytesOf(key), bytesOf(nonce)) != 1)
        fail("AES-GCM init failed");
    int length = 0;
    // Associated data goes in as an update with a null output buffer, which authenticates it
    // without producing ciphertext; empty data skips the call.
    if (!associatedData.isEmpty() &&
        EVP_EncryptUpdate(ctx.get(), nullptr, &length, bytesOf(associatedData),
                          int(associatedData.size())) != 1)
        fail("AES-GCM failed");
    return ctx;
}

void sealPiece(EVP_CIPHER_CTX *ctx, QByteArrayView plaintext, unsigned char *out)
{
    if (plaintext.isEmpty())
        return;
    int length = 0;
    // GCM is a stream mode, so each plaintext byte yields one ciphertext byte at once; any other
    // count throws.
    if (EVP_EncryptUpdate(ctx, out, &length, bytesOf(plaintext), int(plaintext.size())) != 1 ||
        length != plaintext.size())
        fail("AES-GCM failed");
}

void finishSealing(EVP_CIPHER_CTX *ctx, unsigned char *tag)
{
    unsigned char tail[16];
    int length = 0;
    // The final call yields no further bytes in GCM; it completes the tag computation, which is
    // then read out.
    if (EVP_EncryptFinal_ex(ctx, tail, &length) != 1 || length != 0)
        fail("AES-GCM failed");
    if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, int(SealedBox::tagSize), tag) != 1)
        fail("AES-GCM tag failed");
}

// Opens nonce, ciphertext and tag into `plain` (ciphertext.size() bytes); false when
// authentication fails, with `plain` wiped.
bool openInto(const QByteArray &key, QByteArrayView nonce, QByteArrayView ciphertext,
              QByteArrayView tag, const QByteArray &associatedData, QByteArray &plain)
{
    // Wrong sizes are reported as failed authentication rather than thrown.
    if (key.size() != keySize || nonce.size() != SealedBox::nonceSize ||
        tag.size() != SealedBox::tagSize)
        return false;
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytesOf(key), bytesOf(nonce)) != 1)
        return false;
    int length = 0;
    if (!associatedData.isEmpty() &&
        EVP_DecryptUpdate(ctx.get(), nullptr, &length, bytesOf(associatedData),
                          int(associatedData.size())) != 1)
        return false;
    plain = uninitializedWithRoom(ciphertext.size()); // mostly JSON, parsed in place next
    if (!ciphertext.isEmpty() &&
        EVP_DecryptUpdate(ctx.get(), bytesOf(plain), &length, bytesOf(ciphertext),
                          int(ciphertext.size())) != 1) {
        cleanse(plain);
        return false;
    }
    unsigned char expected[SealedBox::tagSize];
    // The tag is copied to a local array because EVP_CIPHER_CTX_ctrl takes a non-const pointer.
    std::memcpy(expected, tag.data(), sizeof expected);
    unsigned char tail[16];
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int(sizeof expected), expected) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), tail, &length) != 1) {
        cleanse(plain); // never hand out unauthenticated plaintext
        return false;
    }
    return true;
}

} // namespace

SealedBox aesGcmSeal(const QByteArray &key, const QByteArray &plaintext,
                     const QByteArray &associatedData, const std::optional<QByteArray> &nonce)
{
    SealedBox box;
    // A supplied nonce is used as given; otherwise 12 random bytes are drawn.
    box.nonce = nonce ? *nonce : randomBytes(SealedBox::nonceSize);
    CipherCtx ctx = startSealing(key, box.nonce, associatedData);
    box.ciphertext = QByteArray(plaintext.size(), Qt::Uninitialized);
    sealPiece(ctx.get(), plaintext, bytesOf(box.ciphertext));
    box.tag = QByteArray(SealedBox::tagSize, Qt::Uninitialized);
    finishSealing(ctx.get(), bytesOf(box.tag));
    return box;
}

// Takes the prepared context from the unique_ptr with release(); the destructor frees it.
AesGcmSealStream::AesGcmSealStream(const QByteArray &key, QByteArrayView nonce,
                                   const QByteArray &associatedData)
    : m_context(startSealing(key, nonce, associatedData).release())
{
}

AesGcmSealStream::~AesGcmSealStream()
{
    EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX *>(m_context));
}

// `out` must have room for plaintext.size() bytes; the ciphertext is written there at the same
// length.
void AesGcmSealStream::update(QByteArrayView plaintext, char *out)
{
    sealPiece(static_cast<EVP_CIPHER_CTX *>(m_context), plaintext,
              reinterpret_cast<unsigned char *>(out));
}

// `tag` must have room for SealedBox::tagSize bytes.
void AesGcmSealStream::finish(char *tag)
{
    finishSealing(static_cast<EVP_CIPHER_CTX *>(m_context), reinterpret_cast<unsigned char *>(tag));
}

void aesGcmSealInPieces(const QByteArray &key, QByteArrayView plaintext,
                        const QByteArray &associatedData,
                        const std::function<void(QByteArrayView)> &sink,
                        const std::optional<QByteArray> &nonce)
{
    const QByteArray nonceBytes = nonce ? *nonce : randomBytes(SealedBox::nonceSize);
    AesGcmSealStream stream(key, nonceBytes, associatedData);
    // The sink receives the nonce first, then each ciphertext piece, then the tag, so their
    // concatenation has the SealedBox::combined() layout.
    sink(nonceBytes);
    // Pieces small enough to stay in the cache between sealing and the sink's own pass.
    constexpr qsizetype pieceSize = 48 * 1024;
    // The buffer is reused for every piece, so the sink must consume or copy each view before it
    // returns.
    char piece[pieceSize];
    for (qsizetype at = 0; at < plaintext.size(); at += pieceSize) {
        // For 100 KiB of plaintext with 48 KiB pieces, the pieces are 48, 48 and 4 KiB.
        const QByteArrayView part = plaintext.sliced(at, std::min(pieceSize, plaintext.size() - at));
        stream.update(part, piece);
        sink(QByteArrayView(piece, part.size()));
    }
    char tag[SealedBox::tagSize];
    stream.finish(tag);
    sink(QByteArrayView(tag, SealedBox::tagSize));
}

std::optional<QByteArray> aesGcmOpen(const QByteArray &key, const SealedBox &box,
                                     const QByteArray &associatedData)
{
    QByteArray plain;
    // Any failure, from wrong sizes to a bad tag, becomes nullopt.
    if (!openInto(key, box.nonce, box.ciphertext, box.tag, associatedData, plain))
        return std::nullopt;
    return plain;
}

std::optional<QByteArray> aesGcmOpenCombined(const QByteArray &key, QByteArrayView combined,
                                             const QByteArray &associatedData)
{
    // Input too short for nonce and tag is refused; the views below slice without copying.
    if (combined.size() < SealedBox::minimumCombinedSize)
        return std::nullopt;
    QByteArray plain;
    if (!openInto(key, combined.first(SealedBox::nonceSize),
                  combined.sliced(SealedBox::nonceSize,
                                  combined.size() - SealedBox::minimumCombinedSize),
                  combined.last(SealedBox::tagSize), associatedData, plain))
        return std::nullopt;
    return plain;
}

bool aesGcmOpenInto(const QByteArray &key, QByteArrayView combined,
                    const QByteArray &associatedData, char *plain)
{
    // A negative length means the input is shorter than nonce plus tag; ok then starts false and
    // no context is made.
    const qsizetype length = combined.size() - SealedBox::minimumCombinedSize;
    bool ok = length >= 0 && key.size() == keySize;
    CipherCtx ctx(ok ? EVP_CIPHER_CTX_new() : nullptr);
    // The first nonceSize bytes of combined are the nonce, passed straight to the init call.
    const auto *const bytes = reinterpret_cast<const unsigned char *>(combined.data());
    auto *const text = reinterpret_cast<unsigned char *>(plain);
    int written = 0;
    // The context keeps its own copy of the nonce, and the tag is copied before decrypting:
    // `plain` may be the box's own bytes after the nonce.
    ok = ok && ctx &&
         EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
         EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytesOf(key), bytes) == 1 &&
         (associatedData.isEmpty() ||
          EVP_DecryptUpdate(ctx.get(), nullptr, &written, bytesOf(associatedData),
                            int(associatedData.size())) == 1);
    unsigned char tag[SealedBox::tagSize];
    if (ok)
        std::memcpy(tag, bytes + SealedBox::nonceSize + length, sizeof tag);
    // Text may have been written only when setup succeeded, so only then is it wiped; with a
    // negative length `plain` may be null and is left alone.
    const bool decrypting = ok;
    unsigned char tail[16];
    // A length of 0 skips the update, leaving only the tag to check.
    ok = ok &&
         (length == 0 || EVP_DecryptUpdate(ctx.get(), text, &written,
                                           bytes + SealedBox::nonceSize, int(length)) == 1) &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int(sizeof tag), tag) == 1 &&
         EVP_DecryptFinal_ex(ctx.get(), tail, &written) == 1;
    if (decrypting && !ok)
        OPENSSL_cleanse(text, size_t(length)); // never hand out unauthenticated plaintext
    return ok;
}

bool aesGcmOpenInPlace(const QByteArray &key, QByteArray &box, const QByteArray &associatedData)
{
    const qsizetype length = box.size() - SealedBox::minimumCombinedSize;
    // A too-short box passes a null target, which aesGcmOpenInto never writes to, since it fails
    // before decrypting.
    char *const bytes = length >= 0 ? box.data() : nullptr;
    // Decrypts into the box itself just after the nonce; on failure the whole box is wiped and
    // emptied.
    if (!aesGcmOpenInto(key, box, associatedData, bytes ? bytes + SealedBox::nonceSize : nullptr)) {
        cleanse(box);
        box = QByteArray();
        return false;
    }
    // Shifts the plaintext down over the nonce: for a box of nonce, 5 ciphertext bytes and tag,
    // the 5 plain bytes move to the start and the resize drops the rest.
    std::memmove(bytes, bytes + SealedBox::nonceSize, size_t(length));
    box.resize(length); // keeps the buffer, and with it any room after the end
    return true;
}

// --- X25519 ---

X25519KeyPair x25519Generate()
{
    PkeyCtx ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_X25519, nullptr));
    EVP_PKEY *raw = nullptr;
    // raw is owned by `key` right after generation, so every later failure frees it.
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &raw) != 1)
        fail("X25519 key generation failed");
    Pkey key(raw);
    QByteArray privateBytes(x25519KeySize, '\0');
    size_t length = size_t(privateBytes.size());
    if (EVP_PKEY_get_raw_private_key(key.get(), bytesOf(privateBytes), &length) != 1 ||
        length != x25519KeySize)
        fail("X25519 key export failed");
    auto publicKey = rawPublicKey(key.get());
    if (!publicKey)
        fail("X25519 key export failed");
    // SecretBytes detaches its own copy, so the local export buffer can be wiped right after.
    X25519KeyPair pair{SecretBytes(privateBytes), *publicKey};
    cleanse(privateBytes);
    return pair;
}

std::optional<QByteArray> x25519PublicKey(const QByteArray &privateKey)
{
    // A wrong-sized or rejected private key yields nullopt.
    Pkey key = x25519PrivateKey(privateKey);
    if (!key)
        return std::nullopt;
    return rawPublicKey(key.get());
}

std::optional<SecretBytes> x25519SharedSecret(const QByteArray &privateKey,
                                              const QByteArray &peerPublicKey)
{
    // Both keys must be 32 bytes; any OpenSSL refusal returns nullopt instead of throwing.
    if (peerPublicKey.size() != x25519KeySize)
        return std::nullopt;
    Pkey ours = x25519PrivateKey(privateKey);
    Pkey peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, bytesOf(peerPublicKey),
                                          size_t(peerPublicKey.size())));
    if (!ours || !peer)
        return std::nullopt;
    PkeyCtx ctx(EVP_PKEY_CTX_new(ours.get(), nullptr));
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 ||
        EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1)
        return std::nullopt;
    QByteArray secret(x25519KeySize, '\0');
    size_t length = size_t(secret.size());
    // OpenSSL itself refuses an all-zero result (a low-order peer point); check again anyway.
    if (EVP_PKEY_derive(ctx.get(), bytesOf(secret), &length) != 1 || length != x25519KeySize ||
        constantTimeEqual(secret, QByteArray(x25519KeySize, '\0'))) {
        cleanse(secret);
        return std::nullopt;
    }
    // The result gets its own detached copy before the local buffer is wiped.
    SecretBytes result(secret);
    cleanse(secret);
    return result;
}

} // namespace wm::crypto
