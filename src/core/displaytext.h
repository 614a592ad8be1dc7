#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// What a view may lay out of a text that came from elsewhere. Laying out text costs time in
// proportion to its length on the GUI thread, and one user-perceived character can be made of
// hundreds of thousands of combining marks, so every clip text is cut here before it reaches a
// label, a document or a painter. The whole text stays in the clip for copying and saving.
namespace wm::displaytext {

// Lengths are UTF-16 code units, which bound the bytes laid out as well as the characters.
struct Bounds {
    qsizetype scan;       // code units looked at: what lies past them is not shown
    qsizetype total;      // code units kept in all
    qsizetype lines;      // lines kept
    qsizetype lineLength; // code units kept of one line
    qsizetype cluster;    // code units kept of one user-perceived character
    bool oneLine;         // each run of white space, newlines included, becomes one space
};

// A history row, a card's title, a window title, a menu item: one line of a few hundred
// characters, more than the widest of them shows.
inline constexpr Bounds line{4096, 400, 1, 400, 32, true};

// A few wrapped lines, as on a history card.
inline constexpr Bounds paragraph{4096, 600, 8, 300, 32, false};

// A scrolling text preview: the whole text of any clip (at most 8 MiB, the largest stored payload
// is 16 MiB), which a plain text view lays out a screenful at a time. Only what no layout handles
// is cut: a line after 10,000 code units (laid out in a few milliseconds; the view lays out a few
// dozen of them at once), more than 150,000 lines (a view sets up each of them, a microsecond
// apiece) and a character after 32 code units (its marks are shaped together, in a time that
// grows with their square).
inline constexpr Bounds preview{16'777'216, 16'777'216, 150'000, 10'000, 32, false};

// The text cut to the bounds. An ellipsis "…" stands after a line, a character or the whole
// text where something was left out. Surrogate pairs are never split.
QString cut(QStringView text, const Bounds &bounds);

// A text cut to bounds that keep its lines (not `oneLine`), and what each cut left out.
struct Shown {
    // One ellipsis that marks a cut: its place in `text` and the code units [from, to) of the
    // original that it stands for. Between two of them the shown text and the original agree
    // code unit for code unit.
    struct Cut {
        qsizetype at;
        qsizetype from;
        qsizetype to;
    };
    QString text;
    QList<Cut> cuts; // in order; empty when the text is shown whole

    bool whole() const { return cuts.isEmpty(); }
};
// `cut` with the cuts it made; a text shown whole is the text itself (no copy is made).
Shown show(const QString &text, const Bounds &bounds);

// What the shown code units [start, end) stand for in the original: the same code units where
// nothing was cut, and the whole stretch that an ellipsis stands for where the range holds it.
QString original(const QString &text, const Shown &shown, qsizetype start, qsizetype end);

} // namespace wm::displaytext
