#pragma once

#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// Plain-text labels of the settings screens in the platform's text styles, coloured for the
// scheme their window is drawn in.
namespace wm::SettingsLabels {

enum class Tone { primary, secondary, tertiary };

// Text styles. Every size follows the desktop's font: the body is the application font at its
// own point size, and a size is given on the scale where the body is 13 (a 17 is 17/13 of the
// body). Sizes are in points, so the desktop's font resolution scales them too. No text is
// smaller than `kSmallestShare` of the body: smaller Chinese captions are hard to read on a
// screen of usual density.
enum class Style { headline, body, callout, caption };
constexpr qreal kBodySize = 13;
constexpr qreal kSmallestShare = 0.85;
qreal size(Style style);

// The application font at `size` on that scale (and the style's weight).
QFont font(qreal size, QFont::Weight weight = QFont::Normal);
QFont font(Style style, QFont::Weight weight = QFont::Normal);

// Gives `widget` the font of `size` and keeps it at that size of the application font when the
// desktop's font changes while the screen is open.
void follow(QWidget *widget, qreal size, QFont::Weight weight = QFont::Normal);
void follow(QWidget *widget, Style style, QFont::Weight weight = QFont::Normal);

// The height of the line `text` sets in `font`, fallback fonts included: a Chinese or Japanese
// line is set in a fallback font whose line is taller than the Latin one. Without a text, the
// height of a line that holds both.
qreal lineHeight(const QFont &font, const QString &text = QString());

// A word-wrapping plain-text label (the text is shown as given, never looked up again).
QLabel *make(const QString &text, Style style, Tone tone, QWidget *parent,
             QFont::Weight weight = QFont::Normal);

// Marks a label made elsewhere (a subclass) with its tone, as `make` does.
void setTone(QLabel *label, Tone tone);

// Gives every label made above, under `root`, the colour of its tone in `root`'s scheme. Call
// when the root's palette changes (the window took another appearance).
void applyColours(QWidget *root);

} // namespace wm::SettingsLabels
