// DNS-SD through a real Avahi daemon. The test session script starts one on a private system bus,
// confined to the loopback interface, and sets WM_AVAHI_DAEMON; without it the round trip skips.
#include "core/cryptoenvelope.h"
#include "core/pairingtestdata.h"
#include "platform/avahiservicediscovery.h"
#include "support/testhelpers.h"
#include "transport/localoperation.h"
#include "transport/localreceiver.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;

TEST(AvahiDiscoveryTest, WithoutADaemonBothReportTheFailureAndTheListenerStillListens)
{
    // D-Bus reads the bus address once per process, so this runs only where the round trip
    // below does not.
    if (qEnvironmentVariableIsSet("WM_AVAHI_DAEMON"))
        GTEST_SKIP() << "a daemon is running in this session";
    // No bus at this address, so no daemon can be reached.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/wm-no-bus");
    AvahiServiceDiscovery discovery;

    std::unique_ptr<ServiceBrowser> browser = discovery.makeBrowser();
    QSignalSpy browserFailed(browser.get(), &ServiceBrowser::failed);
    browser->browse(QStringLiteral("_wrenmantle._tcp"));
    EXPECT_TRUE(spinUntil([&] { return browserFailed.count() == 1; }));
    EXPECT_FALSE(browserFailed.first().first().toString().isEmpty());

    // The listener listens, and says that the device cannot find it, with the reason.
    const PairingConfiguration pairing = samplePairing();
    QList<std::pair<bool, std::optional<QString>>> states;
    LocalReceiver receiver(
        pairing, std::nullopt, [](QByteArray) -> QCoro::Task<> { co_return; },
        [&](bool ready, std::optional<QString> message) {
            states.append({ready, message});
        },
        discovery);
    receiver.start();
    EXPECT_NE(receiver.port(), 0);
    ASSERT_TRUE(spinUntil([&] { return states.size() >= 2; }));
    EXPECT_EQ(states.first(), std::make_pair(true, std::optional<QString>()));
    EXPECT_FALSE(states.last().first);
    ASSERT_TRUE(states.last().second.has_value());
    EXPECT_EQ(*states.last().second, browserFailed.first().first().toString());
}

TEST(AvahiDiscoveryTest, AdvertisedReceiverIsBrowsedResolvedAndReached)
{
    if (!qEnvironmentVariableIsSet("WM_TEST_SESSION") ||
        !qEnvironmentVariableIsSet("WM_AVAHI_DAEMON"))
        GTEST_SKIP() << "needs the Avahi daemon of the test session";

    AvahiServiceDiscovery discovery;
    PairingConfiguration pairing = samplePairing();
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces); // unique on lo
    QList<QByteArray> received;
    LocalReceiver receiver(
        pairing, name,
        [&](QByteArray packet) -> QCoro::Task<> {
            received.append(packet);
            co_return;
        },
        [](bool, std::optional<QString>) {}, discovery);
    receiver.start();

    std::unique_ptr<ServiceBrowser> browser = discovery.makeBrowser();
    QSignalSpy failed(browser.get(), &ServiceBrowser::failed);
    browser->browse(QStringLiteral("_wrenmantle._tcp"));
    std::optional<ServiceEndpoint> found;
    ASSERT_TRUE(spinUntil([&] {
        for (const ServiceEndpoint &endpoint : browser->results()) {
            if (endpoint.name == name)
                found = endpoint;
        }
        return found.has_value() || failed.count() > 0;
    }));
    ASSERT_EQ(failed.count(), 0) << failed.first().first().toString().toStdString();
    EXPECT_EQ(found->type, QStringLiteral("_wrenmantle._tcp"));
    EXPECT_EQ(found->host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(found->port, receiver.port());

    const QByteArray packet = CryptoEnvelope::seal(samplePayload(), pairing);
    LocalOperation operation(*found, pairing);
    waitForResult(operation.send(packet));
    EXPECT_EQ(received, QList<QByteArray>{packet});

    // Stopping withdraws the service from the browser's results.
    receiver.stop();
    EXPECT_TRUE(spinUntil(
        [&] {
            for (const ServiceEndpoint &endpoint : browser->results()) {
                if (endpoint.name == name)
                    return false;
            }
            return true;
        },
        15000));
}
