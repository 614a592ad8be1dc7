#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace wm {

// The command line of the phone peer tool:
//   wrenmantle-phone send --link LINK [--host H --port P] [--relay-only | --local-only]
//                         [--ca-file PATH] (--text T | --file F …)
//   wrenmantle-phone receive --link LINK [--timeout S] [--ca-file PATH]
// LINK "-" reads the pairing link from standard input, so the key need not appear in the
// process list.
struct PhoneToolOptions {
    enum class Command { Send, Receive, Help, Version };

    Command command = Command::Send;
    QString link;
    std::optional<QString> host;
    std::optional<quint16> port;
    bool relayOnly = false;
    bool localOnly = false;
    std::optional<QString> text;
    QStringList files;
    std::optional<int> timeoutSeconds;
    QStringList caFiles;

    // The arguments after the program name. Throws AppError::invalid with the first problem.
    static PhoneToolOptions parse(const QStringList &arguments);

    // The usage lines (option syntax, not translated).
    static QString usage();
};

} // namespace wm
