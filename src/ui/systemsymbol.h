#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>
#include <functional>

class QPainter;

namespace wm::SystemSymbol {

// Draws a named symbol ("xmark", "paintpalette", …) tinted in one colour, fitted and centred in
// `box`. The application's own symbol drawings (":/images/symbol-<name>.svg") come first; a
// name without one is looked up in the desktop icon theme. Returns false when neither has it.
bool draw(QPainter &painter, const QRectF &box, const QString &name, const QColor &color);

// The symbol drawn in one colour in a square of `side` points, as a button icon. Asked again
// for the same symbol, colour and size, it gives the same icon (see `kept`).
QIcon icon(const QString &name, const QColor &color, int side);

// The icon `make` gives the first time `key` is asked for, and that same icon each time after.
// A menu or button paints an icon through Qt's process-wide pixmap cache, which files each
// painted size under the identity of the icon's pixmap; an icon drawn anew each time a menu
// fills or a screen refreshes leaves there a copy nobody asks for again, so the program grows
// with every opening. The kept icons go when the application object does.
QIcon kept(const QString &key, const std::function<QIcon()> &make);

} // namespace wm::SystemSymbol
