// The friend routes of the fake sharing service: search by user name, requests, acceptance,
// removal, and the friend lists they make.
#include "core/jsoncoding.h"
#include "core/jsonfast.h"
#include "support/fakesharingservice.h"

#include <QUrlQuery>

namespace wm::test {

// Each route below passes true to route() and dereferences call.caller; friendships and requests
// are ordered pairs of user ids held in m_friendships and m_friendRequests.
void FakeSharingService::addFriendRoutes()
{
    // A friendship is stored in one order only, such as {asked, caller} or {asker, acceptor}, so
    // both orders are checked.
    const auto areFriends = [this](const QString &a, const QString &b) {
        return m_friendships.contains({a, b}) || m_friendships.contains({b, a});
    };

    route("GET", QStringLiteral("users"), true, [this](const Call &call) {
        const QString target = QString::fromUtf8(call.request.target);
        // Without a '?' in the target the name stays empty, so only users with an empty username
        // match.
        const qsizetype question = target.indexOf(u'?');
        const QString name =
            question < 0 ? QString()
                         : QUrlQuery(target.mid(question + 1))
                               .queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded);
        QJsonArray users;
        for (const SharingUser &user : std::as_const(m_users)) {
            // The match is exact, and every user sharing that name is returned.
            if (user.username == name)
                users.append(user.toJson());
        }
        return json(200, QJsonObject{{QStringLiteral("users"), users}});
    });

    // The checks run in this order: a body without a "userID" string gives 400, an unknown id 404,
    // asking oneself 400, existing friends 409, a repeated request 409.
    route("POST", QStringLiteral("friends"), true, [this, areFriends](const Call &call) {
        QString asked;
        try {
            asked = json::fast::GenericFields(json::decodeObject(call.request.body))
                        .requireString("userID");
        } catch (const json::DecodingError &) {
            return error(400, QStringLiteral("invalid_request"));
        }
        const QString caller = call.caller->id;
        if (!m_users.contains(asked))
            return error(404, QStringLiteral("user_not_found"));
        if (asked == caller)
            return error(400, QStringLiteral("invalid_request"));
        if (areFriends(caller, asked))
            return error(409, QStringLiteral("already_friends"));
        if (m_friendRequests.contains({caller, asked}))
            return error(409, QStringLiteral("already_requested"));
        // Crossing requests become a friendship at once. For example, A asks B and {A, B} is
        // stored; when B asks A, removeAll({A, B}) returns 1 and {A, B} becomes a friendship, with
        // no request left pending.
        if (m_friendRequests.removeAll({asked, caller}) > 0)
            m_friendships.append({asked, caller});
        else
            m_friendRequests.append({caller, asked});
        return json(200, QJsonObject{{QStringLiteral("ok"), true}});
    });

    route("POST", QStringLiteral("friends/([^/]+)/accept"), true, [this](const Call &call) {
        // The captured id is the asker's. Only a pending request from that asker to the caller
        // counts, and removeAll returning 0 means there is none.
        const QString asker = call.captures.value(0);
        if (m_friendRequests.removeAll({asker, call.caller->id}) == 0)
            return error(404, QStringLiteral("request_not_found"));
        m_friendships.append({asker, call.caller->id});
        return json(200, QJsonObject{{QStringLiteral("ok"), true}});
    });

    route("DELETE", QStringLiteral("friends/([^/]+)"), true, [this](const Call &call) {
        const QString other = call.captures.value(0);
        const QString caller = call.caller->id;
        // One route unfriends, withdraws an outgoing request or declines an incoming one, because
        // both orders are removed from both lists; it answers 404 only when all four removals
        // found nothing.
        const qsizetype removed =
            m_friendships.removeAll({caller, other}) + m_friendships.removeAll({other, caller}) +
            m_friendRequests.removeAll({caller, other}) +
            m_friendRequests.removeAll({other, caller});
        if (removed == 0)
            return error(404, QStringLiteral("friend_not_found"));
        return json(200, QJsonObject{{QStringLiteral("ok"), true}});
    });

    route("GET", QStringLiteral("friends"), true, [this](const Call &call) {
        const QString caller = call.caller->id;
        // The lists start from what a test stored for the caller in m_friends, or empty ones, and
        // the derived entries are appended after them.
        FriendList lists = m_friends.value(caller);
        for (const auto &[first, second] : std::as_const(m_friendships)) {
            // other is empty when the pair does not involve the caller. Pairs whose other id is
            // not in m_users are skipped here and in the request loop.
            const QString other = first == caller ? second : second == caller ? first : QString();
            if (!other.isEmpty() && m_users.contains(other))
                lists.friends.append(m_users.value(other));
        }
        for (const auto &[from, to] : std::as_const(m_friendRequests)) {
            if (to == caller && m_users.contains(from))
                lists.incomingRequests.append(m_users.value(from));
            if (from == caller && m_users.contains(to))
                lists.outgoingRequests.append(m_users.value(to));
        }
        return json(200, lists.toJson());
    });
}

} // namespace wm::test
