#include "links/publiclinkcapability.h"

#include "core/base64.h"
#include "core/crypto.h"
#include "core/jsoncoding.h"

#include <QUuid>

namespace wm {

PublicLinkCapability PublicLinkCapability::generate()
{
    PublicLinkCapability capability;
    capability.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    // Two independent draws: the token must reveal nothing about the key.
    capability.token = base64::encodeUrl(crypto::randomBytes(keySize));
    capability.key = crypto::randomBytes(keySize);
    return capability;
}

QString PublicLinkCapability::context(const QString &part) const
{
    return QLatin1String(contextLabel) + id + QLatin1Char(':') + part;
}

QString PublicLinkCapability::chunkPart(qint64 index)
{
    return QLatin1String(chunkLabel) + QString::number(index);
}

QJsonObject PublicLinkCapability::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("token"), token},
        {QStringLiteral("key"), base64::encode(key)},
    };
}

PublicLinkCapability PublicLinkCapability::fromJson(const QJsonObject &object)
{
    PublicLinkCapability capability;
    capability.id = json::requireString(object, QStringLiteral("id"));
    capability.token = json::requireString(object, QStringLiteral("token"));
    capability.key = json::requireBytes(object, QStringLiteral("key"));
    return capability;
}

} // namespace wm
