// The command line as `wrenmantle` reads it before opening a display: what each launch asks for,
// Qt's own options let through, and every wrong line refused with the reason it is wrong.
#include "app/commandline.h"

#include <gtest/gtest.h>

namespace wm {
namespace {

using CommandKind = CommandLine::Kind;

QStringList words(std::initializer_list<const char *> list)
{
    QStringList result;
    for (const char *word : list)
        result.append(QString::fromUtf8(word));
    return result;
}

TEST(CommandLine, ReadsWhatEachLaunchAsksFor)
{
    const struct {
        std::initializer_list<const char *> arguments;
        CommandKind kind;
        const char *actionName;
        std::initializer_list<const char *> urls;
        std::initializer_list<const char *> send;
    } cases[] = {
        {{}, CommandKind::start, "", {}, {}},
        {{"wrenmantle:friend?code=AB12"}, CommandKind::start, "", {"wrenmantle:friend?code=AB12"}, {}},
        {{"--action", "history-panel"}, CommandKind::action, "history-panel", {}, {}},
        {{"--action=history-panel"}, CommandKind::action, "history-panel", {}, {}},
        {{"--action=capture-region"}, CommandKind::action, "capture-region", {}, {}},
        {{"--help"}, CommandKind::help, "", {}, {}},
        {{"-h"}, CommandKind::help, "", {}, {}},
        {{"--version"}, CommandKind::version, "", {}, {}},
        // Qt's own options, in each of the ways Qt reads them, before or after ours.
        {{"-platform", "offscreen"}, CommandKind::start, "", {}, {}},
        {{"--platform=xcb", "--action", "main-window"}, CommandKind::action, "main-window", {}, {}},
        {{"-style", "Fusion", "-display", ":1"}, CommandKind::start, "", {}, {}},
        {{"--style=Fusion", "-reverse"}, CommandKind::start, "", {}, {}},
        {{"--action", "quick-shelf", "-platform", "wayland"}, CommandKind::action, "quick-shelf", {}, {}},
        {{"-platform", "offscreen", "--send-to-devices", "a.txt"},
         CommandKind::sendToDevices,
         "",
         {},
         {"a.txt"}},
        // After --send-to-devices every argument is its own; after "--" every name is a file.
        {{"--send-to-devices"}, CommandKind::sendToDevices, "", {}, {}},
        {{"--send-to-devices", "--", "-odd-name.txt"},
         CommandKind::sendToDevices,
         "",
         {},
         {"--", "-odd-name.txt"}},
        {{"--send-to-devices", "--", "--help"}, CommandKind::sendToDevices, "", {}, {"--", "--help"}},
        {{"--send-to-devices", "-"}, CommandKind::sendToDevices, "", {}, {"-"}},
    };
    for (const auto &c : cases) {
        const QStringList arguments = words(c.arguments);
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        const CommandLine line = CommandLine::parse(arguments);
        EXPECT_EQ(line.kind, c.kind) << line.problem.toStdString();
        EXPECT_EQ(line.actionName, QString::fromUtf8(c.actionName));
        EXPECT_EQ(line.urls, words(c.urls));
        EXPECT_EQ(line.sendArguments, words(c.send));
    }
}

TEST(CommandLine, RefusesEveryWrongLineSayingWhatIsWrong)
{
    const struct {
        std::initializer_list<const char *> arguments;
        const char *problem;
    } cases[] = {
        {{"--actoin", "history-panel"}, "unknown option \"--actoin\""},
        {{"--history-panel"}, "unknown option \"--history-panel\""},
        {{"-x"}, "unknown option \"-x\""},
        {{"--action"}, "--action needs an action name"},
        {{"--action", ""}, "the action name after --action is empty"},
        {{"--action="}, "the action name after --action is empty"},
        {{"--action", "no-such-action"}, "unknown action \"no-such-action\""},
        {{"--action=history"}, "unknown action \"history\""},
        {{"--action", "main-window", "extra"}, "unexpected argument \"extra\""},
        {{"--action", "main-window", "wrenmantle:x"}, "unexpected argument \"wrenmantle:x\""},
        {{"--action", "main-window", "--action", "quick-shelf"}, "--action is given twice"},
        {{"--action", "main-window", "--send-to-devices", "a"},
         "--send-to-devices cannot follow --action"},
        {{"notes.txt"}, "unexpected argument \"notes.txt\""},
        {{"-platform"}, "-platform needs a value"},
        {{"--send-to-devices", "--bogus"},
         "unknown option \"--bogus\" after --send-to-devices (a file whose name starts with "
         "\"-\" goes after \"--\")"},
        {{"--send-to-devices", "a.txt", ""}, "an empty file name after --send-to-devices"},
        {{"--send-to-devices", "--", ""}, "an empty file name after --send-to-devices"},
    };
    for (const auto &c : cases) {
        const QStringList arguments = words(c.arguments);
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        const CommandLine line = CommandLine::parse(arguments);
        EXPECT_EQ(line.kind, CommandKind::wrong);
        EXPECT_EQ(line.problem, QString::fromUtf8(c.problem));
    }
}

} // namespace
} // namespace wm
