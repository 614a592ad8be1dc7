#include "links/publiclinkrecords.h"

#include "core/jsoncoding.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace wm {

QJsonObject PublicLinkRemote::toJson() const
{
    QJsonArray indices;
    for (const qint64 index : chunkIndices)
        indices.append(QJsonValue(index));
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("encryptedManifest"), encryptedManifest},
        {QStringLiteral("byteCount"), QJsonValue(byteCount)},
        {QStringLiteral("chunkCount"), QJsonValue(chunkCount)},
        {QStringLiteral("createdAt"), createdAt},
        {QStringLiteral("expiresAt"), expiresAt},
        {QStringLiteral("status"), status},
        {QStringLiteral("chunkIndices"), indices},
    };
}

PublicLinkRemote PublicLinkRemote::fromJson(const QJsonObject &object)
{
    PublicLinkRemote remote;
    remote.id = json::requireString(object, QStringLiteral("id"));
    remote.encryptedManifest = json::requireString(object, QStringLiteral("encryptedManifest"));
    remote.byteCount = json::requireInteger(object, QStringLiteral("byteCount"));
    remote.chunkCount = json::requireInteger(object, QStringLiteral("chunkCount"));
    remote.createdAt = json::requireString(object, QStringLiteral("createdAt"));
    remote.expiresAt = json::requireString(object, QStringLiteral("expiresAt"));
    remote.status = json::requireString(object, QStringLiteral("status"));
    remote.chunkIndices = json::requireIntegerArray(object, QStringLiteral("chunkIndices"));
    return remote;
}

std::optional<QDateTime> LocalPublicLink::expiryDate() const
{
    if (!expiresAt)
        return std::nullopt;
    // The internet date-time form, with or without fractional seconds; a zone is required.
    static const QRegularExpression form(QStringLiteral(
        "^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?(Z|[+-]\\d{2}:\\d{2})$"));
    if (!form.match(*expiresAt).hasMatch())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(*expiresAt, Qt::ISODateWithMs);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

bool LocalPublicLink::isExpired(const QDateTime &now) const
{
    const std::optional<QDateTime> date = expiryDate();
    return date && *date <= now;
}

QJsonObject LocalPublicLink::toJson() const
{
    QJsonObject object{
        {QStringLiteral("capability"), capability.toJson()},
        {QStringLiteral("manifest"), manifest.toJson()},
        {QStringLiteral("encryptedManifest"), encryptedManifest},
        {QStringLiteral("ready"), ready},
    };
    json::putOptional(object, QStringLiteral("expiresAt"), expiresAt);
    return object;
}

LocalPublicLink LocalPublicLink::fromJson(const QJsonObject &object)
{
    LocalPublicLink link;
    link.capability =
        PublicLinkCapability::fromJson(json::requireObject(object, QStringLiteral("capability")));
    link.manifest =
        PublicLinkManifest::fromJson(json::requireObject(object, QStringLiteral("manifest")));
    link.encryptedManifest = json::requireString(object, QStringLiteral("encryptedManifest"));
    link.expiresAt = json::optionalString(object, QStringLiteral("expiresAt"));
    link.ready = json::requireBool(object, QStringLiteral("ready"));
    return link;
}

QJsonObject PublicLinkCreation::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("readToken"), readToken},
        {QStringLiteral("encryptedManifest"), encryptedManifest},
        {QStringLiteral("byteCount"), QJsonValue(byteCount)},
        {QStringLiteral("chunkCount"), QJsonValue(chunkCount)},
    };
}

QJsonObject PublicLinkCheckpoint::toJson() const
{
    return QJsonObject{
        {QStringLiteral("fingerprint"), fingerprint},
        {QStringLiteral("chunks"), QJsonValue(chunks)},
    };
}

PublicLinkCheckpoint PublicLinkCheckpoint::fromJson(const QJsonObject &object)
{
    return PublicLinkCheckpoint{json::requireString(object, QStringLiteral("fingerprint")),
                                json::requireInteger(object, QStringLiteral("chunks"))};
}

} // namespace wm
