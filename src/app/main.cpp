#include "app/commandline.h"
#include "app/sendtodevicesrequest.h"
#include "app/singleinstance.h"
#include "app/wrenmantleapp.h"
#include "core/cryptoprocess.h"
#include "core/localizedtext.h"
#include "platform/appfolders.h"
#include "platform/qttranslations.h"
#include "platform/quitsignals.h"
#include "settings/appversion.h"
#include "ui/popupaccessibility.h"

#include <QApplication>
#include <QDir>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

// Ends the launch with 2: what is wrong in one line, then the usage.
[[noreturn]] void refuse(const QString &problem)
{
    std::fprintf(stderr, "wrenmantle: %s\n", problem.toLocal8Bit().constData());
    std::fputs(usage, stderr);
    std::exit(2);
}

// The send request of a launch with --send-to-devices: the files, or without any the text on
// standard input (never a terminal's).
wm::SendToDevicesRequest sendRequest(const QStringList &arguments)
{
    std::optional<wm::SendToDevicesRequest> request =
        wm::SendToDevicesRequest::parse(arguments, QDir::currentPath());
    if (!request)
        refuse(QStringLiteral("wrong arguments after --send-to-devices"));
    if (request->paths.isEmpty()) {
        if (::isatty(STDIN_FILENO))
            refuse(QStringLiteral("--send-to-devices needs files or folders, or text on "
                                  "standard input"));
        request->text = readStandardInput();
    }
    return *request;
}

} // namespace

int main(int argc, char *argv[])
{
    wm::crypto::keepStateUntilProcessEnd();
    // Read before any display is opened, so that help, the version and a wrong command line
    // work without a desktop session, and a send's standard input is read at once.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const wm::CommandLine line = wm::CommandLine::parse(arguments);
    switch (line.kind) {
    case wm::CommandLine::Kind::wrong:
        refuse(line.problem);
    case wm::CommandLine::Kind::help:
        std::fputs(usage, stdout);
        return 0;
    case wm::CommandLine::Kind::version: {
        const QString version = wm::AppVersion::text(
            wm::AppVersion::shortVersion(), wm::AppVersion::buildNumber(), QStringLiteral("?"));
        std::printf("wrenmantle %s\n", version.toUtf8().constData());
        return 0;
    }
    case wm::CommandLine::Kind::start:
    case wm::CommandLine::Kind::action:
    case wm::CommandLine::Kind::sendToDevices:
        break;
    }
    const std::optional<wm::SendToDevicesRequest> send =
        line.kind == wm::CommandLine::Kind::sendToDevices
            ? std::optional(sendRequest(line.sendArguments))
            : std::nullopt;
    const QStringList action =
        line.kind == wm::CommandLine::Kind::action
            ? QStringList{QString::fromLatin1(wm::SingleInstance::actionRequest), line.actionName}
            : QStringList();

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
    // Screen readers find the tray window and the menus while they are open.
    wm::PopupAccessibility::listOpenPopups();
    wm::WrenmantleApp shell(instance, forwarded);
    return app.exec();
}
