// Account-based provisioning of a channel on the hosted sync service.

#include "transport/relayclient.h"

#include "core/apperror.h"
#include "core/jsoncoding.h"
#include "core/jsonfast.h"
#include "core/localizedtext.h"
#include "platform/httpclient.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace wm {

namespace {

// One known refusal code and the sentence thrown to the user for it.
struct ErrorCode {
    const char *code;
    const char *message;
};

// The service's refusal codes, tested in this order.
constexpr ErrorCode provisioningErrors[] = {
    {"account_email_verification_required", "请先在邮件中验证邮箱，再登录并连接。"},
    {"account_channel_limit", "此账户已达到 Mac 连接上限，请继续使用已配对的设备。"},
    {"channel_limit", "当前测试名额已满，请稍后再试；附近设备仍可连接。"},
    {"channel_provision_rate_limit", "连接尝试较多，请稍后重试。"},
    {"account_rate_limit", "连接尝试较多，请稍后重试。"},
    {"channel_exists", "此设备连接已属于另一份配对，原配对未被修改。"},
    {"account_not_configured", "账户连接暂未开放，请稍后重试。"},
    {"account_credentials_rejected", "账户登录已失效，请重新登录后连接。"},
    {"account_recent_login_required", "账户登录已失效，请重新登录后连接。"},
};

// Shared by every failure of checkConfirmation, so an oversize, malformed or mismatched
// confirmation all give the same invalid error.
[[noreturn]] void invalidConfirmation()
{
    throw AppError::invalid("同步服务返回了无效的连接信息。");
}

// A 2xx answer must confirm this channel with a sane channel allowance.
void checkConfirmation(const HttpResponse &response, const QString &channelID)
{
    // A body that was cut off, or one over the provisioning cap, is rejected before it is parsed.
    if (response.bodyTooLarge || response.body.size() > RelayClient::maximumProvisioningAnswerBytes)
        invalidConfirmation();
    QString id;
    qint64 maxChannels = 0;
    try {
        // A missing or mistyped "id" or "maxChannels" raises json::DecodingError, which becomes
        // the invalid-confirmation error; other exceptions pass through.
        json::fast::readDocument(response.body, [&](const auto &fields) {
            id = fields.requireString("id");
            maxChannels = fields.requireInteger("maxChannels");
        });
    } catch (const json::DecodingError &) {
        invalidConfirmation();
    }
    // An answer for another channel is refused, and so is an allowance of 0 or 4; for example, the
    // matching id with maxChannels 2 is accepted.
    if (id != channelID || maxChannels < 1 || maxChannels > 3)
        invalidConfirmation();
}

// The "error" code of a refusal: only a small, non-empty object whose members are all text.
std::optional<QString> errorCode(const HttpResponse &response)
{
    // Returns nullopt rather than throwing, so any unreadable refusal falls back to the generic
    // sentence with its status.
    if (response.bodyTooLarge || response.body.size() > RelayClient::maximumProvisioningAnswerBytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(response.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    if (object.isEmpty())
        return std::nullopt;
    // {"error":"channel_limit"} yields its code, but {"error":"x","retry":1} yields nothing
    // because one member is not text.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
    }
    // A text-only object without "error", such as {"message":"..."}, carries no code.
    if (!object.contains(QStringLiteral("error")))
        return std::nullopt;
    return object.value(QStringLiteral("error")).toString();
}

[[noreturn]] void throwRefusal(const HttpResponse &response)
{
    if (const auto code = errorCode(response)) {
        // The table is searched in order and the first match wins; an unknown code falls through
        // to the generic sentence with the status.
        for (const ErrorCode &known : provisioningErrors) {
            if (*code == QLatin1String(known.code))
                throw AppError::unavailable(known.message);
        }
    }
    throw AppError::unavailable(
        LocalizedText(QStringLiteral("暂时无法开通同步服务（{{0}}），请稍后重试。"),
                        {QString::number(response.status)}));
}

} // namespace

QCoro::Task<> RelayClient::provisionChannel(QString idToken) const
{
    // The size is measured in UTF-8 bytes. An empty token, a token over maximumIdTokenBytes, or
    // any relay URL other than the official root is refused before any request is made.
    const qsizetype tokenBytes = idToken.toUtf8().size();
    if (!isOfficialService(m_configuration.relayURL) || tokenBytes < 1 ||
        tokenBytes > maximumIdTokenBytes)
        throw AppError::invalid("账户开通仅支持 Wrenmantle 官方同步服务。");

    const QJsonObject body{{QStringLiteral("idToken"), idToken},
                           {QStringLiteral("id"), m_configuration.channelID},
                           {QStringLiteral("token"), m_configuration.relayToken}};
    HttpRequest request =
        makeRequest(QStringLiteral("/v2/auth/channels"), "POST", json::encode(body));
    // This request authenticates with the idToken in its body, so the bearer header added by
    // makeRequest is dropped.
    request.removeHeader("Authorization");
    request.setHeader("Cache-Control", "no-store");
    // Matches the size limits that checkConfirmation and errorCode apply to the answer.
    request.maxResponseBytes = maximumProvisioningAnswerBytes;
    // A private exchange that keeps no connections, cookies or credentials and refuses every
    // redirect: the redirect answer itself is judged below.
    request.redirects = HttpRequest::Redirects::Refuse;
    // Copied into the coroutine frame before it suspends, so the answer is checked against the id
    // that was sent.
    const QString channelID = m_configuration.channelID;

    const HttpResponse response = co_await m_http->sendEphemeral(std::move(request));
    checkProvisioningAnswer(response, channelID);
}

void RelayClient::checkProvisioningAnswer(const HttpResponse &response, const QString &channelID)
{
    // Successes go to checkConfirmation and everything else goes to throwRefusal, which always
    // throws; the call returns only when the channel is confirmed.
    if (response.isSuccess())
        checkConfirmation(response, channelID);
    else
        throwRefusal(response);
}

} // namespace wm
