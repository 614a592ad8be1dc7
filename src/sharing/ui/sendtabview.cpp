/*
 * Builds the send tab: a card to pick a friend and a file and send it, a card of pending
 * transfers, and a list of sent shares. All of it is redrawn from a SendTabPresenter that the view
 * creates as its child, whose `changed` signal drives refresh. DropZone takes drags that carry
 * URLs, along with the choose-file button, and paints its own dashed outline. refresh sets simple
 * states directly and rebuilds the recipient combo only when its (id, label) pairs differ. The
 * pending and sent rows are rebuilt only when their data changed, and then the transfer buttons,
 * found by object name, are enabled or disabled together.
 */
#include "sharing/ui/sendtabview.h"

#include "core/localizedtext.h"
#include "sharing/screens/sendtabpresenter.h"
#include "sharing/ui/sharingcard.h"
#include "sharing/ui/sharingparts.h"
#include "ui/glasstile.h"
#include "ui/roundedcard.h"
#include "ui/settingslabels.h"
#include "ui/viewenvironment.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace wm {

using SettingsLabels::Style;
using SettingsLabels::Tone;
using SharingParts::ClippedLabel;

namespace SendTabParts {

// The drop zone: tile, file name or hint, the size note and "选择文件"/"更换文件", on a faint
// fill with a dashed border; it takes the URL list of a drag (what file managers send).
class DropZone : public QWidget {
public:
    static constexpr qreal radius = 15;

    // No tile is made here. The first refresh creates one and inserts it above the title.
    DropZone(SendTabPresenter &presenter, QWidget *parent) : QWidget(parent), m_presenter(presenter)
    {
        setObjectName(QStringLiteral("dropZone"));
        setAcceptDrops(true);
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(24, 24, 24, 24);
        m_column->setSpacing(13);
        m_title = new ClippedLabel(QString(), Style::headline, 2, this);
        m_title->setObjectName(QStringLiteral("dropTitle"));
        m_title->setAlignment(Qt::AlignCenter);
        QLabel *note = SettingsLabels::make(tr8("单文件最多 1 GB · 文件夹请先压缩"), Style::caption,
                                            Tone::secondary, this);
        note->setAlignment(Qt::AlignCenter);
        m_choose = SharingParts::button(QString(), this);
        m_choose->setObjectName(QStringLiteral("chooseFile"));
        m_column->addWidget(m_title);
        m_column->addWidget(note);
        m_column->addWidget(m_choose, 0, Qt::AlignHCenter);
        connect(m_choose, &QPushButton::clicked, &m_presenter, &SendTabPresenter::chooseFile);
    }

    void refresh()
    {
        // The tile is replaced only when the presenter's symbol differs from the one shown.
        // insertWidget at index 0 keeps it at the top of the column, and deleting the null pointer
        // on the first call does nothing.
        if (!m_tile || m_tile->symbol() != m_presenter.dropSymbol()) {
            delete m_tile;
            m_tile = new GlassTile(m_presenter.dropSymbol(), this);
            m_tile->setObjectName(QStringLiteral("dropTile"));
            m_tile->setFixedSize(GlassTile::side, GlassTile::side);
            m_column->insertWidget(0, m_tile, 0, Qt::AlignHCenter);
        }
        // The text is set only when it differs, so an unchanged title is not laid out and clipped
        // again.
        if (m_title->fullText() != m_presenter.dropTitle())
            m_title->setFullText(m_presenter.dropTitle());
        m_choose->setText(m_presenter.chooseTitle());
        m_choose->setEnabled(m_presenter.chooseEnabled());
        // The choose button's title can change width, and the fill depends on dropTargeted, so the
        // geometry is refreshed and a repaint is requested.
        m_choose->updateGeometry();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor primary = ViewEnvironment::primaryLabel(ViewEnvironment::colorScheme(this));
        QPainterPath shape;
        // The half-pixel inset puts the 1-wide stroke on pixel centres, fully inside the widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        QColor fill = primary;
        // The fill is 10% of the label colour while a drag hovers over the zone and 3.5%
        // otherwise.
        fill.setAlphaF(m_presenter.dropTargeted() ? 0.1f : 0.035f);
        painter.fillPath(shape, fill);
        QColor edge = primary;
        edge.setAlphaF(0.18f);
        // Dashes of 6 and gaps of 5 points; Qt counts dashes in pen widths, here 1.
        QPen pen(edge, 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setDashPattern({6, 5});
        pen.setDashOffset(0);
        painter.setPen(pen);
        painter.drawPath(shape);
    }

    void dragEnterEvent(QDragEnterEvent *event) override
    {
        // A drag without URLs is not accepted and gets no highlight, so the zone takes no further
        // part in that drag.
        if (!event->mimeData()->hasUrls())
            return;
        // Highlighted while hovered, also when the drop will be refused.
        m_presenter.setDropTargeted(true);
        event->acceptProposedAction();
    }
    void dragLeaveEvent(QDragLeaveEvent *) override { m_presenter.setDropTargeted(false); }
    void dropEvent(QDropEvent *event) override
    {
        // The highlight is cleared before the presenter decides, so a refused drop also drops the
        // highlight. acceptDrop alone decides whether the drop is taken.
        m_presenter.setDropTargeted(false);
        if (m_presenter.acceptDrop(event->mimeData()->urls()))
            event->acceptProposedAction();
        else
            event->ignore();
    }

private:
    SendTabPresenter &m_presenter;
    QVBoxLayout *m_column;
    GlassTile *m_tile = nullptr;
    ClippedLabel *m_title;
    QPushButton *m_choose;
};

} // namespace SendTabParts

SendTabView::SendTabView(SharingModel &sharing, SharingPageState &state, QWidget *parent)
    : QWidget(parent), m_presenter(new SendTabPresenter(sharing, state, this))
{
    setObjectName(QStringLiteral("sendTab"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);

    auto *sendCard = new SharingCard(tr8("发送文件"), this);
    sendCard->setObjectName(QStringLiteral("sendCard"));
    QVBoxLayout *form = sendCard->content();

    m_noFriendsHint = SettingsLabels::make(tr8("先添加一位好友，等待对方确认。"), Style::body,
                                           Tone::secondary, sendCard);
    m_noFriendsHint->setObjectName(QStringLiteral("noFriendsHint"));
    form->addWidget(m_noFriendsHint);
    m_addFriend = SharingParts::button(tr8("添加好友"), sendCard);
    m_addFriend->setObjectName(QStringLiteral("addFriend"));
    // Left alignment keeps the button at its own width instead of stretching across the card.
    form->addWidget(m_addFriend, 0, Qt::AlignLeft);

    m_pickerRow = new QWidget(sendCard);
    auto *pickerLine = new QHBoxLayout(m_pickerRow);
    pickerLine->setContentsMargins(0, 0, 0, 0);
    pickerLine->addWidget(
        SettingsLabels::make(tr8("发给"), Style::body, Tone::primary, m_pickerRow));
    m_picker = new QComboBox(m_pickerRow);
    m_picker->setObjectName(QStringLiteral("recipientPicker"));
    m_picker->setAccessibleName(tr8("发给"));
    // The combo widens to fit the longest friend label.
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    pickerLine->addWidget(m_picker, 1);
    form->addWidget(m_pickerRow);

    m_dropZone = new SendTabParts::DropZone(*m_presenter, sendCard);
    form->addWidget(m_dropZone);

    auto *bar = new QHBoxLayout;
    QLabel *note = SettingsLabels::make(tr8("发送完成后，对方离线也能稍后领取。"), Style::caption,
                                        Tone::secondary, sendCard);
    bar->addWidget(note, 1);
    m_send = SharingParts::button(tr8("发送"), sendCard, true);
    m_send->setObjectName(QStringLiteral("sendButton"));
    bar->addWidget(m_send);
    form->addLayout(bar);
    column->addWidget(sendCard);

    m_pendingCard = new SharingCard(tr8("待发送"), this);
    m_pendingCard->setObjectName(QStringLiteral("pendingCard"));
    column->addWidget(m_pendingCard);

    // The sent list lives in its own widget so rebuildSent can hide the whole section, heading
    // included, when there are no messages.
    m_sentSection = new QWidget(this);
    m_sentSection->setObjectName(QStringLiteral("sentSection"));
    m_sentList = new QVBoxLayout(m_sentSection);
    m_sentList->setContentsMargins(0, 0, 0, 0);
    m_sentList->setSpacing(20);
    column->addWidget(m_sentSection);
    column->addStretch(1);

    connect(m_addFriend, &QPushButton::clicked, m_presenter, &SendTabPresenter::addFriend);
    // `activated` fires only for the user's own picks, so refresh changing the index does not
    // select a friend. Each item's data holds the friend id.
    connect(m_picker, &QComboBox::activated, this,
            [this](int index) { m_presenter->selectFriend(m_picker->itemData(index).toString()); });
    connect(m_send, &QPushButton::clicked, m_presenter, &SendTabPresenter::send);
    connect(m_presenter, &SendTabPresenter::changed, this, &SendTabView::refresh);
    ViewEnvironment::followTheme(this);
    refresh();
}

void SendTabView::refresh()
{
    const bool hasFriends = m_presenter->hasFriends();
    m_noFriendsHint->setVisible(!hasFriends);
    m_addFriend->setVisible(!hasFriends);
    m_pickerRow->setVisible(hasFriends);

    // The combo's current items are read back as (id, label) pairs to compare them with the
    // presenter's recipients.
    QList<std::pair<QString, QString>> shown;
    for (int i = 0; i < m_picker->count(); ++i)
        shown.append({m_picker->itemData(i).toString(), m_picker->itemText(i)});
    QList<std::pair<QString, QString>> wanted;
    for (const SendTabPresenter::Recipient &option : m_presenter->recipients())
        wanted.append({option.id, option.label});
    // The blocker keeps the clear, the re-adds and the index change from emitting any combo
    // signals while the items are synced.
    const QSignalBlocker quiet(m_picker);
    if (shown != wanted) {
        m_picker->clear();
        for (const auto &[id, label] : wanted)
            m_picker->addItem(label, id);
    }
    // findData gives -1 when the selected id is not among the items, which leaves the combo
    // showing no selection.
    m_picker->setCurrentIndex(m_picker->findData(m_presenter->selectedFriendID()));

    m_dropZone->refresh();
    m_send->setEnabled(m_presenter->sendEnabled());

    rebuildPending();
    rebuildSent();
    // The search covers the whole tab, so rows that were kept rather than rebuilt also follow the
    // presenter's idle state.
    const bool idle = m_presenter->transferActionsEnabled();
    for (QAbstractButton *button : findChildren<QAbstractButton *>()) {
        const QString name = button->objectName();
        if (name == QLatin1String("resumeTransfer") || name == QLatin1String("cancelTransfer") ||
            name == QLatin1String("deleteSent"))
            button->setEnabled(idle);
    }
}

// The card's visibility is set before the early return, so it hides or shows even when the rows
// stay. The rows are rebuilt only when the list of transfers differs from m_shownPending.
void SendTabView::rebuildPending()
{
    const QList<SendTabPresenter::PendingRow> rows = m_presenter->pendingRows();
    QList<PendingShare> transfers;
    for (const SendTabPresenter::PendingRow &row : rows)
        transfers.append(row.transfer);
    m_pendingCard->setVisible(!rows.isEmpty());
    if (transfers == m_shownPending)
        return;
    m_shownPending = transfers;
    SharingParts::clear(m_pendingCard->content());
    for (const SendTabPresenter::PendingRow &row : rows) {
        auto *line = new QWidget(m_pendingCard);
        line->setObjectName(QStringLiteral("pendingRow"));
        auto *layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 5, 0, 5);
        auto *text = new QVBoxLayout;
        text->setSpacing(4);
        auto *name = new ClippedLabel(row.transfer.name, Style::headline, 1, line);
        name->setObjectName(QStringLiteral("pendingName"));
        text->addWidget(name);
        QLabel *caption = SettingsLabels::make(row.caption, Style::caption, Tone::secondary, line);
        caption->setObjectName(QStringLiteral("pendingCaption"));
        text->addWidget(caption);
        layout->addLayout(text, 1);
        QPushButton *resume = SharingParts::button(tr8("继续"), line);
        resume->setObjectName(QStringLiteral("resumeTransfer"));
        QPushButton *cancel = SharingParts::button(tr8("取消"), line);
        cancel->setObjectName(QStringLiteral("cancelTransfer"));
        layout->addWidget(resume);
        layout->addWidget(cancel);
        // Each button's lambda captures its own copy of the transfer, so it still refers to that
        // transfer after the presenter's rows are replaced.
        const PendingShare transfer = row.transfer;
        connect(resume, &QPushButton::clicked, m_presenter,
                [this, transfer] { m_presenter->resume(transfer); });
        connect(cancel, &QPushButton::clicked, m_presenter,
                [this, transfer] { m_presenter->cancel(transfer); });
        m_pendingCard->content()->addWidget(line);
    }
    SettingsLabels::applyColours(m_pendingCard);
}

void SendTabView::rebuildSent()
{
    const QList<SharingMessage> messages = m_presenter->sentMessages();
    m_sentSection->setVisible(!messages.isEmpty());
    // The same messages get their names once their manifests are open.
    QList<std::pair<SharingMessage, QString>> shown;
    for (const SharingMessage &message : messages)
        shown.append({message, m_presenter->fileName(message)});
    // The names are part of the comparison. A message whose name arrives later produces a
    // different pair and forces a rebuild.
    if (shown == m_shownSent)
        return;
    m_shownSent = shown;
    SharingParts::clear(m_sentList);
    // With no messages, the list is cleared and no heading is added, and the section is already
    // hidden above.
    if (messages.isEmpty())
        return;
    // The heading goes into the same layout as the cards, so the next clear removes it along with
    // them.
    QLabel *heading =
        SettingsLabels::make(tr8("已发送"), Style::headline, Tone::primary, m_sentSection);
    heading->setObjectName(QStringLiteral("sentHeading"));
    m_sentList->addWidget(heading);
    for (const auto &entry : shown) {
        const SharingMessage &message = entry.first;
        // A card on the surface colour without title or border.
        auto *card = new RoundedCard(
            {.radius = 12, .fill = RoundedCard::surface(), .padding = {16, 16, 16, 16}},
            Qt::Horizontal, m_sentSection);
        card->setObjectName(QStringLiteral("sentCard"));
        QBoxLayout *row = card->boxLayout();
        row->setSpacing(12);
        auto *tile = new GlassTile(QStringLiteral("doc"), card);
        tile->setFixedSize(GlassTile::side, GlassTile::side);
        row->addWidget(tile);
        auto *text = new QVBoxLayout;
        text->setSpacing(5);
        auto *name = new ClippedLabel(entry.second, Style::headline, 2, card);
        name->setObjectName(QStringLiteral("sentName"));
        text->addWidget(name);
        QLabel *caption = SettingsLabels::make(m_presenter->sentCaption(message), Style::caption,
                                               Tone::secondary, card);
        caption->setObjectName(QStringLiteral("sentCaption"));
        text->addWidget(caption);
        row->addLayout(text, 1);
        auto *trash = new SharingParts::SymbolButton(QStringLiteral("trash"), card);
        trash->setObjectName(QStringLiteral("deleteSent"));
        trash->setToolTip(tr8("删除分享"));
        trash->setAccessibleName(tr8("删除分享"));
        row->addWidget(trash);
        // The message is captured by value, so a click asks to delete the message this card was
        // built for.
        connect(trash, &QAbstractButton::clicked, m_presenter,
                [this, message] { m_presenter->askToDelete(message); });
        m_sentList->addWidget(card);
    }
    SettingsLabels::applyColours(m_sentSection);
}

void SendTabView::showEvent(QShowEvent *event)
{
    // A made-up PaletteChange reapplies the colours on each show, covering a scheme change that
    // happened while the tab was hidden.
    QEvent change(QEvent::PaletteChange);
    changeEvent(&change);
    QWidget::showEvent(event);
}

void SendTabView::changeEvent(QEvent *event)
{
    // The base handling runs first, and then the label colours are set again for the new palette.
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        SettingsLabels::applyColours(this);
}

} // namespace wm

#include "moc_sendtabview.cpp"
