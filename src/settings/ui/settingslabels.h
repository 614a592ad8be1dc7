#pragma once

#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// Plain-text labels of the settings screens in the platform's text styles, coloured for the
// scheme their window is drawn in.
namespace wm::SettingsLabels {

enum class Tone { primary, secondary, tertiary };

// Text styles, in points (one logical pixel each).
enum class Style { headline, body, callout, caption };
QFont font(Style style, QFont::Weight weight = QFont::Normal);

// A word-wrapping plain-text label (the text is shown as given, never looked up again).
QLabel *make(const QString &text, Style style, Tone tone, QWidget *parent,
             QFont::Weight weight = QFont::Normal);

// Marks a label made elsewhere (a subclass) with its tone, as `make` does.
void setTone(QLabel *label, Tone tone);

// Gives every label made above, under `root`, the colour of its tone in `root`'s scheme. Call
// when the root's palette changes (the window took another appearance).
void applyColours(QWidget *root);

} // namespace wm::SettingsLabels
