/*
 * Holds the plaintext manifest of a link and checks it against what the downloader expects from
 * the link. validate runs the file-name rule first, so a bad name raises its own error before the
 * combined check. toJson and toJsonBytes write the eight keys; read, compiled for both field
 * readers, decodes them for fromJson and fromJsonBytes.
 */
#include "links/publiclinkmanifest.h"

#include "core/apperror.h"
#include "core/jsoncoding.h"
#include "core/jsonfast.h"
#include "core/localizedtext.h"
#include "links/linkfilerules.h"

#include <QRegularExpression>

namespace wm {

void PublicLinkManifest::validate(const QString &expectedID, qint64 expectedByteCount,
                                  qint64 expectedChunkCount) const
{
    // Called only for its throw; the returned name is discarded.
    LinkFileRules::validatedFileName(name);
    static const QRegularExpression digest(QStringLiteral("^[a-f0-9]{64}$"));
    // One combined condition gives every mismatch the same error. chunkCount must equal both the
    // expected count and the count LinkFileRules derives from byteCount, so a manifest whose
    // counts disagree with its own size fails even when they match the link.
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

template <typename Fields> PublicLinkManifest PublicLinkManifest::read(const Fields &fields)
{
    PublicLinkManifest manifest;
    manifest.version = fields.requireInteger("version");
    manifest.id = fields.requireString("id");
    manifest.name = fields.requireString("name");
    manifest.typeIdentifier = fields.requireString("typeIdentifier");
    manifest.mimeType = fields.requireString("mimeType");
    manifest.byteCount = fields.requireInteger("byteCount");
    manifest.chunkCount = fields.requireInteger("chunkCount");
    manifest.sha256 = fields.requireString("sha256");
    return manifest;
}
template PublicLinkManifest PublicLinkManifest::read(const json::fast::FastFields &);
template PublicLinkManifest PublicLinkManifest::read(const json::fast::GenericFields &);

PublicLinkManifest PublicLinkManifest::fromJson(const QJsonObject &object)
{
    return read(json::fast::GenericFields(object));
}

PublicLinkManifest PublicLinkManifest::fromJsonBytes(const QByteArray &bytes)
{
    // readDocument parses the bytes and hands the fields to read; the generic lambda accepts
    // whichever field reader it passes.
    return json::fast::readDocument(bytes, [](const auto &fields) { return read(fields); });
}

} // namespace wm
