#pragma once

#include <QLayout>
#include <QList>

namespace wm {

// The first of two arrangements of the same items that fits the width it is given: one row
// (items vertically centred, `rowSpacing` apart, each at its natural width) when the row's
// natural width fits, otherwise one leading-aligned column (`columnSpacing` apart).
class FirstFitLayout : public QLayout {
public:
    FirstFitLayout(int rowSpacing, int columnSpacing, QWidget *parent = nullptr);
    ~FirstFitLayout() override;

    // True when the last geometry given showed the row.
    bool showsRow() const { return m_row; }

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;

private:
    QList<QLayoutItem *> visibleItems() const;
    QSize rowSize() const;
    QSize columnSize() const;
    bool rowFits(int width) const;

    QList<QLayoutItem *> m_items;
    int m_rowSpacing;
    int m_columnSpacing;
    bool m_row = true;
};

} // namespace wm
