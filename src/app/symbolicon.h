#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringList>

namespace wm::SymbolIcon {

// A named symbol drawn in one colour as an icon of `side` pixels (and twice that for high
// density screens).
QIcon make(const QString &name, const QColor &color, int side = 18);

// The tray icon: the symbol in white on a rounded tile of the accent colour, readable on light
// and dark panels alike.
QIcon tile(const QString &name, const QColor &accent, int side = 22);

// Every symbol name the application's screens draw (through this file, SystemSymbol::draw,
// HistorySymbol and SymbolView), each of which has its own drawing ":/images/symbol-<name>.svg".
// A name added to a screen belongs here too, so that its drawing cannot go missing unnoticed.
const QStringList &names();

} // namespace wm::SymbolIcon
