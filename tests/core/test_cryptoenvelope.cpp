/*
 * Exercises CryptoEnvelope, which turns a ClipboardPayload into a JSON packet of version,
 * channelID, clipID and a base64 AES-GCM box, and opens it again under a PairingConfiguration.
 * handSealed builds packets the way a peer would, so tests can seal authentic boxes whose contents
 * seal itself would refuse. The tests pin the wire format and associated data, and refusals for
 * another version or channel. They check authentication failures by CryptoError kind, and payload
 * checks that still run after a box opens. They also cover the inclusive packet-size limit and
 * 33-byte receipts bound to one packet and one pairing.
 */
#include "core/base64.h"
#include "core/cryptoenvelope.h"
#include "core/cryptoerror.h"
#include "core/jsoncoding.h"
#include "pairingtestdata.h"

#include <QJsonDocument>

using namespace wm;
using namespace wm::test;

namespace {

// The message open is expected to give for packets of another version or channel. These are
// refused before any decryption is tried.
constexpr char notOurs[] = "此内容不属于已配对设备。";

class CryptoEnvelopeTest : public ChineseSentences {};

QJsonObject objectOf(const QByteArray &packet)
{
    return QJsonDocument::fromJson(packet).object();
}

// Uses the same json::encode writer whose output the wire-format test requires seal to match byte
// for byte.
QByteArray bytesOf(const QJsonObject &object)
{
    return json::encode(object);
}

// Seals `plaintext` the way a peer would, for the given packet fields.
QByteArray handSealed(const PairingConfiguration &configuration, const QUuid &clipID,
                      const QByteArray &plaintext)
{
    // The associated data is "v1" followed directly by the channel id, a '|' and the clip id as
    // json::uuidText writes it. It must match CryptoEnvelope::associatedData byte for byte, or the
    // box will not open.
    const QByteArray associated =
        QByteArray("v1") + configuration.channelID.toUtf8() + '|' + json::uuidText(clipID).toUtf8();
    const crypto::SealedBox box =
        crypto::aesGcmSeal(configuration.encryptionKey, plaintext, associated);
    QJsonObject packet;
    packet.insert(QStringLiteral("version"), 1);
    packet.insert(QStringLiteral("channelID"), configuration.channelID);
    packet.insert(QStringLiteral("clipID"), json::uuidText(clipID));
    packet.insert(QStringLiteral("sealed"), base64::encode(box.combined()));
    return bytesOf(packet);
}

// Requires work to throw a CryptoError of the given kind. Finishing without a throw is recorded by
// ADD_FAILURE, and an exception of another type escapes and fails the test.
void expectCryptoError(const std::function<void()> &work, CryptoError::Kind kind)
{
    try {
        work();
        ADD_FAILURE() << "no error";
    } catch (const CryptoError &error) {
        EXPECT_EQ(error.kind(), kind);
    }
}

TEST_F(CryptoEnvelopeTest, SealedPacketOpensWithThePairingAndFollowsTheWireFormat)
{
    const PairingConfiguration pairing = samplePairing();
    const ClipboardPayload payload = samplePayload();
    const QByteArray first = CryptoEnvelope::seal(payload, pairing);
    const QByteArray second = CryptoEnvelope::seal(payload, pairing);
    EXPECT_NE(first, second); // fresh nonce each time
    EXPECT_EQ(CryptoEnvelope::open(first, pairing), payload);
    EXPECT_EQ(CryptoEnvelope::open(second, pairing), payload);

    // What a peer sees: four keys, the upper-case clip id, and a box that opens under the
    // documented associated data.
    const QJsonObject packet = objectOf(first);
    // QJsonObject::keys returns its keys sorted, so this checks that there are exactly these four.
    // The next check pins the byte layout by re-encoding the object.
    EXPECT_EQ(packet.keys(), (QStringList{"channelID", "clipID", "sealed", "version"}));
    EXPECT_EQ(first, bytesOf(packet));  // exactly what the generic JSON writer makes
    EXPECT_EQ(packet.value("version").toInt(), 1);
    EXPECT_EQ(packet.value("channelID").toString(), pairing.channelID);
    EXPECT_EQ(packet.value("clipID").toString(),
              QStringLiteral("0B5E7F3A-2C1D-4E8F-9A6B-7C8D9E0F1A2B"));
    const QByteArray combined = *base64::decodeStrict(packet.value("sealed").toString());
    const QByteArray plaintext = payload.toJsonBytes();
    // The box is a 12-byte nonce, ciphertext as long as the payload's JSON, and a 16-byte tag.
    ASSERT_EQ(combined.size(), 12 + plaintext.size() + 16);
    const QByteArray associated =
        "v1" + pairing.channelID.toUtf8() + "|0B5E7F3A-2C1D-4E8F-9A6B-7C8D9E0F1A2B";
    // 75 bytes: 2 for "v1", 1 for '|' and 36 for the clip id, which leaves 36 for the channel id.
    EXPECT_EQ(associated.size(), 75);
    EXPECT_EQ(CryptoEnvelope::associatedData(pairing.channelID, payload.id), associated);
    EXPECT_EQ(crypto::aesGcmOpen(pairing.encryptionKey, *crypto::sealedBox(combined), associated),
              plaintext);
}

TEST_F(CryptoEnvelopeTest, SealValidatesBothValuesFirst)
{
    PairingConfiguration pairing = samplePairing();
    // Changing only serviceName is enough for seal to refuse the pairing.
    pairing.serviceName = QStringLiteral("other");
    expectInvalid([&] { CryptoEnvelope::seal(samplePayload(), pairing); }, "配对信息无效。");
    ClipboardPayload empty = samplePayload();
    // An emptied item list is refused as a payload, even under a valid pairing.
    empty.items.clear();
    expectInvalid([&] { CryptoEnvelope::seal(empty, samplePairing()); }, "每次支持 1–20 项内容。");
}

TEST_F(CryptoEnvelopeTest, OpenRefusesPacketsOfAnotherKindOrChannel)
{
    const PairingConfiguration pairing = samplePairing();
    const QJsonObject packet = objectOf(CryptoEnvelope::seal(samplePayload(), pairing));
    // Channel ids compare case-sensitively, so the upper-cased form of the pairing's own channel
    // is refused like a foreign one. Versions 0 and 2 are both refused with the same message.
    const struct {
        const char *name;
        std::function<void(QJsonObject &)> change;
    } cases[] = {
        {"version 2", [](auto &o) { o.insert("version", 2); }},
        {"version 0", [](auto &o) { o.insert("version", 0); }},
        {"channel in upper case",
         [&](auto &o) { o.insert("channelID", pairing.channelID.toUpper()); }},
        {"another channel",
         [](auto &o) { o.insert("channelID", "2b0e1c4a-9d3e-4f5a-8b6c-7d8e9f0a1b2c"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject changed = packet;
        c.change(changed);
        expectInvalid([&] { CryptoEnvelope::open(bytesOf(changed), pairing); }, notOurs);
    }
}

TEST_F(CryptoEnvelopeTest, OpenRefusesBoxesThatDoNotAuthenticate)
{
    const PairingConfiguration pairing = samplePairing();
    const QByteArray sealed = CryptoEnvelope::seal(samplePayload(), pairing);
    const QJsonObject packet = objectOf(sealed);
    // Decoded once so that each case can corrupt the raw box and re-encode it.
    const QByteArray combined = *base64::decodeStrict(packet.value("sealed").toString());
    using Kind = CryptoError::Kind;
    const struct {
        const char *name;
        std::function<void(QJsonObject &)> change;
        Kind kind;
    } cases[] = {
        // The clip id is authenticated although it travels in the clear.
        {"clip id changed",
         [](auto &o) { o.insert("clipID", "0B5E7F3A-2C1D-4E8F-9A6B-7C8D9E0F1A2C"); },
         Kind::AuthenticationFailure},
        {"one ciphertext bit",
         [&](auto &o) {
             QByteArray b = combined;
             // Byte 20 is inside the ciphertext, past the 12-byte nonce.
             b[20] = char(b[20] ^ 0x01);
             o.insert("sealed", base64::encode(b));
         },
         Kind::AuthenticationFailure},
        {"one tag bit",
         [&](auto &o) {
             QByteArray b = combined;
             b[b.size() - 1] = char(b[b.size() - 1] ^ 0x80);
             o.insert("sealed", base64::encode(b));
         },
         Kind::AuthenticationFailure},
        {"box of 27 bytes", [&](auto &o) { o.insert("sealed", base64::encode(combined.left(27))); },
         Kind::IncorrectParameterSize},
        {"empty box", [&](auto &o) { o.insert("sealed", QString()); },
         Kind::IncorrectParameterSize},
        {"box of 28 bytes, never sealed",
         [&](auto &o) { o.insert("sealed", base64::encode(combined.left(28))); },
         Kind::AuthenticationFailure},
    };
    // Size and authentication failures are different kinds. Fewer than 28 bytes, including an
    // empty string, is IncorrectParameterSize. A box of 28 bytes or more that does not verify is
    // AuthenticationFailure, even a 28-byte box holding only a nonce and a tag that were never
    // produced together.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject changed = packet;
        c.change(changed);
        expectCryptoError([&] { CryptoEnvelope::open(bytesOf(changed), pairing); }, c.kind);
    }

    PairingConfiguration otherKey = pairing;
    // A key of the right size but the wrong value fails authentication, not a size check.
    otherKey.encryptionKey = QByteArray(32, '\x22');
    expectCryptoError([&] { CryptoEnvelope::open(sealed, otherKey); }, Kind::AuthenticationFailure);
}

TEST_F(CryptoEnvelopeTest, AuthenticBoxesAreStillCheckedForTheirContent)
{
    const PairingConfiguration pairing = samplePairing();
    const ClipboardPayload payload = samplePayload();

    // A 28-byte box is a real box with an empty ciphertext: it opens, and the empty plaintext
    // then fails as a payload.
    EXPECT_THROW(CryptoEnvelope::open(handSealed(pairing, payload.id, QByteArray()), pairing),
                 json::DecodingError);

    // Authentic, but the payload inside names another clip.
    ClipboardPayload other = payload;
    // The box is sealed under payload.id's associated data but carries other.id inside, so it
    // authenticates, and open must then notice that the two ids disagree.
    other.id = QUuid(QStringLiteral("9f8e7d6c-5b4a-4392-8170-6f5e4d3c2b1a"));
    expectInvalid(
        [&] {
            CryptoEnvelope::open(handSealed(pairing, payload.id, other.toJsonBytes()), pairing);
        },
        "内容标识不一致。");

    // Authentic, but a payload the rules refuse.
    ClipboardPayload empty = payload;
    empty.items.clear();
    expectInvalid(
        [&] {
            // The plaintext is a well-formed payload with no items, so open must still apply the
            // payload rules after decryption succeeds.
            CryptoEnvelope::open(handSealed(pairing, payload.id, empty.toJsonBytes()), pairing);
        },
        "每次支持 1–20 项内容。");

    // A peer that writes the clip id in lower case still binds the upper-case text.
    QJsonObject lower = objectOf(handSealed(pairing, payload.id, payload.toJsonBytes()));
    // Only the clipID text is lowered, while the box was sealed over the upper-case form. For the
    // box to open, open must parse the id and rebuild the associated data in its own casing rather
    // than reuse the received text.
    lower.insert("clipID", lower.value("clipID").toString().toLower());
    EXPECT_EQ(CryptoEnvelope::open(bytesOf(lower), pairing), payload);
}

TEST_F(CryptoEnvelopeTest, MalformedPacketsAreDecodingErrors)
{
    const PairingConfiguration pairing = samplePairing();
    const QJsonObject packet = objectOf(CryptoEnvelope::seal(samplePayload(), pairing));
    // Each of the four keys is required, and a missing one is a json::DecodingError, not a
    // CryptoError.
    for (const char *key : {"version", "channelID", "clipID", "sealed"}) {
        SCOPED_TRACE(key);
        QJsonObject missing = packet;
        missing.remove(QString::fromLatin1(key));
        EXPECT_THROW(CryptoEnvelope::open(bytesOf(missing), pairing), json::DecodingError);
    }
    QJsonObject textVersion = packet;
    // A version sent as the string "1" is a type error, not a version mismatch.
    textVersion.insert("version", "1");
    EXPECT_THROW(CryptoEnvelope::open(bytesOf(textVersion), pairing), json::DecodingError);
    // A JSON array and empty input fail the same way as a broken object.
    EXPECT_THROW(CryptoEnvelope::open("[1]", pairing), json::DecodingError);
    EXPECT_THROW(CryptoEnvelope::open("", pairing), json::DecodingError);
}

TEST_F(CryptoEnvelopeTest, SizeLimitIsCheckedBeforeDecoding)
{
    const PairingConfiguration pairing = samplePairing();
    const ClipboardPayload payload = samplePayload();
    QByteArray exact = CryptoEnvelope::seal(payload, pairing);
    // Pads with trailing spaces, which JSON ignores, up to exactly maximumPacketSize.
    exact.append(QByteArray(CryptoEnvelope::maximumPacketSize - exact.size(), ' '));
    ASSERT_EQ(exact.size(), 16'777'216);
    // The limit is inclusive: a packet of exactly 16,777,216 bytes still opens.
    EXPECT_EQ(CryptoEnvelope::open(exact, pairing), payload);

    exact.append(' ');
    // One byte more, 16,777,217, is refused.
    expectInvalid([&] { CryptoEnvelope::open(exact, pairing); }, "内容超过传输限制。");
    // Not even JSON: the size alone decides.
    expectInvalid([&] { CryptoEnvelope::open(QByteArray(16'777'217, '\xff'), pairing); },
                  "内容超过传输限制。");
}

TEST_F(CryptoEnvelopeTest, ReceiptsAreValidOnlyForTheAcceptedPacketOfThisPairing)
{
    const PairingConfiguration pairing = samplePairing();
    const QByteArray packet = CryptoEnvelope::seal(samplePayload(), pairing);
    const QByteArray otherPacket = CryptoEnvelope::seal(samplePayload("other"), pairing);
    PairingConfiguration otherPairing = pairing;
    otherPairing.encryptionKey = QByteArray(32, '\x22');

    const QByteArray accepted = CryptoEnvelope::receipt(packet, true, pairing);
    const QByteArray refused = CryptoEnvelope::receipt(packet, false, pairing);
    // 33 bytes: one status byte (1 accepted, 0 refused) followed by a 32-byte tag.
    ASSERT_EQ(accepted.size(), 33);
    ASSERT_EQ(refused.size(), 33);
    EXPECT_EQ(accepted.at(0), 1);
    EXPECT_EQ(refused.at(0), 0);
    EXPECT_NE(accepted.mid(1), refused.mid(1)); // the status is signed too

    QByteArray refusedClaimingAccepted = refused;
    // Changing a refusal's status byte to 1 must fail, since its tag was made over the refused
    // status.
    refusedClaimingAccepted[0] = 1;
    QByteArray flippedTag = accepted;
    flippedTag[32] = char(flippedTag[32] ^ 0x01);

    const struct {
        const char *name;
        QByteArray reply;
        QByteArray packet;
        const PairingConfiguration *pairing;
        bool valid;
    } cases[] = {
        {"accepted", accepted, packet, &pairing, true},
        {"refused", refused, packet, &pairing, false},
        {"refused with its status changed", refusedClaimingAccepted, packet, &pairing, false},
        {"32 bytes", accepted.left(32), packet, &pairing, false},
        {"34 bytes", accepted + '\0', packet, &pairing, false},
        {"empty", QByteArray(), packet, &pairing, false},
        {"changed tag", flippedTag, packet, &pairing, false},
        {"another packet", accepted, otherPacket, &pairing, false},
        {"the packet with one more byte", accepted, packet + ' ', &pairing, false},
        {"another pairing", accepted, packet, &otherPairing, false},
        {"made by another pairing", CryptoEnvelope::receipt(packet, true, otherPairing), packet,
         &pairing, false},
    };
    // Only the exact accepted receipt validates. Refusals fail, as do wrong lengths and changed
    // tags. So does a receipt checked against another packet, even the same packet with one more
    // byte, and any receipt made or checked under another key.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CryptoEnvelope::isValidReceipt(c.reply, c.packet, *c.pairing), c.valid);
    }
}

} // namespace
