/*
 * Creates, checks, serializes and parses the pairing configuration shared between the two devices.
 * makeNew fills a fresh channel with random secrets; toJson writes its fields and pairingURL wraps
 * the encoded bytes in a link. Reading goes through readConfiguration, written once for both
 * FastFields and GenericFields, which checks only field types and relay URL syntax. The content
 * rules live in validate, which among the readers only fromPairingURL calls after parsing.
 */
#include "core/pairingconfiguration.h"

#include "core/apperror.h"
#include "core/base64.h"
#include "core/crypto.h"
#include "core/jsoncoding.h"
#include "core/jsonfast.h"
#include "core/localizedtext.h"
#include "core/pairinglink.h"
#include "core/unicodetext.h"

#include <QUuid>

namespace wm {

namespace {

constexpr char invalidPairingText[] = "配对信息无效。";
constexpr char relayRootText[] = "公网服务必须使用 HTTPS 根地址。";

// A bare HTTPS root: scheme, host and an optional port, nothing else. QUrl keeps the scheme in
// lower case whatever the letter case it was written in, so "HTTPS://…" is the same address.
bool isHttpsRoot(const QUrl &url)
{
    // Rejects a URL that is invalid, has no host, or uses any scheme other than HTTPS.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return false;
    // "@" in the authority means a user part was written, even an empty one.
    if (url.authority(QUrl::FullyEncoded).contains(QLatin1Char('@')))
        return false;
    // A query or fragment makes it more than a root, even when the path is empty.
    if (url.hasQuery() || url.hasFragment())
        return false;
    const QString path = url.path(QUrl::FullyEncoded);
    return path.isEmpty() || path == QLatin1String("/");
}

} // namespace

PairingConfiguration PairingConfiguration::makeNew(const QString &receiverName,
                                                   const std::optional<QUrl> &relayURL)
{
    PairingConfiguration configuration;
    // A lower-case UUID without braces; serviceName is set to the same text because validate
    // requires the two to match.
    configuration.channelID = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    // The relay token is the URL-safe Base64 text of keySize random bytes.
    configuration.relayToken = base64::encodeUrl(crypto::randomBytes(keySize));
    configuration.relayURL = relayURL;
    configuration.encryptionKey = crypto::randomBytes(keySize);
    configuration.receiverName = receiverName;
    configuration.serviceName = configuration.channelID;
    return configuration;
}

void PairingConfiguration::validate() const
{
    // Every check throws the same invalidPairingText, except the relay URL check, which has its
    // own text.
    if (!json::uuidFromText(channelID))
        throw AppError::invalid(invalidPairingText);
    if (serviceName != channelID)
        throw AppError::invalid(invalidPairingText);
    if (encryptionKey.size() != keySize)
        throw AppError::invalid(invalidPairingText);
    // Both lengths are measured with unicode::graphemeCount, and each must fall within its
    // inclusive bounds.
    const qsizetype tokenLength = unicode::graphemeCount(relayToken);
    if (tokenLength < minimumTokenLength || tokenLength > maximumTokenLength)
        throw AppError::invalid(invalidPairingText);
    const qsizetype nameLength = unicode::graphemeCount(receiverName);
    if (nameLength < 1 || nameLength > maximumReceiverNameLength)
        throw AppError::invalid(invalidPairingText);
    // A configuration without a relay URL passes; one with a URL must be a bare HTTPS root.
    if (relayURL && !isHttpsRoot(*relayURL))
        throw AppError::invalid(relayRootText);
}

QJsonObject PairingConfiguration::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("channelID"), channelID);
    // The key is left out when there is no relay URL; readers treat a missing key like null and
    // read nullopt.
    if (relayURL)
        object.insert(QStringLiteral("relayURL"), relayURL->toString(QUrl::FullyEncoded));
    object.insert(QStringLiteral("relayToken"), relayToken);
    // Stored as Base64 text; readConfiguration reads it back with requireBytes, which takes strict
    // Base64 only.
    object.insert(QStringLiteral("encryptionKey"), base64::encode(encryptionKey));
    object.insert(QStringLiteral("receiverName"), receiverName);
    object.insert(QStringLiteral("serviceName"), serviceName);
    return object;
}

QByteArray PairingConfiguration::toJsonBytes() const
{
    return json::encode(toJson());
}

namespace {

template <typename Fields> PairingConfiguration readConfiguration(const Fields &fields)
{
    PairingConfiguration configuration;
    configuration.channelID = fields.requireString("channelID");
    if (const auto relayText = fields.optionalString("relayURL")) {
        // Only syntax is checked here; the HTTPS-root rule is left to validate.
        const QUrl url(*relayText, QUrl::StrictMode);
        if (relayText->isEmpty() || !url.isValid())
            throw json::DecodingError(QStringLiteral("relayURL is not a URL"));
        configuration.relayURL = url;
    }
    configuration.relayToken = fields.requireString("relayToken");
    configuration.encryptionKey = fields.requireBytes("encryptionKey");
    configuration.receiverName = fields.requireString("receiverName");
    configuration.serviceName = fields.requireString("serviceName");
    return configuration;
}

} // namespace

PairingConfiguration PairingConfiguration::fromJson(const QJsonObject &object)
{
    // An already decoded object is always read through the generic reader.
    return readConfiguration(json::fast::GenericFields(object));
}

PairingConfiguration PairingConfiguration::fromJsonBytes(const QByteArray &bytes)
{
    // Tries the fast parser and falls back to the generic reader; decoding errors propagate, and
    // validate is not called.
    return json::fast::readDocument(bytes,
                                    [](const auto &fields) { return readConfiguration(fields); });
}

QString PairingConfiguration::pairingURL() const
{
    return pairinglink::makeLink(toJsonBytes());
}

PairingConfiguration PairingConfiguration::fromPairingURL(const QString &text)
{
    // When the link carries no data the user is asked to scan again; otherwise the decoded
    // configuration must also pass validate.
    const std::optional<QByteArray> data = pairinglink::linkData(text);
    if (!data)
        throw AppError::invalid("配对码无效，请重新扫描 Mac 上的二维码。");
    PairingConfiguration configuration = fromJsonBytes(*data);
    configuration.validate();
    return configuration;
}

} // namespace wm
