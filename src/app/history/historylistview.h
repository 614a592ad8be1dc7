#pragma once

#include "core/receivedclip.h"

#include <QListView>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

namespace wm {

class ClipImageCache;
class MainWindow;

// The scrolling list of history rows: one row per visible clip, in the model's order. Rows are
// painted by a delegate from the clip and the window's row state, so only the rows on screen
// are drawn. A click runs the window's select, the context menu its history menu.
class HistoryListView : public QListView {
    Q_OBJECT
public:
    static constexpr int rowHeight = 64;

    HistoryListView(MainWindow &window, ClipImageCache &images, QWidget *parent = nullptr);

    // The clips shown, top first.
    const QList<ReceivedClip> &clips() const { return m_clips; }
    void refresh();

private:
    void showContextMenu(const QPoint &position);

    MainWindow &m_window;
    ClipImageCache &m_images;
    QStandardItemModel m_items;
    QList<ReceivedClip> m_clips;
};

class HistoryRowDelegate : public QStyledItemDelegate {
public:
    HistoryRowDelegate(MainWindow &window, ClipImageCache &images, const QList<ReceivedClip> &clips,
                       QObject *parent);
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    MainWindow &m_window;
    ClipImageCache &m_images;
    const QList<ReceivedClip> &m_clips;
};

// Draws the small picture of a clip: its image when readable, otherwise its kind symbol.
void paintClipThumbnail(QPainter &painter, const QRectF &box, const ReceivedClip &clip,
                        ClipImageCache &images, const QColor &primary, const QColor &secondary);

} // namespace wm
