/*
 * Builds, sends and checks requests to the sharing service. buildRequest pins the path under
 * "/v2/" on the origin and fills in headers, body and limits. request and getBounded hand the
 * built request to exchange, which runs the transport and withholds the outcome when a registered
 * holder was destroyed meanwhile. checkedReply then turns the response into the body or an
 * exception. exchange reads the holder state when it starts, so setHolder must come before a
 * request for that request to be tied.
 */
#include "sharing/sharingapi.h"

#include "core/apperror.h"
#include "core/hostedservice.h"
#include "core/localizedtext.h"
#include "core/neverresumed.h"
#include "platform/httpclient.h"
#include "sharing/sharingapierror.h"
#include "sharing/sharingcrypto.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <coroutine>
#include <exception>

namespace wm {

namespace {

const QString loopbackHost = QStringLiteral("127.0.0.1");

// Every address check in buildRequest ends here, before anything is sent.
[[noreturn]] void badAddress()
{
    throw AppError::invalid("分享服务地址无效。");
}

// A "." or ".." segment would be removed by resolution and move the request elsewhere
// (DELETE "messages/../me" would become DELETE "/v2/me").
bool hasDotSegment(const QString &reference)
{
    static const QRegularExpression pathEnd(QStringLiteral("[?#]"));
    // Only the text before the first "?" or "#" is split; with neither, indexOf gives -1 and
    // left(-1) keeps everything. Each segment is percent-decoded first, so "%2e%2E" counts as
    // "..".
    const QString path = reference.left(reference.indexOf(pathEnd));
    for (const QString &segment : path.split(u'/')) {
        const QString decoded = QUrl::fromPercentEncoding(segment.toUtf8());
        if (decoded == u"." || decoded == u"..")
            return true;
    }
    return false;
}

QString errorCode(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonValue code = document.object().value(QStringLiteral("error"));
    // Only a string under "error" in a JSON object counts: a body that does not parse, an array,
    // or {"error":404} all give "".
    return document.isObject() && code.isString() ? code.toString() : QString();
}

} // namespace

SharingAPI::SharingAPI(QString token, QUrl origin, Transport transport)
    : m_token(std::move(token)), m_origin(std::move(origin)), m_transport(std::move(transport))
{}

QUrl SharingAPI::defaultOrigin()
{
    // A deliberate developer setting (see README): only a plain loopback origin is honoured.
    static const QRegularExpression loopback(
        QRegularExpression::anchoredPattern(QStringLiteral("http://127\\.0\\.0\\.1:([0-9]{1,5})")));
    const QString setting = qEnvironmentVariable("WM_SHARING_ORIGIN");
    const auto match = loopback.match(setting);
    if (match.hasMatch()) {
        const int port = match.captured(1).toInt();
        if (port >= 1 && port <= 65535)
            return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
    }
    return HostedService::origin();
}

SharingAPI::Transport SharingAPI::defaultTransport()
{
    return [](HttpRequest request) { return HttpClient::shared().send(std::move(request)); };
}

HttpRequest SharingAPI::buildRequest(const QByteArray &method, const QString &path,
                                     const std::optional<QByteArray> &body,
                                     const std::optional<QByteArray> &chunk,
                                     const std::optional<QString> &chunkSHA256) const
{
    const QString reference = QStringLiteral("/v2/") + path;
    const QUrl relative(reference, QUrl::StrictMode);
    if (!relative.isValid() || hasDotSegment(reference))
        badAddress();
    // The reference starts with "/", so resolution keeps the origin's scheme, host and port and
    // replaces its path. The host comparison after it refuses any result that left the origin's
    // host.
    const QUrl url = m_origin.resolved(relative);
    if (!url.isValid() || url.host() != m_origin.host())
        badAddress();
    // The scheme test compares text, so "http" with the host "localhost" is refused even though it
    // is loopback.
    if (url.scheme() != u"https" && m_origin.host() != loopbackHost)
        badAddress();

    HttpRequest request;
    request.url = url;
    request.method = method;
    request.timeout = idleTimeout;
    request.timeoutKind = HttpRequest::Timeout::Inactivity;
    request.maxResponseBytes = maximumReplyBytes;
    request.redirects = HttpRequest::Redirects::Refuse;
    request.setHeader("Authorization", "Bearer " + m_token.toUtf8());
    request.setHeader("Cache-Control", "no-store");
    if (body) {
        request.body = *body;
        request.setHeader("Content-Type", "application/json");
    }
    if (chunk) {
        request.body = *chunk;
        request.setHeader("Content-Type", "application/octet-stream");
    }
    if (!body && !chunk && (method == "POST" || method == "PUT" || method == "PATCH")) {
        request.body = QByteArrayLiteral("{}");
        request.setHeader("Content-Type", "application/json");
    }
    if (chunkSHA256)
        request.setHeader("X-Chunk-SHA256", chunkSHA256->toUtf8());
    return request;
}

QCoro::Task<QByteArray> SharingAPI::request(QByteArray method, QString path,
                                            std::optional<QByteArray> body,
                                            std::optional<QByteArray> chunk,
                                            std::optional<QString> chunkSHA256) const
{
    // Everything this call needs is copied into the coroutine before its first suspension.
    HttpRequest built = buildRequest(method, path, body, chunk, chunkSHA256);
    const HttpResponse response = co_await exchange(std::move(built));
    co_return checkedReply(response, tr8("分享服务返回的内容过大。"));
}

QCoro::Task<QByteArray> SharingAPI::getBounded(QString path, qint64 maxBytes,
                                               QString tooLong) const
{
    HttpRequest built = buildRequest(QByteArrayLiteral("GET"), path);
    // std::min keeps the cap at 16 MiB at most: asking for 32 MiB still reads no more than 16 MiB.
    built.maxResponseBytes = std::min(maxBytes, maximumReplyBytes);
    const HttpResponse response = co_await exchange(std::move(built));
    co_return checkedReply(response, tooLong);
}

void SharingAPI::setHolder(const QObject *holder)
{
    // m_held tells an unset holder from a destroyed one. Without it, a value that never had a
    // holder would look like one whose holder is gone, since both leave the QPointer null.
    m_held = true;
    m_holder = holder;
}

QCoro::Task<HttpResponse> SharingAPI::exchange(HttpRequest request) const
{
    // Copied before the first suspension: this value may be gone when the answer comes.
    const Transport transport = m_transport;
    const bool held = m_held;
    const QPointer<const QObject> holder = m_holder;
    std::optional<HttpResponse> response;
    std::exception_ptr failure;
    try {
        response = co_await transport(std::move(request));
    } catch (...) {
        failure = std::current_exception();
    }
    if (held && !holder)
        co_await NeverResumed{};
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*response);
}

QByteArray SharingAPI::checkedReply(const HttpResponse &response, const QString &tooLong)
{
    // Tested before the size so that a missing HTTP answer is reported as unavailable.
    if (response.status == 0)
        throw AppError::unavailable("分享服务暂时无法连接。");
    if (response.bodyTooLarge)
        throw AppError(AppError::Kind::Invalid, tooLong);
    if (response.isSuccess()) {
        const auto checksum = response.header("X-Chunk-SHA256");
        // The header bytes are compared with the lower-case hex digest, so an upper-case checksum
        // fails.
        if (checksum && *checksum != SharingCrypto::sha256Hex(response.body).toLatin1())
            throw AppError::invalid("下载校验未通过，请重新下载。");
        return response.body;
    }
    const QString code = errorCode(response.body);
    throw SharingAPIError(response.status, code,
                          SharingAPIError::messageFor(response.status, code));
}

QCoro::Task<QByteArray> SharingAPI::send(QByteArray method, QString path, QJsonObject body) const
{
    // json::encode supplies the body argument, so the bytes go out as application/json.
    co_return co_await request(std::move(method), std::move(path), json::encode(body));
}

SharingAPI makeSharingAPI(const QString &token)
{
    // The default origin argument is evaluated on each call, so WM_SHARING_ORIGIN is read again
    // every time.
    return SharingAPI(token);
}

} // namespace wm
