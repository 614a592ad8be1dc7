/*
 * Presents the friends tab as a thin layer over the sharing model and the page's shared state. The
 * field texts, the nearby flag, the chosen friend and the page live in the page state. Every
 * action starts a model coroutine whose result is dropped here, because the model publishes
 * outcomes through its own signals. rowEnd decides each row's trailing control from the list it
 * appears in, and activate acts only when that control is a button, so the two must stay in step.
 */
#include "sharing/screens/friendstabpresenter.h"

#include "core/localizedtext.h"
#include "sharing/screens/sharingpagestate.h"
#include "sharing/sharingmodel.h"

#include <QCoroTask>

namespace wm {

namespace {

// Linear scan by id; an empty list never matches.
bool listed(const QList<SharingUser> &people, const QString &id)
{
    return std::any_of(people.cbegin(), people.cend(),
                       [&](const SharingUser &person) { return person.id == id; });
}

} // namespace

FriendsTabPresenter::FriendsTabPresenter(SharingModel &sharing, SharingPageState &state,
                                         QObject *parent)
    : QObject(parent), m_sharing(sharing), m_state(state)
{
    // Each model signal that a getter here depends on is relayed as changed; a getter that reads
    // another model list needs its signal added here.
    for (auto signal : {&SharingModel::friendsChanged, &SharingModel::incomingRequestsChanged,
                        &SharingModel::outgoingRequestsChanged, &SharingModel::nearbyUsersChanged,
                        &SharingModel::searchResultChanged, &SharingModel::profileChanged,
                        &SharingModel::isBusyChanged})
        connect(&m_sharing, signal, this, &FriendsTabPresenter::changed);
    connect(&m_state, &SharingPageState::changed, this, &FriendsTabPresenter::changed);
}

bool FriendsTabPresenter::showsIncoming() const
{
    return !m_sharing.incomingRequests().isEmpty();
}

bool FriendsTabPresenter::showsOutgoing() const
{
    return !m_sharing.outgoingRequests().isEmpty();
}

QString FriendsTabPresenter::search() const
{
    return m_state.search();
}

void FriendsTabPresenter::setSearch(const QString &text)
{
    m_state.setSearch(text);
}

bool FriendsTabPresenter::searchEnabled() const
{
    // Emptiness is tested untrimmed, so a field of only spaces still enables the button.
    return !m_state.search().isEmpty() && !m_sharing.isBusy();
}

void FriendsTabPresenter::searchPressed()
{
    // The button path checks enablement; the Return path in searchReturned does not.
    if (searchEnabled())
        searchReturned();
}

// The empty continuation is tied to the model rather than the tab; the outcome reaches the view
// only through the model's signals.
void FriendsTabPresenter::searchReturned()
{
    // As typed: the model trims, lower-cases and checks the name itself.
    QCoro::connect(m_sharing.search(m_state.search()), &m_sharing, [] {});
}

QString FriendsTabPresenter::invitation() const
{
    return m_state.invitation();
}

void FriendsTabPresenter::setInvitation(const QString &text)
{
    m_state.setInvitation(text);
}

bool FriendsTabPresenter::addEnabled() const
{
    return !m_state.invitation().isEmpty() && !m_sharing.isBusy();
}

void FriendsTabPresenter::add()
{
    // Trimmed here, unlike search, so a code pasted with surrounding spaces or a newline still
    // works; the enable test stays untrimmed.
    if (addEnabled())
        QCoro::connect(m_sharing.addFriend(m_state.invitation().trimmed()), &m_sharing, [] {});
}

bool FriendsTabPresenter::importEnabled() const
{
    return !m_sharing.isBusy();
}

void FriendsTabPresenter::importPicture()
{
    // Only raises the page flag; the page shows the picker and reads the file.
    if (importEnabled())
        m_state.setShowQRImporter(true);
}

QString FriendsTabPresenter::nearbyTitle() const
{
    return m_state.searchingNearby() ? tr8("停止搜索") : tr8("开始搜索");
}

bool FriendsTabPresenter::nearbyEnabled() const
{
    return !m_sharing.isBusy();
}

void FriendsTabPresenter::toggleNearby()
{
    if (!nearbyEnabled())
        return;
    // The page's own record of the switch: flipped on every press, whether or not the model
    // starts discovering.
    m_state.setSearchingNearby(!m_state.searchingNearby());
    // Reads the flag just written, so the first press starts discovery and the next press stops
    // it.
    if (m_state.searchingNearby())
        m_sharing.startNearby();
    else
        m_sharing.stopNearby();
}

bool FriendsTabPresenter::showsNearbyHint() const
{
    // The hint disappears as soon as one nearby user is found.
    return m_state.searchingNearby() && m_sharing.nearbyUsers().isEmpty();
}

bool FriendsTabPresenter::rowsEnabled() const
{
    return !m_sharing.isBusy();
}

PersonRowEnd FriendsTabPresenter::rowEnd(const SharingUser &person, UserRowMode mode) const
{
    using Kind = PersonRowEnd::Kind;
    switch (mode) {
    case UserRowMode::candidate:
        // The first that holds decides: asked already, then a friend, then oneself.
        if (listed(m_sharing.outgoingRequests(), person.id))
            return {Kind::text, tr8("已发送请求"), true};
        if (listed(m_sharing.friends(), person.id))
            return {Kind::text, tr8("已是好友"), true};
        // Comparing with one's own id keeps the user's own search result from offering an add
        // button; it is the only candidate label in the base font.
        if (m_sharing.profile() && m_sharing.profile()->id == person.id)
            return {Kind::text, tr8("我"), false};
        return {Kind::button, tr8("添加好友"), false};
    case UserRowMode::incoming:
        return {Kind::button, tr8("接受"), false};
    case UserRowMode::outgoing:
        return {Kind::text, tr8("已发送请求"), true};
    case UserRowMode::accepted:
        return {Kind::button, tr8("发送文件"), false};
    }
    // Reached only by a value outside the four modes; it yields a text end with an empty label.
    return {};
}

void FriendsTabPresenter::activate(const SharingUser &person, UserRowMode mode)
{
    // The row's control is derived again, so a candidate already asked, already a friend or
    // oneself does nothing; for example, a candidate whose id is in outgoingRequests returns here.
    if (!rowsEnabled() || rowEnd(person, mode).kind != PersonRowEnd::Kind::button)
        return;
    switch (mode) {
    case UserRowMode::candidate:
        QCoro::connect(m_sharing.requestFriend(person), &m_sharing, [] {});
        break;
    case UserRowMode::incoming:
        QCoro::connect(m_sharing.acceptFriend(person), &m_sharing, [] {});
        break;
    case UserRowMode::accepted:
        // The friend is set before the page switch, so the send tab opens with this friend chosen.
        m_state.setSelectedFriendID(person.id);
        m_state.setPage(SharingPageState::sendPage);
        break;
    case UserRowMode::outgoing:
        break;
    }
}

} // namespace wm

#include "moc_friendstabpresenter.cpp"
