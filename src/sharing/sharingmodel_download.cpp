// Receiving one file: chunk by chunk into ".partial" with a checkpoint after each, then the
// finished file moved into "Files" without replacing anything.
#include "core/apperror.h"
#include "core/errordescription.h"
#include "core/fileio.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"
#include "sharing/sharingcrypto.h"
#include "sharing/sharingfiletransfer.h"
#include "sharing/sharingmodel.h"
#include "sharing/sharingtransfer.h"
#include "vault/vaultdisk.h"

#include <QDir>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wm {

namespace {

// Checkpoint files are read up to this many bytes; a read that is not ok, or JSON that fails to
// decode, counts as no checkpoint and the download starts at offset 0.
constexpr qint64 checkpointLimit = 64 * 1024;

std::optional<SharingDownloadCheckpoint> readCheckpoint(const QString &path)
{
    const fileio::BoundedRead read = fileio::readBounded(path, checkpointLimit);
    if (!read.ok())
        return std::nullopt;
    try {
        return SharingDownloadCheckpoint::fromJson(json::decodeObject(*read.data));
    } catch (const json::DecodingError &) {
        return std::nullopt;
    }
}

void makeFolderOrThrow(const QString &path)
{
    // Cleared first, so the error thrown below reflects this call rather than an earlier errno.
    errno = 0;
    if (!fileio::makeFolder(path))
        throw VaultDisk::posixError();
}

} // namespace

QCoro::Task<std::optional<QString>> SharingModel::download(SharingMessage message,
                                                           CancellationToken cancel)
{
    // Returns none without touching busy state or the disk when busy, without identity, or when
    // the message is not for this user or not ready.
    if (m_isBusy || !m_identity)
        co_return std::nullopt;
    const SharingIdentity identity = *m_identity;
    const SharingAPI api = heldAPI(identity.token);
    if (message.recipientID != identity.user.id || message.status != u"ready")
        co_return std::nullopt;
    setBusy(true);
    setProgress(0);

    std::optional<QString> result;
    std::exception_ptr failure;
    int partialFd = -1; // closed on every way out
    try {
        const ShareManifest manifest = this->manifest(message);
        const qint64 byteCount = message.byteCount;
        const auto sender = m_knownUsers.constFind(message.senderID);
        // Every size fact must agree before the disk is touched: equal byte counts in manifest and
        // message, 0 to maxFileSize, a chunk count that matches the byte count, and a known sender
        // whose public key derives the key.
        if (manifest.byteCount != byteCount || byteCount < 0 ||
            byteCount > SharingCrypto::maxFileSize ||
            message.chunkCount != SharingCrypto::chunkCount(byteCount) ||
            sender == m_knownUsers.constEnd())
            throw AppError::invalid("文件信息校验失败。");
        const SharingUser senderRecord = *sender;
        const QString name = SharingCrypto::validatedFileName(manifest.name);

        // Each message has its own folder, Downloads/<message id>, holding the partial, its
        // checkpoint, download.json and the Files folder.
        const QDir folder(QDir(m_root).filePath(QStringLiteral("Downloads/") + message.id));
        makeFolderOrThrow(folder.path());
        makeFolderOrThrow(folder.filePath(QStringLiteral("Files")));
        const QString partialPath = folder.filePath(QStringLiteral(".partial"));
        const QString checkpointPath = folder.filePath(QStringLiteral("partial-state.json"));
        const QString finished = folder.filePath(QStringLiteral("Files/") + name);
        const QString recordPath = folder.filePath(QStringLiteral("download.json"));
        // Writes download.json, records the path among the downloads and reloads saved files; used
        // both for a copy already in place and after a fresh move.
        const auto finish = [&] {
            const LocalSharedFile record{message.id, name, byteCount,
                                         QUrl::fromLocalFile(finished)};
            fileio::writeAtomically(recordPath, json::encode(record.toJson()));
            storeDownload(message.id, finished);
            reloadSavedFiles();
        };

        struct stat existing {};
        if (::lstat(QFile::encodeName(finished).constData(), &existing) == 0) {
            // Only a regular file of the right size is a finished copy; a link, a folder or a
            // file of another size is not ours to complete or replace.
            if (!S_ISREG(existing.st_mode) || existing.st_size != byteCount)
                throw AppError::invalid("本机文件不完整，请删除本机副本后重新下载。");
            finish();
            result = finished;
        } else if (errno != ENOENT) {
            throw VaultDisk::posixError();
        } else {
            // O_CREAT without O_TRUNC keeps the bytes of an earlier attempt for resuming;
            // O_NOFOLLOW makes the open fail when .partial is a symbolic link.
            partialFd = ::open(QFile::encodeName(partialPath).constData(),
                               O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (partialFd < 0)
                throw VaultDisk::posixError();
            struct stat partialStatus {};
            if (::fstat(partialFd, &partialStatus) != 0)
                throw VaultDisk::posixError();

            const QString fingerprint =
                SharingDownloadCheckpoint::makeFingerprint(message, senderRecord);
            const auto checkpoint = readCheckpoint(checkpointPath);
            // The resume offset is judged by the checkpoint against this download's fingerprint,
            // the partial's real size and the byte count.
            const qint64 offset =
                checkpoint ? checkpoint->resumeOffset(fingerprint, partialStatus.st_size, byteCount)
                           : 0;
            const qint64 chunkCount = message.chunkCount;
            // All chunks recorded as complete skips the loop; otherwise the offset becomes a chunk
            // index, e.g. an offset of three chunk sizes resumes at chunk 3.
            const qint64 firstMissing =
                checkpoint && offset == byteCount && checkpoint->fingerprint == fingerprint &&
                        checkpoint->completedChunks == chunkCount
                    ? chunkCount
                    : offset / SharingCrypto::chunkSize;

            // Space is checked only for the bytes still to come; max keeps a negative difference
            // at 0.
            ensureFreeSpace(std::max<qint64>(byteCount - offset, 0), folder.path());
            // Cuts any tail written after the last checkpoint and moves the write position to the
            // end, since appends follow through this descriptor.
            if (::ftruncate(partialFd, offset) != 0 ||
                ::lseek(partialFd, 0, SEEK_END) < 0)
                throw VaultDisk::posixError();
            const auto writeCheckpoint = [&](qint64 completed) {
                fileio::writeAtomically(
                    checkpointPath,
                    json::encode(SharingDownloadCheckpoint{fingerprint, completed, message.expiresAt}
                                     .toJson()));
            };
            // Recording the truncated state before any fetch lets a failure on the first chunk
            // resume from the same point.
            writeCheckpoint(firstMissing);
            const QByteArray key = SharingCrypto::pairKey(identity.privateKey.bytes(),
                                                          senderRecord.publicKey, message.id);

            const QString downloading =
                LocalizedText(QStringLiteral("正在下载 {{0}}"), {name}).resolved();
            for (qint64 index = firstMissing; index < chunkCount; ++index) {
                cancel.throwIfCancelled();
                setTransferLabel(downloading);
                const QByteArray box = co_await api.request(
                    QByteArrayLiteral("GET"),
                    QStringLiteral("messages/%1/chunks/%2").arg(message.id).arg(index));
                // Nothing is written before the box opened with this index's context and
                // holds exactly this chunk's length.
                const QByteArray plaintext = SharingCrypto::open(
                    box, key, SharingUploadChunk::context(message.id, index));
                if (plaintext.size() != SharingCrypto::chunkLength(index, byteCount))
                    throw AppError::invalid("文件片段不完整。");
                SharingFiles::appendAndFlush(partialFd, plaintext);
                // Saved after each flushed chunk, e.g. after chunk 0 of 4 it records 1 complete
                // and progress shows 0.25.
                writeCheckpoint(index + 1);
                setProgress(double(index + 1) / double(chunkCount));
            }

            // std::exchange marks the descriptor closed before close runs, so the cleanup below
            // never closes it again, even when close fails.
            if (::close(std::exchange(partialFd, -1)) != 0)
                throw VaultDisk::posixError();
            // A name taken in Files meanwhile makes this throw instead of overwriting.
            VaultDisk::moveWithoutReplacing(partialPath, finished);
            finish();
            storeManifest(message.id, manifest);
            setError(std::nullopt);
            setTransferLabel(tr8("已下载"));
            result = finished;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (partialFd >= 0)
        ::close(partialFd);
    // Any failure, cancellation included, returns none; the partial and its checkpoint stay on
    // disk, so a later call resumes.
    if (failure) {
        setError(errorDescription(failure));
        setTransferLabel(tr8("下载已暂停，可以继续。"));
        result.reset();
    }
    setBusy(false);
    co_return result;
}

} // namespace wm
