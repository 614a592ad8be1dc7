/*
 * Converts the sharing records to and from JSON. Each record's toJson builds a QJsonObject, and
 * one read template pulls fields from a field reader. The macros instantiate read for both
 * FastFields and GenericFields. They then route fromJson through GenericFields over a decoded
 * object, and fromJsonBytes through json::fast::readDocument over a raw body. Nested records such
 * as lists and a pending share's recipient are read with the same template, so a body read fast
 * stays on the fast reader throughout.
 */
#include "sharing/sharingrecords.h"

#include "core/jsoncoding.h"
#include "core/jsonfast.h"
#include "sharing/sharingjson.h"

namespace wm {

using namespace json;
using json::fast::FastFields;
using json::fast::GenericFields;
using sharingjson::readList;
using sharingjson::toArray;

// Each record's reader, instantiated for both field readers, with fromJson over a decoded
// object; and, for the records read from a body, fromJsonBytes over the body.
#define WM_SHARING_OBJECT_READERS(Record)                                                          \
    template Record Record::read(const FastFields &);                                              \
    template Record Record::read(const GenericFields &);                                           \
    Record Record::fromJson(const QJsonObject &object)                                             \
    {                                                                                              \
        return read(GenericFields(object));                                                        \
    }
// Adds fromJsonBytes on top of the object readers. The generic lambda lets readDocument call read
// with whichever field reader it builds. Because read is a template defined only in this file, the
// explicit instantiations above are what let other files link against both variants.
#define WM_SHARING_RECORD_READERS(Record)                                                          \
    WM_SHARING_OBJECT_READERS(Record)                                                              \
    Record Record::fromJsonBytes(const QByteArray &bytes)                                          \
    {                                                                                              \
        return json::fast::readDocument(bytes, [](const auto &fields) { return read(fields); });   \
    }

namespace {

// An absent cursor leaves the key out rather than writing null. The value goes out as a double, as
// QJsonValue stores numbers: a cursor of 1700 becomes 1700.0, and any integer up to 2^53 stays
// exact.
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

template <typename Fields> SharingUser SharingUser::read(const Fields &f)
{
    // The braced values must stay in the order id, username, displayName, publicKey to land in the
    // matching members.
    return {f.requireString("id"), f.requireString("username"), f.requireString("displayName"),
            f.requireString("publicKey")};
}
WM_SHARING_RECORD_READERS(SharingUser)

QJsonObject SharingMessage::toJson() const
{
    // byteCount and chunkCount go out as doubles. Files are capped at SharingCrypto::maxFileSize,
    // so these counts stay far below 2^53 and keep their exact values.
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

template <typename Fields> SharingMessage SharingMessage::read(const Fields &f)
{
    SharingMessage m;
    m.id = f.requireString("id");
    m.senderID = f.requireString("senderID");
    m.recipientID = f.requireString("recipientID");
    m.encryptedManifest = f.requireString("encryptedManifest");
    m.byteCount = f.requireInteger("byteCount");
    m.chunkCount = f.requireInteger("chunkCount");
    m.createdAt = f.requireString("createdAt");
    m.expiresAt = f.requireString("expiresAt");
    m.status = f.requireString("status");
    // No range check is made here. uploadPending rejects any index outside 0 to chunkCount - 1
    // before it trusts the list.
    m.chunkIndices = f.requireIntegerArray("chunkIndices");
    return m;
}
WM_SHARING_RECORD_READERS(SharingMessage)

QJsonObject ShareManifest::toJson() const
{
    return {{QStringLiteral("name"), name},
            {QStringLiteral("byteCount"), double(byteCount)},
            {QStringLiteral("typeIdentifier"), typeIdentifier}};
}

template <typename Fields> ShareManifest ShareManifest::read(const Fields &f)
{
    // These are the fields sealed inside encryptedManifest. SharingModel::manifest then compares
    // byteCount with the message's own count.
    return {f.requireString("name"), f.requireInteger("byteCount"),
            f.requireString("typeIdentifier")};
}
WM_SHARING_RECORD_READERS(ShareManifest)

QJsonObject FriendList::toJson() const
{
    return {{QStringLiteral("friends"), toArray(friends)},
            {QStringLiteral("incomingRequests"), toArray(incomingRequests)},
            {QStringLiteral("outgoingRequests"), toArray(outgoingRequests)}};
}

template <typename Fields> FriendList FriendList::read(const Fields &f)
{
    // Each of the three lists is read with the same field reader as the outer object.
    return {readList<SharingUser>(f, "friends"), readList<SharingUser>(f, "incomingRequests"),
            readList<SharingUser>(f, "outgoingRequests")};
}
WM_SHARING_RECORD_READERS(FriendList)

QJsonObject MessageList::toJson() const
{
    QJsonObject o{{QStringLiteral("inbox"), toArray(inbox)},
                  {QStringLiteral("outbox"), toArray(outbox)}};
    putCursor(o, QStringLiteral("nextInboxBefore"), nextInboxBefore);
    putCursor(o, QStringLiteral("nextOutboxBefore"), nextOutboxBefore);
    return o;
}

template <typename Fields> MessageList MessageList::read(const Fields &f)
{
    // The cursors use optionalInteger, so a body may leave them out, matching putCursor, which
    // skips empty ones on the way out.
    return {readList<SharingMessage>(f, "inbox"), readList<SharingMessage>(f, "outbox"),
            f.optionalInteger("nextInboxBefore"), f.optionalInteger("nextOutboxBefore")};
}
WM_SHARING_RECORD_READERS(MessageList)

QJsonObject UserSearch::toJson() const
{
    return {{QStringLiteral("users"), toArray(users)}};
}

template <typename Fields> UserSearch UserSearch::read(const Fields &f)
{
    return {readList<SharingUser>(f, "users")};
}
WM_SHARING_RECORD_READERS(UserSearch)

QJsonObject PendingShare::toJson() const
{
    // This object is what send writes to transfer.json. sourceURL is stored as text, and
    // uploadPending later checks that it points at the transfer folder's source file.
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("recipientName"), recipientName},
            {QStringLiteral("byteCount"), double(byteCount)},
            {QStringLiteral("recipient"), recipient.toJson()},
            {QStringLiteral("encryptedManifest"), encryptedManifest},
            {QStringLiteral("chunkCount"), double(chunkCount)},
            {QStringLiteral("sourceURL"), sharingjson::urlText(sourceURL)}};
}

template <typename Fields> PendingShare PendingShare::read(const Fields &f)
{
    PendingShare p;
    p.id = f.requireString("id");
    p.name = f.requireString("name");
    p.recipientName = f.requireString("recipientName");
    p.byteCount = f.requireInteger("byteCount");
    // The nested recipient goes through SharingUser::read with whatever requireObject returns, so
    // its four fields are required like a top-level user's.
    p.recipient = SharingUser::read(f.requireObject("recipient"));
    p.encryptedManifest = f.requireString("encryptedManifest");
    p.chunkCount = f.requireInteger("chunkCount");
    p.sourceURL = sharingjson::readUrl(f, "sourceURL");
    return p;
}
// Only the object readers are generated here, so PendingShare has no fromJsonBytes.
WM_SHARING_OBJECT_READERS(PendingShare)

QJsonObject LocalSharedFile::toJson() const
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("byteCount"), double(byteCount)},
            {QStringLiteral("url"), sharingjson::urlText(url)}};
}

template <typename Fields> LocalSharedFile LocalSharedFile::read(const Fields &f)
{
    // The url is read through the same helper that the pending share uses for sourceURL.
    return {f.requireString("id"), f.requireString("name"), f.requireInteger("byteCount"),
            sharingjson::readUrl(f, "url")};
}
WM_SHARING_RECORD_READERS(LocalSharedFile)

} // namespace wm
