/*
 * Draws named symbols through SystemSymbol into transparent pixmaps at twice their point size,
 * with a device pixel ratio of 2. These drawings are handed out as icons, button icons or labels.
 * Icons go through SystemSymbol::kept under a key made from symbol, colour and size. Pixmaps and
 * labels are drawn fresh on every call. Two small helpers set a widget's font and its text colour.
 */
#include "vault/ui/vaultuiparts.h"

#include "ui/systemsymbol.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace wm::VaultUi {

namespace {
QPixmap drawn(const QString &symbol, const QColor &color, int side)
{
    // For side 16, the buffer is 32×32 pixels at ratio 2, so it lays out as 16×16 points. The
    // painter works in those logical units, so the drawing rect is side by side.
    QPixmap pixmap(side * 2, side * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    SystemSymbol::draw(painter, QRectF(0, 0, side, side), symbol, color);
    return pixmap;
}
} // namespace

QPixmap symbolPixmap(const QString &symbol, const QColor &color, int side)
{
    return drawn(symbol, color, side);
}

QIcon symbolIcon(const QString &symbol, const QColor &color, int side)
{
    // The colour is written as ARGB hex, so colours that differ only in alpha get separate keys.
    const QString key =
        QStringLiteral("vault %1 %2 %3").arg(symbol, color.name(QColor::HexArgb)).arg(side);
    return SystemSymbol::kept(key, [&] { return QIcon(drawn(symbol, color, side)); });
}

void setSymbol(QAbstractButton *button, const QString &symbol, const QColor &color, int side)
{
    button->setIcon(symbolIcon(symbol, color, side));
    // The icon size is given in points, equal to side, so the double-resolution pixmap is shown at
    // its intended size.
    button->setIconSize(QSize(side, side));
}

QLabel *symbolLabel(const QString &symbol, const QColor &color, int side, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // This path uses drawn directly and does not go through the keyed icon store.
    label->setPixmap(drawn(symbol, color, side));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

void setFont(QWidget *widget, qreal points, int weight)
{
    QFont font = widget->font();
    font.setPointSizeF(points);
    font.setWeight(QFont::Weight(weight));
    widget->setFont(font);
}

void setInk(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    // Three roles are set, so labels, buttons and text widgets all take the colour.
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

} // namespace wm::VaultUi
