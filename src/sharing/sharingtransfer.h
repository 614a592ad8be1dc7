#pragma once

#include "sharing/sharingrecords.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace wm {

// Binds a partly downloaded file to one message and one sender key ("partial-state.json").
struct SharingDownloadCheckpoint {
    QString fingerprint;        // makeFingerprint(message, sender)
    qint64 completedChunks = 0; // leading chunks already written to the partial file
    QString expiresAt;          // the message's, copied unchanged

    bool operator==(const SharingDownloadCheckpoint &) const = default;
    QJsonObject toJson() const;
    static SharingDownloadCheckpoint fromJson(const QJsonObject &object);

    // The fingerprint of a message as its receiver knows the sender (C++ cannot name it like
    // the field): sha256Hex of
    // "id|senderID|sender.publicKey|encryptedManifest|byteCount|chunkCount".
    static QString makeFingerprint(const SharingMessage &message, const SharingUser &sender);

    // Where the download may continue; 0 (start again) unless the fingerprint is the same, the
    // byte count is within 0 ... 1 GiB, completedChunks is possible for it (0 or 1 for an
    // empty file) and the partial file holds at least min(completedChunks × 4 MiB, byteCount).
    qint64 resumeOffset(const QString &fingerprint, qint64 partialLength, qint64 byteCount) const;
};

// The sealed chunks of an outgoing transfer, each sealed once and kept as
// "chunk-<index>.encrypted" in the transfer's folder, so a resumed upload sends the very same
// bytes (same nonce) again.
namespace SharingUploadChunk {

// The associated data of a chunk: SharingLabels::chunk + message id + "/" + index.
QString context(const QString &messageID, qint64 index);

// The cache file of chunk `index` in the folder of `fileInFolder` (the file itself is untouched).
QString cacheURL(const QString &fileInFolder, qint64 index);

// The sealed chunk to upload. An existing cache file is read (at most one sealed full chunk,
// never through a symbolic link) and opened; it is returned unchanged when it holds the same
// plaintext, else AppError::invalid "待发送文件在续传前发生变化，请重新选择。". Read and open
// failures pass on (AppError::unavailable with the file's sentence, CryptoError) and leave the
// cache file as it is. Without a cache file the plaintext is sealed with a fresh nonce and
// written atomically (0600) before it is returned.
QByteArray sealedChunk(const QByteArray &plaintext, const QByteArray &key, const QString &messageID,
                       qint64 index, const QString &fileInFolder);

// The same rule for any cache file and context (public links keep "chunk-<n>"): a cached box
// that opens to other bytes throws AppError::invalid(mismatch).
QByteArray sealedChunkCached(const QByteArray &plaintext, const QByteArray &key,
                             const QString &context, const QString &cache,
                             const char *mismatch);

} // namespace SharingUploadChunk

} // namespace wm
