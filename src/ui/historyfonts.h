#pragma once

#include <QFont>
#include <QWidget>

namespace wm {

// The font at the given point size and weight, the rest kept.
inline QFont sizedFont(QFont font, qreal points, QFont::Weight weight = QFont::Normal)
{
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

// The widget's own font at the given point size and weight.
inline QFont sizedFont(const QWidget *widget, qreal points, QFont::Weight weight = QFont::Normal)
{
    return sizedFont(widget->font(), points, weight);
}

} // namespace wm
