#pragma once

#include "core/jsoncoding.h"
#include "platform/httprequest.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

namespace wm {

// The one client of the sharing service: builds one authenticated request under "/v2/" on the
// origin, hands it to the transport, checks the reply and turns every refusal into one sentence.
// A small value made per use (makeSharingAPI) and copied freely; it keeps no state, caches
// nothing, retries nothing.
//
// Request rules:
// - URL = origin's scheme, host and port + "/v2/" + path (the origin's own path is dropped). A
//   path that is not URL text, has a "." or ".." segment (also percent-encoded), ends up on
//   another host, or is not "https" fails with AppError::invalid "分享服务地址无效。" before
//   anything is sent. Plain "http" is accepted only when the origin's host is exactly
//   "127.0.0.1" ("localhost" included in the refusal).
// - Headers "Authorization: Bearer <token>" and "Cache-Control: no-store"; the method is sent
//   exactly as given. A JSON body goes as "application/json"; a chunk as
//   "application/octet-stream" (it wins over a JSON body given with it); exactly "POST", "PUT"
//   or "PATCH" without either sends "{}" as JSON. A chunk checksum goes in "X-Chunk-SHA256".
// - The request gives up after 90 s without any byte moving in either direction (an idle limit:
//   a large chunk still moving on a slow line is never cut); redirects are never followed.
//
// Reply rules:
// - The transport's own errors (HttpError: no connection, time-out, cancellation) pass on
//   unchanged; an answer that is not HTTP is AppError::unavailable "分享服务暂时无法连接。".
// - A body over 16 MiB is refused with AppError::invalid "分享服务返回的内容过大。".
// - 2xx: when the reply has "X-Chunk-SHA256", it must equal sha256Hex(body) exactly (case
//   matters), else AppError::invalid "下载校验未通过，请重新下载。"; the body is returned.
// - Anything else: SharingAPIError {status, code from a string "error" of a JSON object body
//   (else ""), SharingAPIError::messageFor(status, code)}.
class SharingAPI {
public:
    // Sends one request; any HTTP status is an answer, status 0 means "not an HTTP answer".
    using Transport = std::function<QCoro::Task<HttpResponse>(HttpRequest)>;

    static constexpr std::chrono::milliseconds idleTimeout{90'000};
    static constexpr qint64 maximumReplyBytes = 16 * 1024 * 1024;

    explicit SharingAPI(QString token, QUrl origin = defaultOrigin(),
                        Transport transport = defaultTransport());

    // The hosted service's origin (HostedService::origin()). For trying the application against
    // the fake service, the environment variable WM_SHARING_ORIGIN is honoured when it is
    // exactly "http://127.0.0.1:<port>"; any other value is ignored.
    static QUrl defaultOrigin();
    // HttpClient::shared(), redirects refused.
    static Transport defaultTransport();

    const QString &token() const { return m_token; }
    const QUrl &origin() const { return m_origin; }
    void setOrigin(QUrl origin) { m_origin = std::move(origin); }
    void setTransport(Transport transport) { m_transport = std::move(transport); }

    // Ties the requests made through this value to `holder` (the model that awaits them). When
    // the holder is destroyed while a request is out, the answer (or the failure) is dropped
    // and the awaiting coroutine is never resumed: its work ends with its owner instead of
    // running on in an object that is gone.
    void setHolder(const QObject *holder);

    // Builds the request without sending it (throws like `request`).
    HttpRequest buildRequest(const QByteArray &method, const QString &path,
                             const std::optional<QByteArray> &body = std::nullopt,
                             const std::optional<QByteArray> &chunk = std::nullopt,
                             const std::optional<QString> &chunkSHA256 = std::nullopt) const;

    // Returns the reply body of a 2xx answer. The arguments are taken by value: the task may
    // outlive the caller's temporaries (and this value).
    QCoro::Task<QByteArray> request(QByteArray method, QString path,
                                    std::optional<QByteArray> body = std::nullopt,
                                    std::optional<QByteArray> chunk = std::nullopt,
                                    std::optional<QString> chunkSHA256 = std::nullopt) const;

    // GET whose reply body is read only up to `maxBytes`: a longer body is refused with
    // AppError::invalid(tooLong) as soon as it passes the limit, so an endless answer cannot
    // fill the memory. Every other reply rule as `request`.
    QCoro::Task<QByteArray> getBounded(QString path, qint64 maxBytes, QString tooLong) const;

    // GET, then the body decoded as the record (json::DecodingError when it does not): by
    // Record::fromJsonBytes where the record reads whole bodies itself, else Record::fromJson.
    template <typename Record> QCoro::Task<Record> get(QString path) const
    {
        const QByteArray body = co_await request(QByteArrayLiteral("GET"), std::move(path));
        if constexpr (requires { Record::fromJsonBytes(body); })
            co_return Record::fromJsonBytes(body);
        else
            co_return Record::fromJson(json::decodeObject(body));
    }

    // The body as compact JSON with the given method; returns the reply body.
    QCoro::Task<QByteArray> send(QByteArray method, QString path, QJsonObject body) const;

private:
    static QByteArray checkedReply(const HttpResponse &response, const QString &tooLong);
    // The transport's exchange, dropped when the holder went meanwhile (see setHolder).
    QCoro::Task<HttpResponse> exchange(HttpRequest request) const;

    QString m_token;
    QUrl m_origin;
    Transport m_transport;
    bool m_held = false;
    QPointer<const QObject> m_holder;
};

// The factory the models receive: the hosted origin and the default transport.
SharingAPI makeSharingAPI(const QString &token);

} // namespace wm
