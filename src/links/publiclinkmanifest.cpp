#include "links/publiclinkmanifest.h"

#include "core/apperror.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"
#include "links/linkfilerules.h"

#include <QRegularExpression>

namespace wm {

void PublicLinkManifest::validate(const QString &expectedID, qint64 expectedByteCount,
                                  qint64 expectedChunkCount) const
{
    LinkFileRules::validatedFileName(name);
    static const QRegularExpression digest(QStringLiteral("^[a-f0-9]{64}$"));
    if (version != formatVersion || id != expectedID || byteCount != expectedByteCount ||
        chunkCount != expectedChunkCount || byteCount < 0 ||
        byteCount > LinkFileRules::maxFileSize ||
        chunkCount != LinkFileRules::chunkCount(byteCount) || !digest.match(sha256).hasMatch())
        throw AppError::invalid("文件信息校验失败。");
}

QJsonObject PublicLinkManifest::toJson() const
{
    return QJsonObject{
        {QStringLiteral("version"), QJsonValue(version)},
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("typeIdentifier"), typeIdentifier},
        {QStringLiteral("mimeType"), mimeType},
        {QStringLiteral("byteCount"), QJsonValue(byteCount)},
        {QStringLiteral("chunkCount"), QJsonValue(chunkCount)},
        {QStringLiteral("sha256"), sha256},
    };
}

QByteArray PublicLinkManifest::toJsonBytes() const
{
    return json::encode(toJson());
}

PublicLinkManifest PublicLinkManifest::fromJson(const QJsonObject &object)
{
    PublicLinkManifest manifest;
    manifest.version = json::requireInteger(object, QStringLiteral("version"));
    manifest.id = json::requireString(object, QStringLiteral("id"));
    manifest.name = json::requireString(object, QStringLiteral("name"));
    manifest.typeIdentifier = json::requireString(object, QStringLiteral("typeIdentifier"));
    manifest.mimeType = json::requireString(object, QStringLiteral("mimeType"));
    manifest.byteCount = json::requireInteger(object, QStringLiteral("byteCount"));
    manifest.chunkCount = json::requireInteger(object, QStringLiteral("chunkCount"));
    manifest.sha256 = json::requireString(object, QStringLiteral("sha256"));
    return manifest;
}

PublicLinkManifest PublicLinkManifest::fromJsonBytes(const QByteArray &bytes)
{
    return fromJson(json::decodeObject(bytes));
}

} // namespace wm
