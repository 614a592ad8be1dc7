/*
 * Makes symbol icons and compact symbol-only tool buttons: icon() passes straight to SystemSymbol,
 * and button() wraps that icon in an auto-raised QToolButton whose tooltip is also its accessible
 * name.
 */
#include "ui/historysymbol.h"

#include "ui/systemsymbol.h"

#include <QToolButton>

namespace wm::HistorySymbol {

QIcon icon(const QString &name, const QColor &color, int side)
{
    return SystemSymbol::icon(name, color, side);
}

QAbstractButton *button(const QString &name, const QColor &color, int symbolSide, int frameSide,
                        const QString &tooltip, QWidget *parent)
{
    // The parent owns the button; with a null parent the caller must delete it.
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(icon(name, color, symbolSide));
    button->setIconSize(QSize(symbolSide, symbolSide));
    // The frame is fixed, so a frameSide larger than symbolSide leaves even padding around the
    // icon.
    button->setFixedSize(frameSide, frameSide);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace wm::HistorySymbol
