/*
 * Renders a named system symbol into a transparent icon sized for the screen's pixel ratio and
 * wraps it in a flat, fixed-size tool button whose tooltip also serves as its accessible name.
 */
#include "app/history/historysymbol.h"

#include "settings/ui/systemsymbol.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

namespace wm::HistorySymbol {

QIcon icon(const QString &name, const QColor &color, int side)
{
    // Without an application object the ratio falls back to 1.0. The pixmap is allocated in device
    // pixels, so side 16 at ratio 2 gives 32×32, while setting the ratio keeps its logical size at
    // 16 so painting and layout use logical coordinates.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    SystemSymbol::draw(painter, QRectF(0, 0, side, side), name, color);
    painter.end();
    return QIcon(pixmap);
}

QAbstractButton *button(const QString &name, const QColor &color, int symbolSide, int frameSide,
                        const QString &tooltip, QWidget *parent)
{
    // The button is owned by the given parent through Qt's object tree.
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(icon(name, color, symbolSide));
    button->setIconSize(QSize(symbolSide, symbolSide));
    button->setFixedSize(frameSide, frameSide);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace wm::HistorySymbol
