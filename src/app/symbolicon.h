#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace wm::SymbolIcon {

// A named symbol drawn in one colour as an icon of `side` pixels (and twice that for high
// density screens).
QIcon make(const QString &name, const QColor &color, int side = 18);

// The tray icon: the symbol in white on a rounded tile of the accent colour, readable on light
// and dark panels alike.
QIcon tile(const QString &name, const QColor &accent, int side = 22);

} // namespace wm::SymbolIcon
