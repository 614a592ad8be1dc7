/*
 * Checks the LAN factories behind receiving and sending. The receiver factory announces a service
 * through a fake discovery and answers each framed packet with a receipt that the packet callback
 * decides, reporting readiness through the state callback. The sender factory gives a handle whose
 * pending count follows the outbox folder it was made with. Both tests wait on the event loop with
 * spinUntil.
 */
#include "core/cryptoenvelope.h"
#include "core/pairingtestdata.h"
#include "lantesthelpers.h"
#include "platform/httpclient.h"
#include "receiver/lanreceiverports.h"
#include "support/fakeservicediscovery.h"
#include "transport/deviceinboxsender.h"

#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;
using namespace std::chrono_literals;

TEST(LanReceiverPortsTest, TheModelsPacketCallbackDecidesTheReceipt)
{
    const PairingConfiguration pairing = samplePairing();
    FakeServiceDiscovery discovery;
    LanLocalReceiverFactory factory(discovery);
    bool refuse = false;
    QList<bool> states;
    LocalReceiverCallbacks callbacks;
    // A throw from the callback makes the receiver send a refusing receipt, and a normal return
    // confirms.
    callbacks.packet = [&](const QByteArray &) {
        if (refuse)
            throw AppError::invalid("设备尚未确认接收。");
    };
    callbacks.state = [&](bool ready, const std::optional<QString> &) { states.append(ready); };
    std::unique_ptr<LocalReceiverHandle> handle = factory.start(pairing, callbacks);
    // The state callback reports true once the receiver listens; only then is the port read from
    // the fake discovery.
    ASSERT_TRUE(spinUntil([&] { return states == QList<bool>{true}; }));
    ASSERT_EQ(discovery.services().size(), 1);
    const quint16 port = discovery.services().first().port;
    EXPECT_EQ(discovery.services().first().name, pairing.serviceName);

    // Each connection sends one framed packet and waits for the receiver to close; the reply must
    // be this packet's receipt, confirming only when the callback did not refuse.
    for (bool refused : {false, true}) {
        refuse = refused;
        RawLanClient client(port);
        client.write(frame("packet"));
        ASSERT_TRUE(client.waitForClose());
        EXPECT_EQ(client.received, CryptoEnvelope::receipt("packet", !refused, pairing));
    }
    handle->stop();
    // Stopping must report not ready once more, giving the sequence true, false.
    EXPECT_TRUE(spinUntil([&] { return states == QList<bool>{true, false}; }));
}

TEST(LanReceiverPortsTest, TheSenderHandleMirrorsTheSender)
{
    const PairingConfiguration pairing = PairingConfiguration::makeNew("Desk", std::nullopt);
    FakeServiceDiscovery discovery;
    HttpClient http;
    auto folder = makeTempDir();
    LanDeviceInboxSenderFactory factory(discovery, http, DeviceInboxSenderTiming{100ms, 2000ms});
    std::unique_ptr<DeviceInboxSenderHandle> handle = factory.make(pairing, folder->path());
    int changes = 0;
    QObject::connect(handle.get(), &DeviceInboxSenderHandle::stateChanged, [&] { ++changes; });
    EXPECT_EQ(handle->pendingCount(), 0);
    EXPECT_FALSE(handle->error().has_value());
    handle->start();

    // A message queued through the same outbox shows up at the next wake-up.
    ClipboardPayload payload = samplePayload();
    payload.id = QUuid::createUuid();
    payload.createdAt = QDateTime::currentDateTimeUtc();
    // A separate outbox on the same folder enqueues the message, so the handle can learn of it
    // only from the folder.
    DeviceInboxOutbox(pairing, folder->path()).enqueue(DeviceInboxMessage(payload));
    ASSERT_TRUE(spinUntil([&] { return handle->pendingCount() == 1; }));
    EXPECT_GT(changes, 0);
    handle->stop();
}
