#include "app/singleinstance.h"
#include "app/wrenmantlemacapp.h"
#include "platform/appfolders.h"
#include "platform/quitsignals.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wrenmantle"));
    QApplication::setOrganizationName(QStringLiteral("Wrenmantle"));
    QApplication::setDesktopFileName(QStringLiteral("wrenmantle"));

    // A later launch hands its URLs (or "reopen") to the running application and ends.
    const QStringList forwarded = wm::SingleInstance::forwardedArguments(app.arguments());
    const QString socketPath = wm::SingleInstance::defaultSocketPath();
    if (wm::SingleInstance::forward(socketPath, forwarded))
        return 0;
    wm::SingleInstance instance(socketPath);
    instance.listen();

    wm::platform::QuitSignals quitSignals;
    // Received clips can hold passwords copied on the phone: the folder is the user's alone.
    wm::platform::makeAppSupportDirectory();
    wm::WrenmantleMacApp shell(instance, forwarded);
    return app.exec();
}
