#pragma once

#include "core/receivedclip.h"

#include <QWidget>

namespace wm {

class ClipImageCache;
class HistoryPanelPresenter;

// The row of clip cards of the history panel, drawn as one widget inside a horizontal scroll
// area: only the cards in sight are painted, so a full history costs no more than a screenful.
// A click selects the card under the pointer; the context menu acts on that card. Assistive
// tools read the cards as a list whose chosen card is selected and, while the keys move the
// cards, focused.
class HistoryCardStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int cardWidth = 180;
    static constexpr int spacing = 13;
    static constexpr int inset = 20;
    static constexpr int previewHeight = 116;

    HistoryCardStrip(HistoryPanelPresenter &presenter, ClipImageCache &images,
                     QWidget *parent = nullptr);

    // The clips drawn, as the presenter filtered them at the last refresh.
    const QList<ReceivedClip> &clips() const { return m_clips; }
    void refresh();
    // The card's rectangle in the strip; the index of the card under a point, or -1.
    QRect cardRect(int index) const;
    int cardAt(const QPoint &point) const;

    QSize sizeHint() const override;

    // Whether `clip`'s card is the one drawn as chosen: the selected clip's, or the first while
    // none is. chosenIndex() gives that card's index, or -1.
    bool isSelected(const ReceivedClip &clip) const;
    int chosenIndex() const;
    // Whether the keys move the cards: the panel is active and its search field is not typing.
    bool keysOnCards() const;
    // What a screen reader says for a card: the clip's title, its source device and its time.
    static QString accessibleName(const ReceivedClip &clip);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void paintCard(QPainter &painter, const ReceivedClip &clip, const QRect &card, bool selected);
    void reportChosenCard();
    void reportFocus();

    HistoryPanelPresenter &m_presenter;
    ClipImageCache &m_images;
    QList<ReceivedClip> m_clips;
    std::optional<QUuid> m_reportedID;
};

} // namespace wm
