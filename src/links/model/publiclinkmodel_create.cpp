// Publishing one chosen file as a new public link: the checks, the private snapshot, the sealed
// manifest and the first record, then the upload.
#include "links/model/publiclinkmodel.h"

#include "core/apperror.h"
#include "core/base64.h"
#include "core/errordescription.h"
#include "core/fileio.h"
#include "core/localizedtext.h"
#include "core/typeidentifiers.h"
#include "sharing/sharingcrypto.h"
#include "sharing/sharingfiletransfer.h"
#include "sharing/sharingmodel.h"
#include "vault/vaultdisk.h"

#include <QDir>
#include <QFileInfo>
#include <limits>
#include <sys/stat.h>

namespace wm {

namespace {

// Unfinished own links, the sharing model's pending sends and the new file together.
constexpr qint64 maximumPendingBytes = 2 * SharingCrypto::maxFileSize;

// Falls back to application/octet-stream for the generic data identifier, and whenever neither the
// type table nor the file name gives a MIME type.
QString mimeTypeFor(const QString &identifier, const QString &name)
{
    if (identifier != uti::data) {
        if (const auto type = uti::typeForIdentifier(identifier); type && !type->mimeType.isEmpty())
            return type->mimeType;
        const QString byName = uti::mimeTypeForFileName(name);
        if (!byName.isEmpty())
            return byName;
    }
    return QStringLiteral("application/octet-stream");
}

// Saturates at the qint64 maximum on overflow or a negative value, so the sum never wraps below
// the limit: max − 1 plus 5 gives max.
qint64 addCapped(qint64 sum, qint64 value)
{
    qint64 result = 0;
    if (value < 0 || __builtin_add_overflow(sum, value, &result))
        return std::numeric_limits<qint64>::max();
    return result;
}

} // namespace

QCoro::Task<> PublicLinkModel::createLink(QString file, std::optional<QUuid> id)
{
    // A call while busy returns at once, without publishing anything or touching m_lastFailure.
    if (m_busy)
        co_return;
    // Cleared first so ensureLink reads only this attempt's failure.
    m_lastFailure.reset();
    std::optional<PublicLinkSession> session;
    try {
        // The sharing model is reserved before busy is set; a refusal counts as Busy when the
        // sharing model is the busy one.
        session = m_sharing->publicLinkSession(true);
    } catch (...) {
        publishFailure(std::current_exception(), true);
        setBusy(false);
        reload();
        co_return;
    }
    setBusy(true);
    setProgress(0);
    setStatus(tr8("准备分享链接…"));
    setError(std::nullopt);

    QString staging; // the new link's folder until its record exists
    std::exception_ptr failure;
    try {
        // By type before anything is opened: a FIFO, socket or device never is.
        struct stat measured {};
        // Uses lstat, so a symbolic link counts as not regular and is refused instead of followed.
        if (::lstat(QFile::encodeName(file).constData(), &measured) != 0)
            throw VaultDisk::posixError();
        if (!S_ISREG(measured.st_mode) || measured.st_size < 0 ||
            measured.st_size > SharingCrypto::maxFileSize)
            throw AppError::invalid("请选择不超过 1 GB 的单个文件。");
        const qint64 size = measured.st_size;

        reload();
        qint64 pending = size;
        // Sums the new file, every unfinished own link and every pending sharing transfer against
        // twice the largest allowed file: a full-size file plus an unready link of 0.6 of that
        // size plus a pending send of 0.5 of it goes over the cap.
        for (const LocalPublicLink &link : std::as_const(m_links)) {
            if (!link.ready)
                pending = addCapped(pending, link.manifest.byteCount);
        }
        for (const PendingShare &transfer : m_sharing->pendingTransfers())
            pending = addCapped(pending, transfer.byteCount);
        if (pending > maximumPendingBytes)
            throw AppError::unavailable("待上传文件已达 2 GB，请先完成或取消上传。");

        PublicLinkCapability capability = PublicLinkCapability::generate();
        // A given id is stored in canonical lower-case form, the only form
        // PublicLinkRecordCodec::open accepts.
        if (id)
            capability.id = id->toString(QUuid::WithoutBraces).toLower();
        const QString folder = linkFolder(capability.id);
        errno = 0;
        if (!fileio::makeFolder(folder))
            throw fileSystemError(folder, errno ? errno : EEXIST);
        // This call made the folder, so from here a failure removes it again.
        staging = folder;
        PublicLinkFiles::ensureFreeSpace(size, availableAt(folder));

        // One descriptor, opened without following a link, is copied; it must be the file
        // measured above, else a file swapped in meanwhile would be published.
        const QString source = QDir(folder).filePath(QStringLiteral("source"));
        const PublicLinkFiles::Snapshot copied =
            co_await PublicLinkFiles::snapshotWithDigest(file, source);
        struct stat snapshot {};
        // The copy must come from the measured file, matched by device, inode and size, and the
        // snapshot on disk must have that size too.
        if (copied.source != SharingFiles::FileIdentity{quint64(measured.st_dev),
                                                        quint64(measured.st_ino), size} ||
            ::lstat(QFile::encodeName(source).constData(), &snapshot) != 0 ||
            snapshot.st_size != size)
            throw AppError::invalid("文件在准备时发生变化，请重试。");
        const QString digest = copied.sha256;

        // The name is checked after the copy; a rejected name still fails the whole creation and
        // removes the staging folder.
        const QString name = SharingCrypto::validatedFileName(QFileInfo(file).fileName());
        PublicLinkManifest manifest;
        manifest.id = capability.id;
        manifest.name = name;
        manifest.typeIdentifier = uti::identifierForFileName(name);
        manifest.mimeType = mimeTypeFor(manifest.typeIdentifier, name);
        manifest.byteCount = size;
        manifest.chunkCount = SharingCrypto::chunkCount(size);
        manifest.sha256 = digest;
        // The manifest is sealed under the link's own capability key with the manifest part as
        // context, unlike the local record, which uses the account's local key.
        const QByteArray sealed =
            SharingCrypto::seal(manifest.toJsonBytes(), capability.key,
                                capability.context(QLatin1String(PublicLinkCapability::manifestPart)));
        LocalPublicLink link;
        link.capability = capability;
        link.manifest = manifest;
        link.encryptedManifest = base64::encode(sealed);
        saveLink(link, *session);
        staging.clear(); // from here on the folder stays, whatever happens

        // Reloaded so the new unfinished link is listed before the upload starts.
        reload();
        co_await uploadLink(link, *session);
    } catch (...) {
        failure = std::current_exception();
    }
    // Released on every path before the failure is handled, so busy is already false when the
    // error is published.
    releaseTransfer();
    if (failure) {
        // Only a creation that failed before its record was saved removes its folder; a saved link
        // stays and can be resumed later.
        if (!staging.isEmpty())
            VaultDisk::removeItemIgnoringErrors(staging);
        publishFailure(failure);
        reload();
    }
}

QCoro::Task<PublicLinkEnsureResult> PublicLinkModel::ensureLink(QString file, QUuid id)
{
    PublicLinkEnsureResult result;
    // Unlike createLink, a call while busy publishes the sentence and returns a Busy failure.
    if (m_busy) {
        const QString message = tr8("请先等待当前传输完成。");
        setError(message);
        result.failure = PublicLinkFailure{PublicLinkFailure::Kind::Busy, 0, {}, message};
        co_return result;
    }
    reload();
    const QString linkID = id.toString(QUuid::WithoutBraces).toLower();
    const std::optional<LocalPublicLink> existing = linkWithID(linkID);
    // A ready link is returned as it is; the given file is not looked at.
    if (existing && existing->ready) {
        result.link = existing;
        co_return result;
    }
    if (existing) {
        result.failure = co_await resumeUpload(*existing);
    } else {
        co_await createLink(file, id);
        // createLink returns nothing, so its failure is read from m_lastFailure, which it reset
        // when it started.
        result.failure = m_lastFailure;
    }
    // Looked up again after the attempt, so the result holds the record as the last reload left
    // it, or none.
    result.link = linkWithID(linkID);
    co_return result;
}

} // namespace wm
