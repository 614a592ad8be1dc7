#include "core/receivedclip.h"

#include "core/jsoncoding.h"
#include "core/jsonfast.h"

#include <QTextBoundaryFinder>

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

// True when some code point of the text draws something: not a control or format character
// (U+200B, U+202E, U+FEFF), not white space, not one of the blank Hangul fillers.
bool hasVisibleCharacter(QStringView text)
{
    for (const char32_t scalar : text.toUcs4()) {
        switch (QChar::category(scalar)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Space:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            continue;
        default:
            break;
        }
        if (scalar == 0x115F || scalar == 0x1160 || scalar == 0x3164 || scalar == 0xFFA0)
            continue;
        return true;
    }
    return false;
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

QString ReceivedClip::leftUtf8Bytes(const QString &text, qsizetype maximumBytes)
{
    // Whole code points while they fit; a surrogate pair is one code point of four bytes.
    qsizetype bytes = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const char16_t unit = text.at(end).unicode();
        qsizetype units = 1;
        qsizetype length = unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
        if (QChar::isHighSurrogate(unit) && end + 1 < text.size() &&
            QChar::isLowSurrogate(text.at(end + 1).unicode())) {
            units = 2;
            length = 4;
        }
        if (bytes + length > maximumBytes)
            break;
        bytes += length;
        end += units;
    }
    if (end == text.size())
        return text;
    // Back to the last character boundary. Whether `end` is one depends on the code point after
    // it, so the finder sees that one too, and never more than a budget's worth of the text.
    // When nothing visible stands before that boundary (a zero-width space or a direction mark in
    // front of one long character), the cut stays inside the character: a start that shows
    // nothing would make an empty row.
    const QString head = text.left(end + 2);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, head);
    finder.setPosition(end);
    if (!finder.isAtBoundary()) {
        const qsizetype previous = finder.toPreviousBoundary();
        if (previous > 0 && hasVisibleCharacter(QStringView(text).first(previous)))
            end = previous;
    }
    return text.left(end);
}

void ReceivedClip::keepWithinBounds()
{
    title = leftUtf8Bytes(title, maximumTitleBytes);
    subtitle = leftUtf8Bytes(subtitle, maximumSubtitleBytes);
    sourceDevice = leftUtf8Bytes(sourceDevice, maximumSourceDeviceBytes);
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
    clip.keepWithinBounds();
    return clip;
}
template ReceivedClip ReceivedClip::read(const json::fast::FastFields &);
template ReceivedClip ReceivedClip::read(const json::fast::GenericFields &);

ReceivedClip ReceivedClip::fromJson(const QJsonObject &object)
{
    return read(json::fast::GenericFields(object));
}

} // namespace wm
