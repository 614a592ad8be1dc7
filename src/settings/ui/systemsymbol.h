#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace wm::SystemSymbol {

// Draws a named symbol ("xmark", "paintpalette", …) tinted in one colour, fitted and centred in
// `box`. The application's own symbol drawings (":/images/symbol-<name>.svg") come first; a
// name without one is looked up in the desktop icon theme. Returns false when neither has it.
bool draw(QPainter &painter, const QRectF &box, const QString &name, const QColor &color);

} // namespace wm::SystemSymbol
