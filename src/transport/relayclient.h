#pragma once

#include "core/apperror.h"
#include "core/pairingconfiguration.h"
#include "platform/httprequest.h"
#include "transport/relaybatch.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <chrono>
#include <optional>

namespace wm {

class HttpClient;

// The relay refused the channel or its token (401 or 403, "服务配对失效，请重新配对。"). Sending
// the same thing again changes nothing until the pairing or the relay changes.
class RelayRefusedError : public AppError {
public:
    explicit RelayRefusedError(const AppError &error) : AppError(error) {}
};

// The client of the relay's channel interface for one pairing. Every request path starts at the
// root of the relay's host; every request carries "Content-Type: application/json" and, except
// provisioning, a bearer token. Relay requests never follow redirects: a redirect answer is
// judged like any other non-2xx answer, so a token never reaches another host.
//
// Failures are AppError with the relay's sentences, json::DecodingError for a batch that does
// not decode, and HttpError when no answer arrives. Nothing is retried here.
class RelayClient {
public:
    static constexpr qint64 probePosition = std::numeric_limits<qint64>::max();
    static constexpr int defaultWait = 20;
    static constexpr int maximumWait = 25;
    static constexpr std::chrono::milliseconds defaultTimeout{35'000};

    // The largest batch body read. A batch carries packets of up to 16 MiB each as Base64 inside
    // JSON (4/3 larger, about 22.4 MB for the largest), so two of the largest fit and three do
    // not. The relay pages: a batch holds whole items only, stays under this size, and its cursor
    // stops after its last item, so a larger backlog arrives over several polls. A relay that
    // sends more gets "中转服务返回的内容过大。".
    static constexpr qint64 maximumBatchBytes = 64 * 1024 * 1024;
    // Answers whose body is ignored are still read only this far.
    static constexpr qint64 maximumIgnoredBodyBytes = 64 * 1024;
    // Provisioning answers, success and error alike.
    static constexpr qint64 maximumProvisioningAnswerBytes = 32'768;
    static constexpr qint64 maximumIdTokenBytes = 16'384;

    // `http` must outlive the client's requests. `timeout` limits each request's silence: it
    // fails with the time-out text when no bytes move either way for that long.
    RelayClient(PairingConfiguration configuration, HttpClient &http,
                std::chrono::milliseconds timeout = defaultTimeout);

    const PairingConfiguration &configuration() const { return m_configuration; }

    // The request for `path` (starting with "/") at the root of the relay URL, with the bearer
    // relay token and the JSON content type. Throws AppError: unavailable "尚未配置公网服务。"
    // without a relay URL, invalid "服务地址无效。" when the path cannot be resolved.
    HttpRequest makeRequest(const QString &path, const QByteArray &method = "GET",
                            const std::optional<QByteArray> &body = std::nullopt) const;

    // Registers the channel on a self-hosted relay with the server's setup token (as given).
    QCoro::Task<> registerChannel(QString setupToken) const;
    // True when the relay accepts the channel and token, false when it answers 401.
    QCoro::Task<bool> isChannelKnown() const;
    // Long poll. `after` >= 0 and 0 <= `wait` <= 25, else invalid "接收位置无效。" with no request.
    // The batch is parsed on the thread pool, so the calling thread must run an event loop.
    QCoro::Task<RelayBatch> fetch(qint64 after, int wait = defaultWait) const;
    // Stores one packet under the clip id (lower-case UUID text in the path).
    QCoro::Task<> upload(QByteArray packet, QUuid clipID) const;
    // Creates the channel for the user's verified account on the hosted sync service.
    QCoro::Task<> provisionChannel(QString idToken) const;

    // Status check of every relay answer; 0 stands for "no HTTP answer". 401 and 403 throw
    // RelayRefusedError, other failures AppError.
    static void checkResponse(int status);
    // The provisioning answer for `channelID`: returns for a success that confirms this channel
    // with an allowance of 1 to 3 channels; throws AppError::invalid for any other success and
    // AppError::unavailable with the sentence of the refusal's code otherwise.
    static void checkProvisioningAnswer(const HttpResponse &response, const QString &channelID);

    // True only for the hosted sync service's bare HTTPS root.
    static bool isOfficialService(const std::optional<QUrl> &url);
    static const QUrl &defaultServiceURL();
    static const QSet<QString> &officialHosts();

private:
    QString clipsPath() const;

    PairingConfiguration m_configuration;
    HttpClient *m_http;
    std::chrono::milliseconds m_timeout;
};

} // namespace wm
