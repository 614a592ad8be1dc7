/*
 * Parses the tool's arguments in one pass. The first argument selects help, version or a command,
 * the loop reads options whose values come from the next argument, and checks across options run
 * after the loop. Options are accepted only for their own command, so send's options under receive
 * are reported as unknown. Every problem is thrown as AppError::invalid carrying a localized
 * template and its arguments.
 */
#include "phone/tool/phonetooloptions.h"

#include "core/apperror.h"
#include "core/localizedtext.h"

namespace wm {

namespace {

// The key is the message template; its {{n}} placeholders are filled from arguments.
AppError optionError(const char *key, const QStringList &arguments)
{
    return AppError::invalid(LocalizedText(QString::fromUtf8(key), arguments));
}

} // namespace

QString PhoneToolOptions::usage()
{
    return QStringLiteral(
        "wrenmantle-phone send --link LINK [--host H --port P] [--relay-only | --local-only]\n"
        "                      [--ca-file PATH] (--text T | --file F ...)\n"
        "wrenmantle-phone receive --link LINK [--timeout S] [--ca-file PATH]\n"
        "wrenmantle-phone --help | --version\n"
        "LINK - reads the pairing link from standard input.");
}

PhoneToolOptions PhoneToolOptions::parse(const QStringList &arguments)
{
    if (arguments.isEmpty())
        throw optionError("用法：\n{{0}}", {usage()});
    PhoneToolOptions options;
    // --help and --version answer in place of a command, or as an option of one (not as the
    // value of another option); nothing else is checked then.
    const auto answers = [&options](const QString &argument) {
        if (argument == u"--help" || argument == u"-h")
            options.command = Command::Help;
        else if (argument == u"--version")
            options.command = Command::Version;
        else
            return false;
        return true;
    };
    // --help, -h, --version and the word help are recognized before any command name.
    if (answers(arguments.first()) || arguments.first() == u"help") {
        if (arguments.first() == u"help")
            options.command = Command::Help;
        return options;
    }
    if (arguments.first() == u"send")
        options.command = Command::Send;
    else if (arguments.first() == u"receive")
        options.command = Command::Receive;
    else
        throw optionError("未知的命令或参数：{{0}}", {arguments.first()});
    const bool sending = options.command == Command::Send;

    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &name = arguments[i];
        // Consumes the next argument, so a value such as --help given to --link is never read as
        // an option.
        const auto value = [&]() -> QString {
            if (i + 1 >= arguments.size())
                throw optionError("参数 {{0}} 缺少取值。", {name});
            return arguments[++i];
        };
        // Range-checked integer value: --port 0, --port 70000 and --timeout 86401 are rejected, as
        // is any non-number.
        const auto number = [&](int low, int high) {
            bool ok = false;
            const int parsed = value().toInt(&ok);
            if (!ok || parsed < low || parsed > high)
                throw optionError("参数 {{0}} 的取值无效。", {name});
            return parsed;
        };
        // --help or --version after the command ends parsing at once, skipping every later check,
        // even the one for a missing --link.
        if (answers(name))
            return options;
        // A repeated --link or --text keeps the last value; --file and --ca-file accumulate.
        if (name == u"--link")
            options.link = value();
        else if (name == u"--ca-file")
            options.caFiles.append(value());
        else if (sending && name == u"--host")
            options.host = value();
        else if (sending && name == u"--port")
            options.port = quint16(number(1, 65535));
        else if (sending && name == u"--relay-only")
            options.relayOnly = true;
        else if (sending && name == u"--local-only")
            options.localOnly = true;
        else if (sending && name == u"--text")
            options.text = value();
        else if (sending && name == u"--file")
            options.files.append(value());
        else if (!sending && name == u"--timeout")
            options.timeoutSeconds = number(1, 86'400);
        else
            throw optionError("未知的命令或参数：{{0}}", {name});
    }

    if (options.link.isEmpty())
        throw optionError("缺少参数 {{0}}。", {QStringLiteral("--link")});
    // Receive needs nothing beyond the link; the remaining checks concern send only.
    if (!sending)
        return options;
    if (options.relayOnly && options.localOnly)
        throw optionError("参数 {{0}} 与 {{1}} 不能同时使用。",
                          {QStringLiteral("--relay-only"), QStringLiteral("--local-only")});
    // --host alone or --port alone is refused; only both together replace browsing.
    if (options.host.has_value() != options.port.has_value())
        throw optionError("参数 {{0}} 与 {{1}} 需要同时给出。",
                          {QStringLiteral("--host"), QStringLiteral("--port")});
    if (options.relayOnly && options.host)
        throw optionError("参数 {{0}} 与 {{1}} 不能同时使用。",
                          {QStringLiteral("--relay-only"), QStringLiteral("--host")});
    // At least one item is required; --text and --file may also be combined.
    if (!options.text && options.files.isEmpty())
        throw AppError::invalid("请用 --text 或 --file 指定要发送的内容。");
    return options;
}

} // namespace wm
