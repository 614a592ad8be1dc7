/*
 * Stores sealed clip packets per pairing channel under Outbox/<channelID>. enqueue() seals a
 * payload, checks the folder's space through usedBytes(), and writes the packet atomically.
 * directoryURL() gives the folder that the relay uploader also reads.
 */
#include "phone/encryptedoutbox.h"

#include "core/apperror.h"
#include "core/cryptoenvelope.h"
#include "core/fileio.h"
#include "core/localizedtext.h"
#include "phone/phonefiles.h"

#include <QDir>

namespace wm {

QString EncryptedOutbox::directoryURL(const PairingConfiguration &configuration,
                                      const QString &appFolder)
{
    return QDir(appFolder).filePath(QStringLiteral("Outbox/") + configuration.channelID);
}

qint64 EncryptedOutbox::usedBytes(const QString &folder)
{
    qint64 total = 0;
    if (const auto entries = phonefiles::list(folder)) {
        for (const phonefiles::Entry &entry : *entries)
            total += entry.size;
    }
    return total;
}

QByteArray EncryptedOutbox::enqueue(const ClipboardPayload &payload,
                                    const PairingConfiguration &configuration,
                                    const QString &appFolder)
{
    // The channel id becomes a folder name: only a valid pairing (a UUID) may name one.
    configuration.validate();
    const QString folder = directoryURL(configuration, appFolder);
    phonefiles::makeFolderOrThrow(folder);

    const QString path = QDir(folder).filePath(phonefiles::clipFileName(payload.id, "encrypted"));
    // A dangling symlink is not reported by exists(), so isSymLink() makes it count as taken too.
    // The stored packet is then read and reused only if it opens to an equal payload.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        const fileio::BoundedRead stored =
            fileio::readBounded(path, CryptoEnvelope::maximumPacketSize);
        if (!stored.ok())
            throw AppError::unavailable(LocalizedText(QStringLiteral("无法读取文件“{{0}}”。"),
                                                         {QFileInfo(path).fileName()}));
        if (CryptoEnvelope::open(*stored.data, configuration) == payload)
            return *stored.data;
        throw AppError::invalid("重复的内容标识。");
    }

    const QByteArray packet = CryptoEnvelope::seal(payload, configuration);
    // Space is checked after sealing, against the sealed size. With 134,217,000 bytes used, a
    // 1,000-byte packet gives 134,218,000, which is over 134,217,728, so it is refused.
    if (usedBytes(folder) + packet.size() > capacityBytes)
        throw AppError::unavailable("待发送内容已满，请联网后打开 Wrenmantle 完成发送再试。");
    fileio::writeAtomically(path, packet);
    return packet;
}

} // namespace wm
