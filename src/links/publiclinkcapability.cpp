/*
 * Creates, labels and serializes the capability of one public link. generate draws a fresh id,
 * read token and content key; context and chunkPart build the associated-data texts under which
 * the manifest and each chunk are sealed. toJson writes the three fields, and read decodes them,
 * compiled for both field readers so fromJson and callers holding a larger document share one
 * decoder.
 */
#include "links/publiclinkcapability.h"

#include "core/base64.h"
#include "core/crypto.h"
#include "core/jsonfast.h"

#include <QUuid>

namespace wm {

PublicLinkCapability PublicLinkCapability::generate()
{
    PublicLinkCapability capability;
    // The UUID is written without braces and in lower case, so two capabilities for the same link
    // compare equal by text.
    capability.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    // Two independent draws: the token must reveal nothing about the key.
    capability.token = base64::encodeUrl(crypto::randomBytes(keySize));
    capability.key = crypto::randomBytes(keySize);
    return capability;
}

QString PublicLinkCapability::context(const QString &part) const
{
    // For a link id X, the manifest context is contextLabel followed by X, ":" and "manifest", and
    // chunk 3 gives contextLabel, X, ":" and "chunk:3".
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

template <typename Fields> PublicLinkCapability PublicLinkCapability::read(const Fields &fields)
{
    PublicLinkCapability capability;
    capability.id = fields.requireString("id");
    capability.token = fields.requireString("token");
    capability.key = fields.requireBytes("key");
    return capability;
}
template PublicLinkCapability PublicLinkCapability::read(const json::fast::FastFields &);
template PublicLinkCapability PublicLinkCapability::read(const json::fast::GenericFields &);

PublicLinkCapability PublicLinkCapability::fromJson(const QJsonObject &object)
{
    return read(json::fast::GenericFields(object));
}

} // namespace wm
