// The desktop portal paths against wrenmantle-fake-portal on the test session's private bus: an
// interactive screenshot answered with a picture, a cancel and a refusal; hot keys bound through
// the global shortcuts portal with their triggers and pressed by the portal; a portal without
// global shortcuts, and no portal at all.
#include "platform/portalhotkeybackend.h"
#include "platform/portalscreenshot.h"
#include "support/testhelpers.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace wm {
namespace {

constexpr quint32 signature = 0x57524D54;

class Portals : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet("WM_TEST_SESSION") ||
            !QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "needs the test session's bus";
        // A real portal the bus could start would show its own dialogs.
        const QDBusMessage names = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames")));
        if (names.arguments().value(0).toStringList().contains(
                QStringLiteral("org.freedesktop.portal.Desktop")))
            GTEST_SKIP() << "a real desktop portal can start on this bus";
        m_dir = test::makeTempDir();
        m_picture = m_dir->filePath(QStringLiteral("picture.png"));
        QFile picture(m_picture);
        ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
        picture.write("\x89PNG\r\n\x1a\n not really a picture");
    }

    void TearDown() override
    {
        if (m_fake.state() != QProcess::NotRunning) {
            m_fake.kill();
            m_fake.waitForFinished(10'000);
        }
    }

    // Starts the fake portal with `arguments` and waits until it owns the portal's name.
    void startFake(const QStringList &arguments)
    {
        m_fake.setProgram(qEnvironmentVariable("WM_BUILD_DIR") +
                          QStringLiteral("/tests/support/wrenmantle-fake-portal"));
        m_fake.setArguments(arguments);
        m_fake.start();
        ASSERT_TRUE(test::spinUntil([&] { return said().contains("ready\n"); }, 60'000))
            << m_fake.readAllStandardError().toStdString();
    }

    QByteArray said()
    {
        m_said += m_fake.readAllStandardOutput();
        return m_said;
    }

    static void control(const QString &method, const QVariant &argument)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/wrenmantle/test"),
            QStringLiteral("org.wrenmantle.test.FakePortal"), method);
        call << argument;
        QDBusConnection::sessionBus().asyncCall(call);
    }

    static std::optional<platform::PortalScreenshot> screenshot()
    {
        std::optional<platform::PortalScreenshot> result;
        QObject context;
        platform::PortalScreenshot::take(&context,
                                         [&](const platform::PortalScreenshot &shot) { result = shot; });
        test::spinUntil([&] { return result.has_value(); }, 60'000);
        return result;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_picture;
    QProcess m_fake;
    QByteArray m_said;
};

TEST_F(Portals, AnInteractiveScreenshotAnswersThePictureACancelAndARefusalEndQuietly)
{
    startFake({QStringLiteral("--screenshot"), m_picture});
    std::optional<platform::PortalScreenshot> shot = screenshot();
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(shot->outcome, platform::PortalScreenshot::Outcome::picture)
        << shot->error.toStdString();
    QFile taken(shot->path);
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly)) << shot->path.toStdString();
    QFile original(m_picture);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(taken.readAll(), original.readAll());
    EXPECT_TRUE(said().contains("Screenshot parent= interactive=true\n")) << said().toStdString();

    for (uint response : {1u, 2u}) {
        control(QStringLiteral("SetScreenshotResponse"), response);
        shot = screenshot();
        ASSERT_TRUE(shot.has_value()) << response;
        EXPECT_EQ(shot->outcome, platform::PortalScreenshot::Outcome::cancelled) << response;
        EXPECT_TRUE(shot->path.isEmpty());
    }
}

TEST_F(Portals, WithoutAPortalAScreenshotFailsWithTheReason)
{
    const std::optional<platform::PortalScreenshot> shot = screenshot();
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(shot->outcome, platform::PortalScreenshot::Outcome::failed);
    EXPECT_FALSE(shot->error.isEmpty());
}

TEST_F(Portals, HotKeysAreBoundWithTheirTriggersAndPressedByThePortal)
{
    startFake({});
    ASSERT_TRUE(PortalHotKeyBackend::offered());
    PortalHotKeyBackend backend([](HotKeyBackend::HotKeyID id) {
        return QStringLiteral("action %1").arg(id.id);
    });
    QList<quint32> pressed;
    ASSERT_TRUE(backend.install([&](HotKeyBackend::HotKeyID id) {
        pressed << (id.signature == signature ? id.id : 0);
        return true;
    }));
    EXPECT_NE(backend.registerHotKey(9, 6144, {signature, 2}), 0u);
    EXPECT_NE(backend.registerHotKey(36, 6144 | 512, {signature, 4}), 0u);
    EXPECT_EQ(backend.registerHotKey(56, 6144, {signature, 5}), 0u); // no key the portal can name
    ASSERT_TRUE(test::spinUntil([&] { return said().count("BindShortcuts ") == 2; }, 60'000))
        << said().toStdString();
    EXPECT_TRUE(said().contains("BindShortcuts hotkey-57524d54-2 CTRL+ALT+v action 2\n"));
    EXPECT_TRUE(said().contains("BindShortcuts hotkey-57524d54-4 CTRL+ALT+SHIFT+Return action 4\n"));
    EXPECT_EQ(said().count("CreateSession "), 1); // both in one session

    control(QStringLiteral("Activate"), QStringLiteral("hotkey-57524d54-4"));
    ASSERT_TRUE(test::spinUntil([&] { return pressed.size() == 1; }, 60'000));
    EXPECT_EQ(pressed, QList<quint32>{4});
}

TEST_F(Portals, APortalWithoutGlobalShortcutsOffersNone)
{
    startFake({QStringLiteral("--no-global-shortcuts")});
    EXPECT_FALSE(PortalHotKeyBackend::offered());
    m_fake.kill();
    m_fake.waitForFinished(10'000);
    EXPECT_FALSE(PortalHotKeyBackend::offered());
}

} // namespace
} // namespace wm
