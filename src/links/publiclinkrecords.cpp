/*
 * Encodes and decodes the plain link records. PublicLinkRemote and PublicLinkCheckpoint go both
 * ways through the generic field reader, while PublicLinkCreation is only encoded. LocalPublicLink
 * nests the capability and manifest objects and reads them with their own templated readers. Its
 * expiresAt is parsed as a date only when asked, so a bad text leaves the link unexpired instead
 * of failing the decode.
 */
#include "links/publiclinkrecords.h"

#include "core/jsoncoding.h"
#include "core/jsonfast.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace wm {

QJsonObject PublicLinkRemote::toJson() const
{
    QJsonArray indices;
    // Each index becomes a JSON number, in list order.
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
    const json::fast::GenericFields fields(object);
    PublicLinkRemote remote;
    remote.id = fields.requireString("id");
    remote.encryptedManifest = fields.requireString("encryptedManifest");
    remote.byteCount = fields.requireInteger("byteCount");
    remote.chunkCount = fields.requireInteger("chunkCount");
    remote.createdAt = fields.requireString("createdAt");
    remote.expiresAt = fields.requireString("expiresAt");
    remote.status = fields.requireString("status");
    remote.chunkIndices = fields.requireIntegerArray("chunkIndices");
    return remote;
}

std::optional<QDateTime> LocalPublicLink::expiryDate() const
{
    if (!expiresAt)
        return std::nullopt;
    // The internet date-time form, with or without fractional seconds; a zone is required.
    static const QRegularExpression form(QStringLiteral(
        "^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?(Z|[+-]\\d{2}:\\d{2})$"));
    // The pattern insists on full seconds and a zone, which QDateTime's ISO parsing does not
    // require by itself.
    if (!form.match(*expiresAt).hasMatch())
        return std::nullopt;
    // ISODateWithMs reads texts with and without a fractional part; a text that fits the pattern
    // can still name an impossible month or day, which isValid catches.
    const QDateTime date = QDateTime::fromString(*expiresAt, Qt::ISODateWithMs);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

bool LocalPublicLink::isExpired(const QDateTime &now) const
{
    const std::optional<QDateTime> date = expiryDate();
    // An expiry equal to now counts as expired; no readable date means not expired.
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
    const json::fast::GenericFields fields(object);
    LocalPublicLink link;
    // The nested objects go through the same readers as standalone ones, so a missing key inside
    // capability or manifest fails the whole record.
    link.capability = PublicLinkCapability::read(fields.requireObject("capability"));
    link.manifest = PublicLinkManifest::read(fields.requireObject("manifest"));
    link.encryptedManifest = fields.requireString("encryptedManifest");
    // An absent key gives no expiry.
    link.expiresAt = fields.optionalString("expiresAt");
    link.ready = fields.requireBool("ready");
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
    const json::fast::GenericFields fields(object);
    // Both fields are required and fill the struct in declared order, fingerprint then chunks.
    return PublicLinkCheckpoint{fields.requireString("fingerprint"),
                                fields.requireInteger("chunks")};
}

} // namespace wm
