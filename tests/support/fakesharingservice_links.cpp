// The public-link routes of the fake sharing service: registration, chunks, commit, deletion,
// and the public reads made with a link's read token.
#include "core/jsoncoding.h"
#include "core/jsonfast.h"
#include "sharing/sharingcrypto.h"
#include "support/fakesharingservice.h"

#include <QDateTime>

namespace wm::test {

// Unknown ids give nullopt. chunkIndices is rebuilt from the keys of the stored chunk map, so it
// always reflects the chunks actually held, whatever the stored remote says.
std::optional<PublicLinkRemote> FakeSharingService::link(const QString &id) const
{
    const auto found = m_links.constFind(id);
    if (found == m_links.constEnd())
        return std::nullopt;
    PublicLinkRemote remote = found->remote;
    remote.chunkIndices = found->chunks.keys();
    return remote;
}

// An unknown id yields the value of a default-constructed StoredLink, as linkChunk does for
// chunks.
QString FakeSharingService::linkReadToken(const QString &id) const
{
    return m_links.value(id).readToken;
}

QByteArray FakeSharingService::linkChunk(const QString &id, qint64 index) const
{
    return m_links.value(id).chunks.value(index);
}

// Lets a test change the stored remote directly; unknown ids are ignored. chunkIndices set here is
// overwritten by link() on every answer.
void FakeSharingService::editLink(const QString &id,
                                  const std::function<void(PublicLinkRemote &)> &edit)
{
    if (const auto found = m_links.find(id); found != m_links.end())
        edit(found->remote);
}

// Stores a chunk without going through the PUT route. An empty hash stores the SHA-256 hex of the
// bytes, while a given hash lets a test store one that does not match. Unknown ids are ignored.
void FakeSharingService::setLinkChunk(const QString &id, qint64 index, const QByteArray &bytes,
                                      const QByteArray &hash)
{
    if (const auto found = m_links.find(id); found != m_links.end()) {
        found->chunks.insert(index, bytes);
        found->hashes.insert(index,
                             hash.isEmpty() ? SharingCrypto::sha256Hex(bytes).toUtf8() : hash);
    }
}

void FakeSharingService::failLinkChunk(const QByteArray &method, qint64 index,
                                       ScriptedAnswer answer)
{
    // Faults queue per method and chunk index, not per link, so the next matching request on any
    // link consumes the first one queued.
    m_linkChunkFaults[{method, index}].append(std::move(answer));
}

void FakeSharingService::addLinkRoutes()
{
    // answerOf dereferences link() unchecked, so the link must already be in m_links; the creation
    // route inserts before calling it.
    const auto answerOf = [this](const StoredLink &stored) {
        return json(200, link(stored.remote.id)->toJson());
    };
    // A link owned by someone else looks the same as a missing one, so both give 404.
    const auto owned = [this](const Call &call) -> StoredLink * {
        const auto found = m_links.find(call.captures.value(0));
        if (found == m_links.end() || found->ownerID != call.caller->id)
            return nullptr;
        return &*found;
    };
    // The public reads: the bearer must be the link's read token.
    const auto readable = [this](const Call &call) -> StoredLink * {
        // A wrong or missing bearer is not told apart from an unknown id: both give nullptr and so
        // the same 404.
        const auto found = m_links.find(call.captures.value(0));
        if (found == m_links.end() ||
            call.request.header("Authorization") != "Bearer " + found->readToken.toUtf8())
            return nullptr;
        return &*found;
    };
    const auto takeFault = [this](const QByteArray &method,
                                  const Call &call) -> std::optional<ScriptedAnswer> {
        // The index comes from the second capture. operator[] leaves an empty queue behind for
        // each key looked up, which is harmless.
        auto &faults = m_linkChunkFaults[{method, call.captures.value(1).toLongLong()}];
        if (faults.isEmpty())
            return std::nullopt;
        return faults.takeFirst();
    };

    // Creation is repeatable: the same owner posting an existing id gets the stored link back
    // unchanged, while another owner gets 409.
    route("POST", QStringLiteral("links"), true, [this, answerOf](const Call &call) {
        StoredLink stored;
        try {
            const QJsonObject body = json::decodeObject(call.request.body);
            stored.remote.id = json::fast::GenericFields(body).requireString("id");
            stored.readToken = json::fast::GenericFields(body).requireString("readToken");
            stored.remote.encryptedManifest =
                json::fast::GenericFields(body).requireString("encryptedManifest");
            stored.remote.byteCount = json::fast::GenericFields(body).requireInteger("byteCount");
            stored.remote.chunkCount = json::fast::GenericFields(body).requireInteger("chunkCount");
        } catch (const json::DecodingError &) {
            return error(400, QStringLiteral("invalid_request"));
        }
        // The id must parse as a UUID, after all five fields decoded.
        if (!json::uuidFromText(stored.remote.id))
            return error(400, QStringLiteral("invalid_request"));
        if (const auto existing = m_links.constFind(stored.remote.id);
            existing != m_links.constEnd()) {
            if (existing->ownerID != call.caller->id)
                return error(409, QStringLiteral("link_exists"));
            return answerOf(*existing);
        }
        stored.ownerID = call.caller->id;
        stored.remote.createdAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        // m_expiresAt is whatever the test set, copied at creation; later changes do not reach
        // existing links.
        stored.remote.expiresAt = m_expiresAt;
        stored.remote.status = QStringLiteral("uploading");
        m_links.insert(stored.remote.id, stored);
        return answerOf(stored);
    });

    route("PUT", QStringLiteral("links/([^/]+)/chunks/(\\d+)"), true,
          [owned, takeFault](const Call &call) {
              // A scripted fault answers before ownership is checked, so it fires even for an
              // unknown link or a foreign caller.
              if (auto fault = takeFault("PUT", call))
                  return *fault;
              const qint64 index = call.captures.value(1).toLongLong();
              StoredLink *stored = owned(call);
              if (!stored)
                  return error(404, QStringLiteral("link_not_found"));
              return storeChunk(call, index, stored->remote.chunkCount,
                                stored->remote.status == u"ready", stored->chunks,
                                stored->hashes);
          });

    route("POST", QStringLiteral("links/([^/]+)/commit"), true,
          [owned, answerOf](const Call &call) {
              StoredLink *stored = owned(call);
              if (!stored)
                  return error(404, QStringLiteral("link_not_found"));
              // chunks is keyed by index, so its size counts distinct indices. For example,
              // chunkCount 3 with chunks 0 and 2 stored gives 409. Committing a link that is
              // already ready simply answers again.
              if (stored->chunks.size() != stored->remote.chunkCount)
                  return error(409, QStringLiteral("chunks_missing"));
              stored->remote.status = QStringLiteral("ready");
              return answerOf(*stored);
          });

    route("DELETE", QStringLiteral("links/([^/]+)"), true, [this, owned](const Call &call) {
        if (!owned(call))
            return error(404, QStringLiteral("link_not_found"));
        // The chunks and hashes live inside StoredLink, so they go with it.
        m_links.remove(call.captures.value(0));
        return json(200, QJsonObject{});
    });

    // Passes false to route() and never reads call.caller; the read token in the Authorization
    // header is the only check.
    route("GET", QStringLiteral("public/links/([^/]+)"), false,
          [this, readable](const Call &call) {
              const StoredLink *stored = readable(call);
              if (!stored)
                  return error(404, QStringLiteral("link_not_found"));
              return json(200, link(stored->remote.id)->toJson());
          });

    route("GET", QStringLiteral("public/links/([^/]+)/chunks/(\\d+)"), false,
          [readable, takeFault](const Call &call) {
              if (auto fault = takeFault("GET", call))
                  return *fault;
              const qint64 index = call.captures.value(1).toLongLong();
              const StoredLink *stored = readable(call);
              if (!stored)
                  return error(404, QStringLiteral("link_not_found"));
              // Until commit, stored chunks are not served, and a missing index gives the same
              // 404.
              if (stored->remote.status != u"ready" || !stored->chunks.contains(index))
                  return error(404, QStringLiteral("chunk_not_found"));
              ScriptedAnswer answer;
              answer.body = stored->chunks.value(index);
              answer.headers.append(qMakePair(QByteArray("Content-Type"),
                                              QByteArray("application/octet-stream")));
              // The hash header is always sent here, unlike on the message chunk route.
              answer.headers.append(
                  qMakePair(QByteArray("X-Chunk-SHA256"), stored->hashes.value(index)));
              return answer;
          });
}

} // namespace wm::test
