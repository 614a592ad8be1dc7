/*
 * Checks the wrappers in core/crypto against known-answer vectors for SHA-256, HMAC-SHA-256, HKDF,
 * AES-256-GCM and X25519, then probes how they behave at the edges. Tampered, truncated or
 * wrong-size inputs must fail rather than return bytes. Nonces and random output must differ
 * between calls. SecretBytes copies must survive a move of their source. sha256OfFile must match
 * sha256 of the same bytes while calling back once per started piece. Inputs are built with the
 * hex and repeated helpers, and results are compared as whole byte arrays.
 */
#include "core/crypto.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>

using namespace wm::crypto;

namespace {

// All expected digests, keys and tags below are written as hex, so results can be compared byte
// for byte with what the functions return.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}
// Builds count copies of one byte, which is how several keys and messages are given, such as
// twenty 0x0b bytes for the first HMAC case.
QByteArray repeated(char byte, int count)
{
    return QByteArray(count, byte);
}

} // namespace

// The empty input must still give a full 32-byte digest (64 hex digits), not an empty result.
TEST(Crypto, Sha256KnownAnswers)
{
    EXPECT_EQ(sha256("abc"),
              hex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_EQ(sha256(""), hex("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
}

TEST(Crypto, HmacSha256Rfc4231)
{
    struct Case {
        const char *name;
        QByteArray key;
        QByteArray data;
        const char *mac;
    };
    const QByteArray key4 = hex("0102030405060708090a0b0c0d0e0f10111213141516171819");
    // Cases 6 and 7 use a 131-byte key, longer than SHA-256's 64-byte block, so hmacSha256 must
    // hash the key first. The others use keys shorter than a block, down to the 4-byte "Jefe".
    const Case cases[] = {
        {"1", repeated('\x0b', 20), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"2", "Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"3", repeated('\xaa', 20), repeated('\xdd', 50),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {"4", key4, repeated('\xcd', 50),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {"6", repeated('\xaa', 131), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {"7", repeated('\xaa', 131),
         "This is a test using a larger than block-size key and a larger than block-size data. "
         "The key needs to be hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray expected = hex(c.mac);
        EXPECT_EQ(hmacSha256(c.key, c.data), expected);
        EXPECT_TRUE(isValidHmacSha256(c.key, c.data, expected));

        // Flipping the lowest bit of the last of the 32 tag bytes must fail, so the check covers
        // every byte, not just a prefix.
        QByteArray flipped = expected;
        flipped[31] = char(flipped[31] ^ 0x01);
        EXPECT_FALSE(isValidHmacSha256(c.key, c.data, flipped));
        // A correct 16-byte prefix is refused as well, so the tag's length is part of the check
        // rather than only as many bytes as were supplied.
        EXPECT_FALSE(isValidHmacSha256(c.key, c.data, expected.left(16))); // truncated
    }
}

TEST(Crypto, HkdfRfc5869)
{
    struct Case {
        const char *name;
        QByteArray ikm, salt, info;
        qsizetype length;
        const char *okm;
    };
    // Case 2 needs 80-byte inputs whose bytes count up from 0x00, 0x60 and 0xb0. The last info
    // byte is 0xb0 + 79 = 0xff, so every value fits in one byte.
    QByteArray ikm2, salt2, info2;
    for (int i = 0; i < 80; ++i) {
        ikm2.append(char(i));
        salt2.append(char(0x60 + i));
        info2.append(char(0xb0 + i));
    }
    // Lengths 42 and 82 are not multiples of SHA-256's 32-byte output, so the last expand block
    // must be truncated. For example, 82 bytes take three blocks, with 18 bytes kept from the
    // third. Case 3 passes empty salt and info.
    const Case cases[] = {
        {"1", repeated('\x0b', 22), hex("000102030405060708090a0b0c"), hex("f0f1f2f3f4f5f6f7f8f9"),
         42,
         "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
        {"2", ikm2, salt2, info2, 82,
         "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41"
         "c65e590e09da3275600c2f09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
        {"3 (no salt, no info)",
         repeated('\x0b', 22),
         {},
         {},
         42,
         "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hkdfSha256(c.ikm, c.salt, c.info, c.length), hex(c.okm));
    }
}

TEST(Crypto, AesGcmNistVectorWithAad)
{
    // GCM test case 16: 256-bit key, 96-bit IV, 60-byte plaintext, 20 bytes of AAD.
    const QByteArray key = hex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
    const QByteArray iv = hex("cafebabefacedbaddecaf888");
    const QByteArray plain =
        hex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532f"
            "cf0e2449a6b525b16aedf5aa0de657ba637b39");
    const QByteArray aad = hex("feedfacedeadbeeffeedfacedeadbeefabaddad2");
    const QByteArray cipher =
        hex("522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7"
            "b08b1056828838c5f61e6393ba7a0abcc9f662");
    const QByteArray tag = hex("76fc6ece0f4e1768cddf8853bb2d551b");

    // An explicit nonce makes the output deterministic so it can match the vector. The
    // three-argument form used in later tests draws a fresh nonce instead.
    const SealedBox box = aesGcmSeal(key, plain, aad, iv);
    EXPECT_EQ(box.ciphertext, cipher);
    EXPECT_EQ(box.tag, tag);
    // combined() lays out nonce, ciphertext and tag in that order, 12 + 60 + 16 = 88 bytes here,
    // and sealedBox splits the same layout back apart.
    EXPECT_EQ(box.combined(), iv + cipher + tag);

    const auto parsed = sealedBox(iv + cipher + tag);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(aesGcmOpen(key, *parsed, aad), plain);
    EXPECT_FALSE(aesGcmOpen(key, *parsed, aad.left(19))); // different associated data

    // Opened within the box's own buffer: the same plaintext, or nothing left at all.
    struct InPlaceCase {
        const char *name;
        QByteArray key, box, aad;
        bool opens;
    };
    // Index 20 lies in the ciphertext, since bytes 0 to 11 are the nonce. The last byte belongs to
    // the 16-byte tag.
    QByteArray flippedCipher = iv + cipher + tag;
    flippedCipher[20] = char(flippedCipher[20] ^ 1);
    QByteArray flippedTag = iv + cipher + tag;
    flippedTag[flippedTag.size() - 1] = char(flippedTag.back() ^ 1);
    // A 31-byte key makes the in-place open return false, whereas aesGcmSeal throws for such a
    // key. The 27-byte box is one byte short of nonce plus tag.
    const InPlaceCase inPlace[] = {
        {"whole", key, iv + cipher + tag, aad, true},
        {"other associated data", key, iv + cipher + tag, aad.left(19), false},
        {"ciphertext changed", key, flippedCipher, aad, false},
        {"tag changed", key, flippedTag, aad, false},
        {"other key", randomBytes(32), iv + cipher + tag, aad, false},
        {"short key", key.left(31), iv + cipher + tag, aad, false},
        {"27 bytes", key, QByteArray(iv + tag).left(27), aad, false},
    };
    for (const InPlaceCase &c : inPlace) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = c.box;
        EXPECT_EQ(aesGcmOpenInPlace(c.key, bytes, c.aad), c.opens);
        // Each failing case must leave the buffer empty, so a failed in-place open never leaves
        // partial or unauthenticated plaintext behind.
        EXPECT_EQ(bytes, c.opens ? plain : QByteArray());
    }
}

TEST(Crypto, CombinedBoxNeedsTwentyEightBytes)
{
    // 27 bytes is one short of the 12-byte nonce plus the 16-byte tag, so nothing parses. At
    // exactly 28 bytes the ciphertext is empty.
    EXPECT_FALSE(sealedBox(QByteArray(27, 'x')));
    const auto empty = sealedBox(QByteArray(28, 'x'));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->nonce.size(), 12);
    EXPECT_TRUE(empty->ciphertext.isEmpty());
    EXPECT_EQ(empty->tag.size(), 16);

    // An empty plaintext seals to exactly 28 bytes and opens again.
    const QByteArray key = randomBytes(32);
    // Sealing nothing still yields a nonce and a tag, so combined() is 12 + 0 + 16 = 28 bytes.
    const QByteArray combined = aesGcmSeal(key, {}, {}).combined();
    ASSERT_EQ(combined.size(), 28);
    const auto opened = aesGcmOpen(key, *sealedBox(combined), {});
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->isEmpty());
    QByteArray inPlace = combined;
    EXPECT_TRUE(aesGcmOpenInPlace(key, inPlace, {}));
    EXPECT_TRUE(inPlace.isEmpty());
}

TEST(Crypto, TamperedBoxDoesNotOpen)
{
    const QByteArray key = randomBytes(32);
    const QByteArray combined = aesGcmSeal(key, "clip text", "header").combined();
    // GCM adds no padding, so the nine bytes of "clip text" become nine ciphertext bytes after the
    // 28 bytes of overhead.
    ASSERT_EQ(combined.size(), 28 + 9);
    // Flip one bit in the nonce, the ciphertext and the tag in turn.
    for (qsizetype position : {qsizetype(0), qsizetype(14), combined.size() - 1}) {
        SCOPED_TRACE(position);
        QByteArray tampered = combined;
        tampered[position] = char(tampered[position] ^ 0x40);
        EXPECT_FALSE(aesGcmOpen(key, *sealedBox(tampered), "header"));
    }
    QByteArray otherKey = key;
    otherKey[0] = char(otherKey[0] ^ 1);
    EXPECT_FALSE(aesGcmOpen(otherKey, *sealedBox(combined), "header"));
    EXPECT_FALSE(aesGcmOpen(key.left(16), *sealedBox(combined), "header"));
    // The untouched box still opens, which shows the failures above came from the changes and not
    // from a broken box.
    EXPECT_EQ(aesGcmOpen(key, *sealedBox(combined), "header"), QByteArray("clip text"));
}

TEST(Crypto, FreshNoncesDiffer)
{
    const QByteArray key = randomBytes(32);
    // Two seals of the same text under one key must draw different nonces. Reusing a GCM nonce
    // under one key would expose the XOR of the two plaintexts.
    EXPECT_NE(aesGcmSeal(key, "same", {}).nonce, aesGcmSeal(key, "same", {}).nonce);
    // Sealing reports a wrong-size key by throwing, while the open functions report failure by
    // returning nothing.
    EXPECT_THROW(aesGcmSeal(key.left(31), "x", {}), std::exception);
}

TEST(Crypto, X25519Rfc7748)
{
    // Section 6.1 key agreement.
    const QByteArray alicePrivate =
        hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    const QByteArray alicePublic =
        hex("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    const QByteArray bobPrivate =
        hex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
    const QByteArray bobPublic =
        hex("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
    const QByteArray shared =
        hex("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");

    // Each public key is the private scalar times the base point, and both must match the vector
    // before the shared secrets are compared.
    EXPECT_EQ(x25519PublicKey(alicePrivate), alicePublic);
    EXPECT_EQ(x25519PublicKey(bobPrivate), bobPublic);
    const auto a = x25519SharedSecret(alicePrivate, bobPublic);
    const auto b = x25519SharedSecret(bobPrivate, alicePublic);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->bytes(), shared);
    // Alice's private key with Bob's public key must give the same secret as the reverse.
    EXPECT_TRUE(*a == *b);

    // Section 5.2 scalar multiplication vectors (the second u has its top bit set).
    struct Case {
        const char *scalar, *u, *out;
    };
    // X25519 masks the top bit of u when decoding it, so the second vector only passes if the
    // wrapper keeps that masking instead of rejecting the input.
    const Case cases[] = {
        {"a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4",
         "e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c",
         "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552"},
        {"4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d",
         "e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493",
         "95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957"},
    };
    for (const Case &c : cases) {
        const auto out = x25519SharedSecret(hex(c.scalar), hex(c.u));
        ASSERT_TRUE(out);
        EXPECT_EQ(out->bytes(), hex(c.out));
    }
}

TEST(Crypto, X25519RefusesMalformedAndLowOrderKeys)
{
    const X25519KeyPair pair = x25519Generate();
    ASSERT_EQ(pair.privateKey.size(), 32);
    // Recomputing the public key from the generated private key must reproduce the pair's public
    // half.
    EXPECT_EQ(x25519PublicKey(pair.privateKey.bytes()), pair.publicKey);

    // Keys of 31 bytes on either side yield no secret rather than being padded, and a 33-byte
    // private key is refused for public-key derivation.
    EXPECT_FALSE(x25519SharedSecret(pair.privateKey.bytes(), pair.publicKey.left(31)));
    EXPECT_FALSE(x25519SharedSecret(pair.privateKey.bytes().left(31), pair.publicKey));
    EXPECT_FALSE(x25519PublicKey(QByteArray(33, '\1')));
    // Low-order points give an all-zero secret.
    EXPECT_FALSE(x25519SharedSecret(pair.privateKey.bytes(), QByteArray(32, '\0')));
    // With only the first (least significant) byte set, u is 1, another low-order point that must
    // be refused.
    QByteArray one(32, '\0');
    one[0] = 1;
    EXPECT_FALSE(x25519SharedSecret(pair.privateKey.bytes(), one));

    const X25519KeyPair other = x25519Generate();
    EXPECT_TRUE(*x25519SharedSecret(pair.privateKey.bytes(), other.publicKey) ==
                *x25519SharedSecret(other.privateKey.bytes(), pair.publicKey));
}

TEST(Crypto, SecretBytesCopiesAreIndependent)
{
    SecretBytes original(QByteArray("key material"));
    SecretBytes copy = original;
    EXPECT_TRUE(copy == original);
    {
        // Moving empties the source, yet the earlier copy keeps its own bytes, so a copy does not
        // depend on its source's storage.
        SecretBytes moved = std::move(original);
        EXPECT_EQ(moved.bytes(), "key material");
    }
    EXPECT_TRUE(original.isEmpty()); // NOLINT: moved-from state is defined as empty
    EXPECT_EQ(copy.bytes(), "key material");
    // Differing only in the case of the final letter must make the comparison false.
    EXPECT_FALSE(copy == SecretBytes(QByteArray("key materiaL")));
}

TEST(Crypto, RandomBytes)
{
    // A zero count gives an empty array rather than an error.
    EXPECT_EQ(randomBytes(0).size(), 0);
    const QByteArray a = randomBytes(32), b = randomBytes(32);
    EXPECT_EQ(a.size(), 32);
    // Two equal 32-byte draws are vanishingly unlikely, so equality here would mean the generator
    // repeats itself.
    EXPECT_NE(a, b);
}

// The digest of a file is the digest of its bytes, and the piece callback runs once for every
// started piece, at piece and block edges alike.
TEST(Sha256OfFile, DigestOfTheBytesWithOneCallPerPiece)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const qint64 piece = 1 << 20;
    // Sizes sit on and around piece edges: empty, one byte, one short of a piece, exactly one
    // piece, one over, and several pieces plus a tail.
    for (const qint64 size : {qint64(0), qint64(1), piece - 1, piece, piece + 1, 3 * piece + 7}) {
        SCOPED_TRACE(size);
        const QByteArray bytes = randomBytes(qsizetype(size));
        const QString path = dir.filePath(QStringLiteral("f%1").arg(size));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), size);
        file.close();
        int pieces = 0;
        EXPECT_EQ(sha256OfFile(path, [&pieces] { ++pieces; }, piece), sha256(bytes));
        // The expected count is size divided by piece, rounded up: 3 * 1048576 + 7 gives 4 calls,
        // and the empty file gives none.
        EXPECT_EQ(pieces, int((size + piece - 1) / piece));
        pieces = 0;
        // 1000-byte pieces put the edges off every power of two. For example, 3145735 bytes give
        // 3146 calls.
        EXPECT_EQ(sha256OfFile(path, [&pieces] { ++pieces; }, 1000), sha256(bytes));
        EXPECT_EQ(pieces, int((size + 999) / 1000));
    }
}
