/*
 * Implements a loopback HTTP fake of the sharing service. Each request reaches handle, which shows
 * it to the observer, strips "/v2/" and takes the first route, in registration order, whose method
 * and anchored pattern match. That route first uses up its queued faults, then checks the bearer
 * token against the registered users, then hands its pattern groups and caller to its handler.
 * Users and tokens live in two hashes, id to user and token to id, filled by addUser and PUT
 * identities.
 */
#include "support/fakesharingservice.h"

#include "core/jsoncoding.h"
#include "core/jsonfast.h"
#include "sharing/sharingcrypto.h"

#include <QJsonDocument>

namespace wm::test {

// Built-in routes are appended first, so they are tried before later routes whose patterns
// overlap; a later route() with the identical method and pattern string replaces one instead.
FakeSharingService::FakeSharingService(quint16 port, QObject *parent)
    : QObject(parent), m_server(FakeHttpsServer::PlainHttp{port})
{
    m_server.setHandler(
        [this](const RecordedRequest &request, const std::shared_ptr<PendingExchange> &exchange) {
            handle(request, exchange);
        });
    addBuiltInRoutes();
    addMessageRoutes();
    addLinkRoutes();
    addFriendRoutes();
}

ScriptedAnswer FakeSharingService::json(int status, const QJsonObject &body)
{
    return ScriptedAnswer::json(status, json::encode(body));
}

ScriptedAnswer FakeSharingService::error(int status, const QString &code)
{
    return json(status, QJsonObject{{QStringLiteral("error"), code}});
}

ScriptedAnswer FakeSharingService::storeChunk(const Call &call, qint64 index, qint64 chunkCount,
                                              bool ready, QMap<qint64, QByteArray> &chunks,
                                              QMap<qint64, QByteArray> &hashes)
{
    // An index at or past the count, or any upload once the message or link is ready, is refused
    // 409 before the body is hashed.
    if (index >= chunkCount || ready)
        return error(409, QStringLiteral("invalid_chunk"));
    const QByteArray hash = SharingCrypto::sha256Hex(call.request.body).toUtf8();
    // header() yields an optional, so a missing header never equals the digest and gets the same
    // 400 as a wrong one.
    if (call.request.header("X-Chunk-SHA256") != hash)
        return error(400, QStringLiteral("checksum_mismatch"));
    // A second upload of the same index overwrites the chunk and its digest.
    chunks.insert(index, call.request.body);
    hashes.insert(index, hash);
    return json(200, QJsonObject{});
}

void FakeSharingService::route(const QByteArray &method, const QString &pathPattern,
                               bool authenticated, Handler handler)
{
    // Replacing keeps the route's place in the list, its compiled expression and any faults still
    // queued.
    if (Route *existing = find(method, pathPattern)) {
        existing->authenticated = authenticated;
        existing->handler = std::move(handler);
        return;
    }
    // anchoredPattern makes the whole relative path match, so "users/([^/]+)" takes "users/abc"
    // but not "users/abc/chunks".
    m_routes.append({method,
                     pathPattern,
                     QRegularExpression(QRegularExpression::anchoredPattern(pathPattern)),
                     authenticated,
                     std::move(handler),
                     {}});
}

void FakeSharingService::failNext(const QByteArray &method, const QString &pathPattern,
                                  ScriptedAnswer answer)
{
    // Matched by the exact method and pattern string, not by a path; when no such route exists the
    // fault is dropped without notice.
    if (Route *existing = find(method, pathPattern))
        existing->faults.append(std::move(answer));
}

FakeSharingService::Route *FakeSharingService::find(const QByteArray &method,
                                                    const QString &pattern)
{
    for (Route &candidate : m_routes) {
        if (candidate.method == method && candidate.pattern == pattern)
            return &candidate;
    }
    return nullptr;
}

void FakeSharingService::addUser(const SharingUser &user, const QString &token)
{
    // Tokens accumulate: a user added again with a new token keeps the old one, and a token given
    // to another id now names that id.
    m_users.insert(user.id, user);
    m_tokens.insert(token, user.id);
}

std::optional<SharingUser> FakeSharingService::user(const QString &id) const
{
    const auto found = m_users.constFind(id);
    if (found == m_users.constEnd())
        return std::nullopt;
    return *found;
}

const SharingUser *FakeSharingService::userForToken(const QString &token) const
{
    const auto id = m_tokens.constFind(token);
    if (id == m_tokens.constEnd())
        return nullptr;
    const auto found = m_users.constFind(*id);
    // The pointer points into m_users, so it holds only until that hash next changes.
    return found == m_users.constEnd() ? nullptr : &*found;
}

QList<RecordedRequest> FakeSharingService::requestsTo(const QByteArray &method,
                                                      const QString &relative) const
{
    QList<RecordedRequest> matching;
    for (const RecordedRequest &request : requests()) {
        // The whole target is compared, query included: "messages?inboxBefore=50" matches only
        // requests to "/v2/messages?inboxBefore=50".
        if (request.method == method && request.target == "/v2/" + relative.toUtf8())
            matching.append(request);
    }
    return matching;
}

void FakeSharingService::handle(const RecordedRequest &request,
                                const std::shared_ptr<PendingExchange> &exchange)
{
    if (m_observer)
        m_observer(request);
    const QString path = request.path();
    if (!path.startsWith(QStringLiteral("/v2/"))) {
        exchange->answer(error(404, QStringLiteral("not_found")));
        return;
    }
    // "/v2/users/abc" becomes "users/abc", with no leading slash, which is the form the patterns
    // are written in.
    const QString relative = path.mid(4);
    for (Route &candidate : m_routes) {
        const auto match = candidate.expression.match(relative);
        if (candidate.method != request.method || !match.hasMatch())
            continue;
        // Faults answer before authentication, one per request, so a request with no token or a
        // wrong one still gets the fault.
        if (!candidate.faults.isEmpty()) {
            exchange->answer(candidate.faults.takeFirst());
            return;
        }
        const SharingUser *caller = nullptr;
        if (candidate.authenticated) {
            const QByteArray authorization = request.header("Authorization").value_or(QByteArray());
            // Only a header starting "Bearer " is read; skipping its seven characters leaves the
            // token.
            if (authorization.startsWith("Bearer "))
                caller = userForToken(QString::fromUtf8(authorization.mid(7)));
            if (!caller) {
                exchange->answer(error(401, QStringLiteral("unauthorized")));
                return;
            }
        }
        QStringList captures = match.capturedTexts();
        // Group 0 is the whole match; dropping it leaves only the pattern's groups, e.g. ["abc"]
        // for "users/abc".
        captures.removeFirst();
        exchange->answer(candidate.handler(Call{request, captures, caller}));
        return;
    }
    exchange->answer(error(404, QStringLiteral("not_found")));
}

void FakeSharingService::addBuiltInRoutes()
{
    // Not an authenticated route, because this is how an unregistered caller registers; it reads
    // the bearer itself.
    route("PUT", QStringLiteral("identities"), false, [this](const Call &call) {
        const QByteArray authorization =
            call.request.header("Authorization").value_or(QByteArray());
        SharingUser user;
        // The body is decoded before the token is looked at, so a malformed body answers 400 even
        // without a token.
        try {
            user = SharingUser::fromJson(json::decodeObject(call.request.body));
        } catch (const json::DecodingError &) {
            return error(400, QStringLiteral("invalid_request"));
        }
        const QString token = QString::fromUtf8(authorization.mid(7));
        if (!authorization.startsWith("Bearer ") || token.isEmpty())
            return error(401, QStringLiteral("unauthorized"));
        // A known id is accepted again only with the same public key and a token that already
        // names that user; a new id takes any non-empty token, even one held by another user.
        if (const auto known = this->user(user.id)) {
            const SharingUser *owner = userForToken(token);
            if (known->publicKey != user.publicKey || !owner || owner->id != user.id)
                return error(409, QStringLiteral("identity_conflict"));
        }
        addUser(user, token);
        return json(200, user.toJson());
    });
    route("GET", QStringLiteral("me"), true,
          [](const Call &call) { return json(200, call.caller->toJson()); });
    route("PATCH", QStringLiteral("me"), true, [this](const Call &call) {
        // Works on a copy and stores it only after both fields decode, so a body lacking either
        // leaves the user unchanged.
        SharingUser user = *call.caller;
        try {
            const QJsonObject body = json::decodeObject(call.request.body);
            user.username = json::fast::GenericFields(body).requireString("username");
            user.displayName = json::fast::GenericFields(body).requireString("displayName");
        } catch (const json::DecodingError &) {
            return error(400, QStringLiteral("invalid_request"));
        }
        m_users.insert(user.id, user);
        return json(200, user.toJson());
    });
    route("GET", QStringLiteral("friends"), true, [this](const Call &call) {
        return json(200, m_friends.value(call.caller->id).toJson());
    });
    route("GET", QStringLiteral("messages"), true, [this](const Call &call) {
        // The target keeps its query: "/v2/messages?inboxBefore=50" looks up the page
        // "messages?inboxBefore=50".
        const QString target = QString::fromUtf8(call.request.target.mid(4)); // after "/v2/"
        const auto pages = m_pages.value(call.caller->id);
        // Without a page for that target, bare "messages" answers an empty MessageList and any
        // other query answers 404.
        if (!pages.contains(target))
            return target == u"messages" ? json(200, MessageList{}.toJson())
                                         : error(404, QStringLiteral("not_found"));
        return json(200, pages.value(target).toJson());
    });
    route("GET", QStringLiteral("users/([^/]+)"), true, [this](const Call &call) {
        const auto found = user(call.captures.value(0));
        return found ? json(200, found->toJson()) : error(404, QStringLiteral("user_not_found"));
    });
}

} // namespace wm::test

#include "moc_fakesharingservice.cpp"
