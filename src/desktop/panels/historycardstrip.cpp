/*
 * Paints the presenter's filtered clips as a single row of fixed-size cards and describes them to
 * assistive tools. refresh() copies the clips, fixes the widget's size to fit them all, repaints,
 * and reports a newly chosen card. cardRect() and cardAt() share the same inset, width and
 * spacing, so painting, hit testing and the accessible rectangles agree. The choice lives in the
 * presenter: a click calls select(), and painting and the accessible state read selectedClip(). A
 * factory installed once gives the strip a list interface whose card children are registered with
 * QAccessible and tracked by clip id.
 */
#include "desktop/panels/historycardstrip.h"

#include "core/displaytext.h"
#include "core/historytimestamp.h"
#include "core/localizedtext.h"
#include "desktop/panels/historypanelpresenter.h"
#include "settings/themecolors.h"
#include "ui/accessibletext.h"
#include "ui/clipimagecache.h"
#include "ui/historyfonts.h"
#include "ui/systemsymbol.h"
#include "ui/viewenvironment.h"

#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSet>
#include <QTextLayout>
#include <QTimer>
#include <QWindow>

namespace wm {

namespace {

// Text wrapped into `box`, at most `maxLines` lines, the last one elided.
void drawWrapped(QPainter &painter, const QString &text, const QRectF &box, int maxLines,
                 qreal extraLineSpacing)
{
    // QTextLayout breaks lines at LineSeparator. Swapping one character for one keeps positions in
    // the layout equal to positions in `text`, which the elision below relies on.
    QTextLayout layout(QString(text).replace(QLatin1Char('\n'), QChar::LineSeparator),
                       painter.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    QList<QPair<QTextLine, qreal>> lines;
    // A line is kept before the height check, so the loop ends after the first line whose bottom
    // plus spacing passes the box. For example, with a height of 40, lines of 15 and spacing of 3,
    // y runs 18, 36, 54, and three lines are kept.
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(box.width());
        lines.append({line, y});
        y += line.height() + extraLineSpacing;
        if (y > box.height())
            break;
    }
    layout.endLayout();
    const QFontMetricsF metrics(painter.font());
    for (int i = 0; i < lines.size(); ++i) {
        const QTextLine &line = lines[i].first;
        const QPointF at(box.left(), box.top() + lines[i].second);
        const bool last = i == lines.size() - 1;
        // When text remains after the last kept line, that line is redrawn as the rest of the text
        // with whitespace and newlines collapsed, elided at the right on one baseline at top plus
        // ascent.
        if (last && line.textStart() + line.textLength() < text.size()) {
            const QString rest = text.mid(line.textStart()).simplified();
            painter.drawText(QPointF(at.x(), at.y() + metrics.ascent()),
                             metrics.elidedText(rest, Qt::ElideRight, box.width()));
        } else {
            line.draw(&painter, at);
        }
    }
}

class CardStripInterface;

// One card to assistive tools: a list item named by what the card shows. It follows its clip by
// id, so it stays the same card while the strip's order changes, and is gone with its clip.
class CardInterface : public QAccessibleInterface {
public:
    CardInterface(HistoryCardStrip *strip, const QUuid &id) : m_strip(strip), m_id(id) {}

    // Searches by id on every call, so the card keeps its identity when the order changes. It
    // returns -1 once the strip is destroyed or the clip is no longer listed, and every other
    // method checks this.
    int index() const
    {
        if (!m_strip)
            return -1;
        const QList<ReceivedClip> &clips = m_strip->clips();
        for (qsizetype i = 0; i < clips.size(); ++i) {
            if (clips[i].id == m_id)
                return int(i);
        }
        return -1;
    }

    bool isValid() const override { return index() >= 0; }
    // A card has no QObject of its own; everything is answered through the strip.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override
    {
        return m_strip && m_strip->window() ? m_strip->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface *parent() const override
    {
        return m_strip ? QAccessible::queryAccessibleInterface(m_strip) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    // Only the name is answered; every other text is empty.
    QString text(QAccessible::Text t) const override
    {
        const int at = index();
        if (at < 0 || t != QAccessible::Name)
            return {};
        return HistoryCardStrip::accessibleName(m_strip->clips()[at]);
    }
    void setText(QAccessible::Text, const QString &) override {}
    // Assistive tools expect screen coordinates, so the card's rectangle is mapped to global
    // coordinates from the strip.
    QRect rect() const override
    {
        const int at = index();
        if (at < 0)
            return {};
        const QRect card = m_strip->cardRect(at);
        return {m_strip->mapToGlobal(card.topLeft()), card.size()};
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    // Focused only when the card is selected and the keys go to the cards, not to the search
    // field. Offscreen when the card lies outside the strip's visible region, as when a scroll
    // area has moved it out of view.
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const int at = index();
        if (at < 0) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        const bool selected = m_strip->isSelected(m_strip->clips()[at]);
        s.selected = selected;
        s.focused = selected && m_strip->keysOnCards();
        const QRect shown = m_strip->visibleRegion().boundingRect();
        s.offscreen = !shown.intersects(m_strip->cardRect(at));
        s.invisible = !m_strip->isVisible();
        return s;
    }

private:
    // The strip may be destroyed while this interface is still registered; the QPointer then reads
    // as null and index() gives -1.
    QPointer<HistoryCardStrip> m_strip;
    QUuid m_id;
};

// The strip to assistive tools: a list with one item per card, where the painting has none.
class CardStripInterface : public QAccessibleWidget {
public:
    explicit CardStripInterface(HistoryCardStrip *strip)
        : QAccessibleWidget(strip, QAccessible::List)
    {}
    // Deletes each card interface this list registered.
    ~CardStripInterface() override
    {
        for (QAccessible::Id id : std::as_const(m_cards))
            QAccessible::deleteAccessibleInterface(id);
    }

    HistoryCardStrip *strip() const { return static_cast<HistoryCardStrip *>(widget()); }

    int childCount() const override { return int(strip()->clips().size()); }
    // An existing card for the id is reused. Otherwise the cards of vanished clips are deleted
    // first, and a new card is registered so QAccessible gives it an id, kept for reuse and later
    // deletion.
    QAccessibleInterface *child(int index) const override
    {
        const QList<ReceivedClip> &clips = strip()->clips();
        if (index < 0 || index >= clips.size())
            return nullptr;
        const QUuid &id = clips[index].id;
        if (const auto found = m_cards.constFind(id); found != m_cards.cend())
            return QAccessible::accessibleInterface(*found);
        forgetGoneCards();
        auto *card = new CardInterface(strip(), id);
        m_cards.insert(id, QAccessible::registerAccessibleInterface(card));
        return card;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Anything that is not a card of this kind gets -1.
        const auto *card = dynamic_cast<const CardInterface *>(child);
        return card ? card->index() : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // Tools pass screen coordinates; cardAt() works in the strip's own coordinates.
        const int index = strip()->cardAt(strip()->mapFromGlobal(QPoint(x, y)));
        return index >= 0 ? child(index) : nullptr;
    }
    QAccessibleInterface *focusChild() const override
    {
        // Reports the chosen card even while the search field has the keys; only state() and focus
        // events take keysOnCards() into account.
        const int chosen = strip()->chosenIndex();
        return chosen >= 0 ? child(chosen) : nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return tr8("剪贴板历史");
        return QAccessibleWidget::text(t);
    }

private:
    // The cards of clips no longer shown: their interfaces go before new ones are made.
    void forgetGoneCards() const
    {
        // Builds the set of shown ids once, so each cached card is tested without searching the
        // clip list.
        QSet<QUuid> shown;
        for (const ReceivedClip &clip : strip()->clips())
            shown.insert(clip.id);
        for (auto it = m_cards.begin(); it != m_cards.end();) {
            if (shown.contains(it.key())) {
                ++it;
                continue;
            }
            QAccessible::deleteAccessibleInterface(*it);
            it = m_cards.erase(it);
        }
    }

    // Mutable because child() is const yet fills and prunes this cache.
    mutable QHash<QUuid, QAccessible::Id> m_cards;
};

QAccessibleInterface *cardStripFactory(const QString &, QObject *object)
{
    // Any other object gets nullptr, which leaves it to other factories or Qt's default.
    if (auto *strip = qobject_cast<HistoryCardStrip *>(object))
        return new CardStripInterface(strip);
    return nullptr;
}

} // namespace

QString HistoryCardStrip::accessibleName(const ReceivedClip &clip)
{
    // A text card shows the text itself under a short title; pictures and files their title.
    return AccessibleText::joined(
        {clip.title, clip.sourceDevice, HistoryTimestamp::text(clip.createdAt)});
}

bool HistoryCardStrip::isSelected(const ReceivedClip &clip) const
{
    // The card drawn as chosen: with no choice made yet, the first.
    const std::optional<ReceivedClip> chosen = m_presenter.selectedClip();
    return chosen && chosen->id == clip.id;
}

int HistoryCardStrip::chosenIndex() const
{
    const std::optional<ReceivedClip> chosen = m_presenter.selectedClip();
    // -1 when nothing is chosen or the chosen clip is not among the filtered clips.
    for (qsizetype i = 0; chosen && i < m_clips.size(); ++i) {
        if (m_clips[i].id == chosen->id)
            return int(i);
    }
    return -1;
}

bool HistoryCardStrip::keysOnCards() const
{
    // Keys go to the cards only while this window is active and the presenter's search field is
    // not focused.
    return window() && window()->isActiveWindow() && !m_presenter.searchFocused();
}

void HistoryCardStrip::reportChosenCard()
{
    // A screen reader follows the keys: the card chosen anew (an arrow, a click, a search) takes
    // the focus while the keys are the cards'.
    const int chosen = chosenIndex();
    const std::optional<QUuid> id = chosen >= 0 ? std::optional(m_clips[chosen].id) : std::nullopt;
    // The last reported id is remembered even if no event is sent because the window is inactive.
    // A refresh with the same choice therefore announces nothing, and activation reports the card
    // through event().
    if (id == m_reportedID)
        return;
    m_reportedID = id;
    reportFocus();
}

void HistoryCardStrip::reportFocus()
{
    const int chosen = chosenIndex();
    if (chosen < 0 || !keysOnCards())
        return;
    QAccessibleEvent focus(this, QAccessible::Focus);
    // The child index makes the focus event name the card rather than the strip.
    focus.setChild(chosen);
    QAccessible::updateAccessibility(&focus);
}

bool HistoryCardStrip::event(QEvent *event)
{
    // The panel made active: its chosen card is the focus, said after the window's own focus.
    if (event->type() == QEvent::WindowActivate)
        QTimer::singleShot(0, this, &HistoryCardStrip::reportFocus);
    return QWidget::event(event);
}

HistoryCardStrip::HistoryCardStrip(HistoryPanelPresenter &presenter, ClipImageCache &images,
                                   QWidget *parent)
    : QWidget(parent), m_presenter(presenter), m_images(images)
{
    // The static's initializer runs once per process, so the factory is installed once however
    // many strips are made.
    static const bool accessible = [] {
        QAccessible::installFactory(&cardStripFactory);
        return true;
    }();
    Q_UNUSED(accessible);
    setObjectName(QStringLiteral("cardStrip"));
    // Repaints when the cache finishes a preview, so a card that drew a symbol while loading gets
    // its image.
    connect(&m_images, &ClipImageCache::loaded, this, qOverload<>(&QWidget::update));
    refresh();
}

void HistoryCardStrip::refresh()
{
    // m_clips is replaced first because sizeHint(), painting and chosenIndex() all read it.
    m_clips = m_presenter.filteredClips();
    const QSize size = sizeHint();
    setFixedSize(size);
    update();
    reportChosenCard();
}

QSize HistoryCardStrip::sizeHint() const
{
    const int count = int(m_clips.size());
    // For example, three cards need 2*inset + 3*cardWidth + 2*spacing, and no cards only 2*inset.
    // The height of 180 is the card's top offset of 4, plus 172, plus 4.
    const int width = 2 * inset + count * cardWidth + std::max(0, count - 1) * spacing;
    return {width, 180};
}

QRect HistoryCardStrip::cardRect(int index) const
{
    return {inset + index * (cardWidth + spacing), 4, cardWidth, 172};
}

int HistoryCardStrip::cardAt(const QPoint &point) const
{
    // Rejected here because integer division truncates towards zero, so a small negative x would
    // otherwise land on card 0.
    const int x = point.x() - inset;
    if (x < 0)
        return -1;
    const int index = x / (cardWidth + spacing);
    // A remainder of cardWidth or more falls in the gap after a card. For example, x = cardWidth +
    // spacing/2 gives index 0 and a remainder past cardWidth, so -1. The final test rejects points
    // above 4 or below 176.
    if (index >= m_clips.size() || x % (cardWidth + spacing) >= cardWidth)
        return -1;
    return cardRect(index).contains(point) ? index : -1;
}

void HistoryCardStrip::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const std::optional<ReceivedClip> selected = m_presenter.selectedClip();
    for (int i = 0; i < m_clips.size(); ++i) {
        const QRect card = cardRect(i);
        // Only cards that touch the region being repainted are drawn.
        if (!card.intersects(event->rect()))
            continue;
        paintCard(painter, m_clips[i], card, selected && selected->id == m_clips[i].id);
    }
}

void HistoryCardStrip::paintCard(QPainter &painter, const ReceivedClip &clip, const QRect &card,
                                 bool selected)
{
    const ColorScheme scheme = ViewEnvironment::colorScheme(this);
    const QColor primary = ViewEnvironment::primaryLabel(scheme);
    const QColor secondary = ViewEnvironment::secondaryLabel(scheme);
    const QRectF preview(card.left(), card.top(), card.width(), previewHeight);

    QPainterPath shape;
    shape.addRoundedRect(preview, 12, 12);
    painter.fillPath(shape, ThemeColors::surface(scheme));
    // Image, text and icon are clipped to the rounded preview. The restore below lets the border
    // and the lines under the preview draw unclipped.
    painter.save();
    painter.setClipPath(shape);
    switch (clip.kind) {
    case ClipboardKind::Image: {
        const QRectF inner = preview.adjusted(4, 4, -4, -4);
        const qreal ratio = devicePixelRatioF();
        // The image is requested in device pixels; at a ratio of 2 the cache is asked for twice
        // the logical size. A clip with no preview URL goes straight to the unreadable case.
        const ClipImageCache::Lookup lookup =
            clip.previewURL ? m_images.image(clip.previewURL->toLocalFile(),
                                             (inner.size() * ratio).toSize())
                            : ClipImageCache::Lookup{ClipImageCache::State::unreadable, {}};
        if (lookup.state == ClipImageCache::State::ready) {
            // The result is converted back to logical size, then fitted and centred. For example,
            // 400×200 device pixels at a ratio of 2 is 200×100, which fits an inner 100×80 as
            // 100×50, with 15 above and below.
            QSizeF shown = QSizeF(lookup.image.size()) / ratio;
            shown.scale(inner.size(), Qt::KeepAspectRatio);
            const QRectF at(inner.center() - QPointF(shown.width() / 2, shown.height() / 2), shown);
            QPainterPath rounded;
            rounded.addRoundedRect(at, 8, 8);
            painter.setClipPath(rounded, Qt::IntersectClip);
            painter.drawImage(at, lookup.image);
        } else {
            // Any state other than ready, still loading or unreadable, shows the clip's symbol in
            // a 32-point square.
            SystemSymbol::draw(painter, QRectF(preview.center() - QPointF(16, 16), QSizeF(32, 32)),
                               clip.systemImage(), secondary);
        }
        break;
    }
    case ClipboardKind::Text:
    case ClipboardKind::Link:
        painter.setPen(primary);
        painter.setFont(sizedFont(this, 12));
        // The text is cut to paragraph length before layout, then wrapped within a 12-point inset
        // in at most 6 lines, with 3 points added between lines.
        drawWrapped(painter, displaytext::cut(clip.subtitle, displaytext::paragraph),
                    preview.adjusted(12, 12, -12, -12), 6, 3);
        break;
    case ClipboardKind::File: {
        const QString path = clip.previewURL ? clip.previewURL->toLocalFile() : QString();
        // A clip with no URL asks for the icon of an empty path. A null icon falls back to the
        // document symbol, inset by 6 on each side of the 47-point box.
        const QIcon icon = QFileIconProvider().icon(QFileInfo(path));
        const QRectF iconBox(preview.center().x() - 23.5, preview.top() + 22, 47, 47);
        if (icon.isNull())
            SystemSymbol::draw(painter, iconBox.adjusted(6, 6, -6, -6), QStringLiteral("doc"),
                               secondary);
        else
            icon.paint(&painter, iconBox.toRect());
        painter.setPen(secondary);
        painter.setFont(sizedFont(this, 10));
        const QRectF line(preview.left() + 10, iconBox.bottom() + 7, preview.width() - 20, 16);
        // Elided in the middle, so both the start and the end of a long name stay visible.
        painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop,
                         QFontMetricsF(painter.font())
                             .elidedText(displaytext::cut(clip.subtitle, displaytext::line),
                                         Qt::ElideMiddle, line.width()));
        break;
    }
    }
    painter.restore();

    // The border: the accent for the selected card.
    QPainterPath border;
    // The stroke is inset by half its width (1 for 2, 0.35 for 0.7) so it lies inside the preview.
    // The radius shrinks by the same amount (12 to 11, or 11.65) so the border follows the fill's
    // corners.
    if (selected) {
        border.addRoundedRect(preview.adjusted(1, 1, -1, -1), 11, 11);
        painter.strokePath(border, QPen(ThemeColors::accent(scheme), 2));
    } else {
        border.addRoundedRect(preview.adjusted(0.35, 0.35, -0.35, -0.35), 11.65, 11.65);
        QColor faint = primary;
        faint.setAlphaF(0.09);
        painter.strokePath(border, QPen(faint, 0.7));
    }

    // Title, then the detail line. The title stays in its own line: a character of many
    // combining marks, even cut, stands far above it, over the preview's edge.
    painter.setPen(primary);
    painter.setFont(sizedFont(this, 11, QFont::Medium));
    const QRectF title(card.left(), preview.bottom() + 8, card.width(), 18);
    painter.save();
    painter.setClipRect(title, Qt::IntersectClip);
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(painter.font())
                         .elidedText(displaytext::cut(clip.title, displaytext::line),
                                     Qt::ElideRight, title.width()));
    painter.restore();
    painter.setFont(sizedFont(this, 9));
    painter.setPen(secondary);
    const QRectF detail(card.left(), title.bottom() + 4, card.width(), 14);
    SystemSymbol::draw(painter, QRectF(detail.left(), detail.top() + 1, 12, 12),
                       clip.systemImage(), secondary);
    // A saved clip's bookmark takes 12 points at the right plus a 4-point gap. The date starts 16
    // after the kind symbol, so a 160-wide line has a 128-wide date.
    qreal right = detail.right();
    if (m_presenter.isSaved(clip)) {
        SystemSymbol::draw(painter, QRectF(right - 12, detail.top() + 1, 12, 12),
                           QStringLiteral("bookmark.fill"), secondary);
        right -= 16;
    }
    const QRectF date(detail.left() + 16, detail.top(), right - detail.left() - 16,
                      detail.height());
    painter.drawText(date, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(painter.font())
                         .elidedText(HistoryTimestamp::text(clip.createdAt), Qt::ElideRight,
                                     date.width()));
}

void HistoryCardStrip::mousePressEvent(QMouseEvent *event)
{
    const int index = cardAt(event->position().toPoint());
    // Only a left press on a card changes the choice; every press still reaches QWidget.
    if (index >= 0 && event->button() == Qt::LeftButton)
        m_presenter.select(m_clips[index].id);
    QWidget::mousePressEvent(event);
}

void HistoryCardStrip::contextMenuEvent(QContextMenuEvent *event)
{
    // Outside a card no menu opens. An item with an empty title becomes a separator. The menu
    // lives on the stack, and exec() blocks until it closes.
    const int index = cardAt(event->pos());
    if (index < 0)
        return;
    QMenu menu(this);
    for (const HistoryPanelPresenter::MenuItem &item : m_presenter.contextMenu(m_clips[index])) {
        if (item.title.isEmpty()) {
            menu.addSeparator();
            continue;
        }
        QAction *action = menu.addAction(item.title);
        if (item.destructive)
            action->setProperty("destructive", true);
        connect(action, &QAction::triggered, this, item.action);
    }
    menu.exec(event->globalPos());
}

} // namespace wm

#include "moc_historycardstrip.cpp"
