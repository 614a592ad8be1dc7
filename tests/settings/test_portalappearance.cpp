/*
 * Checks how PortalDesktopAppearance turns a fake desktop settings portal into a light or dark
 * preference and into the wishes for less transparency and less motion. The fixture serves a
 * test::FakePortalSettings (or its V2 form) on a named session-bus connection, and each test
 * builds the reader only after serve() so that its first read finds the fake. The reader's first
 * answer and every later one arrive through the preferenceChanged and accessibilityChanged
 * signals, which the tests wait on with test::spinUntil. The global palette is shared state:
 * usePalette changes it and TearDown restores the saved one.
 */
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
        // usePalette changes the application-wide palette, so it is saved here and put back in
        // TearDown to keep other tests from seeing a tinted window colour.
        m_savedPalette = QGuiApplication::palette();
    }

    void TearDown() override
    {
        // A skipped SetUp leaves m_bus null, so there is nothing to stop or disconnect.
        if (!m_bus)
            return;
        // stop() goes through m_bus, so it has to run before the connection is reset.
        stop();
        QGuiApplication::setPalette(m_savedPalette);
        m_bus.reset();
        // Resetting the QDBusConnection object does not close the named connection; it is closed
        // by the same name that connectToBus used.
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
    }

    void serve(test::FakePortalSettings *portal)
    {
        // Takes ownership of the fake; a fake left from an earlier serve() would be deleted here.
        m_portal.reset(portal);
        ASSERT_TRUE(m_bus->registerObject(PortalDesktopAppearance::objectPath(), portal,
                                          QDBusConnection::ExportAllSlots |
                                              QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(m_bus->registerService(PortalDesktopAppearance::serviceName()));
    }

    void stop()
    {
        // Undoes serve() in reverse order: it releases the name, then the object path, and only
        // then deletes the fake, because registerObject keeps a plain pointer to it.
        m_bus->unregisterService(PortalDesktopAppearance::serviceName());
        m_bus->unregisterObject(PortalDesktopAppearance::objectPath());
        m_portal.reset();
    }

    // Only the Window colour is changed; it is the colour that the black and white cases pick to
    // steer the palette fallback.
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
    // Portal value 1 gives dark and 2 gives light, whatever the window colour. With 0 the window
    // colour decides. An unknown 7 on a white window gives light, the same as the palette would.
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
        // readOne picks the V2 fake, and the plain fake answers only Read.
        if (c.portal)
            serve(c.readOne ? new test::FakePortalSettingsV2(c.value)
                            : new test::FakePortalSettings(c.value));
        PortalDesktopAppearance appearance;
        QSignalSpy spy(&appearance, &DesktopAppearance::preferenceChanged);
        // With a portal the first answer arrives as a preferenceChanged signal. Without one no
        // signal is awaited, so the loop just runs for its limit before the palette fallback
        // (black, so dark) is read.
        if (c.portal)
            ASSERT_TRUE(test::spinUntil([&] { return spy.count() > 0; }));
        else
            test::spinUntil([] { return false; }, 200);
        EXPECT_EQ(appearance.preference(), c.expected);
        // Frees the service name so the next case can register it again.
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
    // One signal for the first read, which already says light (value 2).
    ASSERT_TRUE(test::spinUntil([&] { return spy.count() == 1; }));
    ASSERT_EQ(appearance.preference(), Pref::preferLight);

    // Only the third change counts. The accent colour lives under the right namespace but is the
    // wrong key, and the GNOME color-scheme is the right key under the wrong namespace.
    portal->change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), 1);
    portal->change(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"),
                   1);
    portal->change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 1);
    ASSERT_TRUE(test::spinUntil([&] { return spy.count() == 2; }));
    // Runs the loop a little longer so that a late extra signal from the two ignored changes would
    // raise the count above 2.
    test::spinUntil([] { return false; }, 100);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(appearance.preference(), Pref::preferDark);
}

TEST_F(PortalTest, ReadsTheWishesForOpaqueSurfacesAndLessMotion)
{
    const QString appearance = QStringLiteral("org.freedesktop.appearance");
    const QString gnome = QStringLiteral("org.gnome.desktop.interface");
    const QString gnomeAccess = QStringLiteral("org.gnome.desktop.a11y.interface");
    struct Setting {
        QString nameSpace;
        const char *key;
        QVariant value;
    };
    struct Case {
        const char *name;
        bool readOne;
        QList<Setting> settings;
        bool reduceTransparency;
        bool reduceMotion;
    };
    // The settings are set on the fake before serve(), so the reader sees them in its first read.
    // Contrast 1 and GNOME high-contrast true ask for less transparency, while reduced-motion 1
    // and enable-animations false ask for less motion.
    const Case cases[] = {
        {"none of them", true, {}, false, false},
        {"higher contrast", true, {{appearance, "contrast", 1u}}, true, false},
        {"normal contrast", true, {{appearance, "contrast", 0u}}, false, false},
        {"GNOME high contrast", true, {{gnomeAccess, "high-contrast", true}}, true, false},
        {"GNOME animations off", true, {{gnome, "enable-animations", false}}, false, true},
        {"GNOME animations on", true, {{gnome, "enable-animations", true}}, false, false},
        {"reduced motion", true, {{appearance, "reduced-motion", 1u}}, false, true},
        {"both, old portal", false,
         {{gnomeAccess, "high-contrast", true}, {gnome, "enable-animations", false}}, true, true},
        // a value of another type is not a wish
        {"wrong types", true,
         {{gnomeAccess, "high-contrast", 1u}, {gnome, "enable-animations", QStringLiteral("no")}},
         false, false},
    };
    usePalette(Qt::white);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The scheme value is 2 in every case, so the preference checked below is always light.
        auto *portal = c.readOne ? new test::FakePortalSettingsV2(2) : new test::FakePortalSettings(2);
        for (const Setting &setting : c.settings)
            portal->set(setting.nameSpace, QString::fromLatin1(setting.key), setting.value);
        serve(portal);
        PortalDesktopAppearance reader;
        QSignalSpy scheme(&reader, &DesktopAppearance::preferenceChanged);
        QSignalSpy wishes(&reader, &DesktopAppearance::accessibilityChanged);
        // Waits for the colour-scheme answer and for at least one accessibilityChanged per stored
        // setting; with no settings only the scheme is awaited.
        ASSERT_TRUE(test::spinUntil(
            [&] { return scheme.count() > 0 && wishes.count() >= c.settings.size(); }));
        EXPECT_EQ(reader.reduceTransparency(), c.reduceTransparency);
        EXPECT_EQ(reader.reduceMotion(), c.reduceMotion);
        EXPECT_EQ(reader.preference(), Pref::preferLight);
        stop();
    }
}

TEST_F(PortalTest, FollowsTheWishesAsTheyChange)
{
    usePalette(Qt::white);
    auto *portal = new test::FakePortalSettingsV2(2);
    serve(portal);
    PortalDesktopAppearance reader;
    QSignalSpy scheme(&reader, &DesktopAppearance::preferenceChanged);
    QSignalSpy wishes(&reader, &DesktopAppearance::accessibilityChanged);
    ASSERT_TRUE(test::spinUntil([&] { return scheme.count() == 1; }));
    ASSERT_FALSE(reader.reduceTransparency());

    // Each change below raises the accessibility signal count by exactly one.
    portal->change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("contrast"), 1u);
    ASSERT_TRUE(test::spinUntil([&] { return wishes.count() == 1; }));
    EXPECT_TRUE(reader.reduceTransparency());
    portal->change(QStringLiteral("org.gnome.desktop.interface"),
                   QStringLiteral("enable-animations"), false);
    ASSERT_TRUE(test::spinUntil([&] { return wishes.count() == 2; }));
    EXPECT_TRUE(reader.reduceMotion());
    // Resetting contrast to 0 clears only the transparency wish, while the motion wish set through
    // GNOME stays, so the two are held apart.
    portal->change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("contrast"), 0u);
    ASSERT_TRUE(test::spinUntil([&] { return wishes.count() == 3; }));
    EXPECT_FALSE(reader.reduceTransparency());
    EXPECT_TRUE(reader.reduceMotion());
    EXPECT_EQ(scheme.count(), 1); // the colour scheme was not touched
}

} // namespace
} // namespace wm
