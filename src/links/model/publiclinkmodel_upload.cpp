// Registering an own link, uploading the chunks the service lacks, committing; resuming; and
// revoking.
#include "links/model/publiclinkfiles.h"
#include "links/model/publiclinkmodel.h"

#include "core/apperror.h"
#include "core/async.h"
#include "core/errordescription.h"
#include "core/fileio.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"
#include "core/uniquefd.h"
#include "sharing/sharingapierror.h"
#include "sharing/sharingcrypto.h"
#include "sharing/sharingfiletransfer.h"
#include "sharing/sharingmodel.h"
#include "sharing/sharingtransfer.h"
#include "vault/vaultdisk.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wm {

namespace {

// A record handed in from outside names its folder: only canonical link ids are used as paths.
void requireLinkID(const QString &id)
{
    const QUuid uuid = QUuid::fromString(id);
    if (uuid.isNull() || uuid.toString(QUuid::WithoutBraces).toLower() != id)
        throw AppError::invalid("链接记录无效。");
}

// Flushes a file kept for a later attempt, and its name in the folder. Best effort: the file is
// complete either way; this only keeps it through a power loss.
void flushToDisk(const QString &path)
{
    const UniqueFd file(::open(QFile::encodeName(path).constData(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.isValid())
        ::fsync(file.get());
    const UniqueFd folder(::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                                 O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.isValid())
        ::fsync(folder.get());
}

// The file the next sealed chunk is written to before it takes its cache name ("chunk-" and
// the index). An accepted chunk's cache file comes back as the spare, so its pages are written
// over instead of a new file's being made and an old one's dropped for every chunk. The spare
// name never holds a chunk a retry would send; it is removed on every way out.
class SpareChunkFile {
public:
    explicit SpareChunkFile(const QString &path) : m_path(QFile::encodeName(path)) {}
    ~SpareChunkFile() { ::unlink(m_path.constData()); }
    SpareChunkFile(const SpareChunkFile &) = delete;
    SpareChunkFile &operator=(const SpareChunkFile &) = delete;

    // The spare, open for writing and made when missing (0600, never through a link).
    int open()
    {
        if (!m_fd.isValid()) {
            UniqueFd fd(::open(m_path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
            struct stat status {};
            if (!fd.isValid() || ::fstat(fd.get(), &status) != 0)
                throw VaultDisk::posixError();
            if (!S_ISREG(status.st_mode))
                throw VaultDisk::posixError(EINVAL);
            m_fd = std::move(fd);
        }
        return m_fd.get();
    }

    // The written spare becomes the cache file `cache`.
    void nameAs(const QString &cache)
    {
        if (::rename(m_path.constData(), QFile::encodeName(cache).constData()) != 0)
            throw VaultDisk::posixError();
    }

    // The cache file of an accepted chunk leaves its name; it is the spare again when that
    // works, and is removed otherwise (errors ignored).
    void takeBack(const QString &cache)
    {
        const QByteArray name = QFile::encodeName(cache);
        if (::rename(name.constData(), m_path.constData()) != 0) {
            ::unlink(name.constData());
            m_fd.reset();
        }
    }

private:
    QByteArray m_path;
    UniqueFd m_fd;
};

AppError sourceChanged()
{
    return AppError::invalid("本机源文件已变化，无法继续上传。");
}

} // namespace

QCoro::Task<> PublicLinkModel::uploadLink(LocalPublicLink link, PublicLinkSession session,
                                          CancellationToken cancel)
{
    requireLinkID(link.id());
    const QString id = link.id();
    const QDir folder(linkFolder(id));
    const QString source = folder.filePath(QStringLiteral("source"));
    const PublicLinkManifest manifest = link.manifest;

    // The snapshot must still be the file the manifest describes; nothing is sent before.
    struct stat status {};
    if (::lstat(QFile::encodeName(source).constData(), &status) != 0)
        throw VaultDisk::posixError();
    if (!S_ISREG(status.st_mode) || status.st_size != manifest.byteCount)
        throw sourceChanged();
    const qint64 size = status.st_size;
    const QString digest = co_await PublicLinkFiles::sha256Hex(source);
    if (digest != manifest.sha256)
        throw sourceChanged();

    const PublicLinkCreation creation{id, link.capability.token, link.encryptedManifest, size,
                                      manifest.chunkCount};
    const QByteArray reply =
        co_await session.api.send(QByteArrayLiteral("POST"), QStringLiteral("links"),
                                  creation.toJson());
    const PublicLinkRemote remote = PublicLinkRemote::fromJson(json::decodeObject(reply));
    const bool indicesFit =
        std::all_of(remote.chunkIndices.cbegin(), remote.chunkIndices.cend(),
                    [&](qint64 index) { return index >= 0 && index < manifest.chunkCount; });
    if (remote.id != id || remote.encryptedManifest != link.encryptedManifest ||
        remote.byteCount != size || remote.chunkCount != manifest.chunkCount || !indicesFit)
        throw AppError::invalid("链接续传信息校验失败。");
    link.expiresAt = remote.expiresAt;
    saveLink(link, session);

    const UniqueFd snapshot(
        ::open(QFile::encodeName(source).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!snapshot.isValid())
        throw VaultDisk::posixError();
    const QSet<qint64> held(remote.chunkIndices.cbegin(), remote.chunkIndices.cend());
    const QString uploading =
        LocalizedText(QStringLiteral("上传 {{0}}"), {manifest.name}).resolved();
    SpareChunkFile spare(folder.filePath(QStringLiteral("chunk-spare")));
    QByteArray sealed; // one sealed chunk at a time, its buffer reused while no request holds it
    for (qint64 index = 0; index < manifest.chunkCount; ++index) {
        cancel.throwIfCancelled();
        setStatus(uploading);
        const QString cache = folder.filePath(QStringLiteral("chunk-") + QString::number(index));
        if (held.contains(index)) {
            ::unlink(QFile::encodeName(cache).constData());
        } else {
            const qint64 length = SharingCrypto::chunkLength(index, size);
            const qint64 offset = index * SharingCrypto::chunkSize;
            // Sealed once and kept until accepted: a retry sends the very same bytes.
            const QString context = link.capability.context(PublicLinkCapability::chunkPart(index));
            struct stat cached {};
            QString sealedDigest;
            if (::lstat(QFile::encodeName(cache).constData(), &cached) == 0) {
                const QByteArray plaintext = SharingFiles::readAt(snapshot.get(), offset, length);
                if (plaintext.size() != length)
                    throw AppError::invalid("源文件读取不完整。");
                sealed = SharingUploadChunk::sealedChunkCached(plaintext, link.capability.key,
                                                               context, cache, "续传文件校验失败。");
                sealedDigest = SharingCrypto::sha256Hex(sealed);
            } else {
                // Read, sealed, written to the spare file and hashed in one pass on the thread
                // pool; the spare then takes the cache's name, complete before the request
                // starts, so a retry in this process, or after it was ended, sends these very
                // bytes. It reaches the disk only when it is kept (below).
                const int into = spare.open();
                const QByteArray key = link.capability.key;
                auto seal = [&sealed, &snapshot, offset, length, key, context, into] {
                    return PublicLinkFiles::sealChunk(snapshot.get(), offset, length, key, context,
                                                      into, sealed);
                };
                sealedDigest = co_await runInBackground(std::move(seal));
                spare.nameAs(cache);
            }
            std::exception_ptr refused;
            try {
                co_await session.api.request(QByteArrayLiteral("PUT"),
                                             QStringLiteral("links/%1/chunks/%2").arg(id).arg(index),
                                             std::nullopt, sealed, sealedDigest);
            } catch (...) {
                refused = std::current_exception();
            }
            if (refused) {
                // The cache outlives this attempt: it goes to disk before the failure is told.
                auto flush = [cache] { flushToDisk(cache); };
                co_await runInBackground(std::move(flush));
                std::rethrow_exception(refused);
            }
            // Accepted: the cache leaves its name; its file becomes the spare of the next chunk.
            spare.takeBack(cache);
        }
        setProgress(double(index + 1) / double(manifest.chunkCount));
    }
    co_await session.api.request(QByteArrayLiteral("POST"),
                                 QStringLiteral("links/%1/commit").arg(id));

    link.ready = true;
    saveLink(link, session);
    ::unlink(QFile::encodeName(source).constData());
    reload();
    setStatus(tr8("链接已就绪，有链接的人可查看或下载。"));
}

QCoro::Task<std::optional<PublicLinkFailure>> PublicLinkModel::resumeUpload(LocalPublicLink link)
{
    if (m_busy)
        co_return std::nullopt;
    m_lastFailure.reset();
    std::optional<PublicLinkSession> session;
    try {
        session = m_sharing->publicLinkSession(true);
    } catch (...) {
        const PublicLinkFailure refused = publishFailure(std::current_exception(), true);
        co_return refused;
    }
    setBusy(true);
    setProgress(0);
    setError(std::nullopt);
    std::exception_ptr failure;
    try {
        co_await uploadLink(link, *session);
    } catch (...) {
        failure = std::current_exception();
    }
    releaseTransfer();
    reload();
    if (!failure)
        co_return std::nullopt;
    const PublicLinkFailure published = publishFailure(failure);
    co_return published;
}

QCoro::Task<> PublicLinkModel::revoke(LocalPublicLink link)
{
    if (m_busy)
        co_return;
    std::optional<PublicLinkSession> session;
    try {
        session = m_sharing->publicLinkSession(true);
    } catch (...) {
        publishFailure(std::current_exception(), true);
        co_return;
    }
    setBusy(true);
    setError(std::nullopt);
    std::exception_ptr failure;
    try {
        requireLinkID(link.id());
        try {
            co_await session->api.request(QByteArrayLiteral("DELETE"),
                                          QStringLiteral("links/") + link.id());
        } catch (const SharingAPIError &refusal) {
            if (refusal.status() != 404) // already gone on the service counts as deleted
                throw;
        }
        SharingFiles::removeTree(linkFolder(link.id()));
        setStatus(tr8("链接已撤销。已下载副本不受影响。"));
    } catch (...) {
        failure = std::current_exception();
    }
    releaseTransfer();
    reload();
    if (failure)
        publishFailure(failure);
}

} // namespace wm
