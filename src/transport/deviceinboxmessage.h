#pragma once

#include "core/clipboardpayload.h"
#include "transport/devicefileoffer.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <optional>

namespace wm {

// What the desktop sends to the paired device: exactly one clipboard payload or one file offer.
// Built without checks; validate(now) before sealing (the envelope and the outbox do).
struct DeviceInboxMessage {
    static constexpr qsizetype maximumSourceDeviceLength = 200; // grapheme clusters
    static constexpr qint64 maximumFutureSeconds = 300;         // createdAt ahead of the clock

    QUuid id;
    QDateTime createdAt;
    QString sourceDevice;
    std::optional<ClipboardPayload> clipboard;
    std::optional<DeviceFileOffer> file;

    DeviceInboxMessage() = default;
    // A clipboard message: id, date and source device copied from the payload.
    explicit DeviceInboxMessage(const ClipboardPayload &payload);
    // A file message.
    DeviceInboxMessage(DeviceFileOffer offer, QString sourceDevice, QUuid id, QDateTime createdAt);

    bool operator==(const DeviceInboxMessage &) const = default;

    // Throws AppError::invalid "设备消息必须包含一项剪贴板内容或一个文件。",
    // "设备消息的来源或时间无效。", the payload's own error, "剪贴板内容与设备消息不一致。", or
    // the offer's error, in this order.
    void validate(const QDateTime &now) const;

    // "id", "createdAt", "sourceDevice", and "clipboard" / "file" only when present; a null
    // reads as absent. Decoding checks types only (json::DecodingError).
    QJsonObject toJson() const;
    QByteArray toJsonBytes() const; // compact, keys sorted
    static DeviceInboxMessage fromJson(const QJsonObject &object);
    static DeviceInboxMessage fromJsonBytes(const QByteArray &bytes);
};

} // namespace wm
