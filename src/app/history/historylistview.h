#pragma once

#include "core/receivedclip.h"

#include <QListView>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

namespace wm {

class ClipImageCache;
class HistoryListView;
class MainWindow;

// The list's items: empty rows the delegate paints, whose accessible name is read, when a
// screen reader asks, from the clip the row shows.
class HistoryRowItems : public QStandardItemModel {
public:
    explicit HistoryRowItems(const HistoryListView &view) : m_view(view) {}
    QVariant data(const QModelIndex &index, int role) const override;

private:
    const HistoryListView &m_view;
};

// The scrolling list of history rows: one row per visible clip, in the model's order. Rows are
// painted by a delegate from the clip and the window's row state, so only the rows on screen
// are drawn. A click runs the window's select, the context menu its history menu.
// Tab reaches the list; the arrows (and Home, End, Page Up and Down) move its current row and
// select that clip outside the multi-selection, and Return or Space act on the current row as a
// click does.
class HistoryListView : public QListView {
    Q_OBJECT
public:
    // The least row height: the thumbnail and the row's padding.
    static constexpr int minimumRowHeight = 64;
    // The height of every row in `font`'s family: two title lines (or a title and a
    // subtitle) and the information line between the padding, never below the least.
    static int rowHeight(const QFont &font);

    HistoryListView(MainWindow &window, ClipImageCache &images, QWidget *parent = nullptr);

    // The clips shown, top first.
    const QList<ReceivedClip> &clips() const { return m_clips; }
    void refresh();

    // What a screen reader says for a row: the lines it shows, the title, the detail line of a
    // picture or file, then the source device and the time.
    QString accessibleName(int row) const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void showContextMenu(const QPoint &position);
    void followSelectedClip();
    void dropKeyboardRow();

    MainWindow &m_window;
    ClipImageCache &m_images;
    HistoryRowItems m_items{*this};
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

// `text` cut off at its end to fit `width`, except its last `keptLength` characters, which stay
// whole while they fit: the device name of an information line gives way before its time.
QString elideKeepingEnd(const QFontMetricsF &metrics, const QString &text, qsizetype keptLength,
                        qreal width);

// Draws the small picture of a clip: its image when readable, otherwise its kind symbol.
void paintClipThumbnail(QPainter &painter, const QRectF &box, const ReceivedClip &clip,
                        ClipImageCache &images, const QColor &primary, const QColor &secondary);

} // namespace wm
