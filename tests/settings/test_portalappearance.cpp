#include "fakeportal.h"
#include "platform/portaldesktopappearance.h"
#include "support/testhelpers.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace wm {
namespace {

using Pref = DesktopAppearance::Preference;

// Serves a fake portal on its own connection to the private session bus of the test session.
class PortalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet("WM_TEST_SESSION"))
            GTEST_SKIP() << "needs the private D-Bus session of the test session";
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
            QDBusConnection::SessionBus, QStringLiteral("fake-portal")));
        ASSERT_TRUE(m_bus->isConnected());
        m_savedPalette = QGuiApplication::palette();
    }

    void TearDown() override
    {
        if (!m_bus)
            return;
        stop();
        QGuiApplication::setPalette(m_savedPalette);
        m_bus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
    }

    void serve(test::FakePortalSettings *portal)
    {
        m_portal.reset(portal);
        ASSERT_TRUE(m_bus->registerObject(PortalDesktopAppearance::objectPath(), portal,
                                          QDBusConnection::ExportAllSlots |
                                              QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(m_bus->registerService(PortalDesktopAppearance::serviceName()));
    }

    void stop()
    {
        m_bus->unregisterService(PortalDesktopAppearance::serviceName());
        m_bus->unregisterObject(PortalDesktopAppearance::objectPath());
        m_portal.reset();
    }

    static void usePalette(const QColor &window)
    {
        QPalette palette = QGuiApplication::palette();
        palette.setColor(QPalette::Window, window);
        QGuiApplication::setPalette(palette);
    }

    std::unique_ptr<QDBusConnection> m_bus;
    std::unique_ptr<test::FakePortalSettings> m_portal;
    QPalette m_savedPalette;
};

TEST_F(PortalTest, FirstReadAnswersWithThePortalValueOrThePalette)
{
    struct Case {
        bool portal;
        bool readOne;
        uint value;
        QColor window;
        Pref expected;
    };
    const Case cases[] = {
        {true, true, 1, Qt::white, Pref::preferDark},
        {true, true, 2, Qt::black, Pref::preferLight},
        {true, true, 0, Qt::black, Pref::preferDark}, // no preference: the palette decides
        {true, true, 0, Qt::white, Pref::preferLight},
        {true, true, 7, Qt::white, Pref::preferLight},
        {true, false, 1, Qt::white, Pref::preferDark},  // old portal: Read only
        {false, false, 0, Qt::black, Pref::preferDark}, // no portal at all
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "portal " << c.portal << " readOne " << c.readOne << " value " << c.value);
        usePalette(c.window);
        if (c.portal)
            serve(c.readOne ? new test::FakePortalSettingsV2(c.value)
                            : new test::FakePortalSettings(c.value));
        PortalDesktopAppearance appearance;
        QSignalSpy spy(&appearance, &DesktopAppearance::preferenceChanged);
        if (c.portal)
            ASSERT_TRUE(test::spinUntil([&] { return spy.count() > 0; }));
        else
            test::spinUntil([] { return false; }, 200);
        EXPECT_EQ(appearance.preference(), c.expected);
        stop();
    }
}

TEST_F(PortalTest, FollowsSettingChangedForTheColourSchemeOnly)
{
    usePalette(Qt::white);
    auto *portal = new test::FakePortalSettingsV2(2);
    serve(portal);
    PortalDesktopAppearance appearance;
    QSignalSpy spy(&appearance, &DesktopAppearance::preferenceChanged);
    ASSERT_TRUE(test::spinUntil([&] { return spy.count() == 1; }));
    ASSERT_EQ(appearance.preference(), Pref::preferLight);

    portal->change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), 1);
    portal->change(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"),
                   1);
    portal->change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 1);
    ASSERT_TRUE(test::spinUntil([&] { return spy.count() == 2; }));
    test::spinUntil([] { return false; }, 100);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(appearance.preference(), Pref::preferDark);
}

} // namespace
} // namespace wm
