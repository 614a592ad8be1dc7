#pragma once

#include <QString>
#include <QStringList>

namespace wm {

// What a command line asks of `wrenmantle`, read before any display is opened. Qt's own options
// (-platform xcb, --style=Fusion, -display :1, …) are left for QApplication and never refused;
// every other option, a missing or empty action name, an argument nothing takes (anything but a
// "wrenmantle:" link) and anything beside --help or --version are refused with a one-line
// reason, so that a misspelt command never starts the program.
struct CommandLine {
    enum class Kind {
        start,         // start or show the application, handing over `urls` (may be empty)
        help,          // print the usage on standard output
        version,       // print the version
        action,        // run the desktop action `actionName` in the running application
        sendToDevices, // send the files in `sendArguments` (after --send-to-devices)
        wrong,         // print `problem`, then the usage, on standard error and end with 2
    };
    Kind kind = Kind::start;
    QStringList urls;
    QString actionName;
    QStringList sendArguments; // as given, "--" kept
    QString problem; // one line (arguments in it escaped and cut), without the program's name

    // `arguments` without the program's name.
    static CommandLine parse(const QStringList &arguments);
};

} // namespace wm
