/*
 * Builds the friends tab as a column of cards and keeps it in step with a FriendsTabPresenter that
 * the view creates as its own child. The constructor wires the fields and buttons to the presenter
 * once. Each `changed` signal runs refresh, which copies texts, enabled states and visibilities
 * across and hands the five user lists to fill. fill compares the wanted (person, row end) pairs
 * with what each RowList last drew, and it rebuilds that list's rows only when the two differ, so
 * a repeated refresh leaves the existing rows alone. Palette changes and every show reapply the
 * label colours.
 */
#include "sharing/ui/friendstabview.h"

#include "core/localizedtext.h"
#include "sharing/sharingmodel.h"
#include "sharing/ui/sharingcard.h"
#include "sharing/ui/sharingparts.h"
#include "ui/settingslabels.h"
#include "ui/viewenvironment.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace wm {

using SettingsLabels::Style;
using SettingsLabels::Tone;

namespace {

// The edit gets an object name so it can be found by name. The placeholder also serves as its
// accessible name, which gives the field a label while it is empty. The built-in clear button is
// switched off.
QLineEdit *field(const QString &placeholder, const char *name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(placeholder);
    edit->setAccessibleName(placeholder);
    edit->setClearButtonEnabled(false);
    return edit;
}

// A hairline across the card in the label colour, faint.
class Divider : public QWidget {
public:
    // The fixed height of 1 makes the layout give the divider exactly one line, and paintEvent
    // fills all of it.
    explicit Divider(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The colour is worked out again at each paint from the widget's current scheme, so a
        // theme switch shows on the next repaint without any stored state. The line is the primary
        // label colour at 12% alpha.
        QColor line = ViewEnvironment::primaryLabel(ViewEnvironment::colorScheme(this));
        line.setAlphaF(0.12f);
        QPainter(this).fillRect(rect(), line);
    }
};

// Returns a zero-margin, zero-spacing column nested in `into`, which a RowList keeps as the place
// for its rows. The rows then sit flush, and their own 6-point top and bottom margins make the gap
// between them.
QVBoxLayout *rowColumn(QVBoxLayout *into)
{
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    into->addLayout(column);
    return column;
}

} // namespace

// The presenter is parented to this view, so Qt deletes it together with the view.
FriendsTabView::FriendsTabView(SharingModel &sharing, SharingPageState &state, QWidget *parent)
    : QWidget(parent), m_presenter(new FriendsTabPresenter(sharing, state, this)),
      m_sharing(sharing)
{
    setObjectName(QStringLiteral("friendsTab"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);

    // "添加好友": the user-name search, its result, and the friend code.
    auto *addCard = new SharingCard(tr8("添加好友"), this);
    addCard->setObjectName(QStringLiteral("addFriendCard"));
    auto *searchRow = new QHBoxLayout;
    m_search = field(tr8("完整用户名"), "searchField", addCard);
    m_find = SharingParts::button(tr8("查找"), addCard);
    m_find->setObjectName(QStringLiteral("findButton"));
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(m_find);
    addCard->content()->addLayout(searchRow);
    // A RowList starts with an empty `shown` list. The first fill with people builds their rows,
    // and a fill with nobody returns at once because the empty lists compare equal.
    m_result = {rowColumn(addCard->content()), UserRowMode::candidate, {}};
    addCard->content()->addWidget(new Divider(addCard));
    auto *codeRow = new QHBoxLayout;
    m_invitation = field(tr8("粘贴好友码"), "invitationField", addCard);
    m_add = SharingParts::button(tr8("添加"), addCard);
    m_add->setObjectName(QStringLiteral("addButton"));
    m_import = SharingParts::button(tr8("读取二维码图片"), addCard);
    m_import->setObjectName(QStringLiteral("importButton"));
    codeRow->addWidget(m_invitation, 1);
    codeRow->addWidget(m_add);
    codeRow->addWidget(m_import);
    addCard->content()->addLayout(codeRow);
    column->addWidget(addCard);

    // "附近用户".
    auto *nearbyCard = new SharingCard(tr8("附近用户"), this);
    nearbyCard->setObjectName(QStringLiteral("nearbyCard"));
    auto *nearbyRow = new QHBoxLayout;
    nearbyRow->addWidget(SettingsLabels::make(tr8("查找同一网络或附近正在打开 Wrenmantle 的用户。"),
                                              Style::callout, Tone::secondary, nearbyCard),
                         1);
    // The nearby button starts without text. refresh sets its title from the presenter on every
    // pass.
    m_nearby = SharingParts::button(QString(), nearbyCard);
    m_nearby->setObjectName(QStringLiteral("nearbyButton"));
    nearbyRow->addWidget(m_nearby);
    nearbyCard->content()->addLayout(nearbyRow);
    m_nearbyRows = {rowColumn(nearbyCard->content()), UserRowMode::candidate, {}};
    m_nearbyHint = SettingsLabels::make(tr8("正在寻找附近用户…让对方也打开分享页并开启附近搜索。"),
                                        Style::caption, Tone::secondary, nearbyCard);
    m_nearbyHint->setObjectName(QStringLiteral("nearbyHint"));
    nearbyCard->content()->addWidget(m_nearbyHint);
    column->addWidget(nearbyCard);

    // The request cards are kept as members because refresh hides each of them as a whole,
    // following the presenter.
    m_incomingCard = new SharingCard(tr8("好友请求"), this);
    m_incomingCard->setObjectName(QStringLiteral("incomingCard"));
    m_incoming = {rowColumn(m_incomingCard->content()), UserRowMode::incoming, {}};
    column->addWidget(m_incomingCard);

    m_outgoingCard = new SharingCard(tr8("等待确认"), this);
    m_outgoingCard->setObjectName(QStringLiteral("outgoingCard"));
    m_outgoing = {rowColumn(m_outgoingCard->content()), UserRowMode::outgoing, {}};
    column->addWidget(m_outgoingCard);

    auto *friendsCard = new SharingCard(tr8("我的好友"), this);
    friendsCard->setObjectName(QStringLiteral("friendsCard"));
    // The "还没有好友" label sits above the friends' row column. refresh shows it only while the
    // model's friend list is empty.
    m_noFriends =
        SettingsLabels::make(tr8("还没有好友"), Style::body, Tone::secondary, friendsCard);
    m_noFriends->setObjectName(QStringLiteral("noFriends"));
    friendsCard->content()->addWidget(m_noFriends);
    m_friends = {rowColumn(friendsCard->content()), UserRowMode::accepted, {}};
    column->addWidget(friendsCard);
    // The trailing stretch keeps the cards packed at the top when the tab is taller than its
    // content.
    column->addStretch(1);

    // textEdited fires only for the user's own typing, not for setText. As a result, refresh
    // writing the presenter's text back does not echo into setSearch or setInvitation.
    connect(m_search, &QLineEdit::textEdited, m_presenter, &FriendsTabPresenter::setSearch);
    connect(m_search, &QLineEdit::returnPressed, m_presenter, &FriendsTabPresenter::searchReturned);
    connect(m_find, &QPushButton::clicked, m_presenter, &FriendsTabPresenter::searchPressed);
    connect(m_invitation, &QLineEdit::textEdited, m_presenter, &FriendsTabPresenter::setInvitation);
    connect(m_add, &QPushButton::clicked, m_presenter, &FriendsTabPresenter::add);
    connect(m_import, &QPushButton::clicked, m_presenter, &FriendsTabPresenter::importPicture);
    connect(m_nearby, &QPushButton::clicked, m_presenter, &FriendsTabPresenter::toggleNearby);
    connect(m_presenter, &FriendsTabPresenter::changed, this, &FriendsTabView::refresh);
    ViewEnvironment::followTheme(this);
    // The first refresh fills the tab from the current state before any `changed` signal arrives.
    refresh();
}

void FriendsTabView::refresh()
{
    // Fields show the page's text; writing back an equal text would move the cursor.
    if (m_search->text() != m_presenter->search())
        m_search->setText(m_presenter->search());
    if (m_invitation->text() != m_presenter->invitation())
        m_invitation->setText(m_presenter->invitation());
    m_find->setEnabled(m_presenter->searchEnabled());
    m_add->setEnabled(m_presenter->addEnabled());
    m_import->setEnabled(m_presenter->importEnabled());
    m_nearby->setText(m_presenter->nearbyTitle());
    m_nearby->setEnabled(m_presenter->nearbyEnabled());
    // The title can change width between refreshes, so the layout is asked to measure the button
    // again.
    m_nearby->updateGeometry();
    m_nearbyHint->setVisible(m_presenter->showsNearbyHint());
    m_incomingCard->setVisible(m_presenter->showsIncoming());
    m_outgoingCard->setVisible(m_presenter->showsOutgoing());
    m_noFriends->setVisible(m_sharing.friends().isEmpty());

    // The single optional search result becomes a list of zero or one entry, so it can go through
    // the same fill path as the other lists.
    QList<SharingUser> result;
    if (m_sharing.searchResult())
        result.append(*m_sharing.searchResult());
    fill(m_result, result);
    fill(m_nearbyRows, m_sharing.nearbyUsers());
    fill(m_incoming, m_sharing.incomingRequests());
    fill(m_outgoing, m_sharing.outgoingRequests());
    fill(m_friends, m_sharing.friends());
    // Rows that fill left in place keep their old enabled state, so every row is found by its
    // "personRow" name and brought up to date here. New rows already got the state in personRow.
    const bool enabled = m_presenter->rowsEnabled();
    for (QWidget *row : findChildren<QWidget *>(QStringLiteral("personRow")))
        row->setEnabled(enabled);
}

// An example: friends A and B are shown, and the presenter's row end for B gets a new label. The
// pairs then differ, and every row of that list is rebuilt in the order of `people`. If nothing
// changed, the function returns without touching any widget, so focus and hover stay where they
// are.
void FriendsTabView::fill(RowList &list, const QList<SharingUser> &people)
{
    QList<std::pair<SharingUser, PersonRowEnd>> wanted;
    for (const SharingUser &person : people)
        wanted.append({person, m_presenter->rowEnd(person, list.mode)});
    if (wanted == list.shown)
        return;
    list.shown = wanted;
    SharingParts::clear(list.layout);
    // The row column was nested inside the card's content layout, so its parent widget is the
    // card, and the new rows are parented to it.
    QWidget *card = list.layout->parentWidget();
    for (const auto &[person, end] : std::as_const(wanted))
        list.layout->addWidget(personRow(person, list.mode, end, card));
    // The colours are reapplied to the card so the newly made labels take the current scheme.
    SettingsLabels::applyColours(card);
}

// Builds one row: a person symbol, then the display name over "@username", then either a button or
// a text at the end, depending on `end.kind`.
QWidget *FriendsTabView::personRow(const SharingUser &person, UserRowMode mode,
                                   const PersonRowEnd &end, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("personRow"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 6, 0, 6);
    line->setSpacing(12);
    line->addWidget(new SharingParts::Symbol(QStringLiteral("person.crop.circle.fill"), 28,
                                                Tone::secondary, row));
    auto *names = new QVBoxLayout;
    names->setSpacing(4);
    // Names come from other users: plain text only.
    QLabel *name = SettingsLabels::make(person.displayName, Style::headline, Tone::primary, row);
    name->setObjectName(QStringLiteral("personName"));
    QLabel *handle = SettingsLabels::make(QStringLiteral("@") + person.username, Style::caption,
                                          Tone::secondary, row);
    handle->setObjectName(QStringLiteral("personHandle"));
    names->addWidget(name);
    names->addWidget(handle);
    line->addLayout(names, 1);
    if (end.kind == PersonRowEnd::Kind::button) {
        QPushButton *button = SharingParts::button(end.label, row);
        button->setObjectName(QStringLiteral("rowButton"));
        // The person and mode are captured by value, so the button keeps its own copy after
        // `shown` is replaced. With the presenter as the context object, the connection ends if
        // the presenter goes away.
        connect(button, &QPushButton::clicked, m_presenter,
                [this, person, mode] { m_presenter->activate(person, mode); });
        line->addWidget(button);
    } else {
        // The `caption` flag picks the smaller caption style for the end text instead of body.
        QLabel *text = SettingsLabels::make(end.label, end.caption ? Style::caption : Style::body,
                                            Tone::secondary, row);
        text->setObjectName(QStringLiteral("rowText"));
        // Keeping the end text on one line makes the names column, which has stretch 1, the part
        // that gives way when the row is narrow.
        text->setWordWrap(false);
        line->addWidget(text);
    }
    // A new row takes the presenter's current rows-enabled state, so fill does not need a second
    // pass over it.
    row->setEnabled(m_presenter->rowsEnabled());
    return row;
}

void FriendsTabView::showEvent(QShowEvent *event)
{
    // A made-up PaletteChange runs changeEvent, so the colours are reapplied on each show. This
    // covers a scheme change that happened while the tab was hidden.
    QEvent change(QEvent::PaletteChange);
    changeEvent(&change);
    QWidget::showEvent(event);
}

void FriendsTabView::changeEvent(QEvent *event)
{
    // The base handling runs first, and then the label colours are set again for the new palette.
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        SettingsLabels::applyColours(this);
}

} // namespace wm

#include "moc_friendstabview.cpp"
