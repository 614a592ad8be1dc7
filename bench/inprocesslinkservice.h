#pragma once

// The public-link requests answered inside the process, without sockets: what a benchmark of
// the public-link model measures is then the model's own work, and the service's own work is
// kept out of it: of the chunks uploaded, the first of each link is checked against its digest
// header and the others only for the header's form, then all are dropped; chunks to download
// are served from memory with the digest header worked out once when they are stored, as a
// service keeps it beside the chunk.
#include "core/jsoncoding.h"
#include "links/publiclinkrecords.h"
#include "sharing/sharingapi.h"
#include "sharing/sharingcrypto.h"

#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <algorithm>
#include <memory>

namespace wm::bench {

struct InProcessLinkService {
    QHash<QString, PublicLinkRemote> links;
    struct Served {
        QByteArray box;
        QByteArray digest; // its "X-Chunk-SHA256"
    };
    QHash<QString, QMap<qint64, Served>> served; // sealed chunks to answer GETs with

    void serve(const QString &id, qint64 index, const QByteArray &box)
    {
        served[id].insert(index, {box, SharingCrypto::sha256Hex(box).toUtf8()});
    }

    static HttpResponse reply(int status, const QByteArray &body = QByteArrayLiteral("{}"))
    {
        HttpResponse response;
        response.status = status;
        response.body = body;
        return response;
    }

    HttpResponse answer(const HttpRequest &request)
    {
        const QStringList parts = request.url.path().mid(4).split(u'/'); // after "/v2/"
        if (request.method == "POST" && parts == QStringList{"links"}) {
            const QJsonObject body = json::decodeObject(*request.body);
            PublicLinkRemote remote;
            remote.id = body.value("id").toString();
            remote.encryptedManifest = body.value("encryptedManifest").toString();
            remote.byteCount = body.value("byteCount").toInteger();
            remote.chunkCount = body.value("chunkCount").toInteger();
            remote.createdAt = remote.expiresAt = QStringLiteral("2026-12-20T08:00:00.000Z");
            remote.status = QStringLiteral("uploading");
            links.insert(remote.id, remote);
            return reply(200, json::encode(remote.toJson()));
        }
        if (request.method == "PUT" && parts.size() == 4) {
            const QByteArray digest = request.header("X-Chunk-SHA256").value_or(QByteArray());
            const bool wellFormed =
                digest.size() == 64 && std::all_of(digest.cbegin(), digest.cend(), [](char c) {
                    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                });
            if (!wellFormed ||
                (parts[3] == u"0" && digest != SharingCrypto::sha256Hex(*request.body).toUtf8()))
                return reply(400);
            return reply(200);
        }
        if (request.method == "POST" && parts.size() == 3) {
            links[parts[1]].status = QStringLiteral("ready");
            return reply(200);
        }
        if (request.method == "GET" && parts.size() == 3)
            return reply(200, json::encode(links.value(parts[2]).toJson()));
        if (request.method == "GET" && parts.size() == 5) {
            const Served chunk = served.value(parts[2]).value(parts[4].toLongLong());
            HttpResponse response = reply(200, chunk.box);
            response.headers.append({"X-Chunk-SHA256", chunk.digest});
            return response;
        }
        return reply(404);
    }

    // A client of this service for a bearer text.
    static SharingAPI client(const std::shared_ptr<InProcessLinkService> &service,
                             const QString &token)
    {
        return SharingAPI(token, QUrl(QStringLiteral("http://127.0.0.1:1")),
                          [service](HttpRequest request) -> QCoro::Task<HttpResponse> {
                              co_return service->answer(request);
                          });
    }
};

} // namespace wm::bench
