#include "app/commandline.h"

#include "desktop/desktopaction.h"

#include <array>

namespace wm {

namespace {

const QLatin1String actionOption("--action");
const QLatin1String sendOption("--send-to-devices");

// Options QApplication and its X11 and Wayland plugins read themselves, written with one dash
// or two; those of the first list take the next argument (or "=value") as their value.
constexpr std::array qtOptionsWithValue{
    "platform",
    "platformpluginpath",
    "platformtheme",
    "plugin",
    "qwindowgeometry",
    "qwindowtitle",
    "qwindowicon",
    "geometry",
    "title",
    "icon",
    "style",
    "stylesheet",
    "session",
    "display",
    "name",
    "visual",
    "ncols",
    "cmap",
    "qmljsdebugger",
};
constexpr std::array qtFlags{
    "reverse", "nograb", "dograb", "widgetcount", "testability", "sync",
};

enum class QtOption { none, flag, withValue, withInlineValue };

QtOption qtOption(const QString &argument)
{
    if (!argument.startsWith(QLatin1Char('-')))
        return QtOption::none;
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    const qsizetype equals = name.indexOf(QLatin1Char('='));
    const bool inlineValue = equals >= 0;
    if (inlineValue)
        name.truncate(equals);
    for (const char *option : qtOptionsWithValue) {
        if (name == QLatin1String(option))
            return inlineValue ? QtOption::withInlineValue : QtOption::withValue;
    }
    for (const char *option : qtFlags) {
        if (name == QLatin1String(option) && !inlineValue)
            return QtOption::flag;
    }
    return QtOption::none;
}

CommandLine wrong(const QString &problem)
{
    CommandLine line;
    line.kind = CommandLine::Kind::wrong;
    line.problem = problem;
    return line;
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The first problem with what follows --send-to-devices: an option before "--" or an empty name.
QString sendProblem(const QStringList &arguments)
{
    bool options = true;
    for (const QString &argument : arguments) {
        if (options && argument == QLatin1String("--")) {
            options = false;
            continue;
        }
        if (argument.isEmpty())
            return QStringLiteral("an empty file name after --send-to-devices");
        if (options && argument.startsWith(QLatin1Char('-')) && argument != QLatin1String("-"))
            return QStringLiteral("unknown option %1 after --send-to-devices (a file whose name "
                                  "starts with \"-\" goes after \"--\")")
                .arg(quoted(argument));
    }
    return {};
}

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments)
{
    CommandLine line;
    bool actionGiven = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        switch (qtOption(argument)) {
        case QtOption::withValue:
            if (i + 1 >= arguments.size())
                return wrong(QStringLiteral("%1 needs a value").arg(argument));
            ++i;
            continue;
        case QtOption::flag:
        case QtOption::withInlineValue:
            continue;
        case QtOption::none:
            break;
        }
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            line.kind = Kind::help;
            return line;
        }
        if (argument == QLatin1String("--version")) {
            line.kind = Kind::version;
            return line;
        }
        if (argument == sendOption) {
            // Everything after it is its own: a file may well be called "--help".
            if (actionGiven || !line.urls.isEmpty())
                return wrong(QStringLiteral("--send-to-devices cannot follow %1")
                                 .arg(actionGiven ? actionOption : quoted(line.urls.first())));
            line.kind = Kind::sendToDevices;
            line.sendArguments = arguments.mid(i + 1);
            const QString problem = sendProblem(line.sendArguments);
            return problem.isEmpty() ? line : wrong(problem);
        }
        if (argument == actionOption || argument.startsWith(actionOption + QLatin1Char('='))) {
            if (actionGiven)
                return wrong(QStringLiteral("--action is given twice"));
            if (!line.urls.isEmpty())
                return wrong(
                    QStringLiteral("unexpected argument %1").arg(quoted(line.urls.first())));
            QString name;
            if (argument == actionOption) {
                if (i + 1 >= arguments.size())
                    return wrong(QStringLiteral("--action needs an action name"));
                name = arguments[++i];
            } else {
                name = argument.mid(actionOption.size() + 1);
            }
            if (name.isEmpty())
                return wrong(QStringLiteral("the action name after --action is empty"));
            if (!DesktopActions::fromCommandName(name))
                return wrong(QStringLiteral("unknown action %1").arg(quoted(name)));
            actionGiven = true;
            line.kind = Kind::action;
            line.actionName = name;
            continue;
        }
        if (argument.startsWith(QLatin1Char('-')))
            return wrong(QStringLiteral("unknown option %1").arg(quoted(argument)));
        // A link names its scheme ("wrenmantle:…"); anything else is taken by nothing.
        if (actionGiven || !argument.contains(QLatin1Char(':')))
            return wrong(QStringLiteral("unexpected argument %1").arg(quoted(argument)));
        line.urls.append(argument);
    }
    return line;
}

} // namespace wm
