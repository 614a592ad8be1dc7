#pragma once

#include "support/testhelpers.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QStringList>

namespace wm::test {

// wrenmantle-fake-portal run by a test on the test session's bus: started with its options,
// driven through its control interface and ended with the test. Tests that use it take the
// ctest resource lock "desktop_portal": one fake at a time owns the portal's name.
class FakePortalProcess {
public:
    ~FakePortalProcess() { stop(); }

    // Why a test of the portal paths cannot run here, or empty when it can: it needs the test
    // session's bus, where no real portal can be started (it would show its own dialogs).
    static QString unavailableReason()
    {
        if (!qEnvironmentVariableIsSet("WM_TEST_SESSION") ||
            !QDBusConnection::sessionBus().isConnected())
            return QStringLiteral("needs the test session's bus");
        const QDBusMessage names = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames")));
        if (names.arguments().value(0).toStringList().contains(
                QStringLiteral("org.freedesktop.portal.Desktop")))
            return QStringLiteral("a real desktop portal can start on this bus");
        return {};
    }

    // Starts the fake with `arguments`; true once it owns the portal's name.
    bool start(const QStringList &arguments)
    {
        m_process.setProgram(qEnvironmentVariable("WM_BUILD_DIR") +
                             QStringLiteral("/tests/support/wrenmantle-fake-portal"));
        m_process.setArguments(arguments);
        m_process.start();
        return spinUntil([&] { return said().contains("ready\n"); }, 60'000);
    }

    // Ends the fake as a desktop ends its portal, with SIGTERM, so that it removes the folder of
    // its pictures; SIGKILL only when it does not end.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (m_process.waitForFinished(60'000))
            return;
        m_process.kill();
        m_process.waitForFinished(10'000);
    }

    // Everything the fake wrote so far: one line per call it took.
    QByteArray said()
    {
        m_said += m_process.readAllStandardOutput();
        return m_said;
    }
    QByteArray errors() { return m_process.readAllStandardError(); }

    // Calls `method` of the fake's control interface (Activate, SetScreenshotResponse,
    // FailScreenshots) and waits for it to be done.
    static void control(const QString &method, const QVariant &argument)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/wrenmantle/test"),
            QStringLiteral("org.wrenmantle.test.FakePortal"), method);
        call << argument;
        QDBusConnection::sessionBus().call(call, QDBus::Block, 60'000);
    }

private:
    QProcess m_process;
    QByteArray m_said;
};

} // namespace wm::test
