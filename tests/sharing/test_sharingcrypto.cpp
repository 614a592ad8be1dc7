// Pair keys, boxes, chunk arithmetic, file names, checkpoints and the upload chunk cache.
#include "core/base64.h"
#include "core/crypto.h"
#include "core/cryptoerror.h"
#include "core/fileio.h"
#include "sharing/sharingcrypto.h"
#include "sharing/sharingtransfer.h"
#include "support/errorof.h"
#include "support/testhelpers.h"
#include "transport/transporttesthelpers.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;

namespace {

[[maybe_unused]] ::testing::Environment *const chineseTexts =
    ::testing::AddGlobalTestEnvironment(new ChineseTextEnvironment);

const QString salt = QStringLiteral("6f1c2a3b-4d5e-4f60-8172-93a4b5c6d7e8");

} // namespace

// Every row pairs a byte count with the chunk count it must give. The rows imply chunks of
// 4,194,304 bytes, rounded up, so 4,194,305 bytes need 2. There is at least one chunk even for 0
// or a negative count, and 1,073,741,824 bytes give exactly 256.
TEST(SharingCrypto, ChunkArithmetic)
{
    const struct {
        qint64 bytes;
        qint64 chunks;
    } counts[] = {{0, 1}, {1, 1}, {4'194'304, 1}, {4'194'305, 2}, {1'073'741'824, 256}, {-5, 1}};
    for (const auto &c : counts)
        EXPECT_EQ(SharingCrypto::chunkCount(c.bytes), c.chunks) << c.bytes;

    // chunkLength gives the size of chunk index within a file of bytes. The last chunk holds the
    // remainder, so index 1 of 4,194,305 bytes holds 1. A full chunk holds 4,194,304. Any index at
    // or past the end, up to the largest qint64, gives 0 rather than a negative or overflowing
    // length.
    const struct {
        qint64 index;
        qint64 bytes;
        qint64 length;
    } lengths[] = {{0, 0, 0},
                   {0, 10, 10},
                   {1, 4'194'305, 1},
                   {2, 4'194'305, 0},
                   {255, 1'073'741'824, 4'194'304},
                   {256, 1'073'741'824, 0},
                   {std::numeric_limits<qint64>::max(), 10, 0}};
    for (const auto &c : lengths)
        EXPECT_EQ(SharingCrypto::chunkLength(c.index, c.bytes), c.length)
            << c.index << " " << c.bytes;
}

TEST(SharingCrypto, FileNames)
{
    // Accepted names come back unchanged, so nothing is trimmed or rewritten. A name of only dots
    // other than . and .., a leading dot and a trailing space all pass. The two long names sit
    // exactly at 255 bytes of UTF-8: 255 ASCII letters, or 85 characters of three bytes each.
    const QString accepted[] = {
        "...",         ".hidden",          "with spaces ",
        "报告 v2.pdf", QString(255, u'a'), QString(85, QChar(0x4e00))}; // 255 bytes of UTF-8
    for (const QString &name : accepted)
        EXPECT_EQ(SharingCrypto::validatedFileName(name), name) << name.toStdString();

    // Every refused name gives the same message. The limit is counted in UTF-8 bytes, not
    // characters: 85 three-byte characters plus one letter make 256 bytes and fail. Both kinds of
    // path separator, control characters and invisible format characters are refused, including
    // format characters outside the first plane.
    const QString refused[] = {
        "",
        ".",
        "..",
        "a/b",
        "a\\b",
        "a\tb",
        QString(256, u'a'),
        QString(85, QChar(0x4e00)) + u'a',
        QString::fromUtf8("👨\u200d👩"),          // zero-width joiner (format)
        QString::fromUtf8("a\u200bb"),          // zero-width space (format)
        QString::fromUtf8("evil\u202etxt.exe"), // right-to-left override (format)
        QString::fromUtf8("a\U000E0001b"),      // language tag, outside the first plane (format)
        QString::fromUtf8("a\u0085b"),          // next line (control)
    };
    for (const QString &name : refused)
        EXPECT_EQ(errorOf([&] { SharingCrypto::validatedFileName(name); }),
                  QStringLiteral("文件名称无效。"))
            << name.toStdString();
}

TEST(SharingCrypto, BoxesOpenOnlyWithTheirKeyAndContext)
{
    const QByteArray key = crypto::randomBytes(32);
    // Sealing nothing still yields 28 bytes, the whole overhead of a box. Opening it gives an
    // empty array, and opening it under another context must fail.
    const QByteArray empty = SharingCrypto::seal({}, key, QStringLiteral("ctx"));
    EXPECT_EQ(empty.size(), 28);
    EXPECT_EQ(SharingCrypto::open(empty, key, QStringLiteral("ctx")), QByteArray());
    EXPECT_EQ(errorOf([&] { SharingCrypto::open(empty, key, QStringLiteral("ctx2")); }),
              QStringLiteral("CryptoError"));

    const QByteArray plain("hello");
    // Two seals of the same plaintext, key and context differ from each other, yet both open to
    // that plaintext.
    const QByteArray one = SharingCrypto::seal(plain, key, QStringLiteral("c"));
    const QByteArray two = SharingCrypto::seal(plain, key, QStringLiteral("c"));
    EXPECT_NE(one, two);
    EXPECT_EQ(SharingCrypto::open(one, key, QStringLiteral("c")), plain);
    EXPECT_EQ(SharingCrypto::open(two, key, QStringLiteral("c")), plain);
    // Flipping one bit at offset 14, past the first 12 bytes, must fail authentication rather than
    // yield altered plaintext.
    QByteArray damaged = one;
    damaged[14] = char(damaged[14] ^ 1);
    try {
        SharingCrypto::open(damaged, key, QStringLiteral("c"));
        ADD_FAILURE();
    } catch (const CryptoError &error) {
        EXPECT_EQ(error.kind(), CryptoError::Kind::AuthenticationFailure);
    }
    try {
        // One byte under the 28-byte overhead is refused as a size error, not as an authentication
        // failure.
        SharingCrypto::open(one.left(27), key, QStringLiteral("c"));
        ADD_FAILURE();
    } catch (const CryptoError &error) {
        EXPECT_EQ(error.kind(), CryptoError::Kind::IncorrectParameterSize);
    }
    // A fresh random key of the right size must also fail to open the box.
    EXPECT_EQ(errorOf([&] { SharingCrypto::open(one, crypto::randomBytes(32), "c"); }),
              QStringLiteral("CryptoError"));
}

// Opening into a buffer of the caller's agrees with open on every box, leaves the box as it was,
// and never leaves unauthenticated plaintext behind in the buffer.
TEST(SharingCrypto, OpeningIntoABufferAgreesWithOpen)
{
    const QByteArray key = crypto::randomBytes(32);
    const QByteArray plain = crypto::randomBytes(100'000);
    const QByteArray box = SharingCrypto::seal(plain, key, QStringLiteral("c"));
    QByteArray damaged = box;
    damaged[20] = char(damaged[20] ^ 1);
    struct Case {
        const char *name;
        QByteArray box;
        QByteArray key;
        QString context;
        std::optional<CryptoError::Kind> failure;
    };
    // Each case names the CryptoError kind openInto must throw, or none when it must succeed.
    const Case cases[] = {
        {"sealed", box, key, "c", std::nullopt},
        {"empty plaintext", SharingCrypto::seal({}, key, "c"), key, "c", std::nullopt},
        {"other context", box, key, "d", CryptoError::Kind::AuthenticationFailure},
        {"changed byte", damaged, key, "c", CryptoError::Kind::AuthenticationFailure},
        {"short", box.left(27), key, "c", CryptoError::Kind::IncorrectParameterSize},
        {"key of 31 bytes", box, key.left(31), "c", CryptoError::Kind::IncorrectKeySize},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer is as long as the plaintext would be: the box size minus 28, clamped at 0 so
        // the 27-byte box gets an empty buffer. Filling it with x makes any write, or any missing
        // wipe, visible afterwards.
        const QByteArray before(std::max<qsizetype>(c.box.size() - 28, 0), 'x');
        QByteArray buffer = before;
        try {
            SharingCrypto::openInto(c.box, c.key, c.context, buffer.data());
            ASSERT_FALSE(c.failure);
            // The result is compared with open on the same inputs, so both paths must give the
            // same bytes.
            EXPECT_EQ(buffer, SharingCrypto::open(c.box, c.key, c.context));
        } catch (const CryptoError &error) {
            ASSERT_TRUE(c.failure);
            EXPECT_EQ(error.kind(), *c.failure);
            // Refused after decryption: wiped; the size and key checks come first.
            if (*c.failure == CryptoError::Kind::AuthenticationFailure)
                EXPECT_EQ(buffer, QByteArray(buffer.size(), '\0'));
            else
                EXPECT_EQ(buffer, before);
        }
    }
    // The plaintext may go where the box's ciphertext lies.
    QByteArray inPlace = box;
    char *const bytes = inPlace.data(); // its own copy from here
    // The output pointer is 12 bytes into the box's own data, where its ciphertext begins, so
    // openInto reads and writes the same memory. The plaintext must still come out intact.
    SharingCrypto::openInto(inPlace, key, "c", bytes + 12);
    EXPECT_EQ(inPlace.mid(12, plain.size()), plain);
}

TEST(SharingCrypto, PairKeyIsSharedAndBoundToTheSaltText)
{
    const crypto::X25519KeyPair a = crypto::x25519Generate();
    const crypto::X25519KeyPair b = crypto::x25519Generate();
    const QString aPublic = base64::encode(a.publicKey);
    const QString bPublic = base64::encode(b.publicKey);
    // a derives ab from b's public key; b deriving from a's public key must give the same 32
    // bytes.
    const QByteArray ab = SharingCrypto::pairKey(a.privateKey.bytes(), bPublic, salt);
    EXPECT_EQ(ab.size(), 32);
    EXPECT_EQ(SharingCrypto::pairKey(b.privateKey.bytes(), aPublic, salt), ab);
    // Upper-casing the salt changes the key, so the salt text enters the derivation exactly as
    // written.
    EXPECT_NE(SharingCrypto::pairKey(b.privateKey.bytes(), aPublic, salt.toUpper()), ab);

    const QString invalid = QStringLiteral("分享身份或文件标识无效。");
    // Public keys of 31 or 33 bytes, Base64 with a newline inside or a character missing, and an
    // empty string must all be refused. They give the same message as a bad salt below.
    const QString badKeys[] = {
        base64::encode(crypto::randomBytes(31)), base64::encode(crypto::randomBytes(33)),
        bPublic.left(20) + u'\n' + bPublic.mid(20), bPublic.chopped(1), QString()};
    for (const QString &key : badKeys)
        EXPECT_EQ(errorOf([&] { SharingCrypto::pairKey(a.privateKey.bytes(), key, salt); }),
                  invalid)
            << key.toStdString();
    // The salt must have the full UUID form: free text, a UUID missing its first character, and an
    // empty string are refused.
    for (const QString &badSalt : {QStringLiteral("not-a-uuid"), salt.mid(1), QString()})
        EXPECT_EQ(errorOf([&] { SharingCrypto::pairKey(a.privateKey.bytes(), bPublic, badSalt); }),
                  invalid);
    // A 31-byte private key fails with a CryptoError instead of the identity message.
    EXPECT_EQ(errorOf([&] { SharingCrypto::pairKey(QByteArray(31, 'k'), bPublic, salt); }),
              QStringLiteral("CryptoError"));
}

// Secrets kept between calls never answer for another pair of keys: each key is the X25519
// secret of that very pair through HKDF, whichever own keys and peers came before, after the
// secrets are forgotten, and after a low-order peer key was refused.
TEST(SharingCrypto, KeptPairSecretsBelongToTheirPairOfKeys)
{
    const crypto::X25519KeyPair own[] = {crypto::x25519Generate(), crypto::x25519Generate()};
    const crypto::X25519KeyPair peers[] = {crypto::x25519Generate(), crypto::x25519Generate()};
    const QString salts[] = {salt, QStringLiteral("0b6f3a1e-5c2d-4e8f-9a7b-1c2d3e4f5a6b")};
    // expected computes the key without SharingCrypto: the X25519 secret of the pair goes through
    // HKDF-SHA256 with the salt text as UTF-8 and the label, giving 32 bytes.
    const auto expected = [](const crypto::X25519KeyPair &mine, const crypto::X25519KeyPair &peer,
                             const QString &text) {
        const auto secret = crypto::x25519SharedSecret(mine.privateKey.bytes(), peer.publicKey);
        return crypto::hkdfSha256(secret->bytes(), text.toUtf8(), "wrenmantle-sharing-v1", 32);
    };
    const QString lowOrder = base64::encode(QByteArray(32, '\0'));
    // Round 0 starts with whatever pairKey has kept so far, round 1 starts after
    // forgetPairSecrets, and round 2 reuses what round 1 left. In every round, each combination of
    // two own keys, two peers and two salts must match expected.
    for (int round = 0; round < 3; ++round) {
        if (round == 1)
            SharingCrypto::forgetPairSecrets();
        for (const crypto::X25519KeyPair &mine : own) {
            for (const crypto::X25519KeyPair &peer : peers) {
                for (const QString &text : salts) {
                    EXPECT_EQ(SharingCrypto::pairKey(mine.privateKey.bytes(),
                                                     base64::encode(peer.publicKey), text),
                              expected(mine, peer, text));
                }
            }
            // In the last round each own key is also refused the lowOrder peer key, after its own
            // lookups. For the first own key, the second key's lookups follow, so anything left
            // behind by a refusal would show there.
            if (round == 2) {
                EXPECT_EQ(errorOf([&] {
                              SharingCrypto::pairKey(mine.privateKey.bytes(), lowOrder, salt);
                          }),
                          QStringLiteral("CryptoError"));
            }
        }
    }
}

TEST(SharingCrypto, Sha256Hex)
{
    // sha256Hex gives lowercase hexadecimal, and the empty input still gives all 64 digits.
    EXPECT_EQ(SharingCrypto::sha256Hex("abc"),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_EQ(SharingCrypto::sha256Hex({}).size(), 64);
}

namespace {

// A message with no content: byte count 0 with one chunk, matching chunkCount(0) above.
SharingMessage emptyMessage()
{
    SharingMessage message;
    message.id = QStringLiteral("m-1");
    message.senderID = QStringLiteral("s-1");
    message.encryptedManifest = QStringLiteral("manifest");
    message.byteCount = 0;
    message.chunkCount = 1;
    return message;
}

} // namespace

TEST(SharingDownloadCheckpoint, FingerprintCoversEveryPart)
{
    const SharingMessage message = emptyMessage();
    const SharingUser sender{"s-1", "s", "S", "pub"};
    const QString fingerprint = SharingDownloadCheckpoint::makeFingerprint(message, sender);
    // The fingerprint is the SHA-256 hex of six parts joined by |: message id, sender id, sender
    // public key, encrypted manifest, byte count and chunk count. The sender's other two fields
    // are not part of it.
    EXPECT_EQ(fingerprint, SharingCrypto::sha256Hex("m-1|s-1|pub|manifest|0|1"));

    // Each change alters exactly one of the six parts on a fresh copy, and each must change the
    // fingerprint.
    const std::function<void(SharingMessage &, SharingUser &)> changes[] = {
        [](SharingMessage &m, SharingUser &) { m.id += u'x'; },
        [](SharingMessage &m, SharingUser &) { m.senderID += u'x'; },
        [](SharingMessage &, SharingUser &u) { u.publicKey += u'x'; },
        [](SharingMessage &m, SharingUser &) { m.encryptedManifest += u'x'; },
        [](SharingMessage &m, SharingUser &) { m.byteCount = 1; },
        [](SharingMessage &m, SharingUser &) { m.chunkCount = 2; },
    };
    for (const auto &change : changes) {
        SharingMessage m = message;
        SharingUser u = sender;
        change(m, u);
        EXPECT_NE(SharingDownloadCheckpoint::makeFingerprint(m, u), fingerprint);
    }
}

TEST(SharingDownloadCheckpoint, ResumeRules)
{
    const QString f = QStringLiteral("f");
    // Each row is a checkpoint's fingerprint and completed chunks; f is always passed as the
    // current fingerprint, along with the partial file size and total bytes, and the row expects a
    // resume offset. With 10,000,000 bytes (3 chunks) and 2 chunks done, the offset is 8,388,608
    // whenever the partial file holds at least that much. Being one byte short gives 0. So does a
    // completed count past the chunk count, a negative count or size, a total over 1,073,741,824,
    // or another fingerprint. All chunks done gives the total size.
    const struct {
        QString fingerprint;
        qint64 completed;
        qint64 partial;
        qint64 bytes;
        qint64 offset;
    } cases[] = {
        {f, 2, 8'388'608, 10'000'000, 8'388'608},
        {f, 2, 8'388'607, 10'000'000, 0},
        {f, 2, 9'000'000, 10'000'000, 8'388'608},
        {f, 3, 10'000'000, 10'000'000, 10'000'000},
        {f, 4, 10'000'000, 10'000'000, 0},
        {f, 0, 0, 0, 0},
        {f, 1, 0, 0, 0},
        {f, 2, 0, 0, 0},
        {f, -1, 10'000'000, 10'000'000, 0},
        {f, 1, 4'194'304, 1'073'741'825, 0},
        {f, 0, 0, -1, 0},
        {QStringLiteral("g"), 2, 8'388'608, 10'000'000, 0},
        {f, 256, 1'073'741'824, 1'073'741'824, 1'073'741'824},
    };
    for (const auto &c : cases) {
        const SharingDownloadCheckpoint checkpoint{c.fingerprint, c.completed, "later"};
        EXPECT_EQ(checkpoint.resumeOffset(f, c.partial, c.bytes), c.offset)
            << c.completed << " " << c.partial << " " << c.bytes;
    }
}

TEST(SharingUploadChunk, CachedChunkComesBackByteForByte)
{
    const auto dir = makeTempDir();
    const QString source = dir->filePath(QStringLiteral("source"));
    // The cache file lies beside the source and is named after the chunk index.
    EXPECT_EQ(SharingUploadChunk::cacheURL(source, 12), dir->filePath("chunk-12.encrypted"));
    // A chunk context joins chunk, the message id and the index with slashes; the open below shows
    // that sealedChunk seals under that same text.
    EXPECT_EQ(SharingUploadChunk::context(QStringLiteral("m"), 3), QStringLiteral("chunk/m/3"));

    const QByteArray key = crypto::randomBytes(32);
    const QByteArray plain(1000, 'p');
    const QByteArray first = SharingUploadChunk::sealedChunk(plain, key, "m", 0, source);
    EXPECT_EQ(SharingCrypto::open(first, key, QStringLiteral("chunk/m/0")), plain);
    // Two seals of the same input differ, so getting identical bytes back shows the second call
    // returned the cached box.
    EXPECT_EQ(SharingUploadChunk::sealedChunk(plain, key, "m", 0, source), first);
    // The source path only places the cache; no file is created at it.
    EXPECT_FALSE(QFile::exists(source));
    const QString cache = SharingUploadChunk::cacheURL(source, 0);
    // Masking with 0x7777 keeps only the permission flags; the cache must be readable and writable
    // by its owner alone.
    EXPECT_EQ(QFile(cache).permissions() & 0x7777,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                  QFileDevice::WriteUser);

    // A changed plaintext is refused and the cache stays as it was.
    EXPECT_EQ(errorOf([&] { SharingUploadChunk::sealedChunk("other", key, "m", 0, source); }),
              QStringLiteral("待发送文件在续传前发生变化，请重新选择。"));
    // Another key or chunk context does not open it: the crypto error passes on.
    EXPECT_EQ(errorOf([&] {
                  // Opening the cache with another key fails, and that CryptoError reaches the
                  // caller.
                  SharingUploadChunk::sealedChunk(plain, crypto::randomBytes(32), "m", 0, source);
              }),
              QStringLiteral("CryptoError"));
    // After both refusals the file still holds the first box.
    QFile file(cache);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), first);
}

TEST(SharingUploadChunk, OversizedOrLinkedCacheFilesAreNotRead)
{
    const auto dir = makeTempDir();
    const QString source = dir->filePath(QStringLiteral("source"));
    const QByteArray key = crypto::randomBytes(32);
    const QString tooLarge = QStringLiteral("无法读取文件“chunk-0.encrypted”。");

    // One byte over a sealed full chunk.
    QFile big(SharingUploadChunk::cacheURL(source, 0));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(QByteArray(4'194'333, 'x'));
    big.close();
    // 4,194,333 bytes is one more than a full chunk plus the 28-byte overhead. The file is refused
    // by its size, with the read-error message naming it, and is left as it was.
    EXPECT_EQ(errorOf([&] { SharingUploadChunk::sealedChunk("p", key, "m", 0, source); }),
              tooLarge);
    EXPECT_EQ(QFileInfo(big).size(), 4'194'333);

    // A sealed full chunk is read (and found to hold another plaintext here).
    const QByteArray full(SharingCrypto::chunkSize, 'f');
    fileio::writeAtomically(big.fileName(),
                            SharingCrypto::seal(full, key, SharingUploadChunk::context("m", 0)));
    // Exactly 4,194,304 plus 28 bytes is accepted and read.
    EXPECT_EQ(SharingUploadChunk::sealedChunk(full, key, "m", 0, source).size(), 4'194'332);

    // A link to a good cache file elsewhere is not followed.
    const auto elsewhere = makeTempDir();
    const QString target = elsewhere->filePath(QStringLiteral("chunk-1.encrypted"));
    fileio::writeAtomically(target,
                            SharingCrypto::seal("p", key, SharingUploadChunk::context("m", 1)));
    // The link in the source's directory points at a valid box for chunk 1, yet sealedChunk
    // refuses it with the same read-error message.
    ASSERT_TRUE(QFile::link(target, SharingUploadChunk::cacheURL(source, 1)));
    EXPECT_EQ(errorOf([&] { SharingUploadChunk::sealedChunk("p", key, "m", 1, source); }),
              QStringLiteral("无法读取文件“chunk-1.encrypted”。"));
}
