#pragma once

#include "core/clipboardpayload.h"
#include "core/pairingconfiguration.h"
#include "platform/appfolders.h"

#include <QByteArray>
#include <QString>

namespace wm {

// Sealed clip packets waiting for the relay: "Outbox/<channelID>/<UUID>.encrypted" in the
// application folder, one folder per pairing channel. Files only, synchronous.
class EncryptedOutbox {
public:
    EncryptedOutbox() = delete;

    static constexpr qint64 capacityBytes = 134'217'728; // 128 MiB per channel folder

    // The channel's folder. Despite the name it is a plain file-system path, not a URL; the
    // folder is not created.
    static QString directoryURL(const PairingConfiguration &configuration,
                                const QString &appFolder = platform::appSupportDirectory());

    // Seals the payload for the pairing and stores the packet; returns the packet bytes. When a
    // packet of the same id is already waiting, it is returned unchanged if it opens to an equal
    // payload, else AppError::invalid "重复的内容标识。". A packet that would take the folder
    // past 128 MiB is refused with AppError::unavailable
    // "待发送内容已满，请联网后打开 Wrenmantle 完成发送再试。" and nothing is written. Pairing,
    // sealing, opening and file errors are thrown as they come.
    static QByteArray enqueue(const ClipboardPayload &payload,
                              const PairingConfiguration &configuration,
                              const QString &appFolder = platform::appSupportDirectory());

    // Sum of the sizes of everything in the channel's folder (0 when it cannot be listed).
    static qint64 usedBytes(const QString &folder);
};

} // namespace wm
