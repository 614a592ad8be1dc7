// The command line as `wrenmantle` reads it before opening a display: what each launch asks for,
// Qt's own options let through, and every wrong line refused with the reason it is wrong.
#include "app/commandline.h"

#include <gtest/gtest.h>

namespace wm {
namespace {

using CommandKind = CommandLine::Kind;

// Builds a QStringList from C string literals, decoding each as UTF-8 so that non-ASCII text
// compares equal to what parse receives; an empty initializer list gives an empty list, which is
// how a row says a field must stay empty.
QStringList words(std::initializer_list<const char *> list)
{
    QStringList result;
    for (const char *word : list)
        result.append(QString::fromUtf8(word));
    return result;
}

// Every row checks all four result fields, so a row also proves that the fields it leaves empty
// stay empty: a help or version line carries no urls, no action name and no send arguments.
TEST(CommandLine, ReadsWhatEachLaunchAsksFor)
{
    const struct {
        std::initializer_list<const char *> arguments;
        CommandKind kind;
        const char *actionName;
        std::initializer_list<const char *> urls;
        // The send words are kept exactly as given, the "--" separator included: for example
        // "--send-to-devices -- -odd-name.txt" yields {"--", "-odd-name.txt"}, not just the file
        // name.
        std::initializer_list<const char *> send;
    } cases[] = {
        {{}, CommandKind::start, "", {}, {}},
        {{"wrenmantle:friend?code=AB12"},
         CommandKind::start,
         "",
         {"wrenmantle:friend?code=AB12"},
         {}},
        // A scheme is the same in any case.
        {{"WrenMantle://file/s/a", "WRENMANTLE:friend?code=C"},
         CommandKind::start,
         "",
         {"WrenMantle://file/s/a", "WRENMANTLE:friend?code=C"},
         {}},
        {{"--action", "history-panel"}, CommandKind::action, "history-panel", {}, {}},
        {{"--action=history-panel"}, CommandKind::action, "history-panel", {}, {}},
        {{"--action=capture-region"}, CommandKind::action, "capture-region", {}, {}},
        {{"--help"}, CommandKind::help, "", {}, {}},
        {{"-h"}, CommandKind::help, "", {}, {}},
        {{"--version"}, CommandKind::version, "", {}, {}},
        {{"-platform", "offscreen", "--help", "-display", ":1"}, CommandKind::help, "", {}, {}},
        {{"--version", "--style=Fusion", "-reverse"}, CommandKind::version, "", {}, {}},
        // Qt's own options, in each of the ways Qt reads them, before or after ours.
        {{"-platform", "offscreen"}, CommandKind::start, "", {}, {}},
        {{"--platform=xcb", "--action", "main-window"}, CommandKind::action, "main-window", {}, {}},
        {{"-style", "Fusion", "-display", ":1"}, CommandKind::start, "", {}, {}},
        {{"-platform", "offscreen", "-display", ":1", "wrenmantle:x"},
         CommandKind::start,
         "",
         {"wrenmantle:x"},
         {}},
        {{"--style=Fusion", "-reverse"}, CommandKind::start, "", {}, {}},
        {{"--action", "quick-shelf", "-platform", "wayland"},
         CommandKind::action,
         "quick-shelf",
         {},
         {}},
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
        {{"--send-to-devices", "--", "--help"},
         CommandKind::sendToDevices,
         "",
         {},
         {"--", "--help"}},
        {{"--send-to-devices", "-"}, CommandKind::sendToDevices, "", {}, {"-"}},
    };
    // parse is static and takes the whole list, so no state carries from one row to the next.
    for (const auto &c : cases) {
        const QStringList arguments = words(c.arguments);
        // The trace names the failing row by its arguments joined with spaces.
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        const CommandLine line = CommandLine::parse(arguments);
        // On a kind mismatch the parser's problem text is printed, which shows the reason when a
        // good line was refused.
        EXPECT_EQ(line.kind, c.kind) << line.problem.toStdString();
        EXPECT_EQ(line.actionName, QString::fromUtf8(c.actionName));
        EXPECT_EQ(line.urls, words(c.urls));
        EXPECT_EQ(line.sendArguments, words(c.send));
    }
}

// Only kind and problem are checked, and the problem is matched to the letter, so rewording any
// message breaks its row; arguments are echoed in double quotes, while our own options are named
// bare.
TEST(CommandLine, RefusesEveryWrongLineSayingWhatIsWrong)
{
    // One refused line and the exact reason expected for it.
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
        // Only our own links are links.
        {{"https://example.com/x"}, "unexpected argument \"https://example.com/x\""},
        {{"wrenmantle:x", "mailto:a@example.com"}, "unexpected argument \"mailto:a@example.com\""},
        {{"wrenmantlex:y"}, "unexpected argument \"wrenmantlex:y\""},
        {{":1"}, "unexpected argument \":1\""},
        // --help and --version stand alone (beside Qt's own options).
        {{"--help", "extra"}, "unexpected argument \"extra\" after --help"},
        {{"--version", "extra"}, "unexpected argument \"extra\" after --version"},
        {{"-h", "--version"}, "unexpected argument \"--version\" after -h"},
        {{"--version", "-platform", "xcb", "wrenmantle:x"},
         "unexpected argument \"wrenmantle:x\" after --version"},
        {{"--help", "-platform"}, "-platform needs a value"},
        {{"wrenmantle:x", "--help"}, "--help cannot follow \"wrenmantle:x\""},
        {{"--action", "main-window", "--version"}, "--version cannot follow --action"},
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
        // The kind must be wrong for every row, even when parse had already recognised a valid
        // kind (help, version, action) before reaching the bad word.
        EXPECT_EQ(line.kind, CommandKind::wrong);
        EXPECT_EQ(line.problem, QString::fromUtf8(c.problem));
    }
}

// A reason line is one line of bounded length whatever the argument: control, format and
// line-ending characters are escaped (so are the quote and the backslash), and a long argument is
// cut after its first 64 characters, never inside one.
TEST(CommandLine, ReasonLinesShowArgumentsEscapedAndCut)
{
    // With 63 'a's in front, the 64th character of the last row is the first emoji, which takes
    // two UTF-16 units; the count then reads 63 + 2 emoji + 1 newline = 66 characters, so the
    // length is counted in code points, not in 68 UTF-16 units.
    const QString a63(63, QLatin1Char('a'));
    // Each argument and how it must appear after "unexpected argument "; 64 'b's fit exactly and
    // show with no ellipsis or count, while 131000 'c's keep 64, add "…" and name the full length.
    const struct {
        QString argument;
        QString shown;
    } cases[] = {
        {QStringLiteral("two\nlines"), QStringLiteral("\"two\\nlines\"")},
        {QStringLiteral("a\tb\rc"), QStringLiteral("\"a\\tb\\rc\"")},
        {QStringLiteral("\x1b[31mred"), QStringLiteral("\"\\x1b[31mred\"")},
        {QStringLiteral("del\x7f"), QStringLiteral("\"del\\x7f\"")},
        {QStringLiteral("next\u0085line"), QStringLiteral("\"next\\u{0085}line\"")},
        {QStringLiteral("\u202Etxt.exe"), QStringLiteral("\"\\u{202E}txt.exe\"")},
        {QStringLiteral("a\u2028b"), QStringLiteral("\"a\\u{2028}b\"")},
        {QStringLiteral("C:\\say \"hi\""), QStringLiteral("\"C:\\\\say \\\"hi\\\"\"")},
        {QStringLiteral("日本語 ✓"), QStringLiteral("\"日本語 ✓\"")},
        {QString(64, QLatin1Char('b')),
         QLatin1Char('"') + QString(64, QLatin1Char('b')) + QLatin1Char('"')},
        {QString(131000, QLatin1Char('c')),
         QLatin1Char('"') + QString(64, QLatin1Char('c')) +
             QStringLiteral("…\" (131000 characters, the first 64 shown)")},
        // The 64th character lies outside the Basic Multilingual Plane: kept whole.
        {a63 + QStringLiteral("😀😀\n"),
         QLatin1Char('"') + a63 + QStringLiteral("😀…\" (66 characters, the first 64 shown)")},
    };
    // Each argument is given alone and none starts with "-" or our scheme, so every row lands in
    // the "unexpected argument" reason.
    for (const auto &c : cases) {
        // Only the first 80 characters go into the trace, so the 131000-character row does not
        // flood the log.
        SCOPED_TRACE(c.argument.left(80).toStdString());
        const CommandLine line = CommandLine::parse({c.argument});
        // ASSERT rather than EXPECT: if parse accepted the argument, its problem text would be
        // meaningless to compare.
        ASSERT_EQ(line.kind, CommandKind::wrong);
        EXPECT_EQ(line.problem, QStringLiteral("unexpected argument ") + c.shown);
        // This checks only for a line feed; the other line endings in the table (\r, U+0085,
        // U+2028) are covered by the exact comparison above.
        EXPECT_FALSE(line.problem.contains(QLatin1Char('\n')));
    }
    // Every place an argument is echoed uses the same form.
    EXPECT_EQ(CommandLine::parse({QStringLiteral("--x\ny")}).problem,
              QStringLiteral("unknown option \"--x\\ny\""));
    // The name after --action is echoed through the same escaping before it is looked up: "a\nb"
    // appears as \"a\\nb\".
    EXPECT_EQ(CommandLine::parse({QStringLiteral("--action"), QStringLiteral("a\nb")}).problem,
              QStringLiteral("unknown action \"a\\nb\""));
    // The word after --help is escaped in the same way, with " after --help" appended after the
    // closing quote.
    EXPECT_EQ(CommandLine::parse({QStringLiteral("--help"), QStringLiteral("x\ny")}).problem,
              QStringLiteral("unexpected argument \"x\\ny\" after --help"));
    // "--\n" is not taken as the "--" separator, because the separator must match exactly; it is
    // reported as an unknown option, escaped, together with the hint about "--".
    EXPECT_EQ(
        CommandLine::parse({QStringLiteral("--send-to-devices"), QStringLiteral("--\n")}).problem,
        QStringLiteral("unknown option \"--\\n\" after --send-to-devices (a file whose name "
                       "starts with \"-\" goes after \"--\")"));
}

} // namespace
} // namespace wm
