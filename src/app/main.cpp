#include "app/sendtodevicesrequest.h"
#include "app/singleinstance.h"
#include "app/wrenmantleapp.h"
#include "core/cryptoprocess.h"
#include "core/localizedtext.h"
#include "desktop/desktopaction.h"
#include "platform/appfolders.h"
#include "platform/qttranslations.h"
#include "platform/quitsignals.h"
#include "settings/appversion.h"

#include <QApplication>
#include <QDir>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unistd.h>

namespace {

const char usage[] =
    "Usage: wrenmantle [URL...]\n"
    "       wrenmantle --send-to-devices [FILE...]\n"
    "       wrenmantle --action NAME\n"
    "       wrenmantle --help | --version\n"
    "\n"
    "Clipboard companion for your own phone and tablet. It keeps running in the tray after\n"
    "its window closes; starting it again shows the window of the running one.\n"
    "\n"
    "  URL                   a wrenmantle: link (a public file link or a friend code),\n"
    "                        handed to the running application\n"
    "  --send-to-devices     send files and folders, or without any the text on standard\n"
    "                        input, to the paired phone or tablet; after \"--\" every name\n"
    "                        is a file\n"
    "  --action NAME         run a desktop action in the running application (started when\n"
    "                        none runs), for a shortcut of the desktop's own settings:\n"
    "                          main-window     show the main window\n"
    "                          history-panel   show or hide the clipboard history panel\n"
    "                          quick-shelf     show or hide the quick shelf\n"
    "                          send-clipboard  send the clipboard to the paired device\n"
    "                          capture-window  capture a window and edit the picture\n"
    "                          capture-region  capture a region and edit the picture\n"
    "                          capture-screen  capture the whole screen and edit the picture\n"
    "  --help                show this text and exit\n"
    "  --version             show the version and exit\n";

// Standard input, up to one byte past the clip limit (a longer text is refused all the same).
QByteArray readStandardInput()
{
    QByteArray bytes;
    char buffer[65536];
    while (bytes.size() < wm::SendToDevicesRequest::textReadLimit) {
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        bytes.append(buffer, count);
    }
    return bytes.left(wm::SendToDevicesRequest::textReadLimit);
}

// The send request of a launch with --send-to-devices; exits 2 with the usage on a wrong one.
std::optional<wm::SendToDevicesRequest> sendRequest(int argc, char *argv[])
{
    int option = 0;
    for (int i = 1; i < argc && option == 0; ++i) {
        if (std::strcmp(argv[i], wm::SendToDevicesRequest::option) == 0)
            option = i;
    }
    if (option == 0)
        return std::nullopt;
    QStringList rest;
    for (int i = option + 1; i < argc; ++i)
        rest.append(QString::fromLocal8Bit(argv[i]));
    std::optional<wm::SendToDevicesRequest> request =
        option == 1 ? wm::SendToDevicesRequest::parse(rest, QDir::currentPath()) : std::nullopt;
    if (request && request->paths.isEmpty()) {
        if (::isatty(STDIN_FILENO))
            request.reset();
        else
            request->text = readStandardInput();
    }
    if (!request) {
        std::fputs(usage, stderr);
        std::exit(2);
    }
    return request;
}

// The arguments handed over for `--action NAME` ("action", NAME); none without --action. Exits 2
// with the usage on a wrong one: --action must be the only option, with a known name.
QStringList actionRequest(int argc, char *argv[])
{
    int option = 0;
    for (int i = 1; i < argc && option == 0; ++i) {
        if (std::strcmp(argv[i], "--action") == 0)
            option = i;
    }
    if (option == 0)
        return {};
    const QString name = argc == 3 && option == 1 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (!wm::DesktopActions::fromCommandName(name)) {
        if (!name.isEmpty())
            std::fprintf(stderr, "wrenmantle: unknown action \"%s\"\n", argv[2]);
        std::fputs(usage, stderr);
        std::exit(2);
    }
    return {QString::fromLatin1(wm::SingleInstance::actionRequest), name};
}

} // namespace

int main(int argc, char *argv[])
{
    wm::crypto::keepStateUntilProcessEnd();
    // Answered before any display is opened, so they work without a desktop session.
    for (int i = 1; i < argc; ++i) {
        // What follows --send-to-devices is its own (a file may be called "--help").
        if (std::strcmp(argv[i], wm::SendToDevicesRequest::option) == 0)
            break;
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

    // A send's command line and standard input are read before any display is opened.
    const std::optional<wm::SendToDevicesRequest> send = sendRequest(argc, argv);
    const QStringList action = send ? QStringList() : actionRequest(argc, argv);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wrenmantle"));
    QApplication::setOrganizationName(QStringLiteral("Wrenmantle"));
    QApplication::setDesktopFileName(QStringLiteral("wrenmantle"));
    wm::platform::installQtTranslations();

    // A later launch hands its URLs (or "reopen") to the running application and ends; a send
    // to the devices or a desktop action waits for the running one's answer.
    const QString socketPath = wm::SingleInstance::defaultSocketPath();
    QStringList forwarded;
    if (send || !action.isEmpty()) {
        forwarded = send ? send->toArguments() : action;
        const wm::SingleInstance::Reply reply =
            wm::SingleInstance::forwardAndWait(socketPath, forwarded);
        if (reply.running) {
            if (reply.failure)
                std::fprintf(stderr, "%s\n", reply.failure->toUtf8().constData());
            return reply.failure ? 1 : 0;
        }
    } else {
        forwarded = wm::SingleInstance::forwardedArguments(app.arguments());
        if (wm::SingleInstance::forward(socketPath, forwarded))
            return 0;
    }
    wm::SingleInstance instance(socketPath);
    if (!instance.listen() && instance.anotherInstanceAnswers()) {
        // One is running but did not take this launch's request (it ended the connection):
        // a second instance would share its files, so this launch ends instead.
        std::fprintf(stderr, "%s\n", wm::tr8("操作未完成").toUtf8().constData());
        return 1;
    }

    wm::platform::QuitSignals quitSignals;
    // Received clips can hold passwords copied on the phone: the folder is the user's alone.
    wm::platform::makeAppSupportDirectory();
    wm::WrenmantleApp shell(instance, forwarded);
    return app.exec();
}
