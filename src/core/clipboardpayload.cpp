/*
 * Maps clipboard kinds to their wire and title texts, and converts clipboard payloads to and from
 * JSON, with validation of the payload's limits. Writing has a generic path through QJsonObject
 * and a direct byte writer that must produce the same bytes; reading tries a direct reader first
 * and falls back to the generic field readers, which are shared through the templates readItem and
 * ClipboardPayload::read.
 */
#include "core/clipboardpayload.h"
#include "core/clipboardpayloadreading.h"

#include "core/apperror.h"
#include "core/base64.h"
#include "core/jsoncoding.h"
#include "core/jsonfast.h"
#include "core/localizedtext.h"
#include "core/unicodetext.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace wm {

namespace {

// Limit in grapheme clusters, applied to the source device and to each type identifier.
constexpr qsizetype maximumDescriptionCharacters = 200;

// One JSON value written exactly as the generic writer writes it inside a compact document.
QByteArray jsonScalar(const QJsonValue &value)
{
    // Wrapping the value in a one-element array lets the generic writer do the escaping; slicing
    // drops the brackets, so ["x"] becomes "x".
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.sliced(1, array.size() - 2);
}

constexpr char itemNotAnObjectText[] = "clipboard item is not an object";

ClipboardKind kindFromText(const QString &text)
{
    const auto kind = clipboardKindFromText(text);
    if (!kind)
        throw json::DecodingError(QStringLiteral("unknown clipboard kind \"%1\"").arg(text));
    return *kind;
}

// The reading of an item, through either JSON reader (see json::fast).
template <typename Fields> ClipboardItem readItem(const Fields &fields)
{
    ClipboardItem item;
    // An unknown kind text throws DecodingError naming the text.
    item.kind = kindFromText(fields.requireString("kind"));
    item.name = fields.requireString("name");
    item.typeIdentifier = fields.requireString("typeIdentifier");
    item.data = fields.requireBytes("data");
    return item;
}

} // namespace

QString clipboardKindTitleKey(ClipboardKind kind)
{
    switch (kind) {
    case ClipboardKind::Text:
        return QStringLiteral("文字");
    case ClipboardKind::Link:
        return QStringLiteral("链接");
    case ClipboardKind::Image:
        return QStringLiteral("图片");
    case ClipboardKind::File:
        return QStringLiteral("文件");
    }
    // Reached only for a value outside the enum; gives an empty key.
    return {};
}

const QStringList &historyCategoryKeys()
{
    static const QStringList list = {QStringLiteral("全部"), QStringLiteral("文字"),
                                     QStringLiteral("图片"), QStringLiteral("链接"),
                                     QStringLiteral("文件")};
    return list;
}

QString clipboardKindText(ClipboardKind kind)
{
    switch (kind) {
    case ClipboardKind::Text:
        return QStringLiteral("text");
    case ClipboardKind::Link:
        return QStringLiteral("link");
    case ClipboardKind::Image:
        return QStringLiteral("image");
    case ClipboardKind::File:
        return QStringLiteral("file");
    }
    // Outside the enum the wire text falls back to text.
    return QStringLiteral("text");
}

// A linear search through allClipboardKinds, so a kind missing from that list can never be read
// back.
std::optional<ClipboardKind> clipboardKindFromText(const QString &text)
{
    for (ClipboardKind kind : allClipboardKinds()) {
        if (clipboardKindText(kind) == text)
            return kind;
    }
    return std::nullopt;
}

const QList<ClipboardKind> &allClipboardKinds()
{
    static const QList<ClipboardKind> kinds{ClipboardKind::Text, ClipboardKind::Link,
                                            ClipboardKind::Image, ClipboardKind::File};
    return kinds;
}

// Data is stored as Base64 text; the keys here must match those toJsonBytes writes.
QJsonObject ClipboardItem::toJson() const
{
    return QJsonObject{
        {QStringLiteral("kind"), clipboardKindText(kind)},
        {QStringLiteral("name"), name},
        {QStringLiteral("typeIdentifier"), typeIdentifier},
        {QStringLiteral("data"), base64::encode(data)},
    };
}

ClipboardItem ClipboardItem::fromJson(const QJsonObject &object)
{
    return readItem(json::fast::GenericFields(object));
}

template <typename Fields> ClipboardPayload ClipboardPayload::read(const Fields &fields)
{
    ClipboardPayload payload;
    payload.id = fields.requireUuid("id");
    payload.createdAt = fields.requireDate("createdAt");
    payload.sourceDevice = fields.requireString("sourceDevice");
    // Each array element that is not an object is rejected with itemNotAnObjectText.
    fields.forEachObject("items", itemNotAnObjectText,
                         [&payload](const auto &item) { payload.items.append(readItem(item)); });
    return payload;
}
// Explicit instantiations make the template, defined only in this file, usable elsewhere with both
// readers.
template ClipboardPayload ClipboardPayload::read(const json::fast::FastFields &);
template ClipboardPayload ClipboardPayload::read(const json::fast::GenericFields &);

void ClipboardPayload::validate() const
{
    // Checks run in this order and the first broken rule throws: item count 1 to 20, total bytes,
    // source device length, date, then each item's name, type identifier and text encoding.
    if (items.isEmpty() || items.size() > maximumItemCount)
        throw AppError::invalid("每次支持 1–20 项内容。");

    // Summed in qint64 across all items; 8,388,608 total bytes passes and 8,388,609 fails.
    qint64 totalBytes = 0;
    for (const ClipboardItem &item : items)
        totalBytes += item.data.size();
    if (totalBytes > maximumTotalBytes)
        throw AppError::invalid("MVP 每次最多传输 8 MB。");

    if (unicode::graphemeCount(sourceDevice) > maximumDescriptionCharacters)
        throw AppError::invalid("无效的来源信息。");
    // A date that is not a point in time (the decoder's answer to a number it cannot place)
    // stands where a non-finite number of seconds would.
    if (!createdAt.isValid())
        throw AppError::invalid("无效的来源信息。");

    for (const ClipboardItem &item : items) {
        if (!unicode::isSafeFileName(item.name))
            throw AppError::invalid("文件名称或类型无效。");
        if (unicode::graphemeCount(item.typeIdentifier) > maximumDescriptionCharacters)
            throw AppError::invalid("文件名称或类型无效。");
        const bool isText = item.kind == ClipboardKind::Text || item.kind == ClipboardKind::Link;
        // Only text and link data must be valid UTF-8; image and file bytes are not checked.
        if (isText && !unicode::isValidUtf8(item.data))
            throw AppError::invalid("文字编码无效。");
    }
}

QJsonObject ClipboardPayload::toJson() const
{
    QJsonArray itemArray;
    for (const ClipboardItem &item : items)
        itemArray.append(item.toJson());
    return QJsonObject{
        {QStringLiteral("id"), json::uuidText(id)},
        {QStringLiteral("createdAt"), json::dateToReference(createdAt)},
        {QStringLiteral("sourceDevice"), sourceDevice},
        {QStringLiteral("items"), itemArray},
    };
}

// The generic writer copies and rescans every string several times, which made a payload at
// the size limit about fifty times slower to encode than the Base64 inside it. The payload is
// written here directly instead, byte for byte as json::encode(toJson()) would write it (keys in
// the same sorted order); only the Base64 of the data bypasses the generic writer, and Base64
// needs no escaping.
QByteArray ClipboardPayload::toJsonBytes() const
{
    // A capacity guess: Base64 length rounded up per 3 bytes, 128 bytes per item for keys and
    // punctuation, and up to 3 UTF-8 bytes per UTF-16 unit of name and type; e.g. 3,000 data bytes
    // reserve 4,000 + 128. The buffer still grows if the guess is short.
    qsizetype size = 256;
    for (const ClipboardItem &item : items)
        size += (item.data.size() + 2) / 3 * 4 + 128 +
                3 * (item.name.size() + item.typeIdentifier.size());
    QByteArray out;
    out.reserve(size);
    // Keys are written in sorted order, createdAt, id, items, sourceDevice, as QJsonObject orders
    // them, so the bytes equal the generic writer's.
    out += "{\"createdAt\":";
    out += jsonScalar(json::dateToReference(createdAt));
    out += ",\"id\":";
    out += jsonScalar(json::uuidText(id));
    out += ",\"items\":[";
    for (qsizetype i = 0; i < items.size(); ++i) {
        const ClipboardItem &item = items.at(i);
        if (i > 0)
            out += ',';
        // Item keys follow the same sorted order: data, kind, name, typeIdentifier.
        out += "{\"data\":\"";
        const qsizetype at = out.size();
        // The buffer is resized first and Base64 written in place, avoiding a separate encoded
        // copy.
        out.resize(at + base64::encodedSize(item.data.size()));
        base64::encodeInto(item.data, out.data() + at);
        out += "\",\"kind\":";
        out += jsonScalar(clipboardKindText(item.kind));
        out += ",\"name\":";
        out += jsonScalar(item.name);
        out += ",\"typeIdentifier\":";
        out += jsonScalar(item.typeIdentifier);
        out += '}';
    }
    out += "],\"sourceDevice\":";
    out += jsonScalar(sourceDevice);
    out += '}';
    return out;
}

ClipboardPayload ClipboardPayload::fromJson(const QJsonObject &object)
{
    return read(json::fast::GenericFields(object));
}

bool readPayloadDirect(json::fast::direct::Object object, ClipboardPayload &payload)
{
    using json::fast::direct::read;
    // The index passed to the field callback is the key's position in these arrays, which the
    // switch cases mirror; reordering one without the other misreads fields.
    static constexpr std::array<std::string_view, 4> payloadKeys{"id", "createdAt",
                                                                 "sourceDevice", "items"};
    static constexpr std::array<std::string_view, 4> itemKeys{"kind", "name", "typeIdentifier",
                                                              "data"};
    const auto readItem = [&payload](json::fast::direct::Object itemObject) {
        ClipboardItem item;
        QString kind;
        const bool whole = json::fast::direct::readFields(
            itemObject, itemKeys, [&](std::size_t i, auto value) {
                switch (i) {
                case 0:
                    return read(value, kind);
                case 1:
                    return read(value, item.name);
                case 2:
                    return read(value, item.typeIdentifier);
                default:
                    return read(value, item.data);
                }
            });
        // The kind is read as text and checked afterward; an unknown kind, or readFields returning
        // false, fails the direct reading.
        const std::optional<ClipboardKind> known = clipboardKindFromText(kind);
        if (!whole || !known)
            return false;
        item.kind = *known;
        payload.items.append(std::move(item));
        return true;
    };
    // Cleared so items appended before this call never survive in the result.
    payload.items.clear();
    return json::fast::direct::readFields(object, payloadKeys, [&](std::size_t i, auto value) {
        switch (i) {
        case 0:
            return read(value, payload.id);
        case 1:
            return read(value, payload.createdAt);
        case 2:
            return read(value, payload.sourceDevice);
        default:
            payload.items.clear(); // of a repeated key, the last counts
            return json::fast::direct::readObjects(value, readItem);
        }
    });
}

ClipboardPayload ClipboardPayload::fromJsonBytes(const QByteArray &bytes)
{
    ClipboardPayload direct;
    // When the direct reading returns false, its partial result is discarded and the whole
    // document is read again through the generic field readers.
    if (json::fast::direct::readDocument(bytes, [&direct](json::fast::direct::Object object) {
            return readPayloadDirect(object, direct);
        }))
        return direct;
    return json::fast::readDocument(bytes, [](const auto &fields) { return read(fields); });
}

} // namespace wm
