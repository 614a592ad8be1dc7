/*
 * Builds and sends the relay's HTTP requests for one pairing. makeRequest resolves a path against
 * the configured relay URL and sets the bearer relay token, the JSON content type, an inactivity
 * time-out, a small response cap and a refusal of redirects. Each operation adjusts that request,
 * awaits the HttpClient and passes the status to checkResponse. fetch raises the cap to a batch's
 * size and parses the body on the thread pool. checkResponse turns 401 and 403 into
 * RelayRefusedError and any other status outside 2xx into an AppError naming the status.
 */
#include "transport/relayclient.h"

#include "core/apperror.h"
#include "core/async.h"
#include "core/hostedservice.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"
#include "platform/httpclient.h"

namespace wm {

RelayClient::RelayClient(PairingConfiguration configuration, HttpClient &http,
                         std::chrono::milliseconds timeout)
    : m_configuration(std::move(configuration)), m_http(&http), m_timeout(timeout)
{}

const QUrl &RelayClient::defaultServiceURL()
{
    return HostedService::origin();
}

const QSet<QString> &RelayClient::officialHosts()
{
    return HostedService::hosts();
}

bool RelayClient::isOfficialService(const std::optional<QUrl> &url)
{
    // Scheme and host are compared case-insensitively. The port must be absent or 443, and the URL
    // may have no user name, password, query or fragment, with an empty path or "/". The official
    // root therefore passes, while the same host with ":8443" or "/v1" does not.
    if (!url || !url->isValid())
        return false;
    return url->scheme().toLower() == u"https" && officialHosts().contains(url->host().toLower()) &&
           (url->port() == -1 || url->port() == 443) && url->userName().isEmpty() &&
           url->password().isEmpty() && !url->hasQuery() && !url->hasFragment() &&
           (url->path().isEmpty() || url->path() == u"/");
}

HttpRequest RelayClient::makeRequest(const QString &path, const QByteArray &method,
                                     const std::optional<QByteArray> &body) const
{
    if (!m_configuration.relayURL)
        throw AppError::unavailable("尚未配置公网服务。");
    const QUrl reference(path, QUrl::StrictMode);
    const QUrl url = reference.isValid() ? m_configuration.relayURL->resolved(reference) : QUrl();
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        throw AppError::invalid("服务地址无效。");

    HttpRequest request;
    request.url = url;
    request.method = method;
    request.body = body;
    // A limit on silence, not on the whole exchange: a batch of 20 MB takes minutes on a slow
    // link and is still healthy while its bytes keep coming.
    request.timeout = m_timeout;
    request.timeoutKind = HttpRequest::Timeout::Inactivity;
    // The default cap suits answers whose body is ignored; fetch raises it for batches.
    request.maxResponseBytes = maximumIgnoredBodyBytes;
    request.redirects = HttpRequest::Redirects::Refuse;
    // registerChannel sets this header again with the setup token, and provisionChannel removes
    // it.
    request.setHeader("Authorization", "Bearer " + m_configuration.relayToken.toUtf8());
    request.setHeader("Content-Type", "application/json");
    return request;
}

QString RelayClient::clipsPath() const
{
    return QStringLiteral("/v1/channels/") + m_configuration.channelID + QStringLiteral("/clips");
}

QCoro::Task<> RelayClient::registerChannel(QString setupToken) const
{
    const QJsonObject body{{QStringLiteral("id"), m_configuration.channelID},
                           {QStringLiteral("token"), m_configuration.relayToken}};
    HttpRequest request = makeRequest(QStringLiteral("/v1/channels"), "POST", json::encode(body));
    // Set after makeRequest has added the relay token's header, so that the setup token is the
    // bearer this request sends.
    request.setHeader("Authorization", "Bearer " + setupToken.toUtf8());
    const HttpResponse response = co_await m_http->send(std::move(request));
    checkResponse(response.status);
}

QCoro::Task<bool> RelayClient::isChannelKnown() const
{
    // probePosition is the largest qint64, so no record can lie after it, and wait=0 makes the
    // relay answer at once; only the status is used.
    HttpRequest request = makeRequest(clipsPath() + QStringLiteral("?after=") +
                                      QString::number(probePosition) + QStringLiteral("&wait=0"));
    const HttpResponse response = co_await m_http->send(std::move(request));
    // A 401 means the relay does not know this channel or token. A 403 or any other failure still
    // throws through checkResponse.
    if (response.status == 401)
        co_return false;
    checkResponse(response.status);
    co_return true;
}

QCoro::Task<RelayBatch> RelayClient::fetch(qint64 after, int wait) const
{
    // Checked before any request is built, so a bad argument never reaches the network.
    if (after < 0 || wait < 0 || wait > maximumWait)
        throw AppError::invalid("接收位置无效。");
    HttpRequest request =
        makeRequest(clipsPath() + QStringLiteral("?after=") + QString::number(after) +
                    QStringLiteral("&wait=") + QString::number(wait));
    request.maxResponseBytes = maximumBatchBytes;
    HttpResponse response = co_await m_http->send(std::move(request));
    checkResponse(response.status);
    // Tested after the status, so an error status is reported as such even when its body was cut
    // off.
    if (response.bodyTooLarge)
        throw AppError::unavailable("中转服务返回的内容过大。");
    // A batch runs to tens of megabytes: it is parsed and decoded on the thread pool, and its
    // text is let go of as soon as it is parsed.
    // (Named locals, not temporaries inside co_await: GCC 12 destroys those twice.)
    auto parse = [body = std::move(response.body)]() mutable {
        // The rvalue overload lets go of the text once it is parsed.
        return RelayBatch::fromJsonBytes(std::move(body));
    };
    QCoro::Task<RelayBatch> parsing = runInBackground(std::move(parse));
    co_return co_await std::move(parsing);
}

QCoro::Task<> RelayClient::upload(QByteArray packet, QUuid clipID) const
{
    HttpRequest request =
        makeRequest(clipsPath() + u'/' + json::uuidText(clipID).toLower(), "PUT", packet);
    const HttpResponse response = co_await m_http->send(std::move(request));
    checkResponse(response.status);
}

void RelayClient::checkResponse(int status)
{
    // Status 0 (no answer), redirects (which are refused), and every 4xx and 5xx except 401 and
    // 403 all reach the generic throw at the end.
    if (status >= 200 && status <= 299)
        return;
    if (status == 401 || status == 403)
        throw RelayRefusedError(AppError::unavailable("服务配对失效，请重新配对。"));
    throw AppError::unavailable(
        LocalizedText(QStringLiteral("中转服务暂不可用（{{0}}）。"), {QString::number(status)}));
}

} // namespace wm
