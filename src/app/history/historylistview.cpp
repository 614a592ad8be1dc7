/*
 * Draws and drives the history list. HistoryListView keeps its own copy of the window model's
 * visible clips and a HistoryRowItems model of empty rows sized to match. HistoryRowDelegate holds
 * a reference to that same clip list and paints each row from the clip and the window's row state.
 * Every window change runs refresh, which replaces the copy and resizes the item model only when
 * the count, an id or a title differs. The keyboard's current row exists only while the list has
 * the focus: focus in sets it, and focus out or a click drops it.
 */
#include "app/history/historylistview.h"

#include "app/history/clippreviewpresenter.h"
#include "app/history/mainwindow.h"
#include "core/displaytext.h"
#include "receiver/screens/historyselection.h"
#include "settings/themecolors.h"
#include "ui/accessibletext.h"
#include "ui/clipimagecache.h"
#include "ui/historyfonts.h"
#include "ui/historysymbol.h"
#include "ui/settingslabels.h"
#include "ui/systemsymbol.h"
#include "ui/viewenvironment.h"

#include "receiver/receivermodel.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace wm {

namespace {

// Replaces the colour's alpha rather than multiplying it, so a half-transparent input still comes
// out at exactly `alpha`.
QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

} // namespace

// Clips all drawing to a box rounded by 9 and washes it faintly with the primary colour. An image
// clip whose cached picture is ready is drawn fitted inside it. Any other kind, a missing preview
// URL, or a picture not yet ready gets the kind's 21-point symbol instead. Save and restore keep
// the clip path and render hints from leaking into the caller's painter.
void paintClipThumbnail(QPainter &painter, const QRectF &box, const ReceivedClip &clip,
                        ClipImageCache &images, const QColor &primary, const QColor &secondary)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    frame.addRoundedRect(box, 9, 9);
    painter.setClipPath(frame);
    painter.fillPath(frame, withAlpha(primary, 0.045));
    bool drawn = false;
    if (clip.kind == ClipboardKind::Image && clip.previewURL) {
        const ClipImageCache::Lookup picture =
            images.image(clip.previewURL->toLocalFile(), ClipPreviewPresenter::thumbnailBound);
        if (picture.state == ClipImageCache::State::ready) {
            const QRectF inner = box.adjusted(3, 3, -3, -3);
            // Example: a 400×200 picture in a 42×46 box has a 36×40 inner area, scales to 36×18,
            // and is centred vertically with letterbox space above and below.
            QSizeF size = QSizeF(picture.image.size()).scaled(inner.size(), Qt::KeepAspectRatio);
            QRectF target(QPointF(), size);
            target.moveCenter(inner.center());
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, picture.image);
            drawn = true;
        }
    }
    if (!drawn) {
        QRectF symbol(0, 0, 21, 21);
        symbol.moveCenter(box.center());
        SystemSymbol::draw(painter, symbol, clip.systemImage(), secondary);
    }
    painter.restore();
}

HistoryRowDelegate::HistoryRowDelegate(MainWindow &window, ClipImageCache &images,
                                       const QList<ReceivedClip> &clips, QObject *parent)
    : QStyledItemDelegate(parent), m_window(window), m_images(images), m_clips(clips)
{}

// Example: at width 100, with a kept end 30 wide, the head is elided into the remaining 70 and the
// kept end is appended whole. With nothing to keep, or a kept end as wide as the space, the whole
// text is elided at its end instead.
QString elideKeepingEnd(const QFontMetricsF &metrics, const QString &text, qsizetype keptLength,
                        qreal width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    // A keptLength past the text's length keeps the whole text rather than reading beyond it.
    keptLength = std::clamp<qsizetype>(keptLength, 0, text.size());
    const QString kept = text.right(keptLength);
    const qreal keptWidth = metrics.horizontalAdvance(kept);
    if (keptLength == 0 || keptWidth >= width)
        return metrics.elidedText(text, Qt::ElideRight, width);
    const QString head = text.left(text.size() - keptLength);
    QString cut = metrics.elidedText(head, Qt::ElideRight, width - keptWidth);
    return cut + kept;
}

namespace {

QFont titleFontOf(const QFont &base)
{
    return sizedFont(base, 12, QFont::Medium);
}

QFont smallFontOf(const QFont &base)
{
    return sizedFont(base, 10);
}

constexpr qreal lineGap = 5;
constexpr qreal verticalPadding = 9;

} // namespace

// Example, with a title line of 16 and a small line of 13: max(32, 16+5+13=34) = 34, plus 5 and 13
// gives 52. The padding of 18 and the inset of 2 make 72, which is above the 64 floor.
int HistoryListView::rowHeight(const QFont &font)
{
    const qreal title = SettingsLabels::lineHeight(titleFontOf(font));
    const qreal small = SettingsLabels::lineHeight(smallFontOf(font));
    const qreal text = std::max(2 * title, title + lineGap + small) + lineGap + small;
    // One pixel of the card's inset at the top and the bottom.
    const int needed = static_cast<int>(std::ceil(text + 2 * verticalPadding + 2));
    return std::max(minimumRowHeight, needed);
}

QSize HistoryRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Every row gets the same height, which setUniformItemSizes in the view relies on; the index
    // plays no part.
    return {option.rect.width(), HistoryListView::rowHeight(option.font)};
}

void HistoryRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    // A row with no clip behind it paints nothing.
    if (index.row() < 0 || index.row() >= m_clips.size())
        return;
    const ReceivedClip &clip = m_clips[index.row()];
    const MainWindow::RowState row = m_window.historyRow(clip);
    const ColorScheme scheme = ViewEnvironment::colorScheme(option.widget);
    const QColor primary = ViewEnvironment::primaryLabel(scheme);
    const QColor secondary = ViewEnvironment::secondaryLabel(scheme);

    painter->save();
    // Nothing of the row reaches past it: a character of many combining marks, even cut, stands
    // far above its line.
    painter->setClipRect(option.rect, Qt::IntersectClip);
    painter->setRenderHint(QPainter::Antialiasing);
    // The one-pixel inset at top and bottom is the 2 that rowHeight adds.
    const QRectF card = QRectF(option.rect).adjusted(0, 1, 0, -1);
    if (row.highlighted) {
        QPainterPath shape;
        shape.addRoundedRect(card, 12, 12);
        painter->fillPath(shape, ThemeColors::accentWash(scheme));
    }
    qreal x = card.left() + 10;
    const qreal centre = card.center().y();
    // The mark takes 19 points, and the text moves on by 21 plus a gap of 10.
    if (row.selectionMarkShown) {
        const QRectF mark(x, centre - 10, 19, 19);
        SystemSymbol::draw(*painter, mark,
                           row.selectionMarked ? QStringLiteral("checkmark.circle.fill")
                                               : QStringLiteral("circle"),
                           row.selectionMarked ? primary : secondary);
        x += 21 + 10;
    }
    paintClipThumbnail(*painter, QRectF(x, centre - 23, 42, 46), clip, m_images, primary,
                       secondary);
    x += 42 + 10;

    const qreal right = card.right() - 10;
    const qreal width = right - x;
    const QFont titleFont = titleFontOf(option.font);
    const QFont smallFont = smallFontOf(option.font);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF smallMetrics(smallFont);
    const qreal titleLine = SettingsLabels::lineHeight(titleFont);
    const qreal smallLine = SettingsLabels::lineHeight(smallFont);
    // A shown subtitle leaves the title one line; otherwise the title may use two.
    const int titleLines = row.subtitleShown ? 1 : 2;
    const QString title = displaytext::cut(clip.title, displaytext::line);
    qreal titleHeight = titleLine * titleLines;
    // A title that fits on one line takes one line's height, so the centred block leaves no empty
    // second line.
    if (titleLines == 2 && titleMetrics.horizontalAdvance(title) <= width)
        titleHeight = titleLine;
    const qreal total =
        titleHeight + lineGap + (row.subtitleShown ? smallLine + lineGap : 0) + smallLine;
    qreal y = centre - total / 2;

    painter->setPen(primary);
    painter->setFont(titleFont);
    // QTextLayout finds how much of the title fits on the first line at its natural break; the
    // rest is elided onto the second.
    if (titleLines == 2 && titleHeight > titleLine) {
        // Two lines at most, the second cut off at its end.
        QTextLayout layout(title, titleFont);
        layout.beginLayout();
        QTextLine first = layout.createLine();
        first.setLineWidth(width);
        layout.endLayout();
        const QString head = title.left(first.textLength());
        const QString tail =
            titleMetrics.elidedText(title.mid(first.textLength()), Qt::ElideRight, width);
        painter->drawText(QRectF(x, y, width, titleLine), Qt::AlignLeft, head);
        painter->drawText(QRectF(x, y + titleLine, width, titleLine), Qt::AlignLeft, tail);
    } else {
        painter->drawText(QRectF(x, y, width, titleLine), Qt::AlignLeft,
                          titleMetrics.elidedText(title, Qt::ElideRight, width));
    }
    y += titleHeight + lineGap;
    painter->setFont(smallFont);
    painter->setPen(secondary);
    if (row.subtitleShown) {
        painter->drawText(
            QRectF(x, y, width, smallLine), Qt::AlignLeft,
            smallMetrics.elidedText(displaytext::cut(clip.subtitle, displaytext::line),
                                    Qt::ElideRight, width));
        y += smallLine + lineGap;
    }
    // The bookmark takes 10 points at the right edge, and 15 comes off the information line: the
    // mark plus a 5-point gap.
    qreal infoWidth = width;
    if (row.saved) {
        const QRectF mark(right - 10, y + (smallLine - 10) / 2, 10, 10);
        SystemSymbol::draw(*painter, mark, QStringLiteral("bookmark.fill"), primary);
        infoWidth -= 15;
    }
    // The time stays whole: the device name before it gives way first.
    const qsizetype timeLength = !row.timeText.isEmpty() && row.infoText.endsWith(row.timeText)
                                     ? row.timeText.size() + 3
                                     : 0;
    painter->drawText(QRectF(x, y, infoWidth, smallLine), Qt::AlignLeft,
                      elideKeepingEnd(smallMetrics, row.infoText, timeLength, infoWidth));
    // The keyboard's row, while the list has the focus.
    if (option.state.testFlag(QStyle::State_HasFocus)) {
        QPainterPath ring;
        ring.addRoundedRect(card.adjusted(1, 1, -1, -1), 11, 11);
        painter->strokePath(ring, QPen(ThemeColors::accent(scheme), 1.5));
    }
    painter->restore();
}

// The accessible text is built on demand from the view's clips; every other role comes from the
// empty standard items.
QVariant HistoryRowItems::data(const QModelIndex &index, int role) const
{
    if (role == Qt::AccessibleTextRole && index.isValid())
        return m_view.accessibleName(index.row());
    return QStandardItemModel::data(index, role);
}

HistoryListView::HistoryListView(MainWindow &window, ClipImageCache &images, QWidget *parent)
    : QListView(parent), m_window(window), m_images(images)
{
    // The delegate reads m_clips through a reference, so it always paints the list that refresh
    // last stored. It is parented to the view.
    setModel(&m_items);
    setItemDelegate(new HistoryRowDelegate(window, images, m_clips, this));
    setFrameShape(QFrame::NoFrame);
    // Uniform sizes let the view measure one row for all. There is no item selection because the
    // chosen clip lives in the window; only the current index is used, for the keyboard.
    setSpacing(1);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab reaches the list; a click leaves the focus where it was (the search field keeps it).
    setFocusPolicy(Qt::TabFocus);
    setMouseTracking(true);
    setContentsMargins(7, 7, 7, 7);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; padding: 6px; }"));
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QListView::customContextMenuRequested, this, &HistoryListView::showContextMenu);
    connect(this, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (index.row() >= 0 && index.row() < m_clips.size())
            m_window.select(m_clips[index.row()]);
    });
    // A finished image load repaints the whole viewport, since any visible row may show that
    // picture.
    connect(&m_images, &ClipImageCache::loaded, viewport(), qOverload<>(&QWidget::update));
    connect(&m_window, &MainWindow::changed, this, &HistoryListView::refresh);
    // Every row with the id is brought into view; EnsureVisible scrolls only when the row is off
    // screen.
    connect(&m_window, &MainWindow::scrollToClip, this, [this](const QUuid &id) {
        for (qsizetype i = 0; i < m_clips.size(); ++i) {
            if (m_clips[i].id == id)
                scrollTo(m_items.index(static_cast<int>(i), 0), QAbstractItemView::EnsureVisible);
        }
    });
    refresh();
}

// m_clips is always replaced, because the delegate reads fields beyond id and title. Rows are only
// trimmed or appended at the end, and only on a real change, so the current index and scroll
// position survive an unchanged list.
void HistoryListView::refresh()
{
    const QList<ReceivedClip> clips = m_window.model().visibleClips();
    bool same = clips.size() == m_clips.size();
    for (qsizetype i = 0; same && i < clips.size(); ++i)
        same = clips[i].id == m_clips[i].id && clips[i].title == m_clips[i].title;
    m_clips = clips;
    if (!same) {
        const int count = static_cast<int>(m_clips.size());
        if (m_items.rowCount() > count)
            m_items.removeRows(count, m_items.rowCount() - count);
        while (m_items.rowCount() < count)
            m_items.appendRow(new QStandardItem());
    }
    // The keyboard's row exists only while the list has the focus: a screen reader reads the
    // current row as focused, and elsewhere the focus is another control's.
    if (hasFocus())
        followSelectedClip();
    viewport()->update();
}

// Does nothing with no selected clip, during multi-selection, when the clip is not listed, or when
// its row is already current.
void HistoryListView::followSelectedClip()
{
    // The keyboard's row is the selected clip's, so the arrows go on from the clip on show.
    const std::optional<ReceivedClip> selected = m_window.selectedClip();
    if (!selected || m_window.selection().isSelectingHistory())
        return;
    for (qsizetype i = 0; i < m_clips.size(); ++i) {
        if (m_clips[i].id != selected->id)
            continue;
        const QModelIndex index = m_items.index(static_cast<int>(i), 0);
        if (currentIndex() == index)
            return;
        // Following is no reason to scroll: a clip arriving on top moves the row, not the view.
        const bool scrolls = hasAutoScroll();
        setAutoScroll(false);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        setAutoScroll(scrolls);
        return;
    }
}

// An out-of-range row reads as empty; the subtitle is included only when the row shows it.
QString HistoryListView::accessibleName(int row) const
{
    if (row < 0 || row >= m_clips.size())
        return {};
    const ReceivedClip &clip = m_clips[row];
    const MainWindow::RowState state = m_window.historyRow(clip);
    return AccessibleText::joined(
        {clip.title, state.subtitleShown ? clip.subtitle : QString(), state.infoText});
}

void HistoryListView::focusInEvent(QFocusEvent *event)
{
    // Reached by the keyboard, the list always has a row of its own: the selected clip's, or the
    // first, which a screen reader then reads.
    if (!currentIndex().isValid() && m_items.rowCount() > 0) {
        // The selected clip's row is tried first, and row 0 is the fallback when that leaves no
        // current row.
        followSelectedClip();
        if (!currentIndex().isValid())
            selectionModel()->setCurrentIndex(m_items.index(0, 0), QItemSelectionModel::NoUpdate);
    }
    QListView::focusInEvent(event);
}

void HistoryListView::focusOutEvent(QFocusEvent *event)
{
    // The row goes with the focus; a context menu borrows the focus and leaves it.
    if (event->reason() != Qt::PopupFocusReason)
        dropKeyboardRow();
    QListView::focusOutEvent(event);
}

void HistoryListView::mousePressEvent(QMouseEvent *event)
{
    // The base handler runs first, so its change of the current index happens and is then cleared,
    // because a click under Qt::TabFocus does not bring the focus.
    QListView::mousePressEvent(event);
    // A click chooses the clip but leaves the focus where it was, and with it the keyboard's row.
    if (!hasFocus())
        dropKeyboardRow();
}

void HistoryListView::dropKeyboardRow()
{
    // Auto-scroll is saved and restored as in followSelectedClip, so clearing the row never
    // scrolls.
    const bool scrolls = hasAutoScroll();
    setAutoScroll(false);
    selectionModel()->clearCurrentIndex();
    setAutoScroll(scrolls);
}

void HistoryListView::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    // The keypad flag is ignored, so Enter on the keypad counts as plain.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const int key = event->key();
    // These keys are consumed here and never reach QListView.
    if (plain && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        // The row's click: select it, or tick it in the multi-selection.
        if (current.isValid() && current.row() < m_clips.size())
            m_window.select(m_clips[current.row()]);
        event->accept();
        return;
    }
    // The base class moves the current row. A real move selects that clip, except during
    // multi-selection, where the arrows only move the row.
    QListView::keyPressEvent(event);
    const QModelIndex moved = currentIndex();
    if (moved != current && moved.isValid() && moved.row() < m_clips.size() &&
        !m_window.selection().isSelectingHistory())
        m_window.select(m_clips[moved.row()]);
}

void HistoryListView::showContextMenu(const QPoint &position)
{
    const QModelIndex index = indexAt(position);
    if (!index.isValid() || index.row() >= m_clips.size())
        return;
    const ReceivedClip clip = m_clips[index.row()];
    // The menu deletes itself on close, and popup returns at once.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const MainWindow::MenuItem &item : m_window.historyContextMenu(clip)) {
        if (item.separator) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(item.title);
        // Destructive items are marked by a "destructive" property on their action.
        if (item.destructive)
            action->setProperty("destructive", true);
        // The item's callable is copied into the lambda, so it outlives the list the loop walks.
        connect(action, &QAction::triggered, this, [action = item.action] { action(); });
    }
    menu->popup(viewport()->mapToGlobal(position));
}

} // namespace wm

#include "moc_historylistview.cpp"
