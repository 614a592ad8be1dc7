#include "platform/appfolders.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wrenmantle"));
    QApplication::setOrganizationName(QStringLiteral("Wrenmantle"));

    QDir().mkpath(wm::platform::appSupportDirectory());

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Wrenmantle"));
    window.resize(1010, 690);
    window.show();
    return app.exec();
}
