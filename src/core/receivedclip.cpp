#include "core/receivedclip.h"

#include "core/jsoncoding.h"
#include "core/jsonfast.h"

namespace wm {

namespace {

QString urlText(const QUrl &url)
{
    return QString::fromUtf8(url.toEncoded());
}

QUrl urlFromText(const QString &text, const QString &key)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        throw json::DecodingError(QStringLiteral("\"%1\" is not an absolute URL").arg(key));
    return url;
}

} // namespace

QString ReceivedClip::systemImage() const
{
    switch (kind) {
    case ClipboardKind::Text:
        return QStringLiteral("text.alignleft");
    case ClipboardKind::Link:
        return QStringLiteral("link");
    case ClipboardKind::Image:
        return QStringLiteral("photo");
    case ClipboardKind::File:
        return QStringLiteral("doc");
    }
    return QStringLiteral("doc");
}

QJsonObject ReceivedClip::toJson() const
{
    QJsonObject object{
        {QStringLiteral("id"), json::uuidText(id)},
        {QStringLiteral("createdAt"), json::dateToReference(createdAt)},
        {QStringLiteral("sourceDevice"), sourceDevice},
        {QStringLiteral("kind"), clipboardKindText(kind)},
        {QStringLiteral("title"), title},
        {QStringLiteral("subtitle"), subtitle},
        {QStringLiteral("itemCount"), itemCount},
        {QStringLiteral("payloadURL"), urlText(payloadURL)},
    };
    if (previewURL)
        object.insert(QStringLiteral("previewURL"), urlText(*previewURL));
    return object;
}

template <typename Fields> ReceivedClip ReceivedClip::read(const Fields &fields)
{
    ReceivedClip clip;
    clip.id = fields.requireUuid("id");
    clip.createdAt = fields.requireDate("createdAt");
    clip.sourceDevice = fields.requireString("sourceDevice");
    const QString kindText = fields.requireString("kind");
    const auto kind = clipboardKindFromText(kindText);
    if (!kind)
        throw json::DecodingError(QStringLiteral("unknown clipboard kind \"%1\"").arg(kindText));
    clip.kind = *kind;
    clip.title = fields.requireString("title");
    clip.subtitle = fields.requireString("subtitle");
    clip.itemCount = fields.requireInteger("itemCount");
    clip.payloadURL = urlFromText(fields.requireString("payloadURL"), QStringLiteral("payloadURL"));
    if (const auto preview = fields.optionalString("previewURL"))
        clip.previewURL = urlFromText(*preview, QStringLiteral("previewURL"));
    return clip;
}
template ReceivedClip ReceivedClip::read(const json::fast::FastFields &);
template ReceivedClip ReceivedClip::read(const json::fast::GenericFields &);

ReceivedClip ReceivedClip::fromJson(const QJsonObject &object)
{
    return read(json::fast::GenericFields(object));
}

} // namespace wm
