#include "sharing/sharingrecords.h"

#include "core/jsoncoding.h"
#include "sharing/sharingjson.h"

namespace wm {

using namespace json;
using sharingjson::requireList;
using sharingjson::toArray;

namespace {

void putCursor(QJsonObject &object, const QString &key, const std::optional<qint64> &cursor)
{
    if (cursor)
        object.insert(key, double(*cursor));
}

} // namespace

QJsonObject SharingUser::toJson() const
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("username"), username},
            {QStringLiteral("displayName"), displayName},
            {QStringLiteral("publicKey"), publicKey}};
}

SharingUser SharingUser::fromJson(const QJsonObject &o)
{
    return {requireString(o, QStringLiteral("id")), requireString(o, QStringLiteral("username")),
            requireString(o, QStringLiteral("displayName")),
            requireString(o, QStringLiteral("publicKey"))};
}

QJsonObject SharingMessage::toJson() const
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("senderID"), senderID},
            {QStringLiteral("recipientID"), recipientID},
            {QStringLiteral("encryptedManifest"), encryptedManifest},
            {QStringLiteral("byteCount"), double(byteCount)},
            {QStringLiteral("chunkCount"), double(chunkCount)},
            {QStringLiteral("createdAt"), createdAt},
            {QStringLiteral("expiresAt"), expiresAt},
            {QStringLiteral("status"), status},
            {QStringLiteral("chunkIndices"), sharingjson::toArray(chunkIndices)}};
}

SharingMessage SharingMessage::fromJson(const QJsonObject &o)
{
    SharingMessage m;
    m.id = requireString(o, QStringLiteral("id"));
    m.senderID = requireString(o, QStringLiteral("senderID"));
    m.recipientID = requireString(o, QStringLiteral("recipientID"));
    m.encryptedManifest = requireString(o, QStringLiteral("encryptedManifest"));
    m.byteCount = requireInteger(o, QStringLiteral("byteCount"));
    m.chunkCount = requireInteger(o, QStringLiteral("chunkCount"));
    m.createdAt = requireString(o, QStringLiteral("createdAt"));
    m.expiresAt = requireString(o, QStringLiteral("expiresAt"));
    m.status = requireString(o, QStringLiteral("status"));
    m.chunkIndices = requireIntegerArray(o, QStringLiteral("chunkIndices"));
    return m;
}

QJsonObject ShareManifest::toJson() const
{
    return {{QStringLiteral("name"), name},
            {QStringLiteral("byteCount"), double(byteCount)},
            {QStringLiteral("typeIdentifier"), typeIdentifier}};
}

ShareManifest ShareManifest::fromJson(const QJsonObject &o)
{
    return {requireString(o, QStringLiteral("name")),
            requireInteger(o, QStringLiteral("byteCount")),
            requireString(o, QStringLiteral("typeIdentifier"))};
}

QJsonObject FriendList::toJson() const
{
    return {{QStringLiteral("friends"), toArray(friends)},
            {QStringLiteral("incomingRequests"), toArray(incomingRequests)},
            {QStringLiteral("outgoingRequests"), toArray(outgoingRequests)}};
}

FriendList FriendList::fromJson(const QJsonObject &o)
{
    return {requireList<SharingUser>(o, QStringLiteral("friends")),
            requireList<SharingUser>(o, QStringLiteral("incomingRequests")),
            requireList<SharingUser>(o, QStringLiteral("outgoingRequests"))};
}

QJsonObject MessageList::toJson() const
{
    QJsonObject o{{QStringLiteral("inbox"), toArray(inbox)},
                  {QStringLiteral("outbox"), toArray(outbox)}};
    putCursor(o, QStringLiteral("nextInboxBefore"), nextInboxBefore);
    putCursor(o, QStringLiteral("nextOutboxBefore"), nextOutboxBefore);
    return o;
}

MessageList MessageList::fromJson(const QJsonObject &o)
{
    return {requireList<SharingMessage>(o, QStringLiteral("inbox")),
            requireList<SharingMessage>(o, QStringLiteral("outbox")),
            optionalInteger(o, QStringLiteral("nextInboxBefore")),
            optionalInteger(o, QStringLiteral("nextOutboxBefore"))};
}

QJsonObject UserSearch::toJson() const
{
    return {{QStringLiteral("users"), toArray(users)}};
}

UserSearch UserSearch::fromJson(const QJsonObject &o)
{
    return {requireList<SharingUser>(o, QStringLiteral("users"))};
}

QJsonObject PendingShare::toJson() const
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("recipientName"), recipientName},
            {QStringLiteral("byteCount"), double(byteCount)},
            {QStringLiteral("recipient"), recipient.toJson()},
            {QStringLiteral("encryptedManifest"), encryptedManifest},
            {QStringLiteral("chunkCount"), double(chunkCount)},
            {QStringLiteral("sourceURL"), sharingjson::urlText(sourceURL)}};
}

PendingShare PendingShare::fromJson(const QJsonObject &o)
{
    PendingShare p;
    p.id = requireString(o, QStringLiteral("id"));
    p.name = requireString(o, QStringLiteral("name"));
    p.recipientName = requireString(o, QStringLiteral("recipientName"));
    p.byteCount = requireInteger(o, QStringLiteral("byteCount"));
    p.recipient = SharingUser::fromJson(requireObject(o, QStringLiteral("recipient")));
    p.encryptedManifest = requireString(o, QStringLiteral("encryptedManifest"));
    p.chunkCount = requireInteger(o, QStringLiteral("chunkCount"));
    p.sourceURL = sharingjson::requireUrl(o, QStringLiteral("sourceURL"));
    return p;
}

QJsonObject LocalSharedFile::toJson() const
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("byteCount"), double(byteCount)},
            {QStringLiteral("url"), sharingjson::urlText(url)}};
}

LocalSharedFile LocalSharedFile::fromJson(const QJsonObject &o)
{
    return {requireString(o, QStringLiteral("id")), requireString(o, QStringLiteral("name")),
            requireInteger(o, QStringLiteral("byteCount")),
            sharingjson::requireUrl(o, QStringLiteral("url"))};
}

} // namespace wm
