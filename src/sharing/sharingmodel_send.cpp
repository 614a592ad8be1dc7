// Sending one file to a friend: the checks, the snapshot, the sealed manifest and the transfer
// record, then the upload of the chunks the service lacks.
#include "cache/localmaintenance.h"
#include "core/apperror.h"
#include "core/base64.h"
#include "core/errordescription.h"
#include "core/fileio.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"
#include "core/typeidentifiers.h"
#include "core/uniquefd.h"
#include "sharing/sharingcrypto.h"
#include "sharing/sharingfiletransfer.h"
#include "sharing/sharinglabels.h"
#include "sharing/sharingmodel.h"
#include "sharing/sharingtransfer.h"
#include "vault/vaultdisk.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <fcntl.h>
#include <sys/stat.h>

namespace wm {

namespace {

// Pending sends, public-link sources and the new file together.
constexpr qint64 maximumPendingBytes = 2 * SharingCrypto::maxFileSize;

bool isUuidText(const QString &text)
{
    return json::uuidFromText(text).has_value();
}

AppError incompleteTransfer()
{
    return AppError::invalid("待发送文件不完整，请重新选择。");
}

} // namespace

void SharingModel::setProgress(double progress)
{
    publish(m_progress, progress, &SharingModel::progressChanged);
}

void SharingModel::setTransferLabel(const QString &label)
{
    publish(m_transferLabel, label, &SharingModel::transferLabelChanged);
}

QString SharingModel::transferFolder(const QString &id) const
{
    return QDir(m_root).filePath(QStringLiteral("Outgoing/") + id);
}

void SharingModel::ensureFreeSpace(qint64 byteCount, const QString &at)
{
    SharingFiles::ensureFreeSpace(byteCount, at);
}

QCoro::Task<> SharingModel::refreshAfterSending()
{
    // Awaited on a line of its own: GCC 12 mishandles a co_await inside a condition.
    const bool refreshed = co_await refreshReporting();
    if (!refreshed)
        setError(LocalizedText(QStringLiteral("已发送，但分享列表暂时无法刷新：{{0}}"),
                                 {m_error.value_or(QString())})
                     .resolved());
}

QCoro::Task<SharingModel::SendOutcome> SharingModel::send(QString file, SharingUser recipient,
                                                          CancellationToken cancel)
{
    if (m_isBusy)
        co_return SendOutcome::refusedWhileBusy;
    const bool isFriend = std::any_of(m_friends.cbegin(), m_friends.cend(),
                                      [&](const SharingUser &f) { return f.id == recipient.id; });
    const auto pinned = m_knownUsers.constFind(recipient.id);
    if (!m_identity || !isFriend || pinned == m_knownUsers.constEnd()) {
        setError(tr8("请先添加好友并等待对方确认。"));
        co_return SendOutcome::failed;
    }
    // Everything is sealed to the key pinned for this friend, never to a key handed in with
    // the recipient: the receiver opens with the key it pinned for us, and a different key here
    // would mean someone else could read the file.
    if (pinned->publicKey != recipient.publicKey) {
        setError(tr8("好友密钥发生变化，需要重新核对身份。"));
        co_return SendOutcome::failed;
    }
    const SharingIdentity identity = *m_identity;
    setBusy(true);
    setProgress(0);
    setTransferLabel(tr8("准备文件…"));

    QString cleanup; // the folder to remove when the send fails before its record exists
    std::exception_ptr failure;
    try {
        // Only a full path names a file here; anything else (an empty text, a web address
        // handed on by a screen) is no file to send.
        if (!QDir::isAbsolutePath(file))
            throw AppError::invalid("请选择不超过 1 GB 的单个文件。文件夹请先压缩。");
        struct stat status {};
        if (::lstat(QFile::encodeName(file).constData(), &status) != 0)
            throw VaultDisk::posixError();
        if (!S_ISREG(status.st_mode) || status.st_size > SharingCrypto::maxFileSize)
            throw AppError::invalid("请选择不超过 1 GB 的单个文件。文件夹请先压缩。");
        const qint64 size = status.st_size;

        // Records written here never exceed 1 GiB each; a hand-made one that would overflow the
        // sum counts as over the cap.
        qint64 pending = size;
        for (const PendingShare &transfer : std::as_const(m_pendingTransfers)) {
            if (transfer.byteCount < 0 ||
                __builtin_add_overflow(pending, transfer.byteCount, &pending))
                pending = std::numeric_limits<qint64>::max();
        }
        const qint64 linkSources =
            LocalMaintenance::publicLinkSourceBytes(QFileInfo(m_root).path());
        if (__builtin_add_overflow(pending, linkSources, &pending) ||
            pending > maximumPendingBytes)
            throw AppError::unavailable("本机待发送文件已达 2 GB，请先完成或取消待发送项。");

        const QString name = SharingCrypto::validatedFileName(QFileInfo(file).fileName());
        const QString typeIdentifier = uti::identifierForFileName(name);

        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
        const QString folder = transferFolder(id);
        if (!fileio::makeFolder(folder))
            throw AppError::unavailable(
                LocalizedText(QStringLiteral("无法创建文件夹“{{0}}”。"), {id}));
        cleanup = folder;
        ensureFreeSpace(size, folder);

        const QString source = QDir(folder).filePath(QStringLiteral("source"));
        co_await SharingFiles::copyFileAsync(file, source);
        struct stat copied {};
        if (::lstat(QFile::encodeName(source).constData(), &copied) != 0 ||
            copied.st_size != size)
            throw AppError::invalid("文件在读取时发生变化，请重新选择。");

        const ShareManifest manifest{name, size, typeIdentifier};
        const QByteArray key =
            SharingCrypto::pairKey(identity.privateKey.bytes(), recipient.publicKey, id);
        const QByteArray sealedManifest =
            SharingCrypto::seal(json::encode(manifest.toJson()), key,
                                QLatin1String(SharingLabels::manifest) + id);
        const PendingShare record{id,
                                  name,
                                  recipient.displayName,
                                  size,
                                  recipient,
                                  base64::encode(sealedManifest),
                                  SharingCrypto::chunkCount(size),
                                  QUrl::fromLocalFile(source)};
        fileio::writeAtomically(QDir(folder).filePath(QStringLiteral("transfer.json")),
                                json::encode(record.toJson()));
        cleanup.clear(); // from here on a failure keeps the transfer for `resume`

        reloadPendingTransfers();
        co_await uploadPending(record, cancel);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (!cleanup.isEmpty())
            VaultDisk::removeItemIgnoringErrors(cleanup);
        setError(errorDescription(failure));
        setTransferLabel(tr8("未完成，可在待发送中继续。"));
    } else {
        co_await refreshAfterSending();
    }
    setBusy(false);
    co_return failure ? SendOutcome::failed : SendOutcome::sent;
}

QCoro::Task<> SharingModel::resume(PendingShare transfer, CancellationToken cancel)
{
    if (m_isBusy)
        co_return;
    setBusy(true);
    setProgress(0);
    std::exception_ptr failure;
    try {
        co_await uploadPending(transfer, cancel);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        setError(errorDescription(failure));
        setTransferLabel(tr8("上传已暂停，可稍后继续。"));
    } else {
        co_await refreshAfterSending();
    }
    setBusy(false);
}

QCoro::Task<> SharingModel::uploadPending(PendingShare transfer, CancellationToken cancel)
{
    if (!m_identity)
        throw AppError::unavailable("请先创建分享身份。");
    const SharingIdentity identity = *m_identity;
    const SharingAPI api = heldAPI(identity.token);

    // The record must describe its own folder, sizes and chunk count.
    if (!isUuidText(transfer.id) || !isUuidText(transfer.recipient.id) ||
        transfer.byteCount < 0 || transfer.byteCount > SharingCrypto::maxFileSize ||
        transfer.chunkCount != SharingCrypto::chunkCount(transfer.byteCount) ||
        !transfer.sourceURL.isLocalFile())
        throw incompleteTransfer();
    const QString folder = transferFolder(transfer.id);
    const QString source = QDir(folder).filePath(QStringLiteral("source"));
    if (QDir::cleanPath(transfer.sourceURL.toLocalFile()) != QDir::cleanPath(source))
        throw incompleteTransfer();
    const struct stat status = VaultDisk::status(source);
    if (!S_ISREG(status.st_mode) || status.st_size != transfer.byteCount)
        throw incompleteTransfer();
    // Chunks go only to the key pinned for the recipient.
    const auto pinned = m_knownUsers.constFind(transfer.recipient.id);
    if (pinned != m_knownUsers.constEnd() && pinned->publicKey != transfer.recipient.publicKey)
        throw AppError::invalid("好友密钥发生变化，需要重新核对身份。");

    const QJsonObject creation{{QStringLiteral("id"), transfer.id},
                               {QStringLiteral("recipientID"), transfer.recipient.id},
                               {QStringLiteral("encryptedManifest"), transfer.encryptedManifest},
                               {QStringLiteral("byteCount"), double(transfer.byteCount)},
                               {QStringLiteral("chunkCount"), double(transfer.chunkCount)}};
    const QByteArray reply =
        co_await api.send(QByteArrayLiteral("POST"), QStringLiteral("messages"), creation);
    const SharingMessage message = SharingMessage::fromJsonBytes(reply);
    const bool indicesFit =
        std::all_of(message.chunkIndices.cbegin(), message.chunkIndices.cend(),
                    [&](qint64 index) { return index >= 0 && index < transfer.chunkCount; });
    if (message.id != transfer.id || message.senderID != identity.user.id ||
        message.recipientID != transfer.recipient.id ||
        message.encryptedManifest != transfer.encryptedManifest ||
        message.byteCount != transfer.byteCount || message.chunkCount != transfer.chunkCount ||
        !indicesFit)
        throw AppError::invalid("云端续传信息与本机文件不一致。");

    const QSet<qint64> held(message.chunkIndices.cbegin(), message.chunkIndices.cend());
    const QByteArray key = SharingCrypto::pairKey(identity.privateKey.bytes(),
                                                  transfer.recipient.publicKey, transfer.id);
    const UniqueFd snapshot(
        ::open(QFile::encodeName(source).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!snapshot.isValid())
        throw VaultDisk::posixError();

    const QString sending = LocalizedText(QStringLiteral("正在发送 {{0}}"), {transfer.name}).resolved();
    for (qint64 index = 0; index < transfer.chunkCount; ++index) {
        cancel.throwIfCancelled();
        setTransferLabel(sending);
        if (!held.contains(index)) {
            const qint64 length = SharingCrypto::chunkLength(index, transfer.byteCount);
            const QByteArray plaintext =
                SharingFiles::readAt(snapshot.get(), index * SharingCrypto::chunkSize, length);
            if (plaintext.size() != length)
                throw incompleteTransfer();
            const QByteArray sealed =
                SharingUploadChunk::sealedChunk(plaintext, key, transfer.id, index, source);
            co_await api.request(QByteArrayLiteral("PUT"),
                                 QStringLiteral("messages/%1/chunks/%2").arg(transfer.id).arg(index),
                                 std::nullopt, sealed, SharingCrypto::sha256Hex(sealed));
        }
        ::unlink(QFile::encodeName(SharingUploadChunk::cacheURL(source, index)).constData());
        setProgress(double(index + 1) / double(transfer.chunkCount));
    }
    co_await api.request(QByteArrayLiteral("POST"),
                         QStringLiteral("messages/%1/commit").arg(transfer.id));

    // The record goes first: once it is gone the send has succeeded, whatever is left of the
    // folder (start-up removes a transfer folder without a record). A record that cannot be
    // removed keeps the transfer pending; the next attempt finds every chunk held and commits.
    const QString record = QDir(folder).filePath(QStringLiteral("transfer.json"));
    if (::unlink(QFile::encodeName(record).constData()) != 0 && errno != ENOENT)
        throw VaultDisk::posixError();
    VaultDisk::removeItemIgnoringErrors(folder);

    reloadPendingTransfers();
    setTransferLabel(tr8("已发送，对方打开 Wrenmantle 即可领取。"));
    setError(std::nullopt);
}

} // namespace wm
