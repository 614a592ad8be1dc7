#pragma once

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

// A scrolling text preview: several screenfuls of a large screen.
inline constexpr Bounds preview{262144, 40000, 400, 4000, 32, false};

// The text cut to the bounds. An ellipsis "…" stands after a line, a character or the whole
// text where something was left out. Surrogate pairs are never split.
QString cut(QStringView text, const Bounds &bounds);

} // namespace wm::displaytext
