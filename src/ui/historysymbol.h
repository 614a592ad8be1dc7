#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

class QAbstractButton;

namespace wm::HistorySymbol {

// A named symbol drawn in one colour in a square of `side` points, as a button icon.
QIcon icon(const QString &name, const QColor &color, int side);

// A flat, borderless button showing only a symbol in a square frame.
QAbstractButton *button(const QString &name, const QColor &color, int symbolSide, int frameSide,
                        const QString &tooltip, QWidget *parent);

} // namespace wm::HistorySymbol
