#pragma once

#include <QMargins>
#include <QString>
#include <memory>

class QDialog;
class QVBoxLayout;
class QWidget;

namespace wm {

class SettingsSheetHeader;
class Preferences;

// The one way a sheet is put together: a window-modal dialog of its parent, deleted when it
// closes, holding one content widget with the given margins. With `preferences` the sheet
// resolves the appearance itself (a sheet is a window of its own). The sheet is never smaller
// than its content needs at its width and grows whenever the content asks for more: a section
// that opens or an error that shows neither squashes the form nor cuts a text. Only the screen
// bounds it: on a screen with less room than the content needs, the sheet is as tall as the
// screen allows and its content scrolls, so that every button can still be reached. The
// returned layout holds the content (it lies in that scrolling area, not on the sheet itself).
namespace SheetFrame {

QVBoxLayout *install(QDialog &sheet, QWidget *content, const QMargins &margins = {},
                     std::shared_ptr<Preferences> preferences = nullptr);

// A settings sheet `width` wide put together as above: 26-point margins, `spacing` between its
// rows, the window title, and on top the header row with that title and the close button.
struct SettingsSheet {
    QVBoxLayout *column;
    SettingsSheetHeader *header;
};
SettingsSheet installSettings(QDialog &sheet, const QString &title, int width, int spacing);

// Grows `sheet` (never shrinks it) to what its layout needs at its current width, as far as its
// screen has room.
void fit(QDialog &sheet);

} // namespace SheetFrame

} // namespace wm
