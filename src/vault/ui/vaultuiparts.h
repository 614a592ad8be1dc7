#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

class QAbstractButton;
class QLabel;
class QPixmap;
class QWidget;

namespace wm::VaultUi {

// A symbol drawing as an icon of `side` points in the colour given (drawn at twice that for
// sharp screens); the same icon each time for the same symbol, colour and size.
QIcon symbolIcon(const QString &symbol, const QColor &color, int side = 16);
// A symbol drawing as a pixmap icon on a button, in the colour given.
void setSymbol(QAbstractButton *button, const QString &symbol, const QColor &color, int side = 16);
// A symbol drawing as a pixmap of `side` points (drawn at twice that for sharp screens).
QPixmap symbolPixmap(const QString &symbol, const QColor &color, int side);
// A label showing only a symbol drawing.
QLabel *symbolLabel(const QString &symbol, const QColor &color, int side, QWidget *parent);
// Font of `points` size and weight on a widget.
void setFont(QWidget *widget, qreal points, int weight = 400);
// Text colour of a widget's foreground role.
void setInk(QWidget *widget, const QColor &color);

} // namespace wm::VaultUi
