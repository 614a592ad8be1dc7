// The desktop portal paths against wrenmantle-fake-portal on the test session's private bus: an
// interactive screenshot answered with a picture, a cancel and a refusal; hot keys bound through
// the global shortcuts portal with their triggers and pressed by the portal; a portal without
// global shortcuts; no portal at all, and one whose screenshot fails; the desktop's light or
// dark setting read and followed as the user switches it.
#include "platform/portaldesktopappearance.h"
#include "platform/portalhotkeybackend.h"
#include "platform/portalscreenshot.h"
#include "support/fakeportalprocess.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace wm {
namespace {

constexpr quint32 signature = 0x57524D54;

class Portals : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString reason = test::FakePortalProcess::unavailableReason(); !reason.isEmpty())
            GTEST_SKIP() << reason.toStdString();
        m_dir = test::makeTempDir();
        m_picture = m_dir->filePath(QStringLiteral("picture.png"));
        QFile picture(m_picture);
        ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
        picture.write("\x89PNG\r\n\x1a\n not really a picture");
    }

    // Starts the fake portal with `arguments` and waits until it owns the portal's name.
    void startFake(const QStringList &arguments)
    {
        ASSERT_TRUE(m_fake.start(arguments)) << m_fake.errors().toStdString();
    }

    QByteArray said() { return m_fake.said(); }

    static void control(const QString &method, const QVariant &argument)
    {
        test::FakePortalProcess::control(method, argument);
    }

    static std::optional<platform::PortalScreenshot> screenshot()
    {
        std::optional<platform::PortalScreenshot> result;
        QObject context;
        platform::PortalScreenshot::take(
            &context, [&](const platform::PortalScreenshot &shot) { result = shot; });
        test::spinUntil([&] { return result.has_value(); }, 60'000);
        return result;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_picture;
    test::FakePortalProcess m_fake;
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

    // The fake's pictures go with it when it is ended as a desktop ends its portal; they lie in
    // the session's runtime folder, which the session removes, should it be killed instead.
    const QString folder = QFileInfo(taken.fileName()).path();
    EXPECT_TRUE(folder.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1Char('/')))
        << folder.toStdString();
    m_fake.stop();
    EXPECT_FALSE(QFileInfo::exists(folder)) << folder.toStdString();
}

TEST_F(Portals, WithoutAPortalOrWithAFailingOneAScreenshotFailsWithTheReason)
{
    // Nothing on the bus offers screenshots: told apart from a portal that fails.
    std::optional<platform::PortalScreenshot> shot = screenshot();
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(shot->outcome, platform::PortalScreenshot::Outcome::unavailable);
    EXPECT_FALSE(shot->error.isEmpty());

    startFake({QStringLiteral("--screenshot"), m_picture});
    control(QStringLiteral("FailScreenshots"),
            QStringLiteral("org.freedesktop.portal.Error.Failed"));
    shot = screenshot();
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(shot->outcome, platform::PortalScreenshot::Outcome::failed);
    EXPECT_TRUE(shot->error.contains(QStringLiteral("no screenshot backend")))
        << shot->error.toStdString();
    EXPECT_TRUE(shot->path.isEmpty());
}

TEST_F(Portals, HotKeysAreBoundWithTheirTriggersAndPressedByThePortal)
{
    startFake({});
    ASSERT_TRUE(PortalHotKeyBackend::offered());
    PortalHotKeyBackend backend(
        [](HotKeyBackend::HotKeyID id) { return QStringLiteral("action %1").arg(id.id); });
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
    EXPECT_TRUE(
        said().contains("BindShortcuts hotkey-57524d54-4 CTRL+ALT+SHIFT+Return action 4\n"));
    EXPECT_EQ(said().count("CreateSession "), 1); // both in one session

    control(QStringLiteral("Activate"), QStringLiteral("hotkey-57524d54-4"));
    ASSERT_TRUE(test::spinUntil([&] { return pressed.size() == 1; }, 60'000));
    EXPECT_EQ(pressed, QList<quint32>{4});

    // The same signal for the same session from another program on the bus is no press.
    QByteArray session;
    for (const QByteArray &line : said().split('\n'))
        if (line.startsWith("CreateSession "))
            session = line.mid(int(qstrlen("CreateSession ")));
    ASSERT_FALSE(session.isEmpty());
    QDBusMessage forged = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.GlobalShortcuts"), QStringLiteral("Activated"));
    forged << QVariant::fromValue(QDBusObjectPath(QString::fromUtf8(session)))
           << QStringLiteral("hotkey-57524d54-2") << qulonglong(0) << QVariantMap();
    ASSERT_TRUE(QDBusConnection::sessionBus().send(forged));
    control(QStringLiteral("Activate"), QStringLiteral("hotkey-57524d54-2"));
    ASSERT_TRUE(test::spinUntil([&] { return pressed.size() == 2; }, 60'000));
    test::spinUntil([] { return false; }, 500); // the forged one, had it counted
    EXPECT_EQ(pressed, (QList<quint32>{4, 2}));
}

TEST_F(Portals, APortalWithoutGlobalShortcutsOffersNone)
{
    startFake({QStringLiteral("--no-global-shortcuts")});
    EXPECT_FALSE(PortalHotKeyBackend::offered());
    m_fake.stop();
    EXPECT_FALSE(PortalHotKeyBackend::offered());
}

// The portal's colour scheme at start, then each switch the desktop announces. (Run in a process
// of its own: there nothing else has made the announcement's value type known beforehand.)
TEST_F(Portals, TheColourSchemeIsReadAndFollowedAsTheDesktopSwitches)
{
    using Pref = DesktopAppearance::Preference;
    startFake({QStringLiteral("--no-screenshot"), QStringLiteral("--no-global-shortcuts"),
               QStringLiteral("--color-scheme"), QStringLiteral("2")});
    PortalDesktopAppearance appearance;
    QSignalSpy changes(&appearance, &DesktopAppearance::preferenceChanged);
    ASSERT_TRUE(test::spinUntil([&] { return changes.count() == 1; }, 60'000));
    EXPECT_EQ(appearance.preference(), Pref::preferLight);
    for (const auto &[scheme, expected] :
         {std::pair{1u, Pref::preferDark}, std::pair{2u, Pref::preferLight},
          std::pair{1u, Pref::preferDark}}) {
        const qsizetype before = changes.count();
        control(QStringLiteral("SetColorScheme"), scheme);
        ASSERT_TRUE(test::spinUntil([&] { return changes.count() > before; }, 60'000)) << scheme;
        EXPECT_EQ(appearance.preference(), expected) << scheme;
    }
}

} // namespace
} // namespace wm
