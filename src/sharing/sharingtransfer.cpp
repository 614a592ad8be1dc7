/*
 * Decides where an interrupted download may resume, and caches each sealed upload chunk on disk so
 * a resumed upload resends identical bytes. A checkpoint is stored through toJson and fromJson.
 * Its fingerprint, from makeFingerprint, ties a partial file to one message and one sender key,
 * and resumeOffset accepts the stored progress only when the fingerprint, byte count, chunk count
 * and partial length all agree. sealedChunk works out the chunk's context and cache path, then
 * hands both to sealedChunkCached, which reuses a cache file only after opening it to the same
 * plaintext.
 */
#include "sharing/sharingtransfer.h"

#include "core/apperror.h"
#include "core/fileio.h"
#include "core/jsoncoding.h"
#include "core/jsonfast.h"
#include "core/localizedtext.h"
#include "sharing/sharingcrypto.h"
#include "sharing/sharinglabels.h"

#include <QFileInfo>
#include <sys/stat.h>

namespace wm {

QJsonObject SharingDownloadCheckpoint::toJson() const
{
    // completedChunks goes out as a JSON number (double), and fromJson reads it back through
    // requireInteger.
    return {{QStringLiteral("fingerprint"), fingerprint},
            {QStringLiteral("completedChunks"), double(completedChunks)},
            {QStringLiteral("expiresAt"), expiresAt}};
}

SharingDownloadCheckpoint SharingDownloadCheckpoint::fromJson(const QJsonObject &o)
{
    const json::fast::GenericFields f(o);
    // The braced values follow the field order fingerprint, completedChunks, expiresAt, so
    // reordering the struct's fields would mismatch them.
    return {f.requireString("fingerprint"), f.requireInteger("completedChunks"),
            f.requireString("expiresAt")};
}

QString SharingDownloadCheckpoint::makeFingerprint(const SharingMessage &message,
                                                   const SharingUser &sender)
{
    // Any change to these message fields or to the sender's key gives a different hash, so an old
    // partial file is not resumed for a changed message.
    const QString text = QStringList{message.id,
                                     message.senderID,
                                     sender.publicKey,
                                     message.encryptedManifest,
                                     QString::number(message.byteCount),
                                     QString::number(message.chunkCount)}
                             .join(u'|');
    return SharingCrypto::sha256Hex(text.toUtf8());
}

qint64 SharingDownloadCheckpoint::resumeOffset(const QString &given, qint64 partialLength,
                                               qint64 byteCount) const
{
    // Every early return of 0 means the download starts again from the first byte.
    if (fingerprint != given || byteCount < 0 || byteCount > SharingCrypto::maxFileSize ||
        completedChunks < 0)
        return 0;
    // An empty file allows at most one completed chunk. Example: byteCount 0 with completedChunks
    // 1 passes, but the offset is min(chunkSize, 0) = 0.
    if (byteCount > 0 ? completedChunks > SharingCrypto::chunkCount(byteCount)
                      : completedChunks > 1)
        return 0;
    // completedChunks is at most 256 here, so the product cannot overflow.
    const qint64 offset = std::min(completedChunks * SharingCrypto::chunkSize, byteCount);
    // Example with 4 MiB chunks: byteCount 10 MiB and completedChunks 2 give an offset of 8 MiB if
    // the chunk check passes. A 9 MiB partial file resumes at 8 MiB; a 7 MiB one restarts at 0.
    return partialLength >= offset ? offset : 0;
}

namespace SharingUploadChunk {

QString context(const QString &messageID, qint64 index)
{
    // The message id and index are bound into the sealed box, so a box opens only for its own
    // message and position.
    return QLatin1String(SharingLabels::chunk) + messageID + u'/' + QString::number(index);
}

QString cacheURL(const QString &fileInFolder, qint64 index)
{
    // Example: fileInFolder "…/T/transfer.json" with index 3 gives "…/T/chunk-3.encrypted".
    return QFileInfo(fileInFolder).dir().filePath(QStringLiteral("chunk-%1.encrypted").arg(index));
}

QByteArray sealedChunk(const QByteArray &plaintext, const QByteArray &key, const QString &messageID,
                       qint64 index, const QString &fileInFolder)
{
    return sealedChunkCached(plaintext, key, context(messageID, index),
                             cacheURL(fileInFolder, index),
                             "待发送文件在续传前发生变化，请重新选择。");
}

QByteArray sealedChunkCached(const QByteArray &plaintext, const QByteArray &key,
                             const QString &chunkContext, const QString &cache,
                             const char *mismatch)
{
    struct stat status {};
    // lstat sees any entry at the path, including a symbolic link, and sends it down the read
    // branch instead of treating it as absent.
    if (::lstat(QFile::encodeName(cache).constData(), &status) == 0) {
        // Never more than one sealed full chunk, never through a link.
        const fileio::BoundedRead read =
            fileio::readBounded(cache, SharingCrypto::sealedChunkSizeLimit);
        if (!read.ok())
            throw AppError::unavailable(LocalizedText(QStringLiteral("无法读取文件“{{0}}”。"),
                                                         {QFileInfo(cache).fileName()}));
        // A box that opens to other bytes means the source changed since it was first sealed;
        // resending the old box would upload stale data.
        if (SharingCrypto::open(*read.data, key, chunkContext) != plaintext)
            throw AppError::invalid(mismatch);
        return *read.data;
    }
    QByteArray box = SharingCrypto::seal(plaintext, key, chunkContext);
    // The box is stored before it is returned, so if the upload then fails, the retry reads this
    // same box back.
    fileio::writeAtomically(cache, box);
    return box;
}

} // namespace SharingUploadChunk

} // namespace wm
