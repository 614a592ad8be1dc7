#include "app/singleinstance.h"
#include "app/wrenmantlemacapp.h"
#include "platform/appfolders.h"
#include "platform/quitsignals.h"
#include "settings/appversion.h"

#include <QApplication>
#include <cstdio>
#include <cstring>

namespace {

const char usage[] =
    "Usage: wrenmantle [URL...]\n"
    "       wrenmantle --send-to-devices [FILE...]\n"
    "       wrenmantle --help | --version\n"
    "\n"
    "Clipboard companion for your own phone and tablet. It keeps running in the tray after\n"
    "its window closes; starting it again shows the window of the running one.\n"
    "\n"
    "  URL                   a wrenmantle: link (a public file link or a friend code),\n"
    "                        handed to the running application\n"
    "  --send-to-devices     send files, or text on standard input, to the paired devices\n"
    "  --help                show this text and exit\n"
    "  --version             show the version and exit\n";

} // namespace

int main(int argc, char *argv[])
{
    // Answered before any display is opened, so they work without a desktop session.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            const QString version = wm::AppVersion::text(
                wm::AppVersion::shortVersion(), wm::AppVersion::buildNumber(), QStringLiteral("?"));
            std::printf("wrenmantle %s\n", version.toUtf8().constData());
            return 0;
        }
    }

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
