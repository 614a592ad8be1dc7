/*
 * Places the visible items in a single row when their summed natural widths plus spacing fit, and
 * otherwise stacks them in a column. rowSize and columnSize work out both arrangements from the
 * size hints on every call. sizeHint reports the row, minimumSize only the column's width, and
 * heightForWidth picks the arrangement setGeometry would use. The layout owns its items and
 * deletes them when destroyed.
 */
#include "ui/firstfitlayout.h"

#include <QWidget>

namespace wm {

FirstFitLayout::FirstFitLayout(int rowSpacing, int columnSpacing, QWidget *parent)
    : QLayout(parent), m_rowSpacing(rowSpacing), m_columnSpacing(columnSpacing)
{
    // No margins, so the given rect's width is compared with the row width directly.
    setContentsMargins(0, 0, 0, 0);
}

FirstFitLayout::~FirstFitLayout()
{
    // takeAt returns null once the list is empty, which ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FirstFitLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *FirstFitLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *FirstFitLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

QList<QLayoutItem *> FirstFitLayout::visibleItems() const
{
    QList<QLayoutItem *> shown;
    for (QLayoutItem *item : m_items)
        if (!item->isEmpty())
            shown.append(item);
    return shown;
}

QSize FirstFitLayout::rowSize() const
{
    int width = 0;
    int height = 0;
    const QList<QLayoutItem *> items = visibleItems();
    for (QLayoutItem *item : items) {
        width += item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    // Spacing falls only between items: three items 40, 60 and 50 wide with spacing 8 give 166.
    if (!items.isEmpty())
        width += m_rowSpacing * int(items.size() - 1);
    return {width, height};
}

QSize FirstFitLayout::columnSize() const
{
    int width = 0;
    int height = 0;
    const QList<QLayoutItem *> items = visibleItems();
    for (QLayoutItem *item : items) {
        width = std::max(width, item->sizeHint().width());
        height += item->sizeHint().height();
    }
    if (!items.isEmpty())
        height += m_columnSpacing * int(items.size() - 1);
    return {width, height};
}

bool FirstFitLayout::rowFits(int width) const
{
    return rowSize().width() <= width;
}

QSize FirstFitLayout::sizeHint() const
{
    return rowSize();
}

QSize FirstFitLayout::minimumSize() const
{
    // Height zero, because the real height comes from heightForWidth.
    return {columnSize().width(), 0};
}

int FirstFitLayout::heightForWidth(int width) const
{
    // Example: a row 166 wide and 30 tall with a column 100 tall gives 30 for width 200 and 100
    // for width 150.
    return rowFits(width) ? rowSize().height() : columnSize().height();
}

void FirstFitLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    // Kept for showsRow.
    m_row = rowFits(rect.width());
    const QList<QLayoutItem *> items = visibleItems();
    if (m_row) {
        const int height = rowSize().height();
        int x = rect.x();
        for (QLayoutItem *item : items) {
            const QSize size = item->sizeHint();
            item->setGeometry(
                QRect(QPoint(x, rect.y() + (height - size.height()) / 2), size));
            x += size.width() + m_rowSpacing;
        }
        return;
    }
    int y = rect.y();
    for (QLayoutItem *item : items) {
        const QSize size = item->sizeHint();
        // Widths are clipped to the rect; heights keep their hint even when the column runs past
        // the rect.
        item->setGeometry(QRect(QPoint(rect.x(), y), QSize(std::min(size.width(), rect.width()),
                                                           size.height())));
        y += size.height() + m_columnSpacing;
    }
}

} // namespace wm
