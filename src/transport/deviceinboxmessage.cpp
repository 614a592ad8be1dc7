#include "transport/deviceinboxmessage.h"

#include "core/apperror.h"
#include "core/clipboardpayloadreading.h"
#include "core/jsonfast.h"
#include "core/localizedtext.h"
#include "core/unicodetext.h"

namespace wm {

namespace {

// The reading of a message, through either JSON reader (see json::fast).
template <typename Fields> DeviceInboxMessage readMessage(const Fields &fields)
{
    DeviceInboxMessage message;
    message.id = fields.requireUuid("id");
    message.createdAt = fields.requireDate("createdAt");
    message.sourceDevice = fields.requireString("sourceDevice");
    if (const auto clipboard = fields.optionalObject("clipboard"))
        message.clipboard = ClipboardPayload::read(*clipboard);
    if (const auto file = fields.optionalObject("file"))
        message.file = DeviceFileOffer::read(*file);
    return message;
}

} // namespace

DeviceInboxMessage::DeviceInboxMessage(const ClipboardPayload &payload)
    : id(payload.id), createdAt(payload.createdAt), sourceDevice(payload.sourceDevice),
      clipboard(payload)
{}

DeviceInboxMessage::DeviceInboxMessage(DeviceFileOffer offer, QString sourceDevice, QUuid id,
                                       QDateTime createdAt)
    : id(id), createdAt(std::move(createdAt)), sourceDevice(std::move(sourceDevice)),
      file(std::move(offer))
{}

void DeviceInboxMessage::validate(const QDateTime &now) const
{
    if (clipboard.has_value() == file.has_value())
        throw AppError::invalid("设备消息必须包含一项剪贴板内容或一个文件。");
    if (unicode::graphemeCount(sourceDevice) > maximumSourceDeviceLength || !createdAt.isValid() ||
        now.msecsTo(createdAt) > maximumFutureSeconds * 1000)
        throw AppError::invalid("设备消息的来源或时间无效。");
    if (clipboard) {
        clipboard->validate();
        if (clipboard->id != id || clipboard->createdAt != createdAt ||
            clipboard->sourceDevice != sourceDevice)
            throw AppError::invalid("剪贴板内容与设备消息不一致。");
    }
    if (file)
        file->validate();
}

QJsonObject DeviceInboxMessage::toJson() const
{
    QJsonObject object{
        {QStringLiteral("id"), json::uuidText(id)},
        {QStringLiteral("createdAt"), json::dateToReference(createdAt)},
        {QStringLiteral("sourceDevice"), sourceDevice},
    };
    if (clipboard)
        object.insert(QStringLiteral("clipboard"), clipboard->toJson());
    if (file)
        object.insert(QStringLiteral("file"), file->toJson());
    return object;
}

QByteArray DeviceInboxMessage::toJsonBytes() const
{
    // The payload writes its own (possibly 8 MiB) JSON directly; "clipboard" sorts before every
    // other key, so it goes first and the rest follows as the generic writer would write it.
    DeviceInboxMessage rest = *this;
    rest.clipboard.reset();
    const QByteArray tail = json::encode(rest.toJson());
    if (!clipboard)
        return tail;
    return "{\"clipboard\":" + clipboard->toJsonBytes() + ',' + tail.sliced(1);
}

DeviceInboxMessage DeviceInboxMessage::fromJson(const QJsonObject &object)
{
    return readMessage(json::fast::GenericFields(object));
}

DeviceInboxMessage DeviceInboxMessage::fromJsonBytes(const QByteArray &bytes)
{
    // A clipboard message, which may carry 8 MiB, is read straight from the bytes; a file
    // message is small, and it and every faulty document go to the reader that gives the verdict.
    DeviceInboxMessage direct;
    if (json::fast::direct::readDocument(bytes, [&direct](json::fast::direct::Object object) {
            // "file" only as null (absent): a message with both parts goes to the generic
            // reader, which reads both for validate() to refuse.
            static constexpr std::array<std::string_view, 5> keys{
                "id", "createdAt", "sourceDevice", "clipboard", "file"};
            using json::fast::direct::read;
            return json::fast::direct::readFields(object, keys, [&](std::size_t i, auto value) {
                switch (i) {
                case 0:
                    return read(value, direct.id);
                case 1:
                    return read(value, direct.createdAt);
                case 2:
                    return read(value, direct.sourceDevice);
                case 4: {
                    bool isNull = false;
                    return !value.is_null().get(isNull) && isNull;
                }
                default:
                    direct.clipboard.emplace();
                    return json::fast::direct::readObject(
                        value, [&direct](json::fast::direct::Object payload) {
                            return readPayloadDirect(payload, *direct.clipboard);
                        });
                }
            }, 4);
        }))
        return direct;
    return json::fast::readDocument(bytes, [](const auto &fields) { return readMessage(fields); });
}

} // namespace wm
