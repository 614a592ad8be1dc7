// The file-message routes of the fake sharing service: creation, chunks, commit, deletion and
// the listing of stored messages.
#include "core/jsoncoding.h"
#include "core/jsonfast.h"
#include "sharing/sharingcrypto.h"
#include "support/fakesharingservice.h"

#include <QDateTime>
#include <QUuid>
#include <algorithm>

namespace wm::test {

// Returns the message as stored, whose chunkIndices is not filled from the held chunks the way
// withHeldChunks fills it.
std::optional<SharingMessage> FakeSharingService::message(const QString &id) const
{
    const auto found = m_messages.constFind(id);
    if (found == m_messages.constEnd())
        return std::nullopt;
    return found->message;
}

QByteArray FakeSharingService::chunk(const QString &id, qint64 index) const
{
    // An unknown id or index yields empty bytes through value().
    return m_messages.value(id).chunks.value(index);
}

void FakeSharingService::failChunk(const QByteArray &method, qint64 index, ScriptedAnswer answer)
{
    // As with link faults, the queue key has no message id, so any message's matching request
    // takes the next answer, first in, first out.
    m_chunkFaults[{method, index}].append(std::move(answer));
}

void FakeSharingService::addMessageRoutes()
{
    // Copies the message and sets chunkIndices to the indices of the chunks actually held.
    const auto withHeldChunks = [](const StoredMessage &stored) {
        SharingMessage message = stored.message;
        message.chunkIndices = stored.chunks.keys();
        return message;
    };
    // A chunk route's message, when the caller may use it.
    const auto lookUp = [this](const Call &call, bool senderOnly) -> StoredMessage * {
        const auto found = m_messages.find(call.captures.value(0));
        if (found == m_messages.end())
            return nullptr;
        const QString caller = call.caller->id;
        if (found->message.senderID == caller ||
            (!senderOnly && found->message.recipientID == caller))
            return &*found;
        return nullptr;
    };

    route("POST", QStringLiteral("messages"), true, [this, withHeldChunks](const Call &call) {
        SharingMessage message;
        try {
            const QJsonObject body = json::decodeObject(call.request.body);
            message.id = json::fast::GenericFields(body).requireString("id");
            message.recipientID = json::fast::GenericFields(body).requireString("recipientID");
            message.encryptedManifest =
                json::fast::GenericFields(body).requireString("encryptedManifest");
            message.byteCount = json::fast::GenericFields(body).requireInteger("byteCount");
            message.chunkCount = json::fast::GenericFields(body).requireInteger("chunkCount");
        } catch (const json::DecodingError &) {
            return error(400, QStringLiteral("invalid_request"));
        }
        // The recipient must be a user the service knows through user(); the id must parse as a
        // UUID.
        if (!json::uuidFromText(message.id) || !user(message.recipientID))
            return error(400, QStringLiteral("invalid_request"));
        // Repeating the same id from the same sender returns the stored message with its held
        // chunks. Any other sender gets 409.
        if (const auto existing = m_messages.constFind(message.id);
            existing != m_messages.constEnd()) {
            if (existing->message.senderID != call.caller->id)
                return error(409, QStringLiteral("message_exists"));
            return json(200, withHeldChunks(*existing).toJson());
        }
        message.senderID = call.caller->id;
        message.createdAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        message.expiresAt = m_expiresAt;
        message.status = QStringLiteral("uploading");
        // A new message starts with empty chunk and hash maps; its answer carries the chunkIndices
        // left at the message's default.
        m_messages.insert(message.id, StoredMessage{message, {}, {}});
        return json(200, message.toJson());
    });

    route("PUT", QStringLiteral("messages/([^/]+)/chunks/(\\d+)"), true,
          [this, lookUp](const Call &call) {
              const qint64 index = call.captures.value(1).toLongLong();
              // The fault queue is consulted before lookUp, so a scripted answer is returned even
              // for an unknown message or a caller who is not the sender.
              auto &faults = m_chunkFaults[{"PUT", index}];
              if (!faults.isEmpty())
                  return faults.takeFirst();
              StoredMessage *stored = lookUp(call, true);
              if (!stored)
                  return error(404, QStringLiteral("message_not_found"));
              // chunkCount and the ready state are passed on, so storeChunk can judge the index
              // and whether uploads are still allowed.
              return storeChunk(call, index, stored->message.chunkCount,
                                stored->message.status == u"ready", stored->chunks,
                                stored->hashes);
          });

    // Sender or recipient may download, but only once the message is ready and the index is held;
    // both misses give the same 404.
    route("GET", QStringLiteral("messages/([^/]+)/chunks/(\\d+)"), true,
          [this, lookUp](const Call &call) {
              const qint64 index = call.captures.value(1).toLongLong();
              auto &faults = m_chunkFaults[{"GET", index}];
              if (!faults.isEmpty())
                  return faults.takeFirst();
              const StoredMessage *stored = lookUp(call, false);
              if (!stored)
                  return error(404, QStringLiteral("message_not_found"));
              if (stored->message.status != u"ready" || !stored->chunks.contains(index))
                  return error(404, QStringLiteral("chunk_not_found"));
              const QByteArray body = stored->chunks.value(index);
              ScriptedAnswer answer;
              answer.body = body;
              answer.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/octet-stream")));
              // The hash header is sent only when a test enables m_chunkHashHeader, so clients can
              // be tested without one.
              if (m_chunkHashHeader)
                  answer.headers.append(
                      qMakePair(QByteArray("X-Chunk-SHA256"), stored->hashes.value(index)));
              return answer;
          });

    route("POST", QStringLiteral("messages/([^/]+)/commit"), true,
          [lookUp, withHeldChunks](const Call &call) {
              StoredMessage *stored = lookUp(call, true);
              if (!stored)
                  return error(404, QStringLiteral("message_not_found"));
              if (stored->chunks.size() != stored->message.chunkCount)
                  return error(409, QStringLiteral("chunks_missing"));
              stored->message.status = QStringLiteral("ready");
              return json(200, withHeldChunks(*stored).toJson());
          });

    // Either party may delete, and the removal ends the message for both of them, chunks included.
    route("DELETE", QStringLiteral("messages/([^/]+)"), true, [this, lookUp](const Call &call) {
        if (!lookUp(call, false))
            return error(404, QStringLiteral("message_not_found"));
        m_messages.remove(call.captures.value(0));
        return json(200, QJsonObject{});
    });

    // The listing: endless pages when asked for, then pages set by a test; otherwise the
    // stored messages, oldest first.
    route("GET", QStringLiteral("messages"), true, [this, withHeldChunks](const Call &call) {
        // Dropping four bytes turns "/v2/messages?x" into "messages?x"; any query string stays
        // part of the text compared with page keys.
        const QString target = QString::fromUtf8(call.request.target.mid(4)); // after "/v2/"
        if (m_endlessPerPage > 0) {
            // The cursor falls by one per page served. The first page gives 2^52 − 1 =
            // 4503599627370495, the second 4503599627370494, so cursors never repeat and paging
            // never ends.
            const qint64 cursor = (qint64(1) << 52) - ++m_endlessPagesServed;
            MessageList page;
            for (int i = 0; i < m_endlessPerPage; ++i) {
                // Each step adds one message to each list, so a page holds m_endlessPerPage
                // messages in the inbox and as many in the outbox, all with fresh random ids.
                for (QList<SharingMessage> *list : {&page.inbox, &page.outbox}) {
                    SharingMessage message;
                    message.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
                    const QString other = QUuid::createUuid().toString(QUuid::WithoutBraces);
                    message.senderID = list == &page.inbox ? other : call.caller->id;
                    message.recipientID = list == &page.inbox ? call.caller->id : other;
                    // The manifest's length is set by m_endlessManifestCharacters, which makes
                    // each page as large as a test needs.
                    message.encryptedManifest = QString(m_endlessManifestCharacters, u'A');
                    message.byteCount = 1;
                    message.chunkCount = 1;
                    message.createdAt = QStringLiteral("2026-12-13T08:00:00.000Z");
                    message.expiresAt = m_expiresAt;
                    message.status = QStringLiteral("ready");
                    message.chunkIndices = {0};
                    list->append(message);
                }
            }
            page.nextInboxBefore = cursor;
            page.nextOutboxBefore = cursor;
            return json(200, page.toJson());
        }
        // Scripted pages for the caller take precedence over stored messages, and endless mode
        // over both. The target must match a page key exactly; a bare "messages" with no page
        // gives an empty list, and anything else gives 404.
        if (m_pages.contains(call.caller->id)) {
            const auto pages = m_pages.value(call.caller->id);
            if (!pages.contains(target))
                return target == u"messages" ? json(200, MessageList{}.toJson())
                                             : error(404, QStringLiteral("not_found"));
            return json(200, pages.value(target).toJson());
        }
        // Without scripted pages, only the bare listing is served, so any query string gives 404.
        if (target != u"messages")
            return error(404, QStringLiteral("not_found"));
        QList<StoredMessage> all = m_messages.values();
        // createdAt is UTC ISO text with milliseconds, so comparing it as text orders by time; the
        // id settles ties within the same millisecond.
        std::sort(all.begin(), all.end(), [](const StoredMessage &a, const StoredMessage &b) {
            return std::tie(a.message.createdAt, a.message.id) <
                   std::tie(b.message.createdAt, b.message.id);
        });
        MessageList list;
        for (const StoredMessage &stored : std::as_const(all)) {
            // The inbox shows only ready messages, while the outbox also shows those still
            // uploading. A message sent to oneself appears in both lists.
            if (stored.message.recipientID == call.caller->id && stored.message.status == u"ready")
                list.inbox.append(withHeldChunks(stored));
            if (stored.message.senderID == call.caller->id)
                list.outbox.append(withHeldChunks(stored));
        }
        return json(200, list.toJson());
    });
}

} // namespace wm::test
