#include "desktop/panels/historycardstrip.h"

#include "core/displaytext.h"
#include "core/historytimestamp.h"
#include "desktop/panels/historypanelpresenter.h"
#include "settings/themecolors.h"
#include "ui/clipimagecache.h"
#include "ui/historyfonts.h"
#include "ui/systemsymbol.h"
#include "ui/viewenvironment.h"

#include <QContextMenuEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace wm {

namespace {

// Text wrapped into `box`, at most `maxLines` lines, the last one elided.
void drawWrapped(QPainter &painter, const QString &text, const QRectF &box, int maxLines,
                 qreal extraLineSpacing)
{
    QTextLayout layout(QString(text).replace(QLatin1Char('\n'), QChar::LineSeparator),
                       painter.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    QList<QPair<QTextLine, qreal>> lines;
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
        if (last && line.textStart() + line.textLength() < text.size()) {
            const QString rest = text.mid(line.textStart()).simplified();
            painter.drawText(QPointF(at.x(), at.y() + metrics.ascent()),
                             metrics.elidedText(rest, Qt::ElideRight, box.width()));
        } else {
            line.draw(&painter, at);
        }
    }
}

} // namespace

HistoryCardStrip::HistoryCardStrip(HistoryPanelPresenter &presenter, ClipImageCache &images,
                                   QWidget *parent)
    : QWidget(parent), m_presenter(presenter), m_images(images)
{
    setObjectName(QStringLiteral("cardStrip"));
    connect(&m_images, &ClipImageCache::loaded, this, qOverload<>(&QWidget::update));
    refresh();
}

void HistoryCardStrip::refresh()
{
    m_clips = m_presenter.filteredClips();
    const QSize size = sizeHint();
    setFixedSize(size);
    update();
}

QSize HistoryCardStrip::sizeHint() const
{
    const int count = int(m_clips.size());
    const int width = 2 * inset + count * cardWidth + std::max(0, count - 1) * spacing;
    return {width, 180};
}

QRect HistoryCardStrip::cardRect(int index) const
{
    return {inset + index * (cardWidth + spacing), 4, cardWidth, 172};
}

int HistoryCardStrip::cardAt(const QPoint &point) const
{
    const int x = point.x() - inset;
    if (x < 0)
        return -1;
    const int index = x / (cardWidth + spacing);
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
    painter.save();
    painter.setClipPath(shape);
    switch (clip.kind) {
    case ClipboardKind::Image: {
        const QRectF inner = preview.adjusted(4, 4, -4, -4);
        const qreal ratio = devicePixelRatioF();
        const ClipImageCache::Lookup lookup =
            clip.previewURL ? m_images.image(clip.previewURL->toLocalFile(),
                                             (inner.size() * ratio).toSize())
                            : ClipImageCache::Lookup{ClipImageCache::State::unreadable, {}};
        if (lookup.state == ClipImageCache::State::ready) {
            QSizeF shown = QSizeF(lookup.image.size()) / ratio;
            shown.scale(inner.size(), Qt::KeepAspectRatio);
            const QRectF at(inner.center() - QPointF(shown.width() / 2, shown.height() / 2), shown);
            QPainterPath rounded;
            rounded.addRoundedRect(at, 8, 8);
            painter.setClipPath(rounded, Qt::IntersectClip);
            painter.drawImage(at, lookup.image);
        } else {
            SystemSymbol::draw(painter, QRectF(preview.center() - QPointF(16, 16), QSizeF(32, 32)),
                               clip.systemImage(), secondary);
        }
        break;
    }
    case ClipboardKind::Text:
    case ClipboardKind::Link:
        painter.setPen(primary);
        painter.setFont(sizedFont(this, 12));
        drawWrapped(painter, displaytext::cut(clip.subtitle, displaytext::paragraph),
                    preview.adjusted(12, 12, -12, -12), 6, 3);
        break;
    case ClipboardKind::File: {
        const QString path = clip.previewURL ? clip.previewURL->toLocalFile() : QString();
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
    if (selected) {
        border.addRoundedRect(preview.adjusted(1, 1, -1, -1), 11, 11);
        painter.strokePath(border, QPen(ThemeColors::accent(scheme), 2));
    } else {
        border.addRoundedRect(preview.adjusted(0.35, 0.35, -0.35, -0.35), 11.65, 11.65);
        QColor faint = primary;
        faint.setAlphaF(0.09);
        painter.strokePath(border, QPen(faint, 0.7));
    }

    // Title, then the detail line.
    painter.setPen(primary);
    painter.setFont(sizedFont(this, 11, QFont::Medium));
    const QRectF title(card.left(), preview.bottom() + 8, card.width(), 18);
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(painter.font())
                         .elidedText(displaytext::cut(clip.title, displaytext::line),
                                     Qt::ElideRight, title.width()));
    painter.setFont(sizedFont(this, 9));
    painter.setPen(secondary);
    const QRectF detail(card.left(), title.bottom() + 4, card.width(), 14);
    SystemSymbol::draw(painter, QRectF(detail.left(), detail.top() + 1, 12, 12),
                       clip.systemImage(), secondary);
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
    if (index >= 0 && event->button() == Qt::LeftButton)
        m_presenter.select(m_clips[index].id);
    QWidget::mousePressEvent(event);
}

void HistoryCardStrip::contextMenuEvent(QContextMenuEvent *event)
{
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
