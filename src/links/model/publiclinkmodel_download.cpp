// Receiving a public link: reading the link with its read token, opening the manifest, fetching
// and opening the chunks into "partial" with a checkpoint after each, checking the whole file
// and placing it under "Files" in two phases; or reusing a copy already placed.
#include "links/model/publiclinkmodel.h"

#include "core/apperror.h"
#include "core/base64.h"
#include "core/errordescription.h"
#include "core/fileio.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"
#include "links/model/linkstaging.h"
#include "sharing/sharingcrypto.h"
#include "sharing/sharingfiletransfer.h"
#include "sharing/sharingmodel.h"
#include "vault/vaultdisk.h"

#include <QDir>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wm {

namespace {

constexpr qint64 maximumManifestBytes = 65'536;
// The service's record: the Base64 manifest and a few short fields.
constexpr qint64 maximumRecordBytes = 256 * 1024;
constexpr qint64 checkpointLimit = 64 * 1024;
constexpr qint64 sealOverhead = 28;

AppError invalidRecord()
{
    return AppError::invalid("分享信息无效。");
}

void throwErrno(const QString &path)
{
    throw fileSystemError(path, errno);
}

// A folder of ours that must be a real folder: a symbolic link (or anything else) in its place
// stops the download before anything is written through it. Missing ones are created 0700.
void ensureRealFolder(const QString &path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) == 0) {
        if (S_ISLNK(status.st_mode))
            throw fileSystemError(path, ELOOP);
        if (!S_ISDIR(status.st_mode))
            throw fileSystemError(path, ENOTDIR);
        return;
    }
    if (errno != ENOENT)
        throwErrno(path);
    errno = 0;
    if (!fileio::makeFolder(path))
        throw fileSystemError(path, errno ? errno : EEXIST);
}

std::optional<PublicLinkCheckpoint> readCheckpoint(const QString &path)
{
    const fileio::BoundedRead read = fileio::readBounded(path, checkpointLimit);
    if (!read.ok())
        return std::nullopt;
    try {
        return PublicLinkCheckpoint::fromJson(json::decodeObject(*read.data));
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

// The working values of one download.
struct PublicLinkModel::DownloadPlan {
    PublicLinkManifest manifest;
    QString folder;
    QString partial;
    QString checkpoint;
    QString files;
    QString target;
    QByteArray record; // the LocalSharedFile JSON written to both records
    std::unique_ptr<LinkStagingFile> staging; // "partial" while it is open

    QString inFolder(const char *name) const { return QDir(folder).filePath(QLatin1String(name)); }
};

void PublicLinkModel::openIncoming(const QString &link)
{
    PublicLinkCapability capability;
    try {
        capability = PublicLinkCapability::parse(link);
    } catch (...) {
        setError(errorDescription(std::current_exception()));
        return;
    }
    if (m_busy) {
        setError(tr8("请先等待当前传输完成，再打开链接。"));
        return;
    }
    setIncoming(capability);
    setDownloaded(std::nullopt);
    setError(std::nullopt);
    setStatus(QString());
    setProgress(0);
}

QCoro::Task<> PublicLinkModel::download(PublicLinkCapability capability, CancellationToken cancel)
{
    if (m_busy)
        co_return;
    try {
        m_sharing->publicLinkSession(false);
    } catch (...) {
        setError(errorDescription(std::current_exception()));
        co_return;
    }
    setBusy(true);
    setError(std::nullopt);
    setDownloaded(std::nullopt);
    setProgress(0);
    setStatus(tr8("读取分享信息…"));
    std::exception_ptr failure;
    try {
        co_await runDownload(std::move(capability), cancel);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The handle of "partial" was closed with the download's frame; staging stays.
        releaseTransfer();
        setError(errorDescription(failure));
    }
}

QCoro::Task<> PublicLinkModel::runDownload(PublicLinkCapability capability,
                                           CancellationToken cancel)
{
    const QString id = capability.id;
    const QUuid uuid = QUuid::fromString(id);
    if (uuid.isNull() || uuid.toString(QUuid::WithoutBraces).toLower() != id)
        throw AppError::invalid("分享链接无效。");
    const SharingAPI api = m_makeAPI(capability.token);

    const QByteArray body = co_await api.getBounded(QStringLiteral("public/links/") + id,
                                                    maximumRecordBytes, tr8("分享信息无效。"));
    const PublicLinkRemote remote = PublicLinkRemote::fromJson(json::decodeObject(body));
    if (remote.id != id || remote.status != u"ready")
        throw invalidRecord();
    const std::optional<QByteArray> sealedManifest = base64::decodeStrict(remote.encryptedManifest);
    if (!sealedManifest || sealedManifest->size() > maximumManifestBytes)
        throw invalidRecord();

    DownloadPlan plan;
    plan.manifest = PublicLinkManifest::fromJsonBytes(SharingCrypto::open(
        *sealedManifest, capability.key,
        capability.context(QLatin1String(PublicLinkCapability::manifestPart))));
    const PublicLinkManifest &manifest = plan.manifest;
    // Also checks the name: from here on it is one safe path component.
    manifest.validate(id, remote.byteCount, remote.chunkCount);

    fileio::makeFolder(m_downloadRoot, 0700); // with its parents, when missing
    plan.folder = downloadFolder(id);
    ensureRealFolder(plan.folder);
    plan.files = plan.inFolder("Files");
    struct stat filesStatus {};
    if (::lstat(QFile::encodeName(plan.files).constData(), &filesStatus) == 0 &&
        !S_ISDIR(filesStatus.st_mode))
        throw fileSystemError(plan.files, S_ISLNK(filesStatus.st_mode) ? ELOOP : ENOTDIR);
    plan.target = QDir(plan.files).filePath(manifest.name);
    plan.partial = plan.inFolder("partial");
    plan.checkpoint = plan.inFolder("checkpoint");
    plan.record = json::encode(
        LocalSharedFile{id, manifest.name, manifest.byteCount, QUrl::fromLocalFile(plan.target)}
            .toJson());

    if (co_await reuseLocalCopy(plan)) {
        setDownloaded(plan.target);
        reloadSavedFiles();
        setStatus(tr8("文件已保存在本机"));
        releaseTransfer();
        co_return;
    }

    const QString fingerprint = SharingCrypto::sha256Hex(*sealedManifest);
    struct stat partialStatus {};
    const qint64 partialSize =
        ::lstat(QFile::encodeName(plan.partial).constData(), &partialStatus) == 0 &&
                S_ISREG(partialStatus.st_mode)
            ? qint64(partialStatus.st_size)
            : 0;
    const auto offsetOf = [&](qint64 chunks) {
        return std::min(chunks * SharingCrypto::chunkSize, manifest.byteCount);
    };
    qint64 start = 0;
    if (const auto checkpoint = readCheckpoint(plan.checkpoint);
        checkpoint && checkpoint->fingerprint == fingerprint && checkpoint->chunks >= 0 &&
        checkpoint->chunks <= manifest.chunkCount && partialSize >= offsetOf(checkpoint->chunks))
        start = checkpoint->chunks;
    const qint64 offset = offsetOf(start);

    // What is still to fetch once "partial" is cut back to what the checkpoint counts.
    PublicLinkFiles::ensureFreeSpace(manifest.byteCount - offset, availableAt(plan.folder));

    plan.staging = std::make_unique<LinkStagingFile>(plan.partial, offset,
                                                     start == manifest.chunkCount);
    LinkStagingFile &staging = *plan.staging;
    const QString downloading =
        LocalizedText(QStringLiteral("下载 {{0}}"), {manifest.name}).resolved();
    // While chunk i is written, flushed and counted on the thread pool, chunk i + 1 is fetched
    // and checked here; it is opened into the staging room and appended only once chunk i is
    // counted, so "partial" and "checkpoint" end every failure as a download one chunk at a
    // time would leave them. In memory: one sealed chunk and one opened chunk.
    std::exception_ptr failure;
    try {
        for (qint64 index = start; index < manifest.chunkCount; ++index) {
            cancel.throwIfCancelled();
            setStatus(downloading);
            const qint64 expected =
                SharingCrypto::chunkLength(index, manifest.byteCount) + sealOverhead;
            // Read no more than one byte past the expected length.
            const QByteArray box = co_await api.getBounded(
                QStringLiteral("public/links/%1/chunks/%2").arg(id).arg(index), expected + 1,
                tr8("下载数据长度不符。"));
            if (box.size() != expected)
                throw AppError::invalid("下载数据长度不符。");
            co_await staging.settle();
            if (index > start)
                setProgress(double(index) / double(manifest.chunkCount));
            const qsizetype length = box.size() - sealOverhead;
            SharingCrypto::openInto(box, capability.key,
                                    capability.context(PublicLinkCapability::chunkPart(index)),
                                    staging.room(length).data());
            staging.append(
                length, plan.checkpoint,
                json::encode(PublicLinkCheckpoint{fingerprint, index + 1}.toJson()));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // A step that failed came first: its failure is the one reported.
    co_await staging.wait();
    if (const std::exception_ptr stepFailure = staging.takeFailure())
        std::rethrow_exception(stepFailure);
    if (failure)
        std::rethrow_exception(failure);
    if (start < manifest.chunkCount)
        setProgress(1);

    finalizeDownload(plan);
    setDownloaded(plan.target);
    reloadSavedFiles();
    setStatus(tr8("下载完成"));
    plan.staging->close();
    releaseTransfer();
}

QCoro::Task<bool> PublicLinkModel::reuseLocalCopy(const DownloadPlan &plan)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(plan.target).constData(), &status) != 0 ||
        !S_ISREG(status.st_mode) || status.st_size != plan.manifest.byteCount)
        co_return false;
    const QString digest = co_await PublicLinkFiles::sha256Hex(plan.target);
    if (digest != plan.manifest.sha256)
        co_return false;
    fileio::writeAtomically(plan.inFolder("download.json"), plan.record);
    co_return true;
}

void PublicLinkModel::finalizeDownload(const DownloadPlan &plan)
{
    // Every byte of "partial": the kept head read back, then each chunk as it was written.
    const QString digest = plan.staging->digest();
    if (digest != plan.manifest.sha256) {
        ::unlink(QFile::encodeName(plan.checkpoint).constData());
        throw AppError::invalid("完整文件校验失败，请重新下载。");
    }
    ensureRealFolder(plan.files);
    const QString receipt = plan.inFolder("receipt-pending.json");
    fileio::writeAtomically(receipt, plan.record);

    // Only a regular file or a link itself is replaced at the target (a link is never
    // followed); a folder or anything else there stops the placement.
    const QByteArray target = QFile::encodeName(plan.target);
    struct stat status {};
    if (::lstat(target.constData(), &status) == 0) {
        if (S_ISDIR(status.st_mode))
            throw fileSystemError(plan.target, EISDIR);
        if (!S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode))
            throw fileSystemError(plan.target, EEXIST);
        if (::unlink(target.constData()) != 0 && errno != ENOENT)
            throwErrno(plan.target);
    } else if (errno != ENOENT) {
        throwErrno(plan.target);
    }
    if (::rename(QFile::encodeName(plan.partial).constData(), target.constData()) != 0)
        throwErrno(plan.target);
    fileio::writeAtomically(plan.inFolder("download.json"), plan.record);
    ::unlink(QFile::encodeName(receipt).constData());
    ::unlink(QFile::encodeName(plan.checkpoint).constData());
}

} // namespace wm
