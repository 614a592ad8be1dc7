#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>

class QPainter;

namespace wm::SystemSymbol {

// Draws a named symbol ("xmark", "paintpalette", …) tinted in one colour, fitted and centred in
// `box`. The application's own symbol drawings (":/images/symbol-<name>.svg") come first; a
// name without one is looked up in the desktop icon theme. Returns false when neither has it.
bool draw(QPainter &painter, const QRectF &box, const QString &name, const QColor &color);

// The symbol drawn in one colour in a square of `side` points, as a button icon.
QIcon icon(const QString &name, const QColor &color, int side);

} // namespace wm::SystemSymbol
