/*
 * Checks how displaytext shortens long text for display. cut and show bound a text by total size,
 * line count, line length and the length of each grapheme cluster, and mark every cut with an
 * ellipsis. original maps any range of the shown text back to the stretch of the input it stands
 * for. Small hand-made Bounds show one rule per case, and hostile inputs are run against the real
 * preview bounds.
 */
#include "core/displaytext.h"

#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

using namespace wm;

namespace {

const QString acute(QChar(0x0301));

QString repeated(const QString &piece, qsizetype times)
{
    return piece.repeated(times);
}

} // namespace

TEST(DisplayTextTest, CutsByCharacterLineLinesAndTotal)
{
    // Small bounds, so that each case shows its rule.
    constexpr displaytext::Bounds block{100, 20, 3, 8, 4, false};
    constexpr displaytext::Bounds line{100, 12, 1, 12, 4, true};
    // For example, the "total" case keeps 7 + 1 + 7 + 1 + 4 = 20 units before its ellipsis. In
    // "past the window", 200 leading spaces under a first bound of 100 leave only the ellipsis.
    const struct {
        const char *name;
        QString text;
        displaytext::Bounds bounds;
        QString expected;
    } cases[] = {
        {"plain", QStringLiteral("hello\nworld"), block, QStringLiteral("hello\nworld")},
        {"one long character", QStringLiteral("a") + repeated(acute, 100'000), block,
         QStringLiteral("a") + repeated(acute, 3) + QStringLiteral("…")},
        {"long characters in a row", repeated(QStringLiteral("e") + repeated(acute, 9), 3), block,
         QStringLiteral("e") + repeated(acute, 3) + QStringLiteral("…")},
        {"long line", QStringLiteral("abcdefghijkl\nxy"), block, QStringLiteral("abcdefgh…\nxy")},
        {"many lines", QStringLiteral("1\n2\n3\n4\n5"), block, QStringLiteral("1\n2\n3…")},
        {"trailing newline past the last line", QStringLiteral("1\n2\n3\n"), block,
         QStringLiteral("1\n2\n3")},
        {"total", QStringLiteral("abcdefg\nabcdefg\nabcdefg"), block,
         QStringLiteral("abcdefg\nabcdefg\nabcd…")},
        {"past the window", QString(200, QLatin1Char(' ')) + QStringLiteral("tail"), line,
         QStringLiteral("…")},
        {"a pair never split",
         QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD!"), // thumbs up + skin tone
         displaytext::Bounds{100, 20, 3, 8, 3, false}, QString::fromUtf8("\xF0\x9F\x91\x8D…!")},
        {"one line: white space folded", QStringLiteral("  a \n\n\t b  "), line,
         QStringLiteral("a b")},
        {"one line: cut", QStringLiteral("first line\nsecond line"), line,
         QStringLiteral("first line s…")},
        {"one line: blank lines in front of a long character",
         QStringLiteral("\n\n\n") + QStringLiteral("z") + repeated(acute, 500'000), line,
         QStringLiteral("z") + repeated(acute, 3) + QStringLiteral("…")},
        {"empty", QString(), block, QString()},
    };
    // In "a pair never split", the base emoji and its modifier take 2 UTF-16 units each. That
    // makes 4 units, over a cluster bound of 3, so the cut falls between them rather than inside a
    // surrogate pair.
    for (const auto &c : cases)
        EXPECT_EQ(displaytext::cut(c.text, c.bounds), c.expected) << c.name;
}

// Whatever the text, the preview's cut stays within its bounds: no character longer than the
// cluster bound (an ellipsis aside), no more lines, no longer lines, no more code units.
TEST(DisplayTextTest, PreviewStaysWithinItsBoundsForHostileTexts)
{
    const displaytext::Bounds &bounds = displaytext::preview;
    const QString texts[] = {
        QStringLiteral("a") + repeated(acute, 4'000'000),
        repeated(QStringLiteral("x\n"), 1'000'000),
        repeated(QStringLiteral("0123456789"), 800'000),
        repeated(QStringLiteral("e") + repeated(acute, 60) + QStringLiteral(" "), 50'000),
        repeated(QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D"), 200'000),
        repeated(QStringLiteral("\n"), 3'000'000) + QStringLiteral("late"),
    };
    for (const QString &text : texts) {
        const QString shown = displaytext::cut(text, bounds);
        SCOPED_TRACE(text.left(20).toStdString());
        // Each +1 leaves room for the ellipsis that marks a cut.
        EXPECT_LE(shown.size(), bounds.total + 1);
        EXPECT_FALSE(shown.isEmpty());
        EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
        const QStringList lines = shown.split(QLatin1Char('\n'));
        EXPECT_LE(lines.size(), bounds.lines);
        for (const QString &line : lines)
            EXPECT_LE(line.size(), bounds.lineLength + 1);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, shown);
        qsizetype start = 0;
        // Walks grapheme boundaries so that every cluster in the result, the ellipsis included, is
        // checked against the cluster bound.
        for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
            EXPECT_LE(end - start, bounds.cluster + 1);
            start = end;
        }
    }
}

// A text of thousands of ordinary lines is shown whole, down to its last line: the text itself,
// not a copy of it.
TEST(DisplayTextTest, PreviewShowsThousandsOfOrdinaryLinesWhole)
{
    QString text;
    for (int i = 1; i <= 3000; ++i)
        text += QStringLiteral("Line %1: the quick brown fox jumps over the lazy dog.\n").arg(i);
    const displaytext::Shown shown = displaytext::show(text, displaytext::preview);
    EXPECT_TRUE(shown.whole());
    EXPECT_EQ(shown.text, text);
    // Equal data pointers mean show returned the input's own shared buffer rather than building a
    // copy.
    EXPECT_EQ(shown.text.constData(), text.constData());
    EXPECT_EQ(displaytext::cut(text, displaytext::preview), text);
}

// Each cut is an ellipsis that stands for what it left out, and the original behind any range of
// the shown text is the stretch of the text it stands for.
TEST(DisplayTextTest, CutsMapBackToTheOriginal)
{
    constexpr displaytext::Bounds block{100, 30, 3, 8, 4, false};
    const QString longCharacter = QStringLiteral("e") + repeated(acute, 20);
    const QString text = QStringLiteral("ab") + longCharacter + QStringLiteral("c\n") +
                         QStringLiteral("0123456789xyz\n") + QStringLiteral("last\nextra");
    const displaytext::Shown shown = displaytext::show(text, block);
    // The long character keeps 4 units, "e" plus three acutes, before its ellipsis. The second
    // line keeps 8 of its 13 units. The third line is the last allowed, so "\nextra" after it
    // becomes the final ellipsis.
    const QString expected =
        QStringLiteral("ab") + longCharacter.first(4) + QStringLiteral("…c\n01234567…\nlast…");
    ASSERT_EQ(shown.text, expected);
    ASSERT_EQ(shown.cuts.size(), 3);
    const qsizetype characterCut = shown.text.indexOf(QChar(0x2026));
    const qsizetype lineCut = shown.text.indexOf(QChar(0x2026), characterCut + 1);
    // The end's cut is the last character of the shown text.
    const qsizetype lastCut = shown.text.size() - 1;

    const struct {
        const char *name;
        qsizetype start;
        qsizetype end;
        QString original;
    } cases[] = {
        {"everything", 0, shown.text.size(), text},
        {"before any cut", 0, 2, QStringLiteral("ab")},
        {"across the character's cut", 1, characterCut + 2,
         QStringLiteral("b") + longCharacter + QStringLiteral("c")},
        {"the ellipsis alone", characterCut, characterCut + 1, longCharacter.sliced(4)},
        {"across a line's cut", lineCut - 1, lineCut + 3, QStringLiteral("789xyz\nl")},
        {"after two cuts", lineCut + 2, lineCut + 5, QStringLiteral("las")},
        {"into the end's cut", lastCut - 1, lastCut + 1, QStringLiteral("t\nextra")},
        {"empty", 3, 3, QString()},
    };
    // original expands every ellipsis inside a range to all it left out. The ellipsis alone maps
    // back to the 17 acutes dropped from the 21-unit character, and a range ending on the last
    // ellipsis takes in "\nextra".
    for (const auto &c : cases)
        EXPECT_EQ(displaytext::original(text, shown, c.start, c.end), c.original) << c.name;
}
