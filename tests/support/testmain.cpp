#include "core/cryptoprocess.h"

#include <QApplication>
#include <gtest/gtest.h>

// Every test program runs inside one QApplication so clipboard, widgets and the event loop
// are available. The platform plugin comes from QT_QPA_PLATFORM; outside the private test
// session (no display of our own) everything runs offscreen and display tests skip themselves.
int main(int argc, char **argv)
{
    // Pool threads that used OpenSSL may still be ending when the program exits.
    wm::crypto::keepStateUntilProcessEnd();
    ::testing::InitGoogleTest(&argc, argv);
    if (!qEnvironmentVariableIsSet("WM_TEST_SESSION"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wrenmantle"));
    QApplication::setOrganizationName(QStringLiteral("Wrenmantle"));
    return RUN_ALL_TESTS();
}
