// Deleting a message on the service, cancelling an unfinished send, removing a saved download.
#include "core/apperror.h"
#include "core/errordescription.h"
#include "core/jsoncoding.h"
#include "sharing/sharingapierror.h"
#include "sharing/sharingfiletransfer.h"
#include "sharing/sharingmodel.h"
#include "vault/vaultdisk.h"

#include <QDir>
#include <sys/stat.h>
#include <unistd.h>

namespace wm {

namespace {

bool isUuidText(const QString &text)
{
    return json::uuidFromText(text).has_value();
}

} // namespace

QCoro::Task<> SharingModel::deleteMessage(SharingMessage message)
{
    if (!m_identity || m_isBusy || !isUuidText(message.id))
        co_return;
    const SharingAPI api = heldAPI(m_identity->token);
    const QUuid stamp = m_accountGeneration.current();
    std::exception_ptr failure;
    try {
        co_await api.request(QByteArrayLiteral("DELETE"), QStringLiteral("messages/") + message.id);
        if (!m_accountGeneration.isCurrent(stamp) || m_deletingAccount || !m_identity)
            throw CancellationError();
        co_await refresh();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && m_accountGeneration.isCurrent(stamp))
        setError(errorDescription(failure));
}

QCoro::Task<> SharingModel::cancelTransfer(PendingShare transfer)
{
    if (m_isBusy || !m_identity)
        co_return;
    // Only a transfer that is still pending on this computer is cancelled: one whose record is
    // gone was sent (or is being removed), and a DELETE would take the file from the friend.
    const QString folder = transferFolder(transfer.id);
    const QString record = QDir(folder).filePath(QStringLiteral("transfer.json"));
    struct stat status {};
    if (!isUuidText(transfer.id) || ::lstat(QFile::encodeName(record).constData(), &status) != 0)
        co_return;
    const SharingAPI api = heldAPI(m_identity->token);
    const QUuid stamp = m_accountGeneration.current();
    std::exception_ptr failure;
    try {
        try {
            co_await api.request(QByteArrayLiteral("DELETE"),
                                 QStringLiteral("messages/") + transfer.id);
        } catch (const SharingAPIError &error) {
            if (error.status() != 404) // already gone counts as deleted
                throw;
        }
        if (!m_accountGeneration.isCurrent(stamp) || m_deletingAccount || !m_identity)
            throw CancellationError();
        // The record first: without it the transfer is no longer pending, and start-up removes
        // whatever is left of the folder.
        if (::unlink(QFile::encodeName(record).constData()) != 0 && errno != ENOENT)
            throw VaultDisk::posixError();
        VaultDisk::removeItemIgnoringErrors(folder);
        reloadPendingTransfers();
        co_await refresh();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && m_accountGeneration.isCurrent(stamp))
        setError(errorDescription(failure));
}

void SharingModel::removeDownload(const LocalSharedFile &file)
{
    if (m_isBusy || !isUuidText(file.id))
        return;
    try {
        SharingFiles::removeTree(QDir(m_root).filePath(QStringLiteral("Downloads/") + file.id));
    } catch (...) {
        setError(errorDescription(std::current_exception()));
        return;
    }
    if (m_downloads.remove(file.id))
        noteMessageDetails();
    reloadSavedFiles();
}

} // namespace wm
