#include "platform/appfolders.h"
#include "platform/quitsignals.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wrenmantle"));
    QApplication::setOrganizationName(QStringLiteral("Wrenmantle"));

    wm::platform::QuitSignals quitSignals;
    QDir().mkpath(wm::platform::appSupportDirectory());

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Wrenmantle"));
    window.resize(1010, 690);
    window.show();
    return app.exec();
}
