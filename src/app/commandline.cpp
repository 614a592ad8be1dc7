#include "app/commandline.h"

#include "desktop/desktopaction.h"

#include <array>
#include <optional>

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

// Steps over Qt's own option at `i` and its value: nothing when `i` is not one, else an empty
// text, or the problem when its value is missing.
std::optional<QString> skipQtOption(const QStringList &arguments, qsizetype &i)
{
    switch (qtOption(arguments[i])) {
    case QtOption::withValue:
        if (i + 1 >= arguments.size())
            return QStringLiteral("%1 needs a value").arg(arguments[i]);
        ++i;
        return QString();
    case QtOption::flag:
    case QtOption::withInlineValue:
        return QString();
    case QtOption::none:
        break;
    }
    return std::nullopt;
}

CommandLine wrong(const QString &problem)
{
    CommandLine line;
    line.kind = CommandLine::Kind::wrong;
    line.problem = problem;
    return line;
}

// How much of an argument a reason line shows, in characters (Unicode scalars).
constexpr qsizetype shownCharacters = 64;

// An argument as a reason line shows it: in quotes, on one line and short. Control, format and
// line-ending characters are written as escapes (\n, \t, \x1b, \u{202E}), as are the quote and
// the backslash; past `shownCharacters` the argument is cut, and the line says how long it was.
QString quoted(const QString &text)
{
    QString shown = QStringLiteral("\"");
    qsizetype count = 0;
    for (const char32_t scalar : QStringView(text).toUcs4()) {
        if (++count > shownCharacters)
            continue;
        switch (scalar) {
        case U'\n':
            shown += QLatin1String("\\n");
            continue;
        case U'\r':
            shown += QLatin1String("\\r");
            continue;
        case U'\t':
            shown += QLatin1String("\\t");
            continue;
        case U'"':
        case U'\\':
            shown += QLatin1Char('\\') + QLatin1Char(char(scalar));
            continue;
        default:
            break;
        }
        const QChar::Category category = QChar::category(scalar);
        if (scalar < 0x80 && category == QChar::Other_Control) {
            shown += QStringLiteral("\\x%1").arg(uint(scalar), 2, 16, QLatin1Char('0'));
        } else if (category == QChar::Other_Control || category == QChar::Other_Format ||
                   category == QChar::Separator_Line || category == QChar::Separator_Paragraph) {
            shown += QStringLiteral("\\u{%1}").arg(
                QString::number(uint(scalar), 16).toUpper().rightJustified(4, QLatin1Char('0')));
        } else {
            shown += QString::fromUcs4(&scalar, 1);
        }
    }
    if (count <= shownCharacters)
        return shown + QLatin1Char('"');
    return shown + QStringLiteral("…\" (%1 characters, the first %2 shown)")
                       .arg(count)
                       .arg(shownCharacters);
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

// Our links only ("wrenmantle:…", the scheme in any case, as URL schemes are compared): a web
// address or a file name is not ours to open.
bool isOurLink(const QString &argument)
{
    const qsizetype colon = argument.indexOf(QLatin1Char(':'));
    return colon >= 0 && QStringView(argument).left(colon).compare(QLatin1String("wrenmantle"),
                                                                   Qt::CaseInsensitive) == 0;
}

// The first problem with what follows --help or --version (`option`): anything but Qt's own
// options.
QString restProblem(const QStringList &arguments, const QString &option)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (const std::optional<QString> skipped = skipQtOption(arguments, i)) {
            if (!skipped->isEmpty())
                return *skipped;
            continue;
        }
        return QStringLiteral("unexpected argument %1 after %2").arg(quoted(arguments[i]), option);
    }
    return {};
}

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments)
{
    CommandLine line;
    bool actionGiven = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (const std::optional<QString> skipped = skipQtOption(arguments, i)) {
            if (!skipped->isEmpty())
                return wrong(*skipped);
            continue;
        }
        const QString &argument = arguments[i];
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h") ||
            argument == QLatin1String("--version")) {
            // Alone, beside Qt's own options only.
            if (actionGiven || !line.urls.isEmpty())
                return wrong(QStringLiteral("%1 cannot follow %2")
                                 .arg(argument, actionGiven ? QString(actionOption)
                                                            : quoted(line.urls.first())));
            const QString problem = restProblem(arguments.mid(i + 1), argument);
            if (!problem.isEmpty())
                return wrong(problem);
            line.kind = argument == QLatin1String("--version") ? Kind::version : Kind::help;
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
        if (actionGiven || !isOurLink(argument))
            return wrong(QStringLiteral("unexpected argument %1").arg(quoted(argument)));
        line.urls.append(argument);
    }
    return line;
}

} // namespace wm
