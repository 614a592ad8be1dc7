#pragma once

#include <QFont>
#include <QIcon>
#include <QString>

class QDialog;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QEvent;
class QLabel;
class QWidget;

// Small building blocks the link sheets share.
namespace wm::LinkUi {

// `text` cut to at most `lines` lines of `width` pixels in `font`, the last one ending in "…"
// when the text goes on.
QString elidedLines(const QString &text, const QFont &font, int width, int lines);

// A plain-text label (never rich text) that shows at most `lines` lines of its text.
class ClampedLabel;
QLabel *clampedLabel(const QString &text, int lines, QWidget *parent);
void setClampedText(QLabel *label, const QString &text);

// A named symbol drawn in the widget's text colour, as a button icon.
QIcon symbolIcon(const QString &name, const QWidget *widget, int side = 16);

// The controls' accent follows the appearance: white in the dark one, black in the light one.
// `keepTint` is called from the root's changeEvent and applies it again after a palette change.
void applyTint(QWidget *root);
void keepTint(QWidget *root, const QEvent *event);

// A word-wrapping plain-text label (never rich text) in `font`, secondary or primary colour.
QLabel *plainLabel(const QString &text, const QFont &font, bool secondary, QWidget *parent);

// The frame of a link sheet below its SheetFrame layout `frame`: a toolbar row with `title`
// (none when empty) and "完成" at the trailing edge, which rejects the sheet, and below it a
// vertical scroll area filling the rest, for the caller's content.
struct SheetChrome {
    QPushButton *done;
    QScrollArea *scroll;
};
SheetChrome sheetChrome(QDialog &sheet, QVBoxLayout *frame, const QString &title);

// Subheadline and headline text styles.
QFont subheadlineFont();
QFont headlineFont();
QFont captionFont();

} // namespace wm::LinkUi
