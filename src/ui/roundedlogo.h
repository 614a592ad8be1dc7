#pragma once

#include "ui/brandlogo.h"

#include <QPainterPath>
#include <QRegion>
#include <QWidget>

namespace wm {

// A logo clipped to a rounded square of `side` with corner `radius`.
class RoundedLogo : public QWidget {
public:
    RoundedLogo(BrandLogo *logo, int side, qreal radius, QWidget *parent)
        : QWidget(parent), m_logo(logo)
    {
        setFixedSize(side, side);
        logo->setParent(this);
        logo->setGeometry(0, 0, side, side);
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, side, side), radius, radius);
        logo->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

    BrandLogo *logo() const { return m_logo; }

private:
    BrandLogo *m_logo;
};

} // namespace wm
