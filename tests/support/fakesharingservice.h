#pragma once

#include "links/publiclinkrecords.h"
#include "sharing/sharingrecords.h"
#include "support/fakehttpsserver.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QUrl>
#include <functional>

namespace wm::test {

// The sharing service on 127.0.0.1 over plain HTTP, for tests and for trying the application
// (`wrenmantle-fake-services --port N`, then WM_SHARING_ORIGIN=http://127.0.0.1:N).
//
// Requests are routed by method and by a whole-path pattern below "/v2/" ("me",
// "users/([^/]+)", …); the captured groups go to the handler. A route that needs an identity
// answers 401 {"error":"unauthorized"} unless the bearer token belongs to a registered one.
// Every request is recorded as received. Faults are scripted per route (`failNext`) or for the
// next request whatever it is (`script`). Unknown paths answer 404 {"error":"not_found"}.
//
// Endpoints built in:
//   PUT  identities   registers the caller: body a SharingUser, the bearer token becomes that
//                     user's token; the same id with another key or token is refused 409
//   GET  me           the caller's SharingUser
//   PATCH me          {"username", "displayName"}: changes them, answers the SharingUser
//   GET  friends      the caller's FriendList (set with `setFriends`)
//   GET  messages     the caller's MessageList pages (set with `setMessagePages`), by the
//                     path's query: "messages" is page 0, "messages?inboxBefore=…" follows;
//                     pages without end after `setEndlessMessagePages`
//   GET  users/<id>   a registered user's SharingUser
// File messages (fakesharingservice_messages.cpp):
//   POST   messages                     creates the caller's message from the creation body,
//                                       or answers the one already made with that id (same
//                                       sender) with the chunks it holds
//   PUT    messages/<id>/chunks/<n>     stores a chunk; "X-Chunk-SHA256" must match the body
//   GET    messages/<id>/chunks/<n>     a committed message's chunk with its "X-Chunk-SHA256"
//   POST   messages/<id>/commit         with every chunk held the message becomes "ready"
//   DELETE messages/<id>                by its sender or recipient; 404 when unknown
//   GET    messages                     without pages set for the caller: the stored messages
//                                       (inbox: "ready" ones addressed to the caller)
// Public links (fakesharingservice_links.cpp):
//   POST   links                        registers the caller's link from the creation body, or
//                                       answers the one already made (same owner) with the
//                                       chunks it holds
//   PUT    links/<id>/chunks/<n>        stores a chunk; "X-Chunk-SHA256" must match the body
//   POST   links/<id>/commit            with every chunk held the link becomes "ready"
//   DELETE links/<id>                   by its owner; 404 when unknown
//   GET    public/links/<id>            the record, for the link's read token as bearer (no
//                                       identity); 404 for another token
//   GET    public/links/<id>/chunks/<n> a ready link's chunk with its "X-Chunk-SHA256"
// Friends (fakesharingservice_friends.cpp), kept between the registered users:
//   GET    users?username=<name>        {"users": [the user of exactly that name]} or []
//   POST   friends                      {"userID"}: asks that user; when that user had asked
//                                       the caller they become friends; 409 when already
//                                       friends or already asked, 400 for oneself
//   POST   friends/<id>/accept          accepts that user's request (404 without one)
//   DELETE friends/<id>                 ends the friendship and the requests either way
//   GET    friends                      the lists set with `setFriends`, followed by the
//                                       friends and requests made through these routes
// Later areas add their own with `route`.
class FakeSharingService : public QObject {
    Q_OBJECT
public:
    struct Call {
        const RecordedRequest &request;
        QStringList captures;      // the pattern's groups
        const SharingUser *caller; // set for routes that need an identity
    };
    using Handler = std::function<ScriptedAnswer(const Call &)>;

    explicit FakeSharingService(quint16 port = 0, QObject *parent = nullptr);

    bool isListening() const { return m_server.isListening(); }
    QUrl origin() const { return m_server.rootUrl(); }
    quint16 port() const { return m_server.port(); }

    // Adds (or replaces) a route; `authenticated` routes see the caller.
    void route(const QByteArray &method, const QString &pathPattern, bool authenticated,
               Handler handler);
    // The next request of that route gets this answer instead.
    void failNext(const QByteArray &method, const QString &pathPattern, ScriptedAnswer answer);
    // The next request, whatever it is, gets this answer.
    void script(const ScriptedAnswer &answer) { m_server.script(answer); }

    // Registered users and their tokens.
    void addUser(const SharingUser &user, const QString &token);
    std::optional<SharingUser> user(const QString &id) const;
    const SharingUser *userForToken(const QString &token) const;

    // What GET "friends" answers for a user, and the pages of GET "messages" for a user, keyed
    // by the relative path with its query ("messages", "messages?inboxBefore=50&outboxBefore=1").
    void setFriends(const QString &userID, const FriendList &lists) { m_friends[userID] = lists; }
    void setMessagePages(const QString &userID, const QHash<QString, MessageList> &pages)
    {
        m_pages[userID] = pages;
    }

    // A hostile listing: from now on every GET "messages" of any caller answers `perPage` new
    // messages in each list (each with `manifestCharacters` of Base64 text) and cursors below
    // the last ones it gave, never the end of a list. Counts the pages it served.
    void setEndlessMessagePages(int perPage, qsizetype manifestCharacters)
    {
        m_endlessPerPage = perPage;
        m_endlessManifestCharacters = manifestCharacters;
    }
    int endlessPagesServed() const { return m_endlessPagesServed; }

    // Called with every request as it arrives, before it is answered.
    void setObserver(std::function<void(const RecordedRequest &)> observer)
    {
        m_observer = std::move(observer);
    }

    // The stored file messages, their chunks as received, and faults per chunk index: the next
    // `method` ("PUT" or "GET") request for chunk `index` of any message gets `answer` instead.
    std::optional<SharingMessage> message(const QString &id) const;
    QByteArray chunk(const QString &id, qint64 index) const;
    void failChunk(const QByteArray &method, qint64 index, ScriptedAnswer answer);
    // "expiresAt" of the messages made from now on, kept verbatim.
    void setMessageExpiry(const QString &expiresAt) { m_expiresAt = expiresAt; }
    // Answers chunk GETs with the body only, without "X-Chunk-SHA256".
    void setChunkHashHeader(bool send) { m_chunkHashHeader = send; }

    // The stored public links as the service answers them, their chunks as received, and
    // changes a test makes to them (the record's fields; a chunk with the digest header to send,
    // its own digest when `hash` is empty). Faults per chunk index as for messages.
    std::optional<PublicLinkRemote> link(const QString &id) const;
    QString linkReadToken(const QString &id) const;
    QByteArray linkChunk(const QString &id, qint64 index) const;
    void editLink(const QString &id, const std::function<void(PublicLinkRemote &)> &edit);
    void setLinkChunk(const QString &id, qint64 index, const QByteArray &bytes,
                      const QByteArray &hash = {});
    void failLinkChunk(const QByteArray &method, qint64 index, ScriptedAnswer answer);

    const QList<RecordedRequest> &requests() const { return m_server.requests(); }
    void clearRequests() { m_server.clearRequests(); }
    // The recorded requests whose path below "/v2/" (query included) matches exactly.
    QList<RecordedRequest> requestsTo(const QByteArray &method, const QString &relative) const;

    static ScriptedAnswer json(int status, const QJsonObject &body);
    static ScriptedAnswer error(int status, const QString &code);
    // A chunk upload as the service takes it: the index within the count, nothing once ready,
    // the "X-Chunk-SHA256" header equal to the body's digest; then the chunk and digest kept.
    static ScriptedAnswer storeChunk(const Call &call, qint64 index, qint64 chunkCount,
                                     bool ready, QMap<qint64, QByteArray> &chunks,
                                     QMap<qint64, QByteArray> &hashes);

private:
    struct Route {
        QByteArray method;
        QString pattern;
        QRegularExpression expression;
        bool authenticated = false;
        Handler handler;
        QList<ScriptedAnswer> faults;
    };

    void handle(const RecordedRequest &request, const std::shared_ptr<PendingExchange> &exchange);
    Route *find(const QByteArray &method, const QString &pattern);
    void addBuiltInRoutes();
    void addMessageRoutes();
    void addLinkRoutes();
    void addFriendRoutes();

    FakeHttpsServer m_server;
    QList<Route> m_routes;
    QHash<QString, SharingUser> m_users; // by id
    QHash<QString, QString> m_tokens;    // token → id
    std::function<void(const RecordedRequest &)> m_observer;
    QHash<QString, FriendList> m_friends;                // by user id
    QHash<QString, QHash<QString, MessageList>> m_pages; // by user id, then relative target
    struct StoredMessage {
        SharingMessage message;
        QMap<qint64, QByteArray> chunks;
        QMap<qint64, QByteArray> hashes; // X-Chunk-SHA256 of each chunk, checked when it came
    };
    QHash<QString, StoredMessage> m_messages; // by id
    QList<QPair<QString, QString>> m_friendRequests; // (from, to), oldest first
    QList<QPair<QString, QString>> m_friendships;    // (first asker, accepter)
    QHash<QPair<QByteArray, qint64>, QList<ScriptedAnswer>> m_chunkFaults;
    struct StoredLink {
        PublicLinkRemote remote; // chunkIndices filled when answered
        QString ownerID;
        QString readToken;
        QMap<qint64, QByteArray> chunks;
        QMap<qint64, QByteArray> hashes;
    };
    QHash<QString, StoredLink> m_links; // by id
    QHash<QPair<QByteArray, qint64>, QList<ScriptedAnswer>> m_linkChunkFaults;
    QString m_expiresAt = QStringLiteral("2026-12-20T08:00:00.000Z");
    bool m_chunkHashHeader = true;
    int m_endlessPerPage = 0; // 0: the listing ends
    qsizetype m_endlessManifestCharacters = 0;
    int m_endlessPagesServed = 0;
};

} // namespace wm::test
