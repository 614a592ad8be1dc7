#include <QApplication>
#include <gtest/gtest.h>

// Every test program runs inside one QApplication so clipboard, widgets and the event loop
// are available; the platform plugin comes from QT_QPA_PLATFORM (offscreen unless the test
// command runs under a display).
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wrenmantle"));
    QApplication::setOrganizationName(QStringLiteral("Wrenmantle"));
    return RUN_ALL_TESTS();
}
