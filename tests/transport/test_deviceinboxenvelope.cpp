/*
 * Checks DeviceInboxEnvelope, which seals a DeviceInboxMessage for a pairing into a JSON packet
 * and opens it again. The tests cover the wire format, the associated data, refusals and the clock
 * check on opening. Packets come from the envelope itself, from CryptoEnvelope for the other
 * packet kind, or from handSealed, which wraps any plaintext in the packet JSON under any version
 * and associated data, so tests can build packets that seal never emits. Errors are compared as
 * text through errorOf.
 */
#include "core/base64.h"
#include "core/cryptoenvelope.h"
#include "core/jsoncoding.h"
#include "devicetestdata.h"
#include "transport/deviceinboxenvelope.h"

#include <QJsonDocument>

using namespace wm;
using namespace wm::test;

namespace {

// Opening a CryptoEnvelope packet as a device packet gives notOurPhone, and opening a device
// packet with CryptoEnvelope gives notOurDevice.
constexpr char notOurPhone[] = "此内容不属于已配对手机。";
constexpr char notOurDevice[] = "此内容不属于已配对设备。";

class DeviceInboxEnvelopeTest : public ChineseSentences {};

QJsonObject objectOf(const QByteArray &packet)
{
    return QJsonDocument::fromJson(packet).object();
}

// Seals a plaintext as a peer would, with the given version and associated data.
QByteArray handSealed(int version, const QUuid &clipID, const QByteArray &plaintext,
                      const QByteArray &associated)
{
    const PairingConfiguration pairing = samplePairing();
    // The key is the sample pairing's real key, so only the version, clip id and associated data
    // chosen by the caller set such a packet apart from a real one.
    const crypto::SealedBox box = crypto::aesGcmSeal(pairing.encryptionKey, plaintext, associated);
    QJsonObject packet{{"version", version},
                       {"channelID", pairing.channelID},
                       {"clipID", json::uuidText(clipID)},
                       {"sealed", base64::encode(box.combined())}};
    return json::encode(packet);
}

TEST_F(DeviceInboxEnvelopeTest, SealedPacketOpensAndFollowsTheWireFormat)
{
    const PairingConfiguration pairing = samplePairing();
    for (const DeviceInboxMessage &message : {sampleFileMessage(), sampleClipboardMessage()}) {
        const QByteArray first = DeviceInboxEnvelope::seal(message, pairing, sampleNow());
        const QByteArray second = DeviceInboxEnvelope::seal(message, pairing, sampleNow());
        // The two seals of one message differ only through the fresh nonce, and both must still
        // open to the same message.
        EXPECT_NE(first, second); // fresh nonce
        EXPECT_EQ(DeviceInboxEnvelope::open(first, pairing, sampleNow()), message);
        EXPECT_EQ(DeviceInboxEnvelope::open(second, pairing, sampleNow()), message);

        const QJsonObject packet = objectOf(first);
        EXPECT_EQ(packet.value("version").toInt(), 2);
        EXPECT_EQ(packet.value("channelID").toString(), pairing.channelID);
        EXPECT_EQ(packet.value("clipID").toString(), json::uuidText(message.id));
        // The box authenticates the message JSON under the version-2 associated data.
        const auto box =
            crypto::sealedBox(*base64::decodeStrict(packet.value("sealed").toString()));
        ASSERT_TRUE(box);
        EXPECT_EQ(
            crypto::aesGcmOpen(pairing.encryptionKey, *box,
                               DeviceInboxEnvelope::associatedData(pairing.channelID, message.id)),
            message.toJsonBytes());
    }
}

TEST_F(DeviceInboxEnvelopeTest, AssociatedDataHasItsOwnTagAndSuffix)
{
    const QUuid id(QStringLiteral("9c4d2e1f-7a6b-4c3d-8e2f-1a0b9c8d7e6f"));
    const QByteArray associated =
        DeviceInboxEnvelope::associatedData(samplePairing().channelID, id);
    // 82 bytes: "v2" (2) plus the channel ID plus "|" (1) plus the 36-character UUID text plus
    // ":device" (7) makes 46 plus the channel ID, so the sample channel ID is 36 characters long.
    EXPECT_EQ(associated.size(), 82);
    EXPECT_EQ(associated, "v2" + samplePairing().channelID.toUtf8() + "|" +
                              json::uuidText(id).toUtf8() + ":device");
    EXPECT_NE(QByteArray(DeviceInboxEnvelope::versionTag), QByteArray(CryptoEnvelope::versionTag));
}

TEST_F(DeviceInboxEnvelopeTest, PacketVersionsNeverOpenAsEachOther)
{
    const PairingConfiguration pairing = samplePairing();
    const QByteArray clipPacket = CryptoEnvelope::seal(samplePayload(), pairing);
    const QByteArray devicePacket =
        DeviceInboxEnvelope::seal(sampleClipboardMessage(), pairing, sampleNow());

    // Each opener refuses the other kind's packet with its own message, and isDeviceMessage
    // returns false for such a packet rather than throwing.
    EXPECT_EQ(errorOf([&] { DeviceInboxEnvelope::open(clipPacket, pairing, sampleNow()); }),
              notOurPhone);
    EXPECT_EQ(errorOf([&] { CryptoEnvelope::open(devicePacket, pairing); }), notOurDevice);
    EXPECT_FALSE(DeviceInboxEnvelope::isDeviceMessage(clipPacket, pairing, sampleNow()));
    EXPECT_TRUE(DeviceInboxEnvelope::isDeviceMessage(devicePacket, pairing, sampleNow()));

    // Only the associated data keeps them apart when a peer relabels the version: a message
    // sealed under the clip packet's associated data does not open as a device packet.
    const DeviceInboxMessage message = sampleFileMessage();
    const QByteArray relabelled =
        handSealed(2, message.id, message.toJsonBytes(),
                   CryptoEnvelope::associatedData(pairing.channelID, message.id));
    // The version, channel and clip id all match here, so only authentication under the device
    // associated data can refuse the packet, and it fails as CryptoError.
    EXPECT_EQ(errorOf([&] { DeviceInboxEnvelope::open(relabelled, pairing, sampleNow()); }),
              "CryptoError");
}

TEST_F(DeviceInboxEnvelopeTest, ForeignOrAlteredPacketsAreRefused)
{
    const PairingConfiguration pairing = samplePairing();
    const DeviceInboxMessage message = sampleFileMessage();
    const QByteArray good = DeviceInboxEnvelope::seal(message, pairing, sampleNow());
    // Each altered packet copies the good one and overwrites a single field, so a case differs
    // from a valid packet in that field alone.
    const auto altered = [&](const char *key, const QJsonValue &value) {
        QJsonObject packet = objectOf(good);
        packet.insert(QLatin1String(key), value);
        return json::encode(packet);
    };
    PairingConfiguration otherKey = pairing;
    otherKey.encryptionKey = QByteArray(32, '\x22');
    const QUuid otherId = QUuid::createUuid();

    // The channel ID is compared case-sensitively, and version 3 counts as foreign. Another clip
    // id, another key or a 27-byte box all fail as CryptoError. A box sealed under otherId opens,
    // and its message then fails the id check because it still carries message.id. The size limit
    // is 16,777,216 bytes: one byte more is refused outright, while exactly that much reaches JSON
    // decoding and fails there.
    const struct {
        const char *name;
        QByteArray packet;
        PairingConfiguration pairing;
        QString expected;
    } cases[] = {
        {"another channel",
         altered("channelID", QUuid::createUuid().toString(QUuid::WithoutBraces)), pairing,
         notOurPhone},
        {"channel in upper case", altered("channelID", pairing.channelID.toUpper()), pairing,
         notOurPhone},
        {"version 3", altered("version", 3), pairing, notOurPhone},
        {"other clip id", altered("clipID", json::uuidText(otherId)), pairing, "CryptoError"},
        {"other key", good, otherKey, "CryptoError"},
        {"box of 27 bytes", altered("sealed", base64::encode(QByteArray(27, 'x'))), pairing,
         "CryptoError"},
        {"message id differs from clip id",
         handSealed(2, otherId, message.toJsonBytes(),
                    DeviceInboxEnvelope::associatedData(pairing.channelID, otherId)),
         pairing, "设备消息标识不一致。"},
        {"16 MiB and one byte", QByteArray(16'777'217, '{'), pairing, "内容超过传输限制。"},
        {"16 MiB of junk passes the size check", QByteArray(16'777'216, '{'), pairing,
         "DecodingError"},
        {"broken pairing", good,
         [&] {
             // Only the service name changes, and the good packet is then refused as an invalid
             // pairing rather than as a foreign one.
             PairingConfiguration broken = pairing;
             broken.serviceName = QStringLiteral("other");
             return broken;
         }(),
         "配对信息无效。"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(errorOf([&] { DeviceInboxEnvelope::open(c.packet, c.pairing, sampleNow()); }),
                  c.expected)
            << c.name;
}

TEST_F(DeviceInboxEnvelopeTest, OpeningChecksTheMessageAgainstTheOpenersClock)
{
    const PairingConfiguration pairing = samplePairing();
    DeviceInboxMessage message = sampleFileMessage();
    // The message is created 200 s after sampleNow. Opening at sampleNow − 100 s leaves it 300 s
    // ahead of the opener and is accepted; at −101 s it is 301 s ahead and refused. The check
    // therefore uses the clock passed to open, not the one passed to seal.
    message.createdAt = sampleNow().addSecs(200);
    const QByteArray packet = DeviceInboxEnvelope::seal(message, pairing, sampleNow());
    EXPECT_EQ(DeviceInboxEnvelope::open(packet, pairing, sampleNow().addSecs(-100)), message);
    EXPECT_EQ(
        errorOf([&] { DeviceInboxEnvelope::open(packet, pairing, sampleNow().addSecs(-101)); }),
        "设备消息的来源或时间无效。");
    // isDeviceMessage applies the same clock check and answers false.
    EXPECT_FALSE(DeviceInboxEnvelope::isDeviceMessage(packet, pairing, sampleNow().addSecs(-101)));
}

TEST_F(DeviceInboxEnvelopeTest, SealingRefusesAnInvalidMessageOrPairing)
{
    DeviceInboxMessage neither = sampleFileMessage();
    // Dropping the file leaves the message with no content at all, which seal refuses before
    // sealing.
    neither.file.reset();
    EXPECT_EQ(errorOf([&] { DeviceInboxEnvelope::seal(neither, samplePairing(), sampleNow()); }),
              "设备消息必须包含一项剪贴板内容或一个文件。");
    PairingConfiguration broken = samplePairing();
    // Shortening the key by one byte makes the pairing invalid, and seal then refuses it.
    broken.encryptionKey.chop(1);
    EXPECT_EQ(errorOf([&] { DeviceInboxEnvelope::seal(sampleFileMessage(), broken, sampleNow()); }),
              "配对信息无效。");
}

} // namespace
